// vexa simulate BOOK [--iterations N] [--simulations M] [--sampling mc|lhs|whatif] [--seed S] [--format table|tsv]
// [--save FILE] [--workers N]: opens the add-in workbooks, the suite's add-in and the book, runs a simulation
// through the add-in's entry points (the progress shows on standard error) and prints the statistics of every
// output; --save writes the book as the run left it (its cells' values and the add-in's hidden statistics
// sheet); --workers spreads the run over N worker hosts of this machine (0: none; by default the accelerator's settings
// decide), each a `vexa serve` of its own with a copy of the book, driven by the add-in through automation.
// A book that carries simulation settings as names (the model program's settings dialog writes them) runs with
// them where no option says otherwise, as the results program's Start tool runs it.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iomanip>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <system_error>

#include <string.h>

#include "product_commands.h"
#include "vexa/cli/run_interruption.h"
#include "vexa/addins/addin_workbooks.h"
#include "vexa/addins/run_settings.h"
#include "vexa/automation/event_loop.h"
#include "vexa/automation/objects.h"
#include "vexa/automation/server.h"
#include "vexa/cli/simulation_session.h"
#include "vexa/excelserver/excel_server.h"
#include "vexa/excelserver/xll_addin_services.h"
#include "vexa/host/host.h"
#include "vexa/win/ini.h"
#include "vexa/win/process.h"
#include "vexa/win/temp_files.h"
#include "vexa/xll/application.h"

namespace vexa::cli {
namespace {

bool ParsePositive(const std::string& text, int32_t* value, int32_t minimum) {
  int32_t parsed = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (error != std::errc() || end != text.data() + text.size() || parsed < minimum) return false;
  *value = parsed;
  return true;
}

// Whether the run may be spread over worker hosts: asked for, or left to settings that name the accelerator.
bool MayUseWorkers(int32_t workers) {
  constexpr const char* kAbsent = "**%*%&(";
  return workers > 0 || (workers < 0 && win::getProfileString("VEXAAccelerator Settings", "LocalCommunicationDir",
                                                              kAbsent, "KESTRA.INI") != kAbsent);
}

// What the add-in needs of this program to drive worker hosts: an event loop for its automation calls, this
// program registered as the server the workers are started from, and the host's own Application object,
// through which it saves the workbook copies the workers open.
class WorkerHosting {
 public:
  WorkerHosting(host::Host& host, xll::Application& application, std::ostream& err) : addins_(application) {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || !excelserver::registerExcelServer(program)) {
      err << "vexa simulate: could not register Excel.Application; the run stays in this process\n";
      return;
    }
    try {
      eventLoop_.emplace();
      own_ = excelserver::makeApplication(host, addins_, [] {});
      automation::setActiveObject(excelserver::ExcelProgId, own_);
    } catch (const std::exception& e) {
      err << "vexa simulate: no automation (" << e.what() << "); the run stays in this process\n";
      own_.reset();
    }
  }
  ~WorkerHosting() {
    if (own_) automation::setActiveObject(excelserver::ExcelProgId, nullptr);
  }
  // Whether worker hosts can reach this program (registered, and served on the session bus).
  bool serves() const { return own_ != nullptr; }

