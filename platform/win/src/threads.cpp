/*
 * Starts threads through a replaceable refusal hook and measures how long the process has had at
 * least one blocked wait. startThread asks the hook first and reports a refusal just as it reports
 * a failed start. BlockedWait objects mark waits by their lifetime and share one counter and one
 * start time.
 */
#include "vexa/win/threads.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <utility>

namespace vexa::win {
namespace {

std::mutex refusalGuard;
ThreadStartRefusal& refusal() {
  static auto* refuse = new ThreadStartRefusal;  // outlives static destruction: threads start until the end
  return *refuse;
}

}  // namespace

std::thread startThread(const std::string& task, std::function<void()> work) {
  // Works on a copy, so setThreadStartRefusal may replace the hook while this call still runs the
  // old one.
  ThreadStartRefusal refuse;
  {
    std::lock_guard held(refusalGuard);
    refuse = refusal();
  }
  try {
    // Asked outside the lock: a refusal may wait for threads that start others.
    if (refuse && refuse(task)) throw std::system_error(EAGAIN, std::generic_category());
    return std::thread(std::move(work));
  } catch (const std::system_error& failure) {
    throw std::system_error(failure.code(), "cannot start " + task);
  }
}

namespace {
using Clock = std::chrono::steady_clock;
std::mutex blockedGuard;
int blockedWaits = 0;
Clock::time_point blockedSince;  // while blockedWaits > 0
}  // namespace

BlockedWait::BlockedWait() {
  std::lock_guard held(blockedGuard);
  // Overlapping waits count as one stretch: if A blocks at 10 s, B at 12 s and A ends at 15 s,
  // lasted() at 16 s gives 6 s.
  if (blockedWaits++ == 0) blockedSince = Clock::now();
}

BlockedWait::~BlockedWait() {
  std::lock_guard held(blockedGuard);
  --blockedWaits;
}

Clock::duration BlockedWait::lasted() {
  std::lock_guard held(blockedGuard);
  return blockedWaits > 0 ? Clock::now() - blockedSince : Clock::duration::zero();
}

// quick_exit skips static destructors and atexit handlers, so the exit does not tear down objects
// that blocked threads still use.
void endBlockedProgram(int status) { std::quick_exit(status); }

// Returns the hook that was set before, so the caller can put it back.
ThreadStartRefusal setThreadStartRefusal(ThreadStartRefusal refuse) {
  std::lock_guard held(refusalGuard);
  return std::exchange(refusal(), std::move(refuse));
}

}  // namespace vexa::win
