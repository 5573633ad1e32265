// Telling a living process from a dead one whose id was reused: a process is its id plus its start time.
#pragma once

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

// The start time of the process (clock ticks after boot), or nullopt when there is no such process.
std::optional<uint64_t> processStartTime(pid_t pid);

inline bool processAlive(pid_t pid, uint64_t startTime) { return processStartTime(pid) == startTime; }

}  // namespace vexa::win::detail