 private:
  std::optional<automation::EventLoop> eventLoop_;
  excelserver::XllAddinServices addins_;
  std::shared_ptr<automation::Dispatch> own_;
};

// The folder the engine keeps its results file in, for a run that could not make it there.
std::string TempFolderProblem() {
  const std::string named = win::getProfileString("Directories", "Temp", "", "KESTRA.INI");
  if (!named.empty()) return "the temporary folder " + named + " (KESTRA.INI [Directories] Temp) cannot be written";
  return "no private temporary folder can be made in " + win::tempDirectory().string() +
         " (TMPDIR, else /tmp): it must be a folder the user can write";
}

// The folder of the results file, for a run that found no room there.
std::string TempFolderFull() {
  std::string named = win::getProfileString("Directories", "Temp", "", "KESTRA.INI");
  if (named.empty()) {
    try {
      named = win::privateTempDirectory().string();
    } catch (const std::system_error&) {
    }
  }
  return "Out of disk space: the temporary folder " + named + " has no room for the run's results";
}

// What the user can act on, for the engine's codes about its results file.
std::string RunFailureReason(int status) {
  constexpr int kStatusOpenTempFile = 6, kStatusOutOfDiskSpace = 11, kStatusOutOfMemory = 12;
  switch (status) {
    case kStatusOpenTempFile: return TempFolderProblem();
    case kStatusOutOfDiskSpace: return TempFolderFull();
    case kStatusOutOfMemory: return "Out of memory";
    default: return {};
  }
}

std::string FullPrecision(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

std::string Short(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

// The statistics of a row, or as many empty fields when every iteration's value was an error. A statistic
// that one value does not define (the standard deviation of a single value) is an empty field too.
std::vector<std::string> StatisticsTexts(const OutputStatistics& r, std::string (*format)(double),
                                         const std::string& none) {
  if (r.count == 0) return std::vector<std::string>(6, none);
  std::vector<std::string> texts;
  for (double value : {r.mean, r.stdDev, r.min, r.max, r.p5, r.p95})
    texts.push_back(std::isfinite(value) ? format(value) : none);
  return texts;
}

void PrintTsv(std::ostream& out, const std::vector<OutputStatistics>& rows) {
  out << "name\tcell\tsim\tmean\tsd\tmin\tmax\tp5\tp95\terrors\n";
  for (const OutputStatistics& r : rows) {
    out << r.name << '\t' << r.cell << '\t' << r.simulation;
    for (const std::string& text : StatisticsTexts(r, FullPrecision, "")) out << '\t' << text;
    out << '\t' << r.errorCount << '\n';
  }
}

void PrintTable(std::ostream& out, const std::vector<OutputStatistics>& rows) {
  std::vector<std::vector<std::string>> cells = {
      {"Name", "Cell", "Sim", "Mean", "Std dev", "Min", "Max", "5%", "95%", "Errors"}};
  for (const OutputStatistics& r : rows) {
    std::vector<std::string> line = {r.name, r.cell, std::to_string(r.simulation)};
    for (std::string& text : StatisticsTexts(r, Short, "-")) line.push_back(std::move(text));
    line.push_back(std::to_string(r.errorCount));
    cells.push_back(std::move(line));
  }
  std::vector<std::size_t> widths(cells.front().size(), 0);
  for (const auto& line : cells)
    for (std::size_t c = 0; c < line.size(); ++c) widths[c] = std::max(widths[c], line[c].size());
  for (const auto& line : cells) {
    for (std::size_t c = 0; c < line.size(); ++c) {
      // Texts to the left, numbers to the right.
      if (c < 2)
        out << std::left << std::setw(int(widths[c])) << line[c];
      else
        out << std::right << std::setw(int(widths[c])) << line[c];
      out << (c + 1 < line.size() ? "  " : "\n");
    }
  }
}

// Which settings the command line gave; the others come from the book's names when it has them.
struct GivenOptions {
  bool iterations = false, simulations = false, sampling = false, seed = false;
};

void TakeBookSettings(const host::Workbook& book, const GivenOptions& given, SimulationSettings& settings,
                      std::ostream& err) {
  if (!addins::CarriesRunSettings(&book)) return;
  const addins::RunSettings names = addins::RunSettingsOf(&book);
  if (!given.iterations) {
    settings.iterations = names.iterations;
    settings.autoStop = names.autoStop;
    settings.autoStopPercent = names.autoStopPercent;
    settings.convergenceInterval = names.resultsUpdateEvery;
  }
  if (!given.simulations) settings.simulations = names.simulations;
  // The stop ends the whole run: with several simulations each runs its most.
  if (settings.autoStop && settings.simulations > 1) {
    settings.autoStop = false;
    err << "vexa simulate: the book's iteration count is \"auto\", which stops a run of one simulation on "
           "convergence; each of these "
        << settings.simulations << " simulations runs " << settings.iterations << " iterations\n";
  }
  if (!given.sampling) settings.sampling = names.samplingType;
  if (!given.seed) {
    settings.seed = names.seed;
    settings.sameSeedEachSimulation = names.sameSeedEachSimulation;
  }
  settings.pauseOnError = names.pauseOnError;
  settings.updateDisplay = names.updateDisplay;
  settings.inputSampleSaving = names.sampleSaving;
}

// How far a run whose iteration count is "auto" went, and why it ended there.
void ReportAutoStop(const SimulationSettings& settings, const SimulationOutcome& outcome, std::ostream& err) {
  err << "vexa simulate: the book's iteration count is \"auto\": ";
  if (outcome.stoppedOnConvergence)
    err << "every output converged after " << outcome.iterationsRun << " iterations\n";
  else if (!settings.testsConvergence())
    err << "no convergence test ran (one every " << settings.convergenceInterval << " iterations), so the run took "
        << outcome.iterationsRun << " iterations, its most\n";
  else
    err << "the outputs did not converge within " << outcome.iterationsRun << " iterations, the most it takes\n";
}

}  // namespace

int runSimulate(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  // From the start: a signal at any moment ends the command through the run's clean-up.
  RunInterruption interruption;
  SimulationSettings settings;
  GivenOptions given;
  std::string book;
  std::string saveAs;
  bool tsv = false;
  auto bad = [&](const std::string& what) {
    err << "vexa simulate: " << what << " (usage: vexa " << kSimulateCommand.usage << ")\n";
    return 2;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    if (a == "--iterations" || a == "--simulations" || a == "--seed" || a == "--sampling" || a == "--format" ||
        a == "--save" || a == "--workers") {
      if (!hasValue) return bad("missing value after " + a);
      const std::string& v = args[++i];
      given.iterations = given.iterations || a == "--iterations";
      given.simulations = given.simulations || a == "--simulations";
      given.sampling = given.sampling || a == "--sampling";
      given.seed = given.seed || a == "--seed";
      if (a == "--iterations" && !ParsePositive(v, &settings.iterations, 1))
        return bad("--iterations needs a whole number of at least 1, not \"" + v + "\"");
      // A project file keeps the count in 16 bits.
      if (a == "--simulations" && (!ParsePositive(v, &settings.simulations, 1) || settings.simulations > 32767))
        return bad("--simulations needs a whole number from 1 to 32,767, not \"" + v + "\"");
      if (a == "--seed" && !ParsePositive(v, &settings.seed, 1))
        return bad("--seed needs a whole number of at least 1, not \"" + v + "\"");
      if (a == "--sampling") {
        if (v == "mc")
          settings.sampling = kSamplingMonteCarlo;
        else if (v == "lhs")
          settings.sampling = kSamplingLatinHypercube;
        else if (v == "whatif")
          settings.sampling = kSamplingWhatIf;
        else
          return bad("--sampling is mc, lhs or whatif, not \"" + v + "\"");
      }
      // One worker host per processor at most: each takes a processor's index, and more only flood the machine.
      if (a == "--workers" && (!ParsePositive(v, &settings.workers, 0) ||
                               uint32_t(settings.workers) > win::usableProcessors()))
        return bad("--workers needs a whole number from 0 to " + std::to_string(win::usableProcessors()) +
                   " (the processors this run may use), not \"" + v + "\"");
      if (a == "--save") saveAs = v;
      if (a == "--format") {
        if (v != "table" && v != "tsv") return bad("--format is table or tsv, not \"" + v + "\"");
        tsv = v == "tsv";
      }
    } else if (a.starts_with("--")) {
      return bad("unknown option " + a);
    } else if (book.empty()) {
      book = a;
    } else {
      return bad("more than one BOOK given");
    }
  }
  if (book.empty()) return bad("missing BOOK");
  std::error_code ec;
  if (!std::filesystem::is_regular_file(book, ec)) {
    // A FIFO, device or folder (or a link to one) is there, only not a book.
    err << "vexa simulate: " << book << ": "
        << (std::filesystem::exists(book, ec) ? "not a regular file" : "no such file") << '\n';
    return 1;
  }

  // The host is left to the process's end: freeing a large book's cells and code one by one took a twentieth
  // of a one-iteration run, for memory the process gives back whole when it ends right after this command.
  host::Host& host = *new host::Host;
  xll::Application application(host);
  addins::openAddinWorkbooks(application);
  std::optional<WorkerHosting> workerHosting;
  if (MayUseWorkers(settings.workers)) {
    workerHosting.emplace(host, application, err);
    // As said then: the run stays here, and no job is made for workers that could not reach it.
    if (!workerHosting->serves()) {
      workerHosting.reset();
      settings.workers = 0;
    }
  }
  std::unique_ptr<SimulationSession> session;
  // Let go of before the session goes, whose end (its worker hosts') the signals no longer cut short.
  struct StopsTheSession {
    RunInterruption& interruption;
    ~StopsTheSession() { interruption.onSignal({}); }
  } stops{interruption};
  const auto interrupted = [&] {
    err << "\nvexa simulate: interrupted (" << ::strsignal(interruption.signal())
        << "): the run was stopped and its files removed\n";
    return exitStatusOfSignal(interruption.signal());
  };
  host::Workbook* opened = nullptr;
  try {
    session = std::make_unique<SimulationSession>(application);
    if (interruption.onSignal([&session] { session->stop(); })) return interrupted();
    if (workerHosting) session->startWorkers(settings.workers);
    // A very large book takes long to read: a signal ends the read too.
    opened = &host.openWorkbook(book, [&interruption] { return interruption.signal() != 0; });
  } catch (const std::exception& e) {
    if (interruption.signal() != 0) return interrupted();
    err << "vexa simulate: " << e.what() << '\n';
    return 1;
  }
  TakeBookSettings(*opened, given, settings, err);
  const SimulationOutcome outcome = session->simulate(settings);
  // The run is over: closing the add-in unregisters its functions one by one, and none of that is worth a
  // recalculation of the book.
  host.setCalculationMode(host::CalculationMode::Manual);
  if (outcome.stoppedOnRequest) return interrupted();
  err << '\n';  // ends the progress line
  if (outcome.status == 0 && outcome.outputs == 0) {
    err << "vexa simulate: " << book << " has no outputs: mark result cells with VexaOutput()\n";
    return 1;
  }
  if (outcome.status == 0 && outcome.inputs == 0) {
    err << "vexa simulate: " << book << " has no inputs: use distribution functions such as VexaNormal(10,2)\n";
    return 1;
  }
  if (outcome.status != 0 || !outcome.resultsReady) {
    err << "vexa simulate: the simulation failed (status " << outcome.status << ")";
    if (const std::string reason = RunFailureReason(outcome.status); !reason.empty()) err << ": " << reason;
    err << '\n';
    return 1;
  }
  if (settings.autoStop) ReportAutoStop(settings, outcome, err);
  if (!saveAs.empty()) {
    try {
      host.saveWorkbook(*opened, saveAs);
    } catch (const std::exception& e) {
      err << "vexa simulate: " << e.what() << '\n';
      return 1;
    }
  }
  if (tsv)
    PrintTsv(out, outcome.statistics);
  else
    PrintTable(out, outcome.statistics);
  out.flush();  // the results are out while the run's worker hosts shut down
  // The process ends with this command: what the add-in loaded and mapped is let go of as ever, but left
  // mapped for the process's end to take at once.
  win::keepMappedToProcessEnd();
  // Values are kept as single-precision numbers: a spread below about 1E-7 of the level leaves one value.
  for (const OutputStatistics& r : outcome.statistics)
    if (r.count > 1 && r.min == r.max && r.min != 0 && outcome.inputs > 0 && settings.sampling != kSamplingWhatIf)
      err << "vexa simulate: note: all " << r.count << " values of " << r.name << " (" << r.cell << ") in simulation "
          << r.simulation << " are one value, " << Short(r.min)
          << "; results keep about seven significant digits, so where it depends on the inputs their effect is "
             "below that: subtract its level in the sheet to see its spread\n";
  // Iterations whose output was an error are left out of its statistics: say how many, and fail when
  // nothing was left.
  bool everyIterationAnError = false;
  for (const OutputStatistics& r : outcome.statistics) {
    if (r.errorCount == 0) continue;
    err << "vexa simulate: " << r.name << " (" << r.cell << ") was an error in " << r.errorCount << " of "
        << r.count + r.errorCount << " iterations of simulation " << r.simulation << '\n';
    everyIterationAnError = everyIterationAnError || r.count == 0;
  }
  return everyIterationAnError ? 1 : 0;
}

}  // namespace vexa::cli
