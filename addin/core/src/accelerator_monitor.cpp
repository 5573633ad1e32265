#include "accelerator_monitor.h"

#include <signal.h>
#include <strings.h>

#include <string>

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

uint32_t StartAcceleratorMonitor() {
  const std::filesystem::path program = MonitorProgramPath();
  if (program.empty()) return 0;
  // The monitor also ends with this program, so that a master killed mid-run leaves none behind; one its run
  // never closed is closed at the program's end.
  return vexa::win::startChildProgram(
      program, {}, vexa::win::EnvironmentEntry{kMonitoredProcessVariable, std::to_string(vexa::win::processId())},
      true);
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
  if (!posted) vexa::win::signalChildProgram(processId, SIGTERM);
}

}  // namespace kestra

int32_t EnumWindowsToStopVaMonitor(uint32_t window, uint32_t processId) {
  const auto info = vexa::win::windowInfo(window);
  if (info && info->processId == processId && strcasecmp(info->title.c_str(), kestra::kMonitorWindowTitle) == 0)
    vexa::win::postCloseMessage(window);
  return 1;
}
