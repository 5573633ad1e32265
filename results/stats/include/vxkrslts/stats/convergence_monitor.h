// The results program's side of the engine's convergence test during a run: the test (convergence_test.h)
// answers each request and stops the run; the monitor shows per output how much the statistics changed since
// the last test and which of them have settled.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "vxkrslts/stats/convergence_test.h"
#include "vxkrslts/stats/number_text.h"

namespace vxkrslts {

// One row of the monitor's grid: cells 1 to 9 ("Smile" or "Frown" in 1, the name in 2, the changes of the
// percentiles, mean and standard deviation in 3 to 5, minimum, maximum, mean and standard deviation in 6 to
// 9); which of cells 2 to 5 show highlighted.
struct ConvergenceRow {
  std::array<std::string, 10> cells;
  std::array<bool, 6> highlighted{};
};

class ConvergenceMonitor {
 public:
  using Tick = ConvergenceTest::Tick;

  ConvergenceMonitor(ConvergenceEngine& engine, const NumberTexts& texts);

  // A new run over these outputs: every counter back to 0.
  void start(std::vector<std::string> outputNames, const ConvergenceSettings& settings);
  void setThresholdPercent(float percent) { test_.setThresholdPercent(percent); }
  void setAutoStop(bool autoStop) { test_.setAutoStop(autoStop); }

  // One timer tick: answers a pending test request and, once the run has ended or been stopped, reads its
  // final counts.
  Tick tick();

  const std::vector<ConvergenceRow>& rows() const { return rows_; }
  // The tests shown in the rows since the start of the program: a count that changes with each test.
  int32_t testsShown() const { return testsShown_; }
  const std::string& headingPicture() const { return headingPicture_; }
  // Tests in a row within the threshold for statistic 1 (mean), 2 (standard deviation), 3 (percentiles);
  // 4 is 1 for a converged output. Outputs from 1.
  int16_t counter(int statistic, int32_t output) const;
  // The run's counts once it ended: simulations, iterations per simulation, iterations of the last one.
  int32_t simulationCount() const { return test_.simulationCount(); }
  int32_t iterationCount() const { return test_.iterationCount(); }
  int32_t lastSimulationIterations() const { return test_.lastSimulationIterations(); }

 private:
  void showTest();

  ConvergenceTest test_;
  const NumberTexts& texts_;
  std::vector<ConvergenceRow> rows_{1};  // from 1
  std::string headingPicture_ = "Tall_Frown";
  int32_t testsShown_ = 0;
};

}  // namespace vxkrslts
