// A simulation run as the add-in workbooks run it: the suite's add-in opened in an application, then its
// entry points SetupSim4, RunSim4 and CleanupSim4, and the statistics of every output from the engine.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <vexa/win/library.h>

namespace vexa::xll {
class Application;
}

namespace vexa::cli {

inline constexpr int32_t kSamplingMonteCarlo = 2;
inline constexpr int32_t kSamplingLatinHypercube = 3;
inline constexpr int32_t kSamplingWhatIf = 9;  // one iteration per step of the model's vary functions

struct SimulationSettings {
  int32_t iterations = 1000;
  int32_t simulations = 1;
  int32_t sampling = kSamplingLatinHypercube;
  int32_t seed = 0;  // 0: a fresh seed
  int32_t macroTiming = 0;
  std::string macroNames;
  bool updateDisplay = false;
  bool pauseOnError = false;  // ask at the first output error of an iteration whether to go on reporting
  int32_t inputSampleSaving = 0;  // input samples kept: 0 none, 1 inputs marked Collect, 2 all
  int32_t workers = -1;  // worker spreadsheets of this machine the run is spread over; -1: as the settings say
};

struct OutputStatistics {
  std::string name;
  std::string cell;  // [Book]Sheet!$A$1
  int32_t simulation = 0;  // from 1; in a what-if run the step
  int32_t count = 0;
  int32_t errorCount = 0;
  double mean = 0, stdDev = 0, min = 0, max = 0, p5 = 0, p95 = 0;
};

struct SimulationOutcome {
  int16_t status = 0;   // the add-in's status of the failing step, 0 when the run went through
  bool resultsReady = false;
  int32_t inputs = 0;
  int32_t outputs = 0;
  std::vector<OutputStatistics> statistics;  // per output, then per simulation (what-if: per step)
};

class SimulationSession {
 public:
  // Opens the suite's add-in (KESTRA.INI [Directories] System) in the application. Throws
  // std::runtime_error with a readable message when it cannot.
  explicit SimulationSession(xll::Application& application);

  // Runs one whole simulation of the open workbooks.
  SimulationOutcome simulate(const SimulationSettings& settings);

  // The stored values of an output (kind 1) or kept input samples (kind 0), as floats.
  std::vector<float> storedValues(int32_t kind, int32_t simulation, int32_t index, int32_t iterations) const;
  // The file of the engine's results store.
  std::filesystem::path resultsStoreFile() const;
  int32_t engineHandle() const { return handle_; }
  const win::Library& engine() const { return *engine_; }

 private:
  std::vector<OutputStatistics> collectStatistics(int32_t simulations, int32_t outputs) const;
  // A what-if run's statistics: one row per step, the output's value at that step.
  std::vector<OutputStatistics> perStep(std::vector<OutputStatistics> statistics) const;

  std::optional<win::Library> addin_;
  std::optional<win::Library> engine_;
  int32_t handle_ = 0;
};

}  // namespace vexa::cli
