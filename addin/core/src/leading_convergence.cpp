#include "leading_convergence.h"

#include "addin_state.h"
#include "engine_binding.h"
#include "piece_schedule.h"
#include "run_state.h"
#include "vxk/lifecycle.h"
#include "vxk/series_statistics.h"

namespace kestra {

bool TestLeadingIterations(int32_t leading, int32_t frequency) {
  RunState& run = Run();
  const int32_t handle = Addin().engineHandle;
  const int32_t iterations = run.numIterations;
  // Asked after every iteration of the master's own: most often no test is due.
  if (NextConvergenceTest(run.lastConvergenceCount, frequency, iterations) > leading) return false;
  // The engine tests the simulation it is in, over its iterations up to the one it is at.
  int32_t simulation = 0, iteration = 0;
  ENGINE(VXK4_GetSimStats)(handle, &simulation, &iteration);
  bool stopped = false;
  for (int32_t due = NextConvergenceTest(run.lastConvergenceCount, frequency, iterations); due <= leading;
       due = NextConvergenceTest(due, frequency, iterations)) {
    const int32_t dueSimulation = (due - 1) / iterations;
    // The engine cleared its records of the tests when it started a later simulation: too late for these.
    if (dueSimulation < simulation) {
      run.lastConvergenceCount = due;
      continue;
    }
    ENGINE(VXK4_SetSimStats)(handle, dueSimulation, (due - 1) % iterations + 1);
    RequestConvergenceTest(due);
    run.engineStopFlag = ENGINE(VXK4_StopSimulation)(handle, 0, 0);
    if (run.engineStopFlag != 0) {
      run.convergenceStopCount = due;
      stopped = true;
      break;
    }
  }
  ENGINE(VXK4_SetSimStats)(handle, simulation, iteration);
  return stopped;
}

bool TestLeadingDoneIterations() {
  RunState& run = Run();
  if (!run.schedule || run.numIterations <= 0) return false;
  const int32_t frequency = ENGINE(VXK4_ConvergenceTestFreq)(Addin().engineHandle, 0, 0);
  return frequency > 0 && TestLeadingIterations(run.schedule->CountLeadingDoneIterations(), frequency);
}

}  // namespace kestra
