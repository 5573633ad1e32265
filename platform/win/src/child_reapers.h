// The children startChildProgram started, each waited for by a thread of its own, which reaps it the moment it
// ends: an ended child stays in no process table, as it would while a system slow to reap orphans came to it.
#pragma once

#include <sys/types.h>

namespace vexa::win::detail {

// Reaps `child` once it ends (std::system_error when no thread can be started to wait for it); at this process's end one `closeAtEnd` is sent a termination signal and waited for.
void reapChild(pid_t child, bool closeAtEnd);

// What `process` is to the reapers: a child that has ended (its id may be another process's by now), or not.
// For any other, a process descriptor of it (or -1 with errno set), opened while its id still names it.
struct ReapedState {
  bool ended = false;
  int descriptor = -1;
};
ReapedState openUnlessEnded(pid_t process);

// Sends `signal` to a child the reapers wait for that has not ended; true when it was sent.
bool signalChild(pid_t child, int signal);

}  // namespace vexa::win::detail
