// A run spread over accelerator workers, as its master publishes it in its jobs' statistics: the workers it
// halted (dropped from the run, their pieces run again by the others), for the status bar.
#pragma once

#include <string>

namespace vxkrslts {

// The halted workers of the jobs this namespace's master lists now; 0 while no run is spread over workers.
int CountHaltedWorkers();

// What the status bar says of them while the run goes on ("1 worker halted", "2 workers halted"); empty for none.
// Short, so that the counters keep their room: the run's standard error and its job statistics name the workers.
std::string HaltedWorkersText(int halted);

}  // namespace vxkrslts
