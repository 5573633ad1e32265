// The results program's side of the engine's convergence test during a run: it answers each test request,
// shows per output how much the statistics changed since the last test, counts the tests in a row in which
// each change stayed within the threshold, and stops the run once every output has settled when auto-stop
// is on.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "vxkrslts/stats/number_text.h"

namespace vxkrslts {

// The engine's calls the monitor makes, by the engine's handle.
class ConvergenceEngine {
 public:
  virtual ~ConvergenceEngine() = default;
  virtual bool busy() = 0;  // a simulation runs
  virtual void simStats(int32_t& simulation, int32_t& iterations) = 0;
  virtual int16_t testState() = 0;  // 0 idle, 1 requested, 2 done
  virtual void setTestState(int16_t state) = 0;
  // Seven Singles per output: minimum, maximum, mean, standard deviation, and the changes of the mean,
  // the standard deviation and the percentiles as fractions (99: no earlier test).
  virtual std::vector<float> testConvergence(int32_t outputs) = 0;
  virtual void testDone() = 0;
  virtual void stopSimulation() = 0;
};

// Settings of the monitor for one run.
struct ConvergenceSettings {
  bool monitor = true;
  float thresholdPercent = 1.5F;
  bool autoStop = false;
  int32_t testInterval = 100;  // iterations between tests
  int32_t iterationsPerSimulation = 100;
};

// One row of the monitor's grid: cells 1 to 9 ("Smile" or "Frown" in 1, the name in 2, the changes of the
// percentiles, mean and standard deviation in 3 to 5, minimum, maximum, mean and standard deviation in 6 to
// 9); which of cells 2 to 5 show highlighted.
struct ConvergenceRow {
  std::array<std::string, 10> cells;
  std::array<bool, 6> highlighted{};
};

class ConvergenceMonitor {
 public:
  enum class Tick { Running, Ended, Stopped };

  ConvergenceMonitor(ConvergenceEngine& engine, const NumberTexts& texts);

  // A new run over these outputs: every counter back to 0.
  void start(std::vector<std::string> outputNames, const ConvergenceSettings& settings);
  void setThresholdPercent(float percent) { settings_.thresholdPercent = percent; }
  void setAutoStop(bool autoStop) { settings_.autoStop = autoStop; }

  // One timer tick: answers a pending test request and, once the run has ended or been stopped, reads its
  // final counts.
  Tick tick();

  const std::vector<ConvergenceRow>& rows() const { return rows_; }
  const std::string& headingPicture() const { return headingPicture_; }
  // Tests in a row within the threshold for statistic 1 (mean), 2 (standard deviation), 3 (percentiles);
  // 4 is 1 for a converged output. Outputs from 1.
  int16_t counter(int statistic, int32_t output) const;
  // The run's counts once it ended: simulations, iterations per simulation, iterations of the last one.
  int32_t simulationCount() const { return simulationCount_; }
  int32_t iterationCount() const { return iterationCount_; }
  int32_t lastSimulationIterations() const { return lastIterations_; }

 private:
  bool runTest(int32_t iterations);
  void endRun();

  ConvergenceEngine& engine_;
  const NumberTexts& texts_;
  ConvergenceSettings settings_;
  std::vector<ConvergenceRow> rows_{1};              // from 1
  std::vector<std::array<int16_t, 5>> counters_{1};  // from 1; statistics 1 to 4
  std::string headingPicture_ = "Tall_Frown";
  int32_t simulationCount_ = 0, iterationCount_ = 0, lastIterations_ = 0;
};

}  // namespace vxkrslts
