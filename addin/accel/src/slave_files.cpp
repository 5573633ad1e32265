#include "slave_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

#include "directory_files.h"

namespace kestra {
namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kSlaveNumbers = 100000000;
// Numbers tried before a worker gives up: a folder full of .SLV files is no job to join.
constexpr uint32_t kClaimAttempts = 10000;
constexpr auto kSlaveFileWait = std::chrono::milliseconds(5000);
constexpr auto kSlaveFileStep = std::chrono::milliseconds(100);

bool FolderExists(const std::string& folder) {
  struct stat info {};
  return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::string SlaveFilePath(const std::string& jobFolder, uint32_t slave, const std::string& extension) {
  char name[16];
  std::snprintf(name, sizeof name, "%8.8u", slave % kSlaveNumbers);
  const bool slash = !jobFolder.empty() && jobFolder.back() == '/';
  return jobFolder + (slash ? "" : "/") + name + extension;
}

uint32_t ClaimSlaveNumber(const std::string& jobFolder, const std::string& name) {
  // A random first number, not the clock's: workers started in the same millisecond (the processors of one
  // worker program) would try the same numbers, and once the master has read and removed the first one's
  // file, a later one could claim that number again and never be registered.
  uint32_t number = std::random_device{}() % kSlaveNumbers;
  char record[kSlaveFileSize] = {};
  name.copy(record, kSlaveFileSize - 1);
  for (uint32_t attempt = 0; attempt < kClaimAttempts; ++attempt, number = (number + 1) % kSlaveNumbers) {
    if (!FolderExists(jobFolder)) return 0;
    if (number == 0) continue;  // 0 means "not registered"
    // The number is this worker's once it has made the file. The master may be looking at the new, empty
    // file (its reader holds it a moment): the name is written once it lets go, not under another number,
    // which would leave the empty one to be registered as a worker nobody serves.
    DirectoryFile file;
    const std::string path = SlaveFilePath(jobFolder, number, ".SLV");
    if (OpenTrusted(path, O_WRONLY | O_APPEND | O_CREAT | O_EXCL, file) != FileOpening::Opened) continue;
    if (flock(file.Fd(), LOCK_EX) == 0 &&
        write(file.Fd(), record, sizeof record) == static_cast<ssize_t>(sizeof record))
      return number;
    unlink(path.c_str());
  }
  return 0;
}

std::optional<std::string> ReadSlaveFile(const std::string& path) {
  std::optional<std::string> name;
  const auto deadline = Clock::now() + kSlaveFileWait;
  while (true) {
    DirectoryFile file;
    const FileOpening opening = OpenExclusive(path, O_RDONLY, file);
    if (opening == FileOpening::Refused || opening == FileOpening::Missing || file.Size() > off_t{kSlaveFileSize})
      break;
    char record[kSlaveFileSize];
    if (opening == FileOpening::Opened && file.Size() == off_t{kSlaveFileSize} &&
        pread(file.Fd(), record, sizeof record, 0) == static_cast<ssize_t>(sizeof record)) {
      record[kSlaveFileSize - 1] = '\0';
      name = record;
      break;
    }
    if (Clock::now() >= deadline) {
      name = "Unknown";  // a worker that never finished writing still registers
      break;
    }
    // Let go while waiting: the worker writes its name once it has the file to itself.
    file = DirectoryFile();
    std::this_thread::sleep_for(kSlaveFileStep);
  }
  // Only printable text is shown for a worker.
  if (name)
    for (char& c : *name)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  unlink(path.c_str());
  return name;
}

}  // namespace kestra
