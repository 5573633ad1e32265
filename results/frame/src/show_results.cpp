/*
 * Brings the result windows on screen and opens a summary graph for one output range, both run
 * through RunReportingErrors. Showing the results sets summaryShown, which the graph command
 * requires before it will draw. That command checks its conditions in turn, then opens the graph,
 * updates the window order and makes the new window active. The two share the screen lock and the
 * selected variable and simulation, both numbered from 1.
 */
#include "show_results.h"

#include <QMdiArea>

#include <cstdlib>

#include <vexa/ui/grid.h>
#include <vexa/ui/windows.h>
#include <vexa/win/message_box.h>

#include "error_reporter.h"
#include "main_window.h"
#include "report_windows.h"
#include "result_windows.h"
#include "results_program.h"
#include "window_activation.h"

namespace vxkrslts {
namespace {

void Warn(ResultsProgram& program, const std::string& text) {
  vexa::win::messageBox(text, program.ProgramTitle, vexa::win::MB_ICONWARNING | vexa::win::MB_SYSTEMMODAL);
}

void ShowResultsWindows(ResultsProgram& program) {
  ResultWindowState& state = program.windows;
  MainWindow& main = program.window();
  program.screenLock.lock();
  ResultWindow& summary = *ReportFrame(program, kSummaryWindow);
  summary.show();
  program.summaryShown = 1;
  state.summarySelectedVariable = 1;
  state.summarySelectedSimulation = 1;
  // Graphs that are deleted or have no window are passed over; the others come back at normal
  // size, even if they were minimized.
  for (GraphRecord& graph : state.graphs)
    if (!graph.deleted && graph.window) graph.window->showNormal();
  FillReportGrid(program, summary);
  state.ReportWindowCurrent[0] = true;
  if (program.lists.InputCount > 0) summary.grid().setActiveCell(1, 1);
  GiveDefaultPlace(program, summary);
  // The detailed statistics and data windows take the summary window's place and size.
  for (ResultWindowKind kind : {kDetailedWindow, kDataWindow})
    SetGeometry(*ReportFrame(program, kind), GeometryOf(summary));
  // While a results file is loading, the screen lock taken above stays held and the pointer is
  // left as it is.
  if (!state.loadingResultsFile) {
    vexa::ui::setScreenPointer(vexa::ui::Pointer::Default);
    program.screenLock.unlock();
  }
  RebuildWindowMenu(program);
  if (program.ShowResultsWindowRequested != 0) main.childArea().setActiveSubWindow(&summary);
}

bool OpenSummaryGraph(ResultsProgram& program) {
  ResultWindowState& state = program.windows;
  const std::string& title = program.ProgramTitle;
  if (program.resultsAvailable == 0) {
    Warn(program, "No current " + title + " results for " + program.lists.ResultsDocumentName + "!");
    return false;
  }
  if (program.summaryShown == 0) {
    Warn(program, "Summary graphs available only for simulation results!");
    program.screenLock.unlock();
    return false;
  }
  program.SavedFlag = 0;
  // The tree's pop-up variable when the command came from there (a range node names its first output by its
  // negative), else the summary list's selection.
  const VariableSelection& selection = program.selection;
  // A tree value of -3 gives variable 3, and 0 falls back to the list's selection.
  const int32_t variable = selection.useTreeVariable && selection.selectedTreeVariable != 0
                               ? std::abs(selection.selectedTreeVariable)
                               : state.summarySelectedVariable;
  // Inputs are numbered after the outputs, and functions after the inputs. With 5 outputs,
  // selection 7 is the second input and is refused here.
  if (variable > program.lists.OutputCount) {
    Warn(program, "Summary graphs available only for simulation output cells, not sampled distributions!");
    program.screenLock.unlock();
    return false;
  }
  const OutputResultRecord* output = variable >= 1 && variable < static_cast<int32_t>(program.lists.outputs.size())
                                         ? &program.lists.outputs[variable]
                                         : nullptr;
  // A RangeNumber of 0 marks an output outside a multi-cell range. The refusal still returns false
  // when the graph server is active, just without a message.
  if (!output || output->RangeNumber == 0) {
    if (program.serverGraphingActive != 1)
      vexa::win::messageBox("No summary graph available for single cell output ranges!", title + " Error",
                            vexa::win::MB_ICONERROR);
    program.screenLock.unlock();
    return false;
  }
  ScreenUpdateBracket bracket(program.screenLock);
  // The graph server draws into its work graph, window 0, which stays out of the window order.
  const bool intoWorkGraph = program.reuseFirstGraphWindow == -1;
  // The simulation is passed counted from 0: selection 3 becomes 2, and a selection of 0 is raised
  // to 1 first, giving 0.
  const int32_t index = program.graphWindows().openSummaryGraph(
      variable, std::max(1, state.summarySelectedSimulation) - 1, intoWorkGraph ? 0 : -1);
  ResultWindow* window = ChildFrame(*program.graphWindows().window(index));
  if (!intoWorkGraph) {
    // Renumbers the live graphs from 1 in list order, so a deleted graph leaves no gap: with the
    // second of three deleted, the others get 1 and 2.
    int32_t order = 0;
    for (GraphRecord& graph : state.graphs)
      if (!graph.deleted && graph.window) graph.windowOrder = ++order;
    PushWindowActivation(program, window, true);
  }
  window->show();
  program.window().childArea().setActiveSubWindow(window);
  vexa::ui::setScreenPointer(vexa::ui::Pointer::Default);
  RebuildWindowMenu(program);
  return true;
}

}  // namespace

void ShowResults(ResultsProgram& program) {
  RunReportingErrors(program, kShowResultsPlace, [&] { ShowResultsWindows(program); });
}

bool ShowSummaryGraph(ResultsProgram& program) {
  // Stays false unless OpenSummaryGraph returns true, so an error on the way counts as not shown.
  bool shown = false;
  RunReportingErrors(program, kSummaryGraphPlace, [&] { shown = OpenSummaryGraph(program); });
  return shown;
}

}  // namespace vxkrslts
