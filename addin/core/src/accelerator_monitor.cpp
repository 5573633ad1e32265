#include "accelerator_monitor.h"

#include <signal.h>
#include <strings.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <vexa/win/ini.h>
#include <vexa/win/process.h>
#include <vexa/win/window_registry.h>

#include "exports.h"

namespace kestra {

std::filesystem::path MonitorProgramPath() {
  std::string folder = vexa::win::getProfileString("Directories", "VexaAcc", "", "KESTRA.INI");
  // A bare program name would run whatever lies in the current folder: without VexaAcc the monitor is the
  // suite's own, beside its other programs.
  if (folder.empty()) folder = vexa::win::getProfileString("Directories", "System", "", "KESTRA.INI");
  if (folder.empty()) return {};
  return std::filesystem::path(folder) / kMonitorProgram;
}

namespace {

// The monitors this program started, each waited for by a thread of its own, which reaps it the moment it ends:
// an ended monitor stays in no process table, as it would while a system slow to reap orphans came to it.
class MonitorReapers {
 public:
  void Watch(pid_t monitor) {
    std::lock_guard held(lock_);
    // The threads of monitors reaped before are done (they marked theirs ended under this lock): let go of.
    std::erase_if(reapers_, [this](Reaper& reaper) {
      if (!Ended(reaper.monitor)) return false;
      reaper.thread.join();
      ended_.erase(std::find(ended_.begin(), ended_.end(), reaper.monitor));
      return true;
    });
    reapers_.push_back({monitor, std::thread([this, monitor] {
                          siginfo_t info{};
                          // Waited for without reaping, so that the id stays the monitor's until marked ended.
                          while (waitid(P_PID, static_cast<id_t>(monitor), &info, WEXITED | WNOWAIT) != 0 &&
                                 errno == EINTR) {
                          }
                          std::lock_guard marked(lock_);
                          ended_.push_back(monitor);
                          waitpid(monitor, nullptr, 0);
                        })});
  }

  // Sends a monitor that has not ended the termination signal, which it takes as its close (an ended one's id may
  // be another process's by now).
  void Close(pid_t monitor) {
    std::lock_guard held(lock_);
    const bool watched =
        std::any_of(reapers_.begin(), reapers_.end(), [&](const Reaper& r) { return r.monitor == monitor; });
    if (watched && !Ended(monitor)) kill(monitor, SIGTERM);
  }

  // At the program's end, a monitor its run never closed is closed, and every monitor is waited for.
  ~MonitorReapers() {
    for (Reaper& reaper : reapers_) Close(reaper.monitor);
    for (Reaper& reaper : reapers_) reaper.thread.join();
  }

 private:
  struct Reaper {
    pid_t monitor;
    std::thread thread;
  };
  bool Ended(pid_t monitor) const { return std::find(ended_.begin(), ended_.end(), monitor) != ended_.end(); }

  std::mutex lock_;
  std::vector<Reaper> reapers_;
  std::vector<pid_t> ended_;  // reaped, or being reaped
};

MonitorReapers reapers;

}  // namespace

uint32_t StartAcceleratorMonitor() {
  const std::filesystem::path program = MonitorProgramPath();
  if (program.empty()) return 0;
  // The monitor also ends with this program, so that a master killed mid-run leaves none behind.
  const uint32_t monitor = vexa::win::startChildProgram(
      program, {}, vexa::win::EnvironmentEntry{kMonitoredProcessVariable, std::to_string(vexa::win::processId())});
  if (monitor != 0) reapers.Watch(static_cast<pid_t>(monitor));
  return monitor;
}

void CloseAcceleratorMonitor(uint32_t processId) {
  if (processId == 0) return;
  // Only the monitor's own windows are looked at again: each look locks the session's window table and checks
  // the process of every window in it, the worker hosts' included: looking at every window so took tens of
  // milliseconds, and more on a busy machine, between a run's last piece and its results.
  bool posted = false;
  for (const vexa::win::WindowInfo& window : vexa::win::topLevelWindows())
    if (window.processId == processId) {
      EnumWindowsToStopVaMonitor(window.handle, processId);
      posted = true;
    }
  // A run shorter than the monitor's start ends before its window is there: the monitor would last until this
  // program ends. The monitor takes a termination signal as its close.
  if (!posted) reapers.Close(static_cast<pid_t>(processId));
}

}  // namespace kestra

int32_t EnumWindowsToStopVaMonitor(uint32_t window, uint32_t processId) {
  const auto info = vexa::win::windowInfo(window);
  if (info && info->processId == processId && strcasecmp(info->title.c_str(), kestra::kMonitorWindowTitle) == 0)
    vexa::win::postCloseMessage(window);
  return 1;
}
