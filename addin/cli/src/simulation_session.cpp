#include "vexa/cli/simulation_session.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <utility>

#include <vexa/win/ini.h>
#include <vexa/win/library.h>
#include <vexa/xll/application.h>
#include <vxkrslts/stats/engine_convergence.h>

#include "addin_entry_names.h"
#include "reading_threads.h"

namespace vexa::cli {

// The add-in library and its entry points, bound by name.
struct AddinEntries {
  explicit AddinEntries(win::Library loaded) : library(std::move(loaded)) {}

  win::Library library;
#define ADDIN_ENTRY(name) decltype(::name)* name = library.bind<decltype(::name)>(#name);
  ADDIN_ENTRIES(ADDIN_ENTRY)
#undef ADDIN_ENTRY
};

namespace {

constexpr int16_t kByAddress = 1;
constexpr int16_t kNoSuchOutput = 71;

// How many series of a finished run are read side by side: as many as fit, one at a time at the least, in the
// memory the run's results store took (closed in this process by then, its pages no longer this process's) and
// 40 MB more. A series' read holds its values at most as stored (4 bytes a value), as numbers (8) and being
// sorted (8, and the sort's second array 8): at a million iterations 28 MB.
constexpr double kReadingBytesBesidesStore = 40 << 20;
constexpr double kReadingBytesPerValue = 4 + 8 + 8 + 8;
// A run of at most this many values a series (iterations times simulations; 1,000 is a book's default) has its
// statistics read on the calling thread: making a thread a processor (a stack and a heap each) costs a short run
// more than its reads.
constexpr double kValuesReadOnTheCaller = 1000;
// Each reading thread takes at least this many series. Where each thread has a heap of its own, a thread's first
// series is read into memory that heap takes afresh (the bytes a value above), later ones into the memory the
// first freed; on a virtual machine a fresh page costs some 14 us, so that the first series costs a thread about
// ten times what each further one does, and threads faulting side by side wait on each other. Ten series of
// 100,000 values: eight threads took 37-44 ms and 130-150 ms of processor time, two 16-28 ms and 35-42 ms.
constexpr std::size_t kSeriesPerReadingThread = 5;

std::size_t SeriesReadsAtOnce(std::size_t series, int32_t iterations) {
  const double values = std::max(iterations, 1);
  const double fit =
      (kReadingBytesBesidesStore + double(series) * values * sizeof(float)) / (kReadingBytesPerValue * values);
  const std::size_t worth = std::max<std::size_t>((series + kSeriesPerReadingThread - 1) / kSeriesPerReadingThread, 1);
  return fit >= 1 ? std::min(static_cast<std::size_t>(std::min(fit, 1024.0)), worth) : 1;
}

// "'[Book]Sheet'!$A$1" (the add-in's form) as "[Book]Sheet!$A$1".
std::string PlainCellText(std::string text) {
  const std::size_t bang = text.rfind('!');
  if (bang != std::string::npos && bang >= 2 && text.front() == '\'' && text[bang - 1] == '\'') {
    std::string sheet = text.substr(1, bang - 2);
    for (std::size_t at = sheet.find("''"); at != std::string::npos; at = sheet.find("''", at + 1)) sheet.erase(at, 1);
    text = sheet + text.substr(bang);
  }
  return text;
}

// How many inputs or outputs the run has: the indexes the add-in knows, from 1.
int32_t Count(decltype(::VexaGetOutputNameAndAddressFromIndex)* nameAndAddress) {
  int32_t count = 0;
  while (nameAndAddress(count + 1, nullptr, nullptr) == 0) ++count;
  return count;
}

}  // namespace

SimulationSession::SimulationSession(xll::Application& application)
    : system_(win::getProfileString("Directories", "System", "", "KESTRA.INI")) {
  const std::string& system = system_;
  if (system.empty())
    throw std::runtime_error(
        "the suite is not installed: KESTRA.INI [Directories] System names no folder "
        "(set VEXA_WINDIR to a folder holding a KESTRA.INI)");
  const auto addinFile = win::Library::find(system, "KESTRA32.XLL");
  if (!addinFile) throw std::runtime_error("no KESTRA32.XLL in " + system);
  application.openAddin(*addinFile);
  addin_ = std::make_unique<AddinEntries>(win::Library::load(system, "KESTRA32.XLL"));
  convergence_ = std::make_unique<vxkrslts::EngineConvergence>(system, instanceId());
}

// Worker hosts of the last run may still be shutting down; they need this process's automation until then.
SimulationSession::~SimulationSession() { addin_->WaitForAcceleratorWorkers(); }

void SimulationSession::startWorkers(int32_t workers) { addin_->StartAcceleratorWorkers(workers); }

void SimulationSession::stop() {
  // Noted before the engine is told: a stop that comes while the run is set up (which clears the engine's
  // flag) is seen once the set-up is over.
  stopping_ = true;
  convergence_->stopSimulation();
}

int32_t SimulationSession::instanceId() const { return addin_->GetKestraInstanceId(); }

SimulationOutcome SimulationSession::simulate(const SimulationSettings& settings) {
  SimulationOutcome outcome;
  std::string macroNames = settings.macroNames;
  addin_->SetAcceleratorWorkers(settings.workers);
  // A negative count runs until the run is stopped, at most that many iterations, as the Start tool runs it.
  const int32_t iterations = settings.autoStop ? -settings.iterations : settings.iterations;
  // Made before the run: an accelerated run lowers this thread's priority, which threads made later inherit.
  if (!readers_ && double(settings.iterations) * settings.simulations > kValuesReadOnTheCaller)
    readers_ = std::make_unique<ReadingThreads>();
  outcome.status = addin_->SetupSim4(settings.simulations, iterations, settings.macroTiming, macroNames.data(),
                                     settings.pauseOnError, settings.updateDisplay, settings.seed,
                                     settings.sameSeedEachSimulation, settings.sampling, settings.inputSampleSaving);
  if (outcome.status != 0) return outcome;
  outcome.inputs = Count(addin_->VexaGetInputNameAndAddressFromIndex);
  outcome.outputs = Count(addin_->VexaGetOutputNameAndAddressFromIndex);
  outcome.stoppedOnRequest = stopping_;
  // A model without inputs or outputs has nothing to simulate, nor a stopped one: end the run before its iterations.
  if (outcome.inputs == 0 || outcome.outputs == 0 || outcome.stoppedOnRequest) {
    addin_->CleanupSim4();
    return outcome;
  }
  std::optional<vxkrslts::ConvergenceStop> convergenceStop;
  if (settings.testsConvergence())
    convergenceStop.emplace(
        *convergence_, outcome.outputs,
        vxkrslts::ConvergenceSettings{.monitor = true,
                                      .thresholdPercent = static_cast<float>(settings.autoStopPercent),
                                      .autoStop = true,
                                      .testInterval = settings.convergenceInterval,
                                      .iterationsPerSimulation = settings.iterations});
  int16_t ready = 0;
  outcome.status = addin_->RunSim4(&ready);
  outcome.resultsReady = ready != 0;
  if (convergenceStop) outcome.stoppedOnConvergence = convergenceStop->finish();
  convergenceStop.reset();
  const int16_t cleanup = addin_->CleanupSim4();
  if (outcome.status == 0) outcome.status = cleanup;
  outcome.stoppedOnRequest = stopping_;
  if (!outcome.resultsReady || outcome.stoppedOnRequest) return outcome;
  addin_->VexaGetNumDataPoints(settings.simulations, &outcome.iterationsRun);
  const std::vector<Output> all = outputs(outcome.outputs);
  outcome.statistics = settings.sampling == kSamplingWhatIf
                           ? perStep(all)
                           : collectStatistics(all, settings.simulations, outcome.iterationsRun);
  return outcome;
}

std::vector<SimulationSession::Output> SimulationSession::outputs(int32_t count) const {
  std::vector<Output> all;
  std::string name(KESTRA_NAME_BUFFER, '\0');
  std::string address(KESTRA_ADDRESS_BUFFER, '\0');
  for (int32_t k = 1; k <= count; ++k) {
    name[0] = address[0] = '\0';
    addin_->VexaGetOutputNameAndAddressFromIndex(k, name.data(), address.data());
    all.push_back({name.c_str(), address.c_str()});
  }
  return all;
}

std::vector<OutputStatistics> SimulationSession::perStep(const std::vector<Output>& outputs) const {
  int32_t steps = 0;
  addin_->VexaGetNumDataPoints(1, &steps);
  std::vector<OutputStatistics> rows;
  std::vector<double> values(static_cast<std::size_t>(steps));
  for (const Output& output : outputs) {
    if (steps > 0) addin_->VexaGetOutputData(output.address.c_str(), kByAddress, 1, values.data());
    for (int32_t step = 0; step < steps; ++step) {
      OutputStatistics row;
      row.name = output.name;
      row.cell = PlainCellText(output.address);
      row.simulation = step + 1;
      const double value = values[static_cast<std::size_t>(step)];
      // A step whose output was an error value holds no number: it counts as the step's one error.
      if (std::isnan(value)) {
        row.errorCount = 1;
      } else {
        row.count = 1;
        row.mean = row.min = row.max = row.p5 = row.p95 = value;
      }
      rows.push_back(std::move(row));
    }
  }
  return rows;
}

std::vector<OutputStatistics> SimulationSession::collectStatistics(const std::vector<Output>& outputs,
                                                                   int32_t simulations, int32_t iterations) const {
  std::vector<OutputStatistics> all;
  for (const Output& output : outputs)
    for (int32_t sim = 1; sim <= simulations; ++sim) {
      OutputStatistics row;
      row.name = output.name;
      row.cell = PlainCellText(output.address);
      row.simulation = sim;
      all.push_back(std::move(row));
    }
  // Each row's series is read, sorted and passed over by one call, independent of the others' calls.
  std::vector<int16_t> statuses(all.size());
  const auto readRow = [&](std::size_t at) {
    const Output& output = outputs[at / static_cast<std::size_t>(simulations)];
    OutputStatistics& row = all[at];
    SampleStatistics stats{};
    static constexpr double kProbabilities[] = {0.05, 0.95};
    double percentiles[2] = {};
    statuses[at] = addin_->GetOutputStatisticsAndPercentiles(output.address.c_str(), kByAddress, row.simulation, &stats,
                                                             2, kProbabilities, percentiles);
    row.p5 = percentiles[0];
    row.p95 = percentiles[1];
    row.count = stats.count;
    row.errorCount = stats.errorCount;
    row.mean = stats.mean;
    row.stdDev = stats.stdDev;
    row.min = stats.min;
    row.max = stats.max;
  };
  if (readers_)
    readers_->forEach(all.size(), readRow, SeriesReadsAtOnce(all.size(), iterations));
  else
    for (std::size_t at = 0; at < all.size(); ++at) readRow(at);
  // An output whose values cannot be found is lost, not merely empty: say so.
  for (std::size_t at = 0; at < all.size(); ++at)
    if (statuses[at] == kNoSuchOutput) {
      const Output& output = outputs[at / static_cast<std::size_t>(simulations)];
      throw std::runtime_error("the add-in finds no output at " + output.address + " (" + output.name + ")");
    }
  return all;
}

}  // namespace vexa::cli
