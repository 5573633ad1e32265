/*
 * Takes the graph and report windows from the results of one run to those of the next. Before a
 * run it hides the report windows that are up to date and narrows the graphs' tabs; after it the
 * tabs are enabled again, the hidden windows come back refilled, and the flags of windows, graphs
 * and outputs are settled. The steps work together through `program.windows`: the hiding step
 * notes in `ReopenAfterRun` what the reopening step shows, and `ReportWindowCurrent` says which
 * reports match the results. The clearing functions drop the graphs altogether but only hide the
 * reports.
 */
#include "run_windows.h"

#include <QMdiArea>

#include <vexa/win/message_box.h>

#include "analysis_windows.h"
#include "graph_window.h"
#include "main_window.h"
#include "pane_tab_states.h"
#include "report_windows.h"
#include "result_windows.h"
#include "results_program.h"
#include "sheet_tabs.h"
#include "show_results.h"
#include "window_activation.h"

namespace vxkrslts {
namespace {

// These serve both as values of `statsTab` and as indexes into `statsTabEnabled`.
constexpr int kStatisticsTab = 0, kDataTab = 1, kSensitivityTab = 2, kScenarioTab = 3;

// Scenarios count from 1; a number other than 1 or 2 gives the third text.
const std::string& DefaultScenarioText(const DisplayDefaults& defaults, int scenario) {
  return scenario == 1 ? defaults.ScenarioText1 : scenario == 2 ? defaults.ScenarioText2 : defaults.ScenarioText3;
}

// The report window must exist already: the pointer is followed without a test.
ResultWindow& Report(ResultsProgram& program, ResultWindowKind kind) {
  return *program.windows.reports[static_cast<int>(kind)];
}

constexpr char kChangedModelMessage[] =
    "The outputs and inputs, their workbook or the number of simulations have changed since the last run: this run "
    "closes the graph and report windows of the last results.";

// Whether clearing the result windows closes a window the user opened: a graph, or a report window other than
// the summary (which the end of the run shows again).
bool ClearingClosesWindows(ResultsProgram& program) {
  // A record marked deleted, or one without a window, does not count as open.
  for (const GraphRecord& graph : program.windows.graphs)
    if (!graph.deleted && graph.window) return true;
  for (ResultWindowKind kind : {kDetailedWindow, kDataWindow, kSensitivityWindow, kScenariosWindow})
    if (Report(program, kind).shown()) return true;
  return false;
}

}  // namespace

void ClearWindowUpdateFlags(ResultsProgram& program) { program.windows.ReportWindowCurrent.fill(false); }

// Call it once per run: the list is emptied first, and a window hidden by an earlier call is no
// longer shown, so a second call would forget to reopen it.
void HideReportWindowsForRun(ResultsProgram& program) {
  ResultWindowState& state = program.windows;
  state.ReopenAfterRun.fill(false);
  for (ResultWindowKind kind : {kDataWindow, kSensitivityWindow, kScenariosWindow}) {
    const int k = static_cast<int>(kind);
    ResultWindow& window = Report(program, kind);
    // A shown window that is not marked current stays open and is not noted for reopening.
    if (!state.ReportWindowCurrent[k] || !window.shown()) continue;
    window.hide();
    RemoveWindowActivation(program, &window);
    state.ReopenAfterRun[k] = true;
    state.ReportWindowCurrent[k] = false;
  }
}

void PrepareResultWindowsForRun(ResultsProgram& program) {
  ResultWindowState& state = program.windows;
  HideReportWindowsForRun(program);
  // Marks the tab switches below as the program's own; it must be reset after the loop.
  state.statsTabSwitchByProgram = true;
  for (GraphRecord& graph : state.graphs) {
    if (graph.deleted || !graph.window || graph.window->caption().empty()) continue;
    const int32_t index = graph.window->graphIndex();
    const GraphWindow* shown = program.graphWindows().window(index);
    // An open graph window knows its present tab; the record's value stands in when the lookup
    // finds none.
    const int remembered = shown ? shown->statsTab : graph.statsTab;
    const bool tornado = GraphDefinition(program, index).graphType == graphs::kSensitivityGraph;
    // During the run a sensitivity graph stays on tab 2 and other graphs go to tab 0. A graph left
    // on the data tab (1) thus differs from its remembered tab and is switched below, while one
    // already on tab 0 is left alone.
    graph.statsTab = tornado ? kSensitivityTab : kStatisticsTab;
    graph.statsTabEnabled[kDataTab] = false;
    graph.statsTabEnabled[kScenarioTab] = false;
    EnableGraphWindowTabs(program, index);
    if (graph.statsTab != remembered) switchStatsTab(program, index, graph.statsTab);
  }
  state.statsTabSwitchByProgram = false;
}

void EnableGraphStatsTabsAfterRun(ResultsProgram& program) {
  const bool noInputs = program.lists.InputCount == 0;
  for (GraphRecord& graph : program.windows.graphs) {
    if (graph.deleted || !graph.window) continue;
    graph.statsTabEnabled.fill(true);
    // Without inputs, or for a graph of an input itself, the sensitivity and scenario tabs stay
    // off; the other tabs are enabled.
    if (noInputs || GraphDefinition(program, graph.window->graphIndex()).variableKind == graphs::kInputVariable) {
      graph.statsTabEnabled[kSensitivityTab] = false;
      graph.statsTabEnabled[kScenarioTab] = false;
    }
    EnableGraphWindowTabs(program, graph.window->graphIndex());
  }
}

// The reopen flags are left set until the next `HideReportWindowsForRun`, so another call would
// show and fill the same windows again.
void ReopenReportWindowsAfterRun(ResultsProgram& program) {
  ResultWindowState& state = program.windows;
  for (ResultWindowKind kind : {kDataWindow, kSensitivityWindow, kScenariosWindow}) {
    const int k = static_cast<int>(kind);
    if (!state.ReopenAfterRun[k]) continue;
    ResultWindow& window = Report(program, kind);
    window.show();
    FillReportGrid(program, window);
    PushWindowActivation(program, &window, true);
  }
}

void FinishResultsDisplay(ResultsProgram& program) {
  ResultWindowState& state = program.windows;
  program.summaryShown = 1;
  program.resultsAvailable = 1;
  // The windows list the results by simulation. With one simulation there is nothing to list side by side: the
  // flag stays off, as reading a results file sets it, so that a file saved now reads back as it was written.
  program.stored.listBySimulation = program.SimulationCount > 1 ? 1 : 0;
  ClearWindowUpdateFlags(program);
  // Only the reports open at this moment count as current, so windows to be reopened must be shown
  // before this.
  for (int kind = 0; kind < kReportKinds; ++kind)
    if (state.reports[kind]->shown()) state.ReportWindowCurrent[kind] = true;
  const bool sensitivityShown = Report(program, kSensitivityWindow).shown();
  for (GraphRecord& graph : state.graphs) {
    if (!graph.window) continue;
    // A graph that is not shown is recalculated later rather than now.
    graph.recalcRequired = !graph.window->shown();
    if (sensitivityShown && graph.window->shown() &&
        GraphDefinition(program, graph.window->graphIndex()).graphType == graphs::kSensitivityGraph)
      graph.displayModeIndex = static_cast<int16_t>(graph.displayMode - 1);
  }
  ResultLists& lists = program.lists;
  // Outputs are numbered from 1, entry 0 being skipped. The size test guards a short list: with a
  // count of 3 and 3 entries, only outputs 1 and 2 are visited.
  for (int32_t i = 1; i <= lists.OutputCount && i < static_cast<int32_t>(lists.outputs.size()); ++i) {
    OutputResultRecord& output = lists.outputs[i];
    output.statsNeeded = 0;
    if (!sensitivityShown) output.sensCurrent = 0;
    // Only empty scenario texts take the default, so texts already set survive the run;
    // `ClearResultWindows` overwrites them all.
    for (int scenario = 1; scenario <= 3; ++scenario)
      if (output.ScenarioText[scenario].empty())
        output.ScenarioText[scenario] = DefaultScenarioText(program.defaults, scenario);
  }
  state.sensitivitySelection = 0;
  state.scenarioDisplay = 1;
  RefreshAnalysisWindows(program);
  // The summary comes up by itself only if iterations were done, live updates are not wanted and
  // no result window is active.
  if (program.IterationCount > 0 && program.liveUpdatesWanted == 0 && !ActiveResultWindow(program)) {
    ShowResults(program);
    PushWindowActivation(program, &Report(program, kSummaryWindow), true);
  }
  std::string caption = ActiveResultWindow(program) ? ActiveResultWindow(program)->caption() : std::string();
  MarkActiveWindow(program, caption);
}

void ClearResultWindows(ResultsProgram& program, bool forgetGraphs) {
  ResultWindowState& state = program.windows;
  // The activation entries go first, while the records still hold their window pointers; the
  // unloading and `clear` follow.
  for (GraphRecord& graph : state.graphs)
    if (graph.window) RemoveWindowActivation(program, graph.window);
  program.graphWindows().unloadGraphWindows(forgetGraphs);
  state.graphs.clear();
  state.currentGraph = -1;
  ResultLists& lists = program.lists;
  for (int32_t i = 1; i <= lists.OutputCount && i < static_cast<int32_t>(lists.outputs.size()); ++i) {
    OutputResultRecord& output = lists.outputs[i];
    output.statsNeeded = 0;
    output.sensCurrent = 0;
    for (int scenario = 1; scenario <= 3; ++scenario)
      output.ScenarioText[scenario] = DefaultScenarioText(program.defaults, scenario);
  }
  // The pointer is read directly because there may be no main window, and then there are no tabs
  // to clear.
  if (MainWindow* main = program.mainWindow.get())
    for (int tab = 0; tab < main->sheetTabStrip().count(); ++tab) main->sheets().clearTabFormData(tab);
  for (const auto& window : state.reports) {
    window->hide();
    RemoveWindowActivation(program, window);
  }
}

// The test must come before the clearing, which removes what it looks for. The message only
// informs: the windows are closed whatever the user does.
void ClearResultWindowsOfChangedModel(ResultsProgram& program) {
  if (ClearingClosesWindows(program))
    vexa::win::messageBox(kChangedModelMessage,
                          program.ProgramTitle, vexa::win::MB_OK | vexa::win::MB_ICONINFORMATION);
  ClearResultWindows(program);
}

// Does nothing when an active result window has a caption, so a window the user is working in
// keeps its place.
void ShowSummaryWindowForLiveRun(ResultsProgram& program) {
  ResultWindow* active = ActiveResultWindow(program);
  if (active && !active->caption().empty()) return;
  ResultWindowState& state = program.windows;
  // Stays set while the summary is filled, placed and activated, and is reset as the last step.
  program.realTimeRedrawBusy = -1;
  state.statsForAllVariables = true;
  ResultWindow& summary = Report(program, kSummaryWindow);
  FillReportGrid(program, summary);
  state.ReportWindowCurrent[0] = true;
  GiveDefaultPlace(program, summary);
  summary.show();
  program.window().childArea().setActiveSubWindow(&summary);
  PushWindowActivation(program, &summary, true);
  program.realTimeRedrawBusy = 0;
}

}  // namespace vxkrslts
