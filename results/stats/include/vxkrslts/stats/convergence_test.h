// The convergence test of a run, as the results program answers the simulation driver: at each of the
// driver's requests it reads every output's statistics and their changes since the previous test, counts for
// each output the tests in a row in which each change stayed within the threshold, and stops the run once
// every output has settled when auto-stop is on. The results program's convergence monitor shows it; the
// command `vexa simulate` runs it alone for a book whose iteration count is "auto". No window library here.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

namespace vxkrslts {

// The engine's calls the test makes, by the engine's handle.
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

// Settings of the test for one run.
struct ConvergenceSettings {
  bool monitor = true;
  float thresholdPercent = 1.5F;
  bool autoStop = false;
  int32_t testInterval = 100;  // iterations between tests
  int32_t iterationsPerSimulation = 100;
};

// What the last test found of one output.
struct OutputConvergence {
  // Not 1E38: an output's statistics reach 3.4028235E38, and no statistic the engine writes is infinite.
  static constexpr float kNoValue = std::numeric_limits<float>::infinity();
  static constexpr float kNoEarlierTest = 99;

  std::array<float, 4> statistics{kNoValue, kNoValue, kNoValue, kNoValue};  // minimum, maximum, mean, std dev
  // Changes of the mean, the standard deviation and the percentiles as counted (kNoEarlierTest: none yet).
  std::array<float, 3> changes{kNoEarlierTest, kNoEarlierTest, kNoEarlierTest};
  // Entries 1 to 3: tests in a row within the threshold for those changes; entry 4: 1 once the output
  // counts as converged (all three at least 2).
  std::array<int16_t, 5> counters{};
  bool converged() const { return counters[4] == 1; }
};

class ConvergenceTest {
 public:
  enum class Tick { Running, Ended, Stopped };

  explicit ConvergenceTest(ConvergenceEngine& engine) : engine_(engine) {}

  // A new run over this many outputs: every counter back to 0.
  void start(int32_t outputs, const ConvergenceSettings& settings);
  void setThresholdPercent(float percent) { settings_.thresholdPercent = percent; }
  void setAutoStop(bool autoStop) { settings_.autoStop = autoStop; }

  // One look at the engine: answers a pending test request and, once the run has ended or been stopped,
  // reads its final counts.
  Tick tick();

  // Outputs from 0; what the last test found.
  const std::vector<OutputConvergence>& outputs() const { return outputs_; }
  bool allConverged() const { return allConverged_; }
  int32_t testsRun() const { return testsRun_; }
  // The run's counts once it ended: simulations, iterations per simulation, iterations of the last one.
  int32_t simulationCount() const { return simulationCount_; }
  int32_t iterationCount() const { return iterationCount_; }
  int32_t lastSimulationIterations() const { return lastIterations_; }

 private:
  void runTest(int32_t iterations);
  void endRun();

  ConvergenceEngine& engine_;
  ConvergenceSettings settings_;
  std::vector<OutputConvergence> outputs_;
  bool allConverged_ = false;
  int32_t testsRun_ = 0;
  int32_t simulationCount_ = 0, iterationCount_ = 0, lastIterations_ = 0;
};

}  // namespace vxkrslts
