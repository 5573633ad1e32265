/*
 * Runs a whole simulation through the suite's add-in and reads the results from its engine
 * library. The constructor opens the add-in in the host, binds to both libraries and keeps the
 * instance id, which the engine calls here take as their handle. simulate sets up, runs and cleans
 * up through the add-in, then collects one row per output and simulation from the engine. For
 * what-if sampling those rows are replaced by one row per stored value.
 */
#include "simulation_session.h"

#include <stdexcept>

#include <vexa/win/ini.h>
#include <vexa/xll/application.h>

#include "vxk/lifecycle.h"
#include "vxk/model_info.h"
#include "vxk/results_store.h"
#include "vxk/series_statistics.h"

namespace vexa::cli {
namespace {

// The add-in's whole-run entry points.
using SetupSim4Entry = int16_t(int32_t, int32_t, int32_t, char*, int32_t, int32_t, int32_t, int32_t, int32_t,
                               int32_t);
using RunSim4Entry = int16_t(int16_t*);
using CleanupSim4Entry = int16_t();
using InstanceIdEntry = int32_t();
using WorkersEntry = int32_t(int32_t);

constexpr int16_t kRunSet = 1;
constexpr int32_t kOutputs = 1;

// "'[Book]Sheet'!$A$1" (the engine's form) as "[Book]Sheet!$A$1".
std::string PlainCellText(std::string text) {
  // The last '!' is the separator, because a quoted sheet name may hold one itself.
  const std::size_t bang = text.rfind('!');
  if (bang != std::string::npos && bang >= 2 && text.front() == '\'' && text[bang - 1] == '\'') {
    // Takes what stands between the quotes: in '[B]It''s'!$A$1 the '!' is at 10, so 8 characters
    // from 1 give [B]It''s, and the loop below makes it [B]It's. The search goes on after the
    // quote that was kept, so four quotes in a row become two, not one.
    std::string sheet = text.substr(1, bang - 2);
    for (std::size_t at = sheet.find("''"); at != std::string::npos; at = sheet.find("''", at + 1)) sheet.erase(at, 1);
    text = sheet + text.substr(bang);
  }
  return text;
}

}  // namespace

SimulationSession::SimulationSession(xll::Application& application) {
  const std::string system = win::getProfileString("Directories", "System", "", "KESTRA.INI");
  if (system.empty())
    throw std::runtime_error("the suite is not installed: KESTRA.INI [Directories] System names no folder "
                             "(set VEXA_WINDIR to a folder holding a KESTRA.INI)");
  // The file's name may differ in case from the one asked for, so the path found is what the
  // application opens.
  const auto addinFile = win::Library::find(system, "KESTRA32.XLL");
  if (!addinFile) throw std::runtime_error("no KESTRA32.XLL in " + system);
  application.openAddin(*addinFile);
  addin_.emplace(win::Library::load(system, "KESTRA32.XLL"));
  engine_.emplace(win::Library::load(system, "VXKLIB32.DLL"));
  handle_ = addin_->bind<InstanceIdEntry>("GetKestraInstanceId")();
}

SimulationOutcome SimulationSession::simulate(const SimulationSettings& settings) {
  SimulationOutcome outcome;
  // A copy of its own, since SetupSim4 takes a char pointer that is not const.
  std::string macroNames = settings.macroNames;
  addin_->bind<WorkersEntry>("SetAcceleratorWorkers")(settings.workers);
  outcome.status = addin_->bind<SetupSim4Entry>("SetupSim4")(
      settings.simulations, settings.iterations, settings.macroTiming, macroNames.data(), settings.pauseOnError, settings.updateDisplay,
      settings.seed, 0, settings.sampling, settings.inputSampleSaving);
  if (outcome.status != 0) return outcome;
  engine_->bind<decltype(VXK4_GetNumInputsAndOutputs)>("VXK4_GetNumInputsAndOutputs")(handle_, kRunSet,
                                                                                      &outcome.inputs,
                                                                                      &outcome.outputs);
  // A model without inputs or outputs has nothing to simulate: end the run before its iterations.
  if (outcome.inputs == 0 || outcome.outputs == 0) {
    // The status stays 0 here, so a caller recognises an empty model by its counts, not by a
    // failure.
    addin_->bind<CleanupSim4Entry>("CleanupSim4")();
    return outcome;
  }
  int16_t ready = 0;
  outcome.status = addin_->bind<RunSim4Entry>("RunSim4")(&ready);
  outcome.resultsReady = ready != 0;
  const int16_t cleanup = addin_->bind<CleanupSim4Entry>("CleanupSim4")();
  // A failure of the run takes precedence over one of the clean-up: 0 then 3 gives 3, but 5 then 3
  // stays 5.
  if (outcome.status == 0) outcome.status = cleanup;
  // Depends on the ready flag and not on the status, so a run that ended with a non-zero status
  // can still report its statistics.
  if (outcome.resultsReady) outcome.statistics = collectStatistics(settings.simulations, outcome.outputs);
  if (settings.sampling == kSamplingWhatIf) outcome.statistics = perStep(std::move(outcome.statistics));
  return outcome;
}

// A row's position in the list serves as the output's index in the engine, so the list must hold
// one row per output, in output order. An empty list gives an empty result.
std::vector<OutputStatistics> SimulationSession::perStep(std::vector<OutputStatistics> statistics) const {
  std::vector<OutputStatistics> steps;
  for (int32_t k = 0; k < static_cast<int32_t>(statistics.size()); ++k) {
    const OutputStatistics& whole = statistics[static_cast<std::size_t>(k)];
    // Errors take up stored places too: a count of 8 with 2 errors reads 10 values and makes 10
    // rows.
    const std::vector<float> values = storedValues(kOutputs, 0, k, whole.count + whole.errorCount);
    for (std::size_t step = 0; step < values.size(); ++step) {
      OutputStatistics row = whole;
      row.simulation = static_cast<int32_t>(step) + 1;
      row.count = 1;
      row.errorCount = 0;
      // A single value is its own mean, extremes and percentiles, with no deviation.
      row.mean = row.min = row.max = row.p5 = row.p95 = values[step];
      row.stdDev = 0;
      steps.push_back(std::move(row));
    }
  }
  return steps;
}

// Rows are grouped by output, then by simulation: 2 outputs and 3 simulations give 6 rows, the
// first three for output 0.
std::vector<OutputStatistics> SimulationSession::collectStatistics(int32_t simulations, int32_t outputs) const {
  auto outputInfo = engine_->bind<decltype(VXK4_GetOrderedOutputInfo)>("VXK4_GetOrderedOutputInfo");
  auto address = engine_->bind<decltype(VXK4_GetWorkbookSheetCellFullyQualifiedCellAddress)>(
      "VXK4_GetWorkbookSheetCellFullyQualifiedCellAddress");
  auto statistics =
      engine_->bind<decltype(VXK4_CalcAllInputOrOutputStatistics)>("VXK4_CalcAllInputOrOutputStatistics");
  std::vector<OutputStatistics> all;
  std::string name(VXK_MODEL_INFO_TEXT_BUFFER, '\0');
  std::string cell(VXK_MODEL_INFO_ADDRESS_BUFFER, '\0');
  for (int32_t k = 0; k < outputs; ++k) {
    int32_t workbook = 0, sheet = 0, cellIndex = 0;
    // The buffers are shared by all outputs; emptying them keeps the previous output's text from
    // showing if a call writes none.
    name[0] = cell[0] = '\0';
    outputInfo(handle_, kRunSet, k, &workbook, &sheet, &cellIndex, nullptr, nullptr, nullptr, nullptr, nullptr,
               name.data(), nullptr, nullptr, nullptr);
    address(handle_, kRunSet, workbook, sheet, cellIndex, cell.data());
    for (int32_t sim = 0; sim < simulations; ++sim) {
      OutputStatistics row;
      // Copies up to the terminator; the string itself would bring the whole buffer along.
      row.name = name.c_str();
      row.cell = PlainCellText(cell.c_str());
      row.simulation = sim + 1;
      SampleStatistics stats{};
      const double probabilities[2] = {0.05, 0.95};
      double values[2] = {0, 0};
      // The engine counts simulations from 0, the rows from 1. The values come back in the order
      // of the probabilities, 5% first.
      statistics(handle_, kOutputs, sim, k, &stats, nullptr, 0, nullptr, nullptr, 2, probabilities, values);
      row.count = stats.count;
      row.errorCount = stats.errorCount;
      row.mean = stats.mean;
      row.stdDev = stats.stdDev;
      row.min = stats.min;
      row.max = stats.max;
      row.p5 = values[0];
      row.p95 = values[1];
      all.push_back(std::move(row));
    }
  }
  return all;
}

std::vector<float> SimulationSession::storedValues(int32_t kind, int32_t simulation, int32_t index,
                                                   int32_t iterations) const {
  std::vector<float> values(static_cast<std::size_t>(iterations));
  // The range includes its last index: 100 iterations read 0 to 99. With none, the last index
  // would be -1, so the call is left out and the result is empty.
  if (iterations > 0)
    engine_->bind<decltype(VXK4_GetFloatInputOrOutputData)>("VXK4_GetFloatInputOrOutputData")(
        handle_, kind, simulation, index, 0, iterations - 1, values.data(), 0);
  return values;
}

std::filesystem::path SimulationSession::resultsStoreFile() const {
  // Starts as an empty text, so the path is empty if the engine writes no name.
  char buffer[1100] = "";
  engine_->bind<decltype(VXK4_GetTempFileName)>("VXK4_GetTempFileName")(handle_, buffer);
  return buffer;
}

}  // namespace vexa::cli
