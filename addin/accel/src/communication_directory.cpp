// Job folders, the job counter and the purge.
#include "communication_directory.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <system_error>

#include "directory_files.h"

namespace kestra {
namespace {

namespace fs = std::filesystem;

constexpr int32_t kLastJobNumber = kLocalJobBase - 1;
constexpr auto kCounterLockLimit = std::chrono::seconds(10);
// Numbers tried when job folder names are taken (left over, or made by someone else in a shared folder).
constexpr int kJobNameAttempts = 100;
// An Owner file still empty this long after it was made belongs to a master killed while it wrote it.
constexpr time_t kOwnerWriteLimitSeconds = 60;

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

// Takes the counter's lock, waiting until `deadline` at most.
bool LockCounter(int fd, std::chrono::steady_clock::time_point deadline) {
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    usleep(1000);
  }
  return true;
}

// Whether the open file `fd` is still the one `path` names.
bool StillNamed(int fd, const std::string& path) {
  struct stat open {};
  struct stat named {};
  return fstat(fd, &open) == 0 && lstat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
         open.st_ino == named.st_ino;
}

// Whether `dir` holds a job folder, of a job that lives or of one left to purge.
bool HoldsJobFolder(const std::string& dir) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(dir, error))
    if (entry.path().extension() == ".JOB") return true;
  return error.value() != 0;  // unknown: kept
}

// Removes a job folder with all it holds (folders put in it too; links are removed, never followed); false
// when something stays in it.
bool RemoveJobFolder(const fs::path& job) {
  std::error_code error;
  fs::remove_all(job, error);
  return !fs::exists(fs::symlink_status(job, error));
}

// Whether `dir` lies on a file system of another machine, whose server decides who may write.
bool OnNetworkFileSystem(const std::string& dir) {
  struct statfs info {};
  if (statfs(dir.c_str(), &info) != 0) return false;
  switch (static_cast<unsigned long>(info.f_type)) {
    case 0x6969:      // NFS
    case 0x517B:      // SMB
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
    case 0x01021997:  // 9P
    case 0x65735546:  // FUSE (sshfs and the like)
    case 0x564C:      // NCP
    case 0x7461636F:  // OCFS2
    case 0x47504653:  // GPFS
    case 0x0BD00BD0:  // Lustre
    case 0x00C36400:  // Ceph
      return true;
    default: return false;
  }
}

// Whether the job's master was killed: its Owner file is this user's, whole (or empty for long), names this
// computer, and nobody holds its lock. Jobs of other computers are never judged here.
bool MasterWasKilled(const fs::path& job) {
  const int fd = open((job / "Owner").c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat status {};
  char text[1100];
  const ssize_t got = fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == geteuid()
                          ? pread(fd, text, sizeof text, 0)
                          : -1;
  const std::string ours = GetComputerNameText() + '\0';
  const bool whole = got == static_cast<ssize_t>(ours.size()) && std::string(text, static_cast<size_t>(got)) == ours;
  const bool abandoned = got == 0 && status.st_mtime + kOwnerWriteLimitSeconds < std::time(nullptr);
  const bool killed = (whole || abandoned) && flock(fd, LOCK_EX | LOCK_NB) == 0;
  close(fd);
  return killed;
}

}  // namespace

std::string JobDirectoryPath(const std::string& dir, int32_t jobId, bool withTrailingSlash) {
  char name[32];
  std::snprintf(name, sizeof name, "%8.8d.JOB", jobId);
  return dir + name + (withTrailingSlash ? "/" : "");
}

int32_t NextJobNumber(const std::string& dir) {
  const std::string path = dir + "JOB.ID";
  const auto deadline = std::chrono::steady_clock::now() + kCounterLockLimit;
  while (true) {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return 0;
    const bool locked = LockCounter(fd, deadline);
    // A counter removed while its lock was waited for is made again.
    const bool current = locked && StillNamed(fd, path);
    const int32_t number = current ? AdvanceCounter(fd) : 0;
    close(fd);  // lets go of the lock
    if (!locked || current) return number;
  }
}

void RemoveIdleJobCounter(const std::string& dir) {
  const std::string path = dir + "JOB.ID";
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return;
  // Under the counter's lock: a master waiting for it finds the counter gone and makes it again. A number handed
  // out whose folder is not made yet may come again; its folder's name is then passed over.
  if (LockCounter(fd, std::chrono::steady_clock::now() + kCounterLockLimit) && StillNamed(fd, path) &&
      !HoldsJobFolder(dir))
    unlink(path.c_str());
  close(fd);
}

