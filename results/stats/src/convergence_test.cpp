#include "vxkrslts/stats/convergence_test.h"

#include <cmath>

namespace vxkrslts {

void ConvergenceTest::start(int32_t outputs, const ConvergenceSettings& settings) {
  settings_ = settings;
  outputs_.assign(static_cast<std::size_t>(outputs > 0 ? outputs : 0), {});
  allConverged_ = false;
  testsRun_ = 0;
  simulationCount_ = iterationCount_ = lastIterations_ = 0;
}

ConvergenceTest::Tick ConvergenceTest::tick() {
  int32_t simulation = 0, iterations = 0;
  const bool busy = engine_.busy();
  engine_.simStats(simulation, iterations);
  if (!busy) {
    endRun();
    return Tick::Ended;
  }
  const int16_t state = engine_.testState();
  if (state != 1) return Tick::Running;
  // The driver waits for the answer: without monitoring it gets it at once.
  if (!settings_.monitor) {
    engine_.setTestState(2);
    return Tick::Running;
  }
  runTest(iterations);
  engine_.testDone();
  // The stop is asked before the answer: the driver reads it right after its wait, so a run stops at the
  // converged test however the two processes are scheduled.
  const bool stop = allConverged_ && settings_.autoStop;
  if (stop) engine_.stopSimulation();
  engine_.setTestState(2);
  if (!stop) return Tick::Running;
  endRun();
  return Tick::Stopped;
}

void ConvergenceTest::runTest(int32_t iterations) {
  const auto count = static_cast<int32_t>(outputs_.size());
  const std::vector<float> values = engine_.testConvergence(count);
  allConverged_ = count > 0;
  for (std::size_t i = 0; i < outputs_.size(); ++i) {
    OutputConvergence& output = outputs_[i];
    const std::size_t at = i * 7;
    auto value = [&](std::size_t j) { return at + j < values.size() ? values[at + j] : OutputConvergence::kNoValue; };
    for (std::size_t j = 0; j < 4; ++j) output.statistics[j] = value(j);
    for (std::size_t b = 1; b <= 3; ++b) {
      float change = value(3 + b);
      // The engine's first test of a simulation has nothing to compare with and reports its error marker
      // (a NaN) rather than 99: the same state.
      if (std::isnan(change)) change = OutputConvergence::kNoEarlierTest;
      // Once well past the first tests, a change without an earlier test to compare with counts as none.
      if (change == OutputConvergence::kNoEarlierTest && iterations > 2 * settings_.testInterval) change = 0;
      output.changes[b - 1] = change;
      int16_t& counter = output.counters[b];
      if (std::fabs(static_cast<double>(change)) * 100 > settings_.thresholdPercent) {
        counter = 0;
      } else if (counter < INT16_MAX) {
        ++counter;
      }
    }
    const bool converged = output.counters[1] >= 2 && output.counters[2] >= 2 && output.counters[3] >= 2;
    output.counters[4] = converged ? 1 : 0;
    allConverged_ = allConverged_ && converged;
  }
  ++testsRun_;
}

void ConvergenceTest::endRun() {
  int32_t simulation = 0, iterations = 0;
  engine_.simStats(simulation, iterations);
  simulationCount_ = simulation == 0 ? 1 : simulation;
  lastIterations_ = iterations;
  iterationCount_ = simulationCount_ == 1 ? iterations : settings_.iterationsPerSimulation;
  engine_.setTestState(2);
}

}  // namespace vxkrslts
