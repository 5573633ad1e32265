// The accelerator's monitor: started by the add-in for a run spread over workers, it keeps its window
// "VexaAccelerator" until the add-in posts WM_CLOSE to it at the run's end, or until the program that
// started it has ended (killed mid-run, it could post nothing).
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <vexa/win/window_registry.h>

#include "accelerator_monitor.h"

namespace {

bool Ended(pid_t process) { return process > 0 && kill(process, 0) != 0 && errno == ESRCH; }

}  // namespace

int main() {
  const char* monitored = std::getenv(kestra::kMonitoredProcessVariable);
  const pid_t starter = monitored ? static_cast<pid_t>(std::atol(monitored)) : 0;
  const vexa::win::WindowHandle window = vexa::win::registerWindow("VaMonitor", kestra::kMonitorWindowTitle);
  if (window == 0) return 1;
  while (!vexa::win::takeCloseMessage(window) && !Ended(starter))
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  vexa::win::unregisterWindow(window);
  return 0;
}
