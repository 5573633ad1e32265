// The accelerator's monitor: started by the add-in for a run spread over workers, it keeps its window
// "VexaAccelerator" until the add-in posts WM_CLOSE to it at the run's end (or ends it by a termination signal,
// when the run ended before the window was there), or until the program that started it has ended (killed
// mid-run, it could post nothing), which it sees at once. Every end lets go of the window.
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include <vexa/win/window_registry.h>

#include "accelerator_monitor.h"

namespace {

// How often the window is looked at for the close: the registry has nothing to wait on.
constexpr int kCloseLookMs = 50;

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
  // The starter's process descriptor turns readable the moment it ends (its number could be another process's
  // by then).
  const int starterEnd = starter > 0 ? static_cast<int>(syscall(SYS_pidfd_open, starter, 0)) : -1;
  if (starter > 0 && starterEnd < 0 && errno == ESRCH) return 0;
  const vexa::win::WindowHandle window = vexa::win::registerWindow("VaMonitor", kestra::kMonitorWindowTitle);
  if (window == 0) return 1;
  pollfd ended{starterEnd, POLLIN, 0};
  // A signal cuts the wait short too.
  while (!signalled && !vexa::win::takeCloseMessage(window) &&
         poll(&ended, starterEnd >= 0 ? 1 : 0, kCloseLookMs) <= 0) {
  }
  vexa::win::unregisterWindow(window);
  return 0;
}
