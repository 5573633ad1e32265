/*
 * Lets automation clients drive the results program: it registers the two served classes and maps
 * member names to Server methods through one table. A run arrives as SimIsStarting, SimIsEnding
 * and NewSimulationResultsAvailable; the first sets up engine, toolbars, windows and timers, the
 * second stops the live parts, and the third marks results as pending, which showWindow then
 * displays. The methods share their state through ResultsProgram, where several flags use -1 for
 * true and are tested against 0. Save and load keep the main window from taking input and turn
 * results-file errors into automation errors.
 */
#include "server.h"

#include <cerrno>
#include <cstdlib>
#include <optional>

#include <vexa/automation/errors.h>
#include <vexa/automation/member_table.h>
#include <vexa/automation/server.h>
#include <vexa/ui/windows.h>
#include <vexa/win/message_box.h>
#include <vexa/win/process.h>

#include "developer_kit_run.h"
#include "error_reporter.h"
#include "graph_server.h"
#include "host_link.h"
#include "load35_arguments.h"
#include "main_window.h"
#include "model_definition.h"
#include "reports_to_worksheet.h"
#include "result_views.h"
#include "result_windows.h"
#include "results_file.h"
#include "results_program.h"
#include "run_display.h"
#include "run_windows.h"
#include "sheet_tabs.h"
#include "variable_tree.h"
#include "window_activation.h"

namespace vxkrslts {
namespace {

using vexa::automation::Arguments;
using vexa::automation::AutomationError;
using vexa::automation::Variant;

constexpr int16_t kSet = 1;
constexpr int32_t kFileAccessError = int32_t(0x800A004B);  // run-time error 75, path/file access error

// Expects a status other than kInitialised; any status without a case of its own is reported as a
// missing engine instance.
std::string EngineProblem(int16_t status, const ResultsProgram& program) {
  switch (status) {
    case kEngineNotLoaded:
      return "The simulation engine VXKLIB32 could not be loaded from " + program.LibraryDirectory + ".";
    case kEngineEntryMissing:
      return "The simulation engine in " + program.LibraryDirectory + " lacks the entry " +
             program.engine.missingEntry() + ".";
    default: return "The simulation engine has no instance for " + program.ProgramTitle + ".";
  }
}

// Disables the main window for input while it lives: the window takes input again on every road out.
class InputDisabled {
 public:
  explicit InputDisabled(MainWindow& window) : window_(window) { window_.setEnabled(false); }
  // Enables the window whatever its state was before, so two of these must not be nested: the
  // inner one would give input back too early.
  ~InputDisabled() { window_.setEnabled(true); }
  InputDisabled(const InputDisabled&) = delete;
  InputDisabled& operator=(const InputDisabled&) = delete;

