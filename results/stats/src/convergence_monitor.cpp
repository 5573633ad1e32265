#include "vxkrslts/stats/convergence_monitor.h"

#include <cmath>

namespace vxkrslts {
namespace {

constexpr float kNoValue = 1e38F;
constexpr float kNoEarlierTest = 99;
// Grid columns of the changes of the mean, standard deviation and percentiles.
constexpr int kChangeColumns[] = {4, 5, 3};

}  // namespace

ConvergenceMonitor::ConvergenceMonitor(ConvergenceEngine& engine, const NumberTexts& texts)
    : engine_(engine), texts_(texts) {}

void ConvergenceMonitor::start(std::vector<std::string> outputNames, const ConvergenceSettings& settings) {
  settings_ = settings;
  rows_.assign(outputNames.size() + 1, {});
  counters_.assign(outputNames.size() + 1, {});
  for (std::size_t i = 0; i < outputNames.size(); ++i) {
    rows_[i + 1].cells[1] = "Frown";
    rows_[i + 1].cells[2] = std::move(outputNames[i]);
  }
  headingPicture_ = "Tall_Frown";
  simulationCount_ = iterationCount_ = lastIterations_ = 0;
}

int16_t ConvergenceMonitor::counter(int statistic, int32_t output) const {
  return counters_.at(static_cast<std::size_t>(output)).at(static_cast<std::size_t>(statistic));
}

ConvergenceMonitor::Tick ConvergenceMonitor::tick() {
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
  const bool allConverged = runTest(iterations);
  engine_.testDone();
  engine_.setTestState(2);
  if (allConverged && settings_.autoStop) {
    engine_.stopSimulation();
    endRun();
    return Tick::Stopped;
  }
  return Tick::Running;
}

bool ConvergenceMonitor::runTest(int32_t iterations) {
  const auto outputs = static_cast<int32_t>(rows_.size()) - 1;
  const std::vector<float> values = engine_.testConvergence(outputs);
  bool allConverged = outputs > 0;
  for (int32_t i = 1; i <= outputs; ++i) {
    auto& row = rows_[static_cast<std::size_t>(i)];
    auto& counters = counters_[static_cast<std::size_t>(i)];
    const auto at = static_cast<std::size_t>(i - 1) * 7;
    auto value = [&](std::size_t j) { return at + j < values.size() ? values[at + j] : kNoValue; };
    for (std::size_t j = 0; j < 4; ++j) row.cells[6 + j] = value(j) >= kNoValue ? " " : texts_.singleText(value(j));
    for (std::size_t b = 1; b <= 3; ++b) {
      float change = value(3 + b);
      // The engine's first test of a simulation has nothing to compare with and reports its error marker
      // (a NaN) rather than 99: the same state.
      if (std::isnan(change)) change = kNoEarlierTest;
      // Once well past the first tests, a change without an earlier test to compare with counts as none.
      if (change == kNoEarlierTest && iterations > 2 * settings_.testInterval) change = 0;
      const std::string text = texts_.tidyNumberText(texts_.singleText(change * 100));
      const int column = kChangeColumns[b - 1];
      row.cells[static_cast<std::size_t>(column)] = text == "9900" ? " " : text + "%";
      if (std::fabs(static_cast<double>(change)) * 100 > settings_.thresholdPercent) {
        counters[b] = 0;
      } else if (counters[b] < INT16_MAX) {
        ++counters[b];
      }
      row.highlighted[static_cast<std::size_t>(column)] = counters[b] >= 2;
    }
    const bool converged = counters[1] >= 2 && counters[2] >= 2 && counters[3] >= 2;
    counters[4] = converged ? 1 : 0;
    row.highlighted[2] = converged;
    row.cells[1] = converged ? "Smile" : "Frown";
    allConverged = allConverged && converged;
  }
  headingPicture_ = allConverged ? "Tall_Smile" : "Tall_Frown";
  return allConverged;
}

void ConvergenceMonitor::endRun() {
  int32_t simulation = 0, iterations = 0;
  engine_.simStats(simulation, iterations);
  simulationCount_ = simulation == 0 ? 1 : simulation;
  lastIterations_ = iterations;
  iterationCount_ = simulationCount_ == 1 ? iterations : settings_.iterationsPerSimulation;
  engine_.setTestState(2);
}

}  // namespace vxkrslts