bool WriteOwnerFile(const std::string& dir, int32_t jobId, JobOwnerLock* lock) {
  const std::string path = JobDirectoryPath(dir, jobId, true) + "Owner";
  // An Owner that cannot be written leaves the job invisible to workers: the job is no job.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  // Locked before it is written: a purge takes a whole, unlocked Owner for a killed master's.
  while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  const std::string name = GetComputerNameText();
  const bool written = write(fd, name.c_str(), name.size() + 1) == static_cast<ssize_t>(name.size() + 1);
  if (!written) {
    close(fd);
    std::remove(path.c_str());
    return false;
  }
  if (lock)
    lock->file_ = DirectoryFile(fd);
  else
    close(fd);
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
    const bool marked = fs::is_regular_file(fs::symlink_status(job / "DELETE", error));
    if (!marked && !MasterWasKilled(job)) continue;
    if (!RemoveJobFolder(job)) {
      // Something is left in it: keep it marked so that a later purge tries again.
      const int fd = open((job / "DELETE").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
      if (fd >= 0) close(fd);
    }
  }
}

int16_t CreateJobFolder(const std::string& dir, bool localOnly, bool writeOwner, int32_t* jobId,
                        JobOwnerLock* ownerLock) {
  *jobId = 0;
  std::error_code error;
  if (!fs::is_directory(dir, error)) return kStatusNoCommunicationDirectory;
  if (access(dir.c_str(), W_OK | X_OK) != 0) return kStatusCommunicationDirectoryReadOnly;
  int32_t number = 0;
  for (int attempt = 0; attempt < kJobNameAttempts && number == 0; ++attempt) {
    number = NextJobNumber(dir);
    if (number == 0) break;
    if (localOnly) number += kLocalJobBase;
    if (mkdir(JobDirectoryPath(dir, number, false).c_str(), 0777) != 0) {
      const bool taken = errno == EEXIST;
      number = 0;
      if (!taken) break;
    }
  }
  JobOwnerLock ownLock;  // without the caller's, the job lives at least through this purge
  if (number != 0 && writeOwner && !WriteOwnerFile(dir, number, ownerLock ? ownerLock : &ownLock)) {
    MarkJobDeleted(dir, number);
    number = 0;
  }
  PurgeDeletedJobs(dir);
  *jobId = number;
  return 0;
}

std::vector<ListedJob> ListJobs(const std::string& dir) {
  std::vector<ListedJob> jobs;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(dir, error)) {
    const std::optional<uint32_t> id = NumberedName(entry.path().filename().string(), ".JOB");
    if (!id || *id == 0 || !fs::is_directory(fs::symlink_status(entry.path(), error))) continue;
    DirectoryFile owner;
    if (OpenTrusted((entry.path() / "Owner").string(), O_RDONLY, owner) != FileOpening::Opened) continue;
    char text[1025];
    const ssize_t got = pread(owner.Fd(), text, sizeof text, 0);
    if (got <= 0) continue;  // being written: not published yet
    ListedJob job;
    job.id = static_cast<int32_t>(*id);
    job.owner.assign(text, strnlen(text, static_cast<size_t>(got)));
    if (job.owner.empty() || job.owner.size() == sizeof text) continue;
    job.deleted = RegularFileExists((entry.path() / "DELETE").string());
    // The master holds its Owner locked as long as it lives.
    job.masterLives = flock(owner.Fd(), LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    jobs.push_back(std::move(job));
  }
  return jobs;
}

std::string CommunicationFolderRefusal(const std::string& dir, std::string* warning) {
  struct stat status {};
  if (stat(dir.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return {};  // making the job says what is wrong
  const bool othersWrite =
      (status.st_mode & S_IWOTH) != 0 || ((status.st_mode & S_IWGRP) != 0 && status.st_gid != getegid());
  if (!othersWrite || (status.st_mode & S_ISVTX) != 0) return {};
  const std::string text = "the communication folder " + dir +
                           " may be written by other users and is not sticky, so that another user could move "
                           "the run's job folder aside or put files in its place (chmod +t the folder, or make "
                           "it writable by its owner only)";
  if (!OnNetworkFileSystem(dir)) return text;
  if (warning) *warning = text;
  return {};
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