 private:
  MainWindow& window_;
};

// Clears the test state and interval held by the engine. It runs at each run start, and again when
// the interval turns out to be unusable, so that nothing from an earlier run keeps the convergence
// test going.
void ResetConvergenceHandshake(const EngineLink& engine) {
  RESULTS_ENGINE(engine, VXK_ConvergenceTestState, int16_t(0), kSet, int16_t(2));
  RESULTS_ENGINE(engine, VXK_ConvergenceTestFreq, int32_t(0), kSet, int32_t(0));
}

}  // namespace

bool ServeResultsClasses(ResultsProgram& program) {
  // The factories capture `program` by reference, so it has to outlive the serving of both
  // classes.
  if (!vexa::automation::serveClass(kServerProgId, [&program] { return std::make_shared<Server>(program); }))
    return false;
  if (vexa::automation::serveClass(kGraphServerProgId, [&program] { return std::make_shared<GraphServer>(program); }))
    return true;
  // Both classes are served or neither: when the second registration fails, the first is withdrawn
  // before false is returned.
  vexa::automation::stopServingClass(kServerProgId);
  return false;
}

void StopServingResultsClasses() {
  vexa::automation::stopServingClass(kGraphServerProgId);
  vexa::automation::stopServingClass(kServerProgId);
}

// Answers 41 with 42. The largest 16-bit value has no successor in the type, so 32767 raises an
// Overflow error instead of wrapping to a negative number.
int16_t PingAnswer(int16_t value) {
  if (value == INT16_MAX) throw AutomationError(vexa::automation::codes::Overflow);
  return static_cast<int16_t>(value + 1);
}

// A fatal message ends the program and answers -1. Other failures are shown to the user and their
// status goes back to the caller, which decides what to do next.
int16_t Server::init() {
  const InitOutcome outcome = InitResultsProgram(program_);
  if (!outcome.fatalMessage.empty()) {
    vexa::win::messageBox(outcome.fatalMessage, program_.ProgramTitle,
                          vexa::win::MB_SYSTEMMODAL | vexa::win::MB_ICONWARNING);
    program_.endAtOnce();
    return -1;
  }
  if (outcome.status != kInitialised)
    vexa::win::messageBox(EngineProblem(outcome.status, program_), program_.ProgramTitle,
                          vexa::win::MB_SYSTEMMODAL | vexa::win::MB_ICONWARNING);
  return outcome.status;
}

void Server::setInstanceID(int32_t instanceId) {
  // The old instance is freed while its handle is still known; the next line overwrites the handle
  // that the later engine calls pass.
  RESULTS_ENGINE(program_.engine, VXK_Free, int16_t(0), program_.EngineHandle);
  program_.EngineHandle = RESULTS_ENGINE(program_.engine, VXK4_Init, int32_t(0), instanceId);
}

// Prepares everything for a run in a fixed order: counts from the engine, toolbars, convergence
// settings, the model definition, the result windows, and last the timers for live drawing and
// convergence. `updateFreq` serves twice, as the refresh interval of live updates and as the
// interval of the convergence test.
void Server::simIsStarting(int32_t updateFreq, bool autoStop, double autoStopPerc, bool monitorConvergence,
                           bool realTimeUpdate) {
  ResultsProgram& p = program_;
  MainWindow& window = p.window();
  RunSettings& s = p.settings;
  // Taken directly and not through the screen lock, so its depth does not count this one; the last
  // line of the method releases it.
  vexa::ui::lockWindowUpdate(&window);
  if (!window.isVisible()) window.showMinimized();
  StartRunClock(p);
  int32_t simulations = s.Simulations, simulation = 0, iterations = s.Iterations, iteration = 0, strata = 0;
  if (RESULTS_ENGINE(p.engine, VXK4_SetGetSimulationParameters, int16_t(1), p.EngineHandle, kSet, &simulations,
                     &simulation, &iterations, &iteration, &strata) == 0) {
    // The counts are taken over only when the engine answers 0; otherwise the settings keep their
    // previous values.
    s.Simulations = simulations;
    s.Iterations = iterations;
  }
  auto& tools = window.tools();
  // The tools of a run reach the toolbars as one change: the real-time toolbar is placed once, not at each setting.
  std::optional<vexa::ui::ToolbarBatch> toolsOfTheRun(std::in_place, tools);
  for (const char* tool : {"ID_rtOnOff", "ID_PauseSimulation", "ID_StopSimulation"}) tools.setEnabled(tool, true);
  SetStatusBar(p, "Simulating...   ", false, true);
  tools.setChecked("ID_PauseSimulation", false);
  tools.setChecked("ID_StopSimulation", false);
  tools.setEnabled("ID_ConvergenceMonitor", true);
  for (const char* tool : {"ID_NewDataWindow", "ID_NewSensitivityWindow", "ID_NewScenariosWindow", "ID_VexaOpen",
                           "ID_VexaSave", "mnuModel_ListOutputsAndInputs", "ID_SimSettings", "ID_VexaSimulate",
                           "mnuResults_ReportSettings", "ID_ShowExcelWindow", "ID_ShowModelWindow"})
    tools.setEnabled(tool, false);
  tools.setBandDock("RealTimeToolbar", vexa::ui::DockArea::Bottom, 0);
  tools.setBandWidth("RealTimeToolbar", vexa::ui::twipsToPixels(1000));
  tools.setBandVisible("RealTimeToolbar", true);
  // Ends the batch here rather than at the end of the method, so the toolbar changes are applied
  // before the timers start. The optional exists for this early end.
  toolsOfTheRun.reset();
  window.timers().statusBarUpdateSimRunning.setEnabled(true);
  window.watchHandshakes(true);
  p.resultsAvailable = 1;
  p.runInProgress = -1;
  p.summaryShown = 1;
  // Cleared before the arguments are looked at, so an interval from the previous run cannot
  // survive when neither monitoring nor auto-stop is wanted.
  s.convergenceInterval = 0;
  ResetConvergenceHandshake(p.engine);
  if (monitorConvergence) s.convergenceInterval = static_cast<int16_t>(updateFreq);
  s.autoStop = 0;
  // Auto-stop needs the convergence test even when monitoring was not asked for, so it sets the
  // interval as well.
  if (autoStop) {
    s.autoStop = 1;
    s.convergencePercent = static_cast<float>(autoStopPerc);
    s.convergenceInterval = static_cast<int16_t>(updateFreq);
  }
  // The interval is passed on through the tool's text, which is read again below. With an
  // `updateFreq` of 0 or less, the text already there stays in force.
  if (updateFreq > 0) tools.setText("ID_rtIterVal", std::to_string(updateFreq));

  // The bracket is closed once the windows are arranged, and on every other road out too.
  ScreenUpdateBracket bracket(p.screenLock);
  window.show();
  EngineModelSource model(p.engine, p.EngineHandle);
  // Refills the variable lists, so it has to come before the tree, the output count check and the
  // loop over the outputs, which all use them.
  p.modelChanged = ReadModelDefinition(model, p.lists, s, p.SimulationCount);
  BuildVariableTree(p);
  EnsureTreeExpanded(p);
  // Windows of a changed model are cleared before the remaining ones are prepared for the run.
  if (p.modelChanged) ClearResultWindowsOfChangedModel(p);
  PrepareResultWindowsForRun(p);
  ClearWindowUpdateFlags(p);
  // An interval as long as the run would leave no test before its end, and without outputs there
  // is nothing to test. With 100 iterations, an interval of 100 is dropped while 50 is kept.
  if (s.convergenceInterval >= s.Iterations || p.lists.OutputCount == 0) {
    s.convergenceInterval = 0;
    ResetConvergenceHandshake(p.engine);
  }
  if (realTimeUpdate || monitorConvergence) {
    // Marks the stretch in which windows are shown and timers started; it is cleared near the end,
    // once the convergence monitor has been started too.
    p.runStartBusy = -1;
    if (realTimeUpdate) {
      ShowSummaryWindowForLiveRun(p);
      tools.setChecked("ID_rtOnOff", true);
      // Text that does not begin with a number gives 0 here.
      const int32_t every = static_cast<int32_t>(std::atol(tools.tool("ID_rtIterVal")->text.c_str()));
      RESULTS_ENGINE(p.engine, VXK4_RealTimeResultsFreq, int32_t(0), p.EngineHandle, every);
      p.liveUpdatesWanted = -1;
      window.timers().realTimeUpdate.setEnabled(true);
    }
    window.show();
    window.toolbar().recalcLayout();
    vexa::ui::setForegroundWindow(window);
    // Closed early so that the windows for live display can draw. The second close further down
    // then does nothing, as the bracket remembers that it is closed.
    bracket.close();
  }
  // Sensitivities computed from earlier results no longer hold once a new run begins. Outputs are
  // numbered from 1.
  for (int32_t i = 1; i <= p.lists.OutputCount; ++i) p.lists.outputs[i].sensCurrent = 0;
  // Switched off first and on again below only when the monitor is to be seen, which overrides the
  // setting made with the run's other tools.
  tools.setEnabled("ID_ConvergenceMonitor", false);
  if (s.convergenceInterval > 0) {
    RESULTS_ENGINE(p.engine, VXK_ConvergenceTestFreq, int32_t(0), kSet, static_cast<int32_t>(s.convergenceInterval));
    // Auto-stop without monitoring runs the test with the monitor hidden (-1). When monitoring was
    // requested, or auto-stop is off, the value is 0 and the tool is enabled and checked.
    p.hiddenConvergenceMonitor = s.autoStop == 1 && !monitorConvergence ? -1 : 0;
    RESULTS_ENGINE(p.engine, VXK4_BusyFlag, int16_t(0), p.EngineHandle, int16_t(1));
    if (p.hiddenConvergenceMonitor == 0) {
      tools.setEnabled("ID_ConvergenceMonitor", true);
      tools.setChecked("ID_ConvergenceMonitor", true);
    }
    s.monitorConvergence = 1;
    StartConvergenceMonitor(p);
    window.timers().convergenceTimer.setEnabled(true);
  }
  window.toolbar().recalcLayout();
  p.runStartBusy = 0;
  // A start requested from this program brings its window to the front once; clearing the flag
  // keeps later runs from doing the same.
  if (p.simulationStartRequested != 0) {
    vexa::ui::setForegroundWindow(window);
    p.simulationStartRequested = 0;
  }
  bracket.close();
  vexa::ui::lockWindowUpdate(nullptr);
}

// Stops the live side of a run without showing its results; that is left to
// newSimulationResultsAvailable.
void Server::simIsEnding() {
  MainWindow& window = program_.window();
  window.enableToolsForActiveSimResults();
  EnableGraphStatsTabsAfterRun(program_);
  // The timers stop before live drawing is released, so that no tick asks for another drawing
  // afterwards.
  window.timers().turnOnRealTimeUpdate.setEnabled(false);
  window.timers().realTimeUpdate.setEnabled(false);
  window.timers().convergenceTimer.setEnabled(false);
  window.watchHandshakes(false);
  ReleaseLiveDrawing(program_);
  program_.convergenceWanted = 0;
  FollowRunHold(program_);
  UpdateRunStatus(program_);
  // Cleared last, so the calls above still find the run marked as in progress.
  program_.runInProgress = 0;
}

// Takes the counters from the engine. While a run is in progress, the simulation under way is
// counted on top of the number reported: 2 reported gives 3 during the run and 2 after it.
void Server::readRunCounters() {
  ResultsProgram& p = program_;
  int32_t simulation = 0, iteration = 0;
  RESULTS_ENGINE(p.engine, VXK4_GetSimStats, int16_t(1), p.EngineHandle, &simulation, &iteration);
  p.CurrentSimulationIndex = p.SimulationCount = simulation + (p.runInProgress != 0 ? 1 : 0);
  // The upper limit is applied first and the lower one last, so the count is at least 1 even when
  // the settings hold 0 simulations.
  p.SimulationCount = std::max(1, std::min(p.SimulationCount, p.settings.Simulations));
  p.IterationCount = iteration;
}

void Server::newSimulationResultsAvailable(bool displayResultsWindow) {
  ResultsProgram& p = program_;
  // Set before showWindow() is called, which would otherwise just bring the window forward. If the
  // window is hidden and no display is wanted, the results stay pending until the next ShowWindow
  // call.
  p.NewResultsPending = -1;
  if (displayResultsWindow) {
    p.ShowResultsWindowRequested = -1;
    showWindow();
    vexa::ui::setForegroundWindow(p.window());
  } else if (p.window().isVisible()) {
    p.ShowResultsWindowRequested = 0;
    showWindow();
    // The visible window has been refreshed in place, and activation goes to the host, since the
    // caller did not ask for the results to come forward.
    ActivateHostWindow(p.host);
  }
}

// Without pending results the window is simply restored and brought forward. With them, the
// counters are read, the statistics object is set up, the windows hidden for the run return and
// are refreshed, the live tools and timer are switched off, and the display is finished under the
// update lock.
void Server::showWindow() {
  ResultsProgram& p = program_;
  MainWindow& window = p.window();
  if (p.NewResultsPending == 0) {
    window.showNormal();
    vexa::ui::setForegroundWindow(window);
    return;
  }
  p.ResultsDisplayBusy = 1;
  readRunCounters();
  // A named object and not a temporary, so it lives through the reopening, the refresh and the
  // final display below.
  const NewResultsStatistics statistics(p);
  ReopenReportWindowsAfterRun(p);
  RefreshResultWindows(p, false);
  RebuildWindowMenu(p);
  // Without a request the window is refreshed but neither restored from its minimized state nor
  // brought to the front.
  if (p.ShowResultsWindowRequested != 0) {
    window.showNormal();
    vexa::ui::setForegroundWindow(window);
  }
  window.tools().setChecked("ID_rtOnOff", false);
  window.tools().setEnabled("ID_rtOnOff", false);
  window.timers().realTimeUpdate.setEnabled(false);
  vexa::ui::lockWindowUpdate(&window);
  window.show();
  if (window.isMinimized() && p.ShowResultsWindowRequested != 0) window.showNormal();
  p.ResultsDisplayBusy = 1;
  FinishResultsDisplay(p);
  // Cleared once the display is finished; from here on, ShowWindow takes the short road at the
  // top.
  p.NewResultsPending = 0;
  p.ResultsDisplayBusy = 0;
  p.liveUpdatesWanted = 0;
  SetStatusBar(p, "", true, true);
  vexa::ui::lockWindowUpdate(nullptr);
}

// A load while the results window is not in sight looks the spreadsheet's window up first.
void Server::findSpreadsheetUnlessShown() {
  if (!program_.mainWindow || !program_.mainWindow->isVisible()) program_.host.lastFound = FindExcelWindow();
}

// Writes the results file and marks the program as saved only if nothing was thrown. A failure is
// recorded in failedSaveError; file errors then reach the client as a path/file access error,
// other exceptions unchanged.
void Server::save(const std::string& file) {
  InputDisabled disabled(program_.window());
  try {
    // Sheets and graph windows put their present state into `stored` before writing. The graph
    // block is renewed only when results exist; otherwise the one already held stays.
    program_.window().sheets().storeSheetData(program_.stored);
    if (program_.resultsAvailable == 1) program_.stored.graphBlock = program_.graphWindows().graphBlock();
    WriteResultsFile(program_, file);
  } catch (const ResultsFileError& error) {
    // errno is read first thing in the handler, before another library call can change it.
    program_.failedSaveError = ErrorNumberOf(error, errno);
    throw AutomationError(kFileAccessError, error.what());
  } catch (const std::exception& error) {
    program_.failedSaveError = ErrorNumberOf(error, errno);
    throw;
  }
  program_.SavedFlag = 1;
}

void Server::load(const std::string& file) {
  findSpreadsheetUnlessShown();
  {
    // The inner scope ends before the sheet tabs are read, because they activate windows and the
    // main window must be taking input again by then.
    InputDisabled disabled(program_.window());
    try {
      ReadResultsFile(program_, file);
    } catch (const ResultsFileError& error) {
      throw AutomationError(kFileAccessError, error.what());
    }
    if (program_.resultsAvailable == 1) {
      // The statistics of the file's results first: the graphs' statistics panes are copied from them.
      RecalcOpenResults(program_);
      // The file's graphs in their windows, drawn from the engine's results of the file.
      program_.graphWindows().recreateGraphWindows(program_.stored.graphBlock);
    }
  }
  // Then the sheet tabs take their windows, the graphs among them: each tab shows only its own, activated in the
  // order the tab keeps them in (a window that takes no input activates none).
  program_.window().sheets().readSheetData(program_.stored);
  // Tree and window menu come after the file's variables and windows are in place, since they list
  // what was just loaded.
  BuildVariableTree(program_);
  RebuildWindowMenu(program_);
  // The status bar's counters of the run the file holds.
  UpdateRunStatus(program_);
  // Results fresh from a file have nothing unsaved, so isDirty answers false after a load.
  program_.SavedFlag = 1;
}

// Loads a file of the older format. A version problem is shown to the user as well as thrown to
// the client, while other file errors are only thrown.
void Server::load35(const std::string& file) {
  findSpreadsheetUnlessShown();
  InputDisabled disabled(program_.window());
  try {
    LoadVersion35File(program_, file);
  } catch (const ResultsFileVersionError& error) {
    vexa::win::messageBox(error.what(), program_.ProgramTitle + " Error",
                          vexa::win::MB_SYSTEMMODAL | vexa::win::MB_ICONERROR);
    throw AutomationError(kFileAccessError, error.what());
  } catch (const ResultsFileError& error) {
    throw AutomationError(kFileAccessError, error.what());
  }
}

// Looks up the member by name and runs its handler on this object. The table is static: it is
// built on the first call and shared by all Server instances, which is why the handlers receive
// the server as a parameter instead of capturing one.
Variant Server::invoke(std::string_view member, vexa::automation::CallKind kind,
                       std::span<vexa::automation::Argument> args) {
  using S = Server;
  static const auto table =
      vexa::automation::MemberTable<S>()
          .method("init", [](S& s, Arguments&) { return Variant(s.init()); })
          .method("setInstanceID",
                  [](S& s, Arguments& a) {
                    s.setInstanceID(a.int32(0));
                    return Variant(int16_t(0));
                  })
          .method("SetExcelInfo",
                  [](S& s, Arguments& a) {
                    // The count is checked before the first field is written, ahead of the group
                    // of values that belong together.
                    a.expectCount(4);
                    HostInfo& host = s.program_.host;
                    // Automation passes signed 32-bit values, and the cast keeps their bits: -1
                    // becomes 4294967295.
                    host.spreadsheetProcessId = static_cast<uint32_t>(a.int32(0));
                    host.spreadsheetWindow = static_cast<uint32_t>(a.int32(1));
                    host.application = a.object(2);
                    host.addinWorkbookName = a.text(3);
                    s.program_.HostInfoPending = 0;
                    return Variant(int16_t(0));
                  })
          .method("SetModelAppProcessID",
                  [](S& s, Arguments& a) {
                    s.program_.host.modelProgramProcessId = static_cast<uint32_t>(a.int32(0));
                    return Variant(int32_t(0));
                  })
          // A developer's-kit program, not a spreadsheet, runs the simulations from now on.
          .property(
              "DeveloperKitMode", [](S& s, Arguments&) { return Variant(Views(s.program_).developerKit); },
              [](S& s, Arguments&, const Variant& v) {
                // Setting the property to false has no effect, so it offers no way back out of the
                // mode.
                if (v.toBool()) EnterDeveloperKitMode(s.program_);
              })
          .method("Ping", [](S&, Arguments& a) { return Variant(PingAnswer(a.int16(0))); })
          .method("GetProcessID", [](S&, Arguments&) { return Variant(static_cast<int32_t>(vexa::win::processId())); })
          .method("isDirty", [](S& s, Arguments&) { return Variant(s.program_.SavedFlag == 0); })
          .method("minimizeResultsWindow",
                  [](S& s, Arguments&) {
                    s.program_.window().showMinimized();
                    return Variant();
                  })
          .method("ClearResults",
                  [](S& s, Arguments&) {
                    ClearAllDataAndWindows(s.program_);
                    return Variant(int16_t(0));
                  })
          .method("Save",
                  [](S& s, Arguments& a) {
                    s.save(a.text(0));
                    return Variant(int16_t(0));
                  })
          .method("Load",
                  [](S& s, Arguments& a) {
                    s.load(a.text(0));
                    return Variant(int16_t(0));
                  })
          .method("RunReportsToWorksheet",
                  [](S& s, Arguments& a) {
                    // The report settings' selection and place; without them, the last ones asked for.
                    WorksheetReportSettings& settings = Views(s.program_).worksheetReports;
                    if (a.has(0)) settings.reports = a.int32(0);
                    if (a.has(1)) settings.newWorkbook = a.boolean(1);
                    if (a.has(2)) settings.templateSheet = a.text(2);
                    return Variant(RunReportsToWorksheet(s.program_, settings));
                  })
          .method("Load35File",
                  [](S& s, Arguments& a) {
                    // One argument is the file name; the others are filled with results on the way
                    // back.
                    a.expectCount(1 + kLoad35ResultArguments);
                    s.load35(a.text(0));
                    // Reached only after a successful load, as load35 throws on failure and the
                    // client's result arguments then stay untouched.
                    FillLoad35Arguments(s.program_, a);
                    return Variant();
                  })
          .method("SimIsStarting",
                  [](S& s, Arguments& a) {
                    a.expectCount(5);
                    // The positions are update interval, auto-stop, auto-stop percentage,
                    // convergence monitoring and real-time update.
                    s.simIsStarting(a.int32(0), a.boolean(1), a.number(2), a.boolean(3), a.boolean(4));
                    return Variant(int16_t(0));
                  })
          .method("SimIsEnding",
                  [](S& s, Arguments&) {
                    s.simIsEnding();
                    return Variant(int16_t(0));
                  })
          .method("NewSimulationResultsAvailable",
                  [](S& s, Arguments& a) {
                    s.newSimulationResultsAvailable(a.boolean(0));
                    return Variant(int16_t(0));
                  })
          .method("ShowWindow",
                  [](S& s, Arguments&) {
                    s.showWindow();
                    return Variant(int16_t(0));
                  })
          .method("ShutDown", [](S& s, Arguments&) {
            ShutDownResults(s.program_);
            return Variant(int16_t(0));
          });
  return table.invoke(*this, member, kind, args);
}

}  // namespace vxkrslts
