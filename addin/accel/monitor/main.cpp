// The accelerator's monitor: started by the add-in for a run spread over workers, it keeps its window
// "VexaAccelerator" until the add-in posts WM_CLOSE to it at the run's end.
#include <chrono>
#include <thread>

#include <vexa/win/window_registry.h>

int main() {
  const vexa::win::WindowHandle window = vexa::win::registerWindow("VaMonitor", "VexaAccelerator");
  if (window == 0) return 1;
  while (!vexa::win::takeCloseMessage(window)) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  vexa::win::unregisterWindow(window);
  return 0;
}
