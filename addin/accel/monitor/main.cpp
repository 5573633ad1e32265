// The accelerator's monitor: started by the add-in for a run spread over workers, it keeps its window
// "VexaAccelerator" until the add-in posts WM_CLOSE to it at the run's end (or ends it by a termination signal,
// when the run ended before the window was there), or until the program that started it has ended (killed
// mid-run, it could post nothing). Every end lets go of the window.
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <vexa/win/window_registry.h>

#include "accelerator_monitor.h"

namespace {

bool Ended(pid_t process) { return process > 0 && kill(process, 0) != 0 && errno == ESRCH; }

volatile sig_atomic_t signalled = 0;

void OnSignal(int) { signalled = 1; }

}  // namespace

int main() {
  const char* monitored = std::getenv(kestra::kMonitoredProcessVariable);
  const pid_t starter = monitored ? static_cast<pid_t>(std::atol(monitored)) : 0;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
  const vexa::win::WindowHandle window = vexa::win::registerWindow("VaMonitor", kestra::kMonitorWindowTitle);
  if (window == 0) return 1;
  while (!signalled && !vexa::win::takeCloseMessage(window) && !Ended(starter))
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  vexa::win::unregisterWindow(window);
  return 0;
}
