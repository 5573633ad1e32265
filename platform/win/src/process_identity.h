// Telling a living process from a dead one whose id was reused: a process is its id plus its start time.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <optional>

namespace vexa::win::detail {

// This process's and this thread's ids without a system call each time (forgotten in a forked child).
pid_t currentProcessId();
pid_t currentThreadId();
// The user this process acts for, asked once: every named object and private folder is checked against it,
// and nothing here changes it.
inline uid_t effectiveUserId() {
  static const uid_t user = geteuid();
  return user;
}

// Whether a folder's status is that of a private folder of the user: a folder (not a link to one) of the user's
// that no one else may read, enter or change.
inline bool privateFolderOfUser(const struct stat& status) {
  return S_ISDIR(status.st_mode) && status.st_uid == effectiveUserId() && (status.st_mode & 077) == 0;
}

// The start time of the process (clock ticks after boot), or nullopt when there is no such process.
std::optional<uint64_t> processStartTime(pid_t pid);

inline bool processAlive(pid_t pid, uint64_t startTime) { return processStartTime(pid) == startTime; }

}  // namespace vexa::win::detail
