// The accelerator's monitor program, started for a run spread over workers and closed at its end through
// its window "VexaAccelerator".
#pragma once

#include <cstdint>
#include <filesystem>

namespace kestra {

inline constexpr const char* kMonitorProgram = "vamonitor";
inline constexpr const char* kMonitorWindowTitle = "VexaAccelerator";
// The process id of the program whose run the monitor watches, in the monitor's environment.
inline constexpr const char* kMonitoredProcessVariable = "VEXA_MONITORED_PROCESS";

// The program's file: in the folder KESTRA.INI [Directories] VexaAcc names, else in [Directories] System
// with the suite's other programs. Empty when neither is set.
std::filesystem::path MonitorProgramPath();

// Starts the monitor program; its process id, 0 when it could not be started.
uint32_t StartAcceleratorMonitor();
// Posts WM_CLOSE to the monitor's windows (EnumWindowsToStopVaMonitor over the top-level windows); a monitor
// without its window yet is sent a termination signal, which it takes as its close.
void CloseAcceleratorMonitor(uint32_t processId);

}  // namespace kestra
