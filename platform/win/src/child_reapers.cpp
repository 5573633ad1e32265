#include "child_reapers.h"

#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "vexa/win/threads.h"

namespace vexa::win::detail {
namespace {

class ChildReapers {
 public:
  void watch(pid_t child, bool closeAtEnd) {
    std::lock_guard held(lock_);
    // The threads of children reaped before are done (they marked theirs ended under this lock): let go of.
    std::erase_if(reapers_, [this](Reaper& reaper) {
      if (!ended(reaper.child)) return false;
      reaper.thread.join();
      ended_.erase(std::find(ended_.begin(), ended_.end(), reaper.child));
      return true;
    });
    reapers_.push_back({child, closeAtEnd, startThread("the thread that reaps a started program", [this, child] {
                          siginfo_t info{};
                          // Waited for without reaping, so that the id stays the child's until marked ended.
                          while (waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT) != 0 &&
                                 errno == EINTR) {
                          }
                          std::lock_guard marked(lock_);
                          ended_.push_back(child);
                          waitpid(child, nullptr, 0);
                        })});
  }

  ReapedState open(pid_t process) {
    std::lock_guard held(lock_);
    if (watched(process) && ended(process)) return {true, -1};
    return {false, static_cast<int>(::syscall(SYS_pidfd_open, process, 0))};
  }

  bool signal(pid_t child, int signal) {
    std::lock_guard held(lock_);
    return watched(child) && !ended(child) && kill(child, signal) == 0;
  }

  // At this process's end: the children to close are asked to end and waited for; the others end of themselves
  // (their threads wait on until the process has gone).
  void closeAtEnd() {
    std::vector<std::thread> closing;
    {
      std::lock_guard held(lock_);
      for (Reaper& reaper : reapers_) {
        if (!reaper.closeAtEnd) continue;
        if (!ended(reaper.child)) kill(reaper.child, SIGTERM);
        closing.push_back(std::move(reaper.thread));
      }
      std::erase_if(reapers_, [](const Reaper& reaper) { return !reaper.thread.joinable(); });
    }
    for (std::thread& thread : closing) thread.join();
  }

 private:
  struct Reaper {
    pid_t child;
    bool closeAtEnd;
    std::thread thread;
  };
  bool watched(pid_t child) const {
    return std::any_of(reapers_.begin(), reapers_.end(), [&](const Reaper& r) { return r.child == child; });
  }
  bool ended(pid_t child) const { return std::find(ended_.begin(), ended_.end(), child) != ended_.end(); }

  std::mutex lock_;
  std::vector<Reaper> reapers_;
  std::vector<pid_t> ended_;  // reaped, or being reaped
};

// Never destroyed: the threads of children left to end of themselves use it until the process has gone.
ChildReapers& reapers() {
  static ChildReapers* const all = [] {
    auto* made = new ChildReapers;
    std::atexit([] { reapers().closeAtEnd(); });
    std::at_quick_exit([] { reapers().closeAtEnd(); });  // the end of a program held for ever (endBlockedProgram)
    return made;
  }();
  return *all;
}

}  // namespace

void reapChild(pid_t child, bool closeAtEnd) { reapers().watch(child, closeAtEnd); }

ReapedState openUnlessEnded(pid_t process) { return reapers().open(process); }

bool signalChild(pid_t child, int signal) { return reapers().signal(child, signal); }

}  // namespace vexa::win::detail
