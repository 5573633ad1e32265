// Starting a thread. Every thread of the suite starts through startThread: a start the system refuses (out of
// processes, memory or address space) then names the thread's task, and a test can refuse starts as the
// system does, where its limits do not bind (a test run as root).
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "vexa/win/export.h"

namespace vexa::win {

// Starts `work` on a new thread. `task` says what the thread is for ("the job's thread"); when no thread can be
// started, std::system_error "cannot start <task>: <reason>" (EAGAIN when the system has none to give).
VEXA_WIN_API std::thread startThread(const std::string& task, std::function<void()> work);

// Marks, for its lifetime, that a thread of this process waits where nothing it does to stop reaches it (in a
// library that gives no way out, such as the getter of the session bus's connection, whose own thread may not
// have started). A program's signal watch that finds such a wait lasting after a signal came ends the program
// (endBlockedProgram): asking it to stop would reach nothing.
class VEXA_WIN_API BlockedWait {
 public:
  BlockedWait();
  ~BlockedWait();
  BlockedWait(const BlockedWait&) = delete;
  BlockedWait& operator=(const BlockedWait&) = delete;
  // How long the threads of this process have been waiting so without a break; zero when none waits.
  static std::chrono::steady_clock::duration lasted();
};

// Ends the program with exit status `status` while a thread of it waits for ever: the programs it started to close
// at its end are ended and its session objects let go of, as at a normal end (the handlers of a quick end);
// nothing else of its end runs, which could wait on that thread.
[[noreturn]] VEXA_WIN_API void endBlockedProgram(int status);

// For tests: a start whose task the function picks fails with EAGAIN. Returns the former one; an empty function
// refuses nothing.
using ThreadStartRefusal = std::function<bool(const std::string& task)>;
VEXA_WIN_API ThreadStartRefusal setThreadStartRefusal(ThreadStartRefusal refuse);

}  // namespace vexa::win
