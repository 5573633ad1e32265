// A simulation run as the add-in workbooks run it: the suite's add-in opened in an application, then its
// entry points SetupSim4, RunSim4 and CleanupSim4, and the statistics of every output from its data exports
// (several outputs at once, one for each processor).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <kestra/whole_run.h>

namespace vxkrslts {
class EngineConvergence;
}  // namespace vxkrslts

namespace vexa::xll {
class Application;
}

namespace vexa::cli {

inline constexpr int32_t kSamplingMonteCarlo = KESTRA_SAMPLING_MONTE_CARLO;
inline constexpr int32_t kSamplingLatinHypercube = KESTRA_SAMPLING_LATIN_HYPERCUBE;
inline constexpr int32_t kSamplingWhatIf = KESTRA_SAMPLING_WHAT_IF;

struct SimulationSettings {
  int32_t iterations = 1000;  // with autoStop the most the run may take
  int32_t simulations = 1;
  int32_t sampling = kSamplingLatinHypercube;
  int32_t seed = 0;  // 0: a fresh seed
  bool sameSeedEachSimulation = false;  // with a seed: every simulation replays it
  int32_t macroTiming = 0;
  std::string macroNames;
  bool updateDisplay = false;
  bool pauseOnError = false;      // ask at the first output error of an iteration whether to go on reporting
  int32_t inputSampleSaving = 0;  // input samples kept: 0 none, 1 inputs marked Collect, 2 all
  int32_t workers = -1;           // worker spreadsheets of this machine the run is spread over; -1: as the settings say
  // The iteration count "auto": the run stops once every output's statistics changed by at most
  // autoStopPercent in two convergence tests in a row, one every convergenceInterval iterations (none when
  // that is not below the iterations).
  bool autoStop = false;
  double autoStopPercent = 1.5;
  int32_t convergenceInterval = 100;

  // Whether the run's convergence is tested: an "auto" run whose tests come before its last iteration.
  bool testsConvergence() const { return autoStop && convergenceInterval > 0 && convergenceInterval < iterations; }
};

struct OutputStatistics {
  std::string name;
  std::string cell;        // [Book]Sheet!$A$1
  int32_t simulation = 0;  // from 1; in a what-if run the step
  int32_t count = 0;
  int32_t errorCount = 0;
  double mean = 0, stdDev = 0, min = 0, max = 0, p5 = 0, p95 = 0;
};

struct SimulationOutcome {
  int16_t status = 0;  // the add-in's status of the failing step, 0 when the run went through
  bool resultsReady = false;
  int32_t inputs = 0;
  int32_t outputs = 0;
  int32_t iterationsRun = 0;  // of the last simulation
  bool stoppedOnConvergence = false;
  bool stoppedOnRequest = false;  // stop() stopped it
  std::vector<OutputStatistics> statistics;  // per output, then per simulation (what-if: per step)
};

struct AddinEntries;
class ReadingThreads;

class SimulationSession {
 public:
  // Opens the suite's add-in (KESTRA.INI [Directories] System) in the application and binds its entry
  // points. Throws std::runtime_error with a readable message when it cannot.
  explicit SimulationSession(xll::Application& application);
  // Waits for the worker hosts of the last run to end.
  ~SimulationSession();

  // Starts the worker hosts of the next run now (`workers` as SimulationSettings::workers has it), while the
  // caller opens its workbooks; the run takes them when it has as many workers.
  void startWorkers(int32_t workers);

  // Runs one whole simulation of the open workbooks.
  SimulationOutcome simulate(const SimulationSettings& settings);

  // Stops the run under way, or the next one before its iterations; from any thread. Only the statistics of
  // a run that went through are read.
  void stop();

  // The engine instance the add-in runs its simulations in.
  int32_t instanceId() const;

 private:
  struct Output {
    std::string name;
    std::string address;  // as the add-in's data exports take it
  };
  std::vector<Output> outputs(int32_t count) const;
  std::vector<OutputStatistics> collectStatistics(const std::vector<Output>& outputs, int32_t simulations,
                                                  int32_t iterations) const;
  // A what-if run's statistics: one row per step, the output's value at that step.
  std::vector<OutputStatistics> perStep(const std::vector<Output>& outputs) const;

  std::string system_;  // the suite's folder of libraries
  std::unique_ptr<AddinEntries> addin_;
  std::unique_ptr<vxkrslts::EngineConvergence> convergence_;  // the stop of "auto" runs
  std::unique_ptr<ReadingThreads> readers_;                   // the statistics of a finished run, side by side; made
                                                              // for the session's first run long enough
  std::atomic<bool> stopping_{false};
};

}  // namespace vexa::cli
