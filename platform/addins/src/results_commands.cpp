// A run as the add-in workbook drives it: the results program's Server created and told the host and the
// add-in's engine instance (once, or again when that program has ended), the model program (when it runs) told
// that the run starts, then the add-in's set-up, which stores the model in the engine, then the results
// program's SimIsStarting, the iterations, the clean-up, the model program told that the run ended, the results
// program's SimIsEnding and NewSimulationResultsAvailable.
#include "results_commands.h"

#include "exit_questions.h"
#include "model_commands.h"
#include "suite_programs.h"
#include "vexa/addins/run_settings.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vexa/automation/errors.h"
#include "vexa/automation/event_loop.h"
#include "vexa/automation/objects.h"
#include "vexa/compound/compound_file.h"
#include "vexa/hostwindow/spreadsheet_window.h"
#include "vexa/win/ini.h"
#include "vexa/win/library.h"
#include "vexa/win/message_box.h"
#include "vexa/win/process.h"

namespace vexa::addins {
namespace {

// The running model program's settings, whose report settings the reports follow; null when none runs (or it
// has ended).
std::shared_ptr<automation::Dispatch> ModelReportSettings() {
  try {
    const std::shared_ptr<automation::Dispatch> model = RunningModelServer();
    return model ? automation::get(*model, "VexaSettings").toObject() : nullptr;
  } catch (const automation::AutomationError&) {
    return nullptr;
  }
}

using automation::Variant;

constexpr char kWorkbookName[] = "Vexa.xla";
constexpr char kResultsServer[] = "VexaResults.Server";
constexpr char kExcel[] = "Excel.Application";

// The add-in's whole-run entries, as KESTRA32.XLL exports them.
using SetupSim4Entry = int16_t(int32_t, int32_t, int32_t, char*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);
using RunSim4Entry = int16_t(int16_t*);
using CleanupSim4Entry = int16_t();
using InstanceIdEntry = int32_t();
using SelectInputsAndOutputsEntry = int16_t(uint32_t, int16_t, uint32_t*);
using NameAndAddressEntry = int16_t(int32_t, char*, char*);
constexpr uint32_t kSelectInputsAndOutputs = 1 | 2;
constexpr int16_t kActiveWorkbook = 1;
constexpr char kResultsExtension[] = ".vxr";

// The status of a run that could not start: the results program or the add-in is missing, or the model has
// nothing to simulate.
constexpr int16_t kRunNotStarted = -1;

struct RunState {
  std::shared_ptr<automation::Dispatch> server;
  std::optional<int16_t> lastStatus;                  // empty while a run is under way or before the first
  bool running = false;                               // from the run's set-up to its end
  bool exitAfterRun = false;                          // the suite's Exit came during a run
  bool creating = false;                              // while the server is being created and initialised
  bool modelKeepsResults = false;                     // the model program was told of the last run
};

RunState& State() {
  static RunState state;
  return state;
}

// The results program's Server, created and initialised at first use and again when its program ended. Held by
// the caller while it calls: an Exit that comes in between (the calls let the host's events run) lets go of it.
std::shared_ptr<automation::Dispatch> ResultsServer(xll::Application& application, const win::Library& addin) {
  RunState& state = State();
  if (state.server) {
    try {
      automation::call(*state.server, "Ping", {int16_t(0)});
    } catch (const automation::AutomationError&) {
      state.server.reset();
    }
  }
  // The creation's calls let this host's events run: a caller among them must not create a second server, which
  // would initialise the program again and drop the results it holds by then.
  if (!state.server && state.creating)
    throw automation::AutomationError(automation::codes::ServerUnavailable, "The results program is starting.");
  if (!state.server) {
    const ProgramStart start;
    state.creating = true;
    struct Done {
      ~Done() { State().creating = false; }
    } done;
    auto server = automation::createObject(kResultsServer);
    // Held from its start: a program that ends while it starts (its window shown already) ended unexpectedly.
    holdProgram(kResultsProgram, *server);
    try {
      automation::call(*server, "init");
      automation::call(*server, "setInstanceID", {addin.bind<InstanceIdEntry>("GetKestraInstanceId")()});
      automation::call(*server, "SetExcelInfo",
                       {static_cast<int32_t>(win::processId()), static_cast<int32_t>(application.mainWindow()),
                        automation::getObject(kExcel), kWorkbookName});
    } catch (...) {
      releaseProgram(kResultsProgram);
      throw;
    }
    state.server = std::move(server);
    // Let go of the program before this one ends.
    static const bool released = automation::atEventLoopEnd([] {
      releaseProgram(kResultsProgram);
      State().server.reset();
    });
    (void)released;
  }
  return state.server;
}

// Whether the add-in knows a first input or output of the model it has set up.
bool HasVariable(const win::Library& addin, const char* entry) {
  return addin.bind<NameAndAddressEntry>(entry)(1, nullptr, nullptr) == 0;
}

// What is missing for a run of the active workbook, as the user is told: empty when nothing is.
std::string MissingVariables(xll::Application& application, const win::Library& addin) {
  host::Sheet* sheet = application.activeSheet();
  const std::string book = sheet ? sheet->workbook().name() : "The workbook";
  if (!HasVariable(addin, "VexaGetOutputNameAndAddressFromIndex"))
    return book + " has no outputs: mark result cells with VexaOutput()";
  if (!HasVariable(addin, "VexaGetInputNameAndAddressFromIndex"))
    return book + " has no inputs: use distribution functions such as VexaNormal(10,2)";
  return {};
}

// Lets go of the results program and asks it to end, from the host's event loop; false when there is none.
bool ShutDownResultsProgram() {
  releaseProgram(kResultsProgram);
  auto server = std::move(State().server);
  if (!server) return false;
  automation::post([server] {
    try {
      automation::call(*server, "ShutDown");
    } catch (const automation::AutomationError&) {
      // The program has ended already.
    }
  });
  return true;
}

std::string SystemDirectory() { return win::getProfileString("Directories", "System", "", "KESTRA.INI"); }

// Lets go of the model program and the results program and asks them to end; false when no results program runs.
// Programs still being started (an Exit that came in while a start waited for them) end once they have started:
// a results program left running would keep the session open with its window, and a model program ended in its
// first listing would leave its files.
bool ShutDownPrograms() {
  if (programsStarting()) {
    whenProgramsStarted([] { ShutDownPrograms(); });
    return true;
  }
  ShutDownModelProgram();
  return ShutDownResultsProgram();
}

bool AskToSaveResults(xll::Application& application);

// The suite's Exit, after the questions when `ask`; false when the user cancelled or no results program runs.
bool Exit(xll::Application& application, bool ask) {
  if (ask && !(AskToSaveResults(application) && AskToSaveChanges(application))) return false;
  if (!State().running) return ShutDownPrograms();
  State().exitAfterRun = true;
  stopRunUnderWay();
  return true;
}

// The run set up: its iterations and what the programs are told around them. Its clean-up follows whatever
// happens, and an Exit that came in while it was set up (the calls let the host's events run) ends it before its
// iterations.
int16_t RunSetUp(const win::Library& addin, automation::Dispatch& server, const RunSettings& settings,
                 ModelProgramRun& model) {
  int16_t runStatus = 0;
  struct CleanUp {
    const win::Library& addin;
    int16_t& status;
    ~CleanUp() {
      const int16_t cleanup = addin.bind<CleanupSim4Entry>("CleanupSim4")();
      if (status == 0) status = cleanup;
    }
  };
  // Set by the iterations when the run has results: also a run the user stopped.
  int16_t ready = 0;
  {
    CleanUp cleanUp{addin, runStatus};
    if (State().exitAfterRun) return runStatus;
    automation::call(server, "SimIsStarting", {settings.resultsUpdateEvery, settings.autoStop, settings.autoStopPercent,
                                               settings.monitorConvergence, settings.realTimeResults});
    runStatus = addin.bind<RunSim4Entry>("RunSim4")(&ready);
  }
  model.End(ready != 0);
  if (State().exitAfterRun) return runStatus;
  automation::call(server, "SimIsEnding");
  automation::call(server, "NewSimulationResultsAvailable", {settings.showResultsWindowAtEnd});
  return runStatus;
}

int16_t RunSimulation(xll::Application& application) {
  RunState& state = State();
  state.running = true;
  struct Ended {
    ~Ended() {
      State().running = false;
      if (std::exchange(State().exitAfterRun, false)) ShutDownPrograms();
    }
  } ended;
  try {
    const win::Library addin = win::Library::load(SystemDirectory(), "KESTRA32.XLL");
    const std::shared_ptr<automation::Dispatch> server = ResultsServer(application, addin);
    // The settings the active workbook carries (the model program's settings dialog writes them), a dialog
    // just closed with OK's among them.
    TakeSettingsDialogClose(application);
    host::Sheet* active = application.activeSheet();
    const RunSettings settings = RunSettingsOf(active ? &active->workbook() : nullptr);
    // Told before the set-up, which replaces the results the engine holds: the model program may save them first.
    ModelProgramRun model;
    if (const int16_t answer = model.Start(server); answer != 0) return answer;
    state.modelKeepsResults = model.Told();
    std::string macroNames;
    // A negative count runs until the results program stops it on convergence.
    const int16_t status = addin.bind<SetupSim4Entry>("SetupSim4")(
        settings.simulations, settings.autoStop ? -settings.iterations : settings.iterations, 0, macroNames.data(),
        settings.pauseOnError, settings.updateDisplay, settings.seed, settings.sameSeedEachSimulation,
        settings.samplingType, settings.sampleSaving);
    if (status != 0) return status;
    // A model without outputs or inputs has nothing to simulate: the run ends before it starts, and says why.
    if (const std::string missing = MissingVariables(application, addin); !missing.empty()) {
      addin.bind<CleanupSim4Entry>("CleanupSim4")();
      win::messageBox(missing, "VEXA", win::MB_OK | win::MB_ICONWARNING);
      return kRunNotStarted;
    }
    return RunSetUp(addin, *server, settings, model);
  } catch (const std::exception&) {
    return kRunNotStarted;
  }
}

// The results file of the active workbook: its path with the results extension; empty for a workbook never saved.
std::string ResultsFileOfActiveWorkbook(xll::Application& application) {
  host::Sheet* sheet = application.activeSheet();
  if (!sheet || sheet->workbook().path().empty()) return {};
  return std::filesystem::path(sheet->workbook().path()).replace_extension(kResultsExtension).string();
}

// The engine's data of the run kept beside a results file, under the file's name with its last three characters
// replaced by "SID", as the results program's Save As keeps them: the results file holds no values. The file is
// a compound file, whose review stream keeps the model's outputs and inputs with the values, so that a host that
// has not run the model can show them again.
std::filesystem::path EngineDataFile(const std::string& results) {
  return results.substr(0, results.size() - std::min<std::size_t>(3, results.size())) + "SID";
}

// The engine's review entry `entry` (VXK4_SaveReview, VXK4_LoadReview) called on the add-in's instance for `file`:
// its status, 0 when done. Throws when the add-in or the engine cannot be had.
int16_t CallReviewEntry(const char* entry, const std::filesystem::path& file) {
  using ReviewEntry = int16_t(int32_t, const char*);
  const win::Library addin = win::Library::load(SystemDirectory(), "KESTRA32.XLL");
  const win::Library engine = win::Library::load(SystemDirectory(), "VXKLIB32.DLL");
  return engine.bind<ReviewEntry>(entry)(addin.bind<InstanceIdEntry>("GetKestraInstanceId")(), file.string().c_str());
}

// Writes the engine's data of the run beside `results` under a passing name, ready to take the place of the
// data kept there once the results file is written too; none when they could not be written.
std::optional<std::filesystem::path> SaveEngineData(const std::string& results) {
  std::filesystem::path passing = EngineDataFile(results);
  passing += ".saving";
  std::error_code error;
  try {
    compound::CompoundFile::create(passing).commit();
    if (CallReviewEntry("VXK4_SaveReview", passing) == 0) return passing;
  } catch (const std::exception&) {
  }
  std::filesystem::remove(passing, error);
  return std::nullopt;
}

// The engine's data written under `passing` take the place of those kept beside `results` when the results file
// was written; otherwise they go, and the file and data kept before stay as they were.
bool KeepEngineData(const std::filesystem::path& passing, const std::string& results, bool written) {
  std::error_code error;
  if (written) std::filesystem::rename(passing, EngineDataFile(results), error);
  if (!written || error) std::filesystem::remove(passing, error);
  return written && !error;
}

// Reads the engine's data kept beside `results` into the add-in's instance, where there are any: the results
// program then shows the run's figures as they were when the file was saved. Without them (a file saved
// without a run, or by a host that kept none) the results program shows what the file alone holds.
void LoadEngineData(const std::string& results) {
  const std::filesystem::path file = EngineDataFile(results);
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) return;
  try {
    (void)CallReviewEntry("VXK4_LoadReview", file);
  } catch (const std::exception&) {
    // No engine to load them into: the file alone is shown.
  }
}

// Calls the results program's server with the arguments; false when it is not there or the call failed.
bool CallResultsServer(xll::Application& application, const std::string& member,
                       std::initializer_list<automation::CallArgument> arguments) {
  try {
    const win::Library addin = win::Library::load(SystemDirectory(), "KESTRA32.XLL");
    automation::call(*ResultsServer(application, addin), member, arguments);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// The results file beside the active workbook and its run's values beside it, as File › Save keeps them: neither
// replaces what was kept unless both are written (a full disk leaves the file and the data saved before).
bool SaveResults(xll::Application& application, const std::string& file) {
  const auto data = SaveEngineData(file);
  return data && KeepEngineData(*data, file, CallResultsServer(application, "Save", {file}));
}

// A run's results that were never saved are lost at the end of the session unless the model program keeps them in
// its project (it asks about that itself; one started after the run has not got them): the user is asked to keep
// them in the results file beside the workbook. False when the user cancelled or they could not be saved.
bool AskToSaveResults(xll::Application& application) {
  const RunState& state = State();
  if ((state.modelKeepsResults && RunningModelServer()) || !state.server ||
      state.lastStatus != std::optional<int16_t>(0))
    return true;
  try {
    if (!automation::call(*state.server, "isDirty").toBool()) return true;
  } catch (const automation::AutomationError&) {
    return true;  // the results program has ended, and its results with it
  }
  const std::string file = ResultsFileOfActiveWorkbook(application);
  if (file.empty()) {
    return win::messageBox("The results of the simulation are not saved, and the workbook has no file to keep them "
                           "beside. End without them?",
                           "Vexa", win::MB_OKCANCEL | win::MB_ICONWARNING) == win::IDOK;
  }
  switch (win::messageBox("Do you want to save the results of the simulation in '" +
                              std::filesystem::path(file).filename().string() + "'?",
                          "Vexa", win::MB_YESNOCANCEL | win::MB_ICONWARNING)) {
    case win::IDYES: return SaveResults(application, file);
    case win::IDNO: return true;
    default: return false;
  }
}

host::Value BringHostForward(xll::Application& application) {
  // The host's window shows the active sheet, where this process shows windows.
  hostwindow::showWindow(application.host(), application.activeSheet());
  return host::Value(application.focusWindow(application.mainWindow()));
}

}  // namespace

void stopRunUnderWay() {
  using StopEntry = int16_t(int32_t, int16_t, int16_t);
  constexpr int16_t kSet = 1;
  try {
    const win::Library engine = win::Library::load(SystemDirectory(), "VXKLIB32.DLL");
    engine.bind<StopEntry>("VXK4_StopSimulation")(0, kSet, 1);
  } catch (const std::exception&) {
    // No engine: no run to stop.
  }
}

void defineResultsCommands(xll::Application& application, host::Workbook& book) {
  // Returns at once; the run follows from the host's event loop. The results program's Start runs the first
  // name, the model program's Start Simulation the second.
  for (const char* macro : {"Pub!VexaCommand_AsyncStartSimulation", "Pub!VexaCommand_StartSimulation"}) {
    application.defineMacro(book, macro, [](xll::Application& app, std::span<host::Value>) {
      // One run at a time: a start while a run is under way starts nothing (its status is the run's).
      if (State().running) return host::Value(false);
      State().lastStatus.reset();
      // Automation needs the host's event loop; without one there is no run.
      if (!automation::eventLoopExists()) {
        State().lastStatus = kRunNotStarted;
        return host::Value(false);
      }
      whenProgramsStarted([&app] {
        // A run's calls let the host's events run: a start that waited for the server may find a run under way.
        if (!State().running) State().lastStatus = RunSimulation(app);
      });
      return host::Value(true);
    });
  }
  // The results program's main window, as the suite's toolbar in the spreadsheet and the model program's Show
  // Results Window open it. Returns at once: the results program may be a client of this host, so the window
  // is opened from the host's event loop.
  application.defineMacro(book, "Pub!VexaCommand_ShowResultsWindow", [](xll::Application& app, std::span<host::Value>) {
    if (!automation::eventLoopExists()) return host::Value(false);
    whenProgramsStarted([&app] {
      const std::string system = win::getProfileString("Directories", "System", "", "KESTRA.INI");
      try {
        const win::Library addin = win::Library::load(system, "KESTRA32.XLL");
        automation::call(*ResultsServer(app, addin), "ShowWindow");
      } catch (const automation::AutomationError& problem) {
        // A results program not installed has no window to show; one that did not start or answer says why.
        if (problem.code() != automation::codes::ClassNotRegistered)
          win::messageBox("The results window could not be shown: " + problem.description(), "VEXA",
                          win::MB_OK | win::MB_ICONWARNING);
      } catch (const std::exception&) {
        // The add-in is missing: there is no window to show.
      }
    });
    return host::Value(true);
  });
  // The suite's Exit: the add-in workbook ends the model program and the results program through their servers.
  // During a run it first stops the run, and ends them once the run has ended: the run still calls the results
  // program, and its clean-up removes what it made.
  // The user's Exit first asks about every change it would lose (Cancel ends nothing); the host's own end (an
  // interrupt) passes FALSE and asks nothing.
  application.defineMacro(book, "Pub!VexaCommand_Exit", [](xll::Application& app, std::span<host::Value> args) {
    const bool ask = args.empty() || !args[0].isBoolean() || args[0].boolean();
    // An Exit while a program starts asks and ends once the start is over: a model program still in its first
    // listing cannot answer for its project yet.
    if (programsStarting()) {
      whenProgramsStarted([&app, ask] { (void)Exit(app, ask); });
      return host::Value(true);
    }
    return host::Value(Exit(app, ask));
  });
  application.defineMacro(book, "Pub!VexaCommand_New", [](xll::Application& app, std::span<host::Value>) {
    return host::Value(CallResultsServer(app, "ClearResults", {}));
  });
  application.defineMacro(book, "Pub!VexaCommand_Open", [](xll::Application& app, std::span<host::Value>) {
    const std::string file = ResultsFileOfActiveWorkbook(app);
    std::error_code error;
    if (file.empty() || !std::filesystem::exists(file, error)) return host::Value(false);
    LoadEngineData(file);
    return host::Value(CallResultsServer(app, "Load", {file}));
  });
  for (const char* macro : {"Pub!VexaCommand_Save", "Pub!VexaCommand_SaveAs"}) {
    application.defineMacro(book, macro, [](xll::Application& app, std::span<host::Value> args) {
      const std::string file =
          !args.empty() && args[0].isText() ? std::string(args[0].text()) : ResultsFileOfActiveWorkbook(app);
      return host::Value(!file.empty() && SaveResults(app, file));
    });
  }
  application.defineMacro(book, "Pub!VexaCommand_ShowExcelWindow", [](xll::Application& app, std::span<host::Value>) {
    // In the order of the user's requests: one that shows a program's window (Show Model Window) and came first,
    // still waiting or starting the program, shows that window before the spreadsheet's comes forward over it.
    if (!programCommandsPending()) return BringHostForward(app);
    whenProgramsStarted([&app] { (void)BringHostForward(app); });
    return host::Value(true);
  });
  application.defineMacro(book, "Pub!VexaCommand_ListOutputsAndInputs", [](xll::Application& app, std::span<host::Value>) {
    try {
      const win::Library addin = win::Library::load(SystemDirectory(), "KESTRA32.XLL");
      uint32_t cells = 0;
      const auto select = addin.bind<SelectInputsAndOutputsEntry>("VexaSelectInputsAndOutputs");
      const int16_t status = select(kSelectInputsAndOutputs, kActiveWorkbook, &cells);
      // The model program, where it is installed, shows the new list.
      (void)ListModelOutputsAndInputs(app);
      return host::Value(status == 0);
    } catch (const std::exception&) {
      return host::Value(false);
    }
  });
  // "Generate Reports Now" and the results program's Reports to Worksheet: the results program writes the
  // reports (the report settings' bit set, whether they go into a new workbook and the template sheet's name)
  // into the spreadsheet. Without them, the model program's report settings are used when it runs, else those
  // the active workbook carries, else the last ones the results program was given.
  application.defineMacro(book, "Pub!VexaModelEvent_GenerateReportsNow", [](xll::Application& app,
                                                                          std::span<host::Value> args) {
    try {
      const win::Library addin = win::Library::load(SystemDirectory(), "KESTRA32.XLL");
      const std::shared_ptr<automation::Dispatch> held = ResultsServer(app, addin);
      automation::Dispatch& server = *held;
      if (auto settings = args.empty() ? ModelReportSettings() : nullptr)
        return host::Value(automation::call(server, "RunReportsToWorksheet",
                                            {automation::get(*settings, "ExcelReportsToGenerate").toInt32(),
                                             automation::get(*settings, "ExcelReportsGoInNewWorkbook").toBool(),
                                             automation::get(*settings, "TemplateSheetName").toString()})
                               .toBool());
      const host::Sheet* active = app.activeSheet();
      if (const auto carried = args.empty() ? ReportSettingsOf(active ? &active->workbook() : nullptr) : std::nullopt)
        return host::Value(automation::call(server, "RunReportsToWorksheet",
                                            {carried->reports, carried->newWorkbook, carried->templateSheet})
                               .toBool());
      const bool written =
          args.size() >= 3 && args[0].isNumber() && args[1].isBoolean() && args[2].isText()
              ? automation::call(server, "RunReportsToWorksheet",
                                 {static_cast<int32_t>(args[0].number()), args[1].boolean(), std::string(args[2].text())})
                    .toBool()
          : args.size() >= 2 && args[0].isNumber() && args[1].isBoolean()
              ? automation::call(server, "RunReportsToWorksheet",
                                 {static_cast<int32_t>(args[0].number()), args[1].boolean()})
                    .toBool()
              : automation::call(server, "RunReportsToWorksheet").toBool();
      return host::Value(written);
    } catch (const std::exception&) {
      return host::Value(false);
    }
  });
  // The add-in's status of the last run started so (0: it went through), or empty while it runs.
  application.defineMacro(book, "Pub!VexaSimulationStatus", [](xll::Application&, std::span<host::Value>) {
    const auto& status = State().lastStatus;
    return status ? host::Value(static_cast<double>(*status)) : host::Value();
  });
}

}  // namespace vexa::addins
