// Job folders, the job counter and the purge.
#include "communication_directory.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace kestra {
namespace {

namespace fs = std::filesystem;

constexpr int32_t kLastJobNumber = kLocalJobBase - 1;
constexpr auto kCounterLockLimit = std::chrono::seconds(10);

// Reads the counter and writes the next value while holding the file's lock.
int32_t AdvanceCounter(int fd) {
  char text[32] = "";
  const ssize_t got = pread(fd, text, sizeof text - 1, 0);
  const long last = got > 0 ? std::strtol(text, nullptr, 10) : 0;
  const int32_t next = last >= kLastJobNumber || last < 0 ? 1 : static_cast<int32_t>(last) + 1;
  const int length = std::snprintf(text, sizeof text, "%d\n", next);
  if (ftruncate(fd, 0) != 0 || pwrite(fd, text, static_cast<size_t>(length), 0) != length) return 0;
  return next;
}

}  // namespace

std::string JobDirectoryPath(const std::string& dir, int32_t jobId, bool withTrailingSlash) {
  char name[32];
  std::snprintf(name, sizeof name, "%8.8d.JOB", jobId);
  return dir + name + (withTrailingSlash ? "/" : "");
}

int32_t NextJobNumber(const std::string& dir) {
  const std::string path = dir + "JOB.ID";
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return 0;
  int32_t number = 0;
  const auto deadline = std::chrono::steady_clock::now() + kCounterLockLimit;
  while (true) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      number = AdvanceCounter(fd);
      flock(fd, LOCK_UN);
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    usleep(1000);
  }
  close(fd);
  return number;
}

bool WriteOwnerFile(const std::string& dir, int32_t jobId) {
  const std::string path = JobDirectoryPath(dir, jobId, true) + "Owner";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  // An Owner that cannot be written leaves the job invisible to workers: the job is no job.
  if (!file) return false;
  const std::string name = GetComputerNameText();
  const size_t written = std::fwrite(name.c_str(), 1, name.size() + 1, file);
  const bool closed = std::fclose(file) == 0;
  if (written != name.size() + 1 || !closed) {
    std::remove(path.c_str());
    return false;
  }
  return true;
}

void MarkJobDeleted(const std::string& dir, int32_t jobId) {
  const std::string path = JobDirectoryPath(dir, jobId, true) + "DELETE";
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0) close(fd);
}

void PurgeDeletedJobs(const std::string& dir) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(dir, error)) {
    const fs::path job = entry.path();
    if (job.extension() != ".JOB" || !fs::is_directory(fs::symlink_status(job, error))) continue;
    if (!fs::is_regular_file(fs::symlink_status(job / "DELETE", error))) continue;
    for (const auto& file : fs::directory_iterator(job, error))
      if (!fs::is_directory(fs::symlink_status(file.path(), error))) fs::remove(file.path(), error);
    if (!fs::remove(job, error)) {
      // Something is left in it: keep it marked so that a later purge tries again.
      const int fd = open((job / "DELETE").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
      if (fd >= 0) close(fd);
    }
  }
}

int16_t CreateJobFolder(const std::string& dir, bool localOnly, bool writeOwner, int32_t* jobId) {
  *jobId = 0;
  std::error_code error;
  if (!fs::is_directory(dir, error)) return kStatusNoCommunicationDirectory;
  if (access(dir.c_str(), W_OK | X_OK) != 0) return kStatusCommunicationDirectoryReadOnly;
  int32_t number = NextJobNumber(dir);
  if (localOnly) number += kLocalJobBase;
  if (number != 0 && !fs::create_directory(JobDirectoryPath(dir, number, false), error)) number = 0;
  if (number != 0 && writeOwner && !WriteOwnerFile(dir, number)) {
    MarkJobDeleted(dir, number);
    number = 0;
  }
  PurgeDeletedJobs(dir);
  *jobId = number;
  return 0;
}

bool IsPlainFileName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

std::string GetComputerNameText() {
  char name[1025] = "";
  if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "Unknown";
  return name;
}

}  // namespace kestra
