/*
 * Turns a Graph command or a grid selection into graph windows. GraphCommand runs GraphNow under
 * the error reporter, which picks by available results and current view between an input
 * function's graph, a distribution graph and a tornado graph. The grid's tornado tool converts
 * each selected output and simulation to a summary list index and passes it to
 * GraphSensitivityIfSignificant, which splits it again. Both tornado roads end in
 * OpenTornadoGraph, where measure 1 is regression and 2 correlation.
 */
#include "sensitivity_graphs.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

#include <vexa/win/message_box.h>

#include "analysis_windows.h"
#include "error_reporter.h"
#include "function_figures.h"
#include "graph_commands.h"
#include "main_window.h"
#include "result_views.h"
#include "result_windows.h"
#include "results_program.h"
#include "statistics_windows.h"

namespace vxkrslts {
namespace {

// At least 1, because the count is used as a divisor when list entries are split into output and
// simulation.
int32_t Simulations(const ResultsProgram& program) { return std::max(1, program.SimulationCount); }

// The style code of the display defaults' graph type, as the new-graph tools name styles.
GraphToolStyle DefaultGraphStyle(const DisplayDefaults& d) {
  // A stored type outside 0 to 2 is pulled to the nearer end, so 7 becomes 2. Type 0 then turns
  // histogram style 2 into code 4, keeps 3 and makes 0 of the rest; the other types give 4 for
  // cumulative style 4 and 2 otherwise.
  const auto type = static_cast<int16_t>(std::clamp<int>(d.DefaultGraphType, 0, 2));
  if (type == 0) return {type, d.DefaultHistogramStyle == 2 ? 4 : d.DefaultHistogramStyle == 3 ? 3 : 0};
  return {type, d.DefaultCumulativeStyle == 4 ? 4 : 2};
}

}  // namespace

// `measure` is written only after OK, so a cancelled dialog leaves the caller's value as it was.
// The dialog lives on the stack and takes its child widgets with it.
bool AskSensitivityGraphType(ResultsProgram& program, int16_t& measure) {
  QDialog dialog(program.mainWindow ? &program.window() : nullptr);
  dialog.setObjectName("dlgSensGraphType");
  dialog.setWindowTitle("Sensitivity");
  auto* layout = new QVBoxLayout(&dialog);
  auto* box = new QGroupBox("Select Graph Type:", &dialog);
  auto* options = new QVBoxLayout(box);
  auto* regression = new QRadioButton("&Regression", box);
  regression->setObjectName("Sensitivity");
  auto* correlation = new QRadioButton("&Correlation", box);
  correlation->setObjectName("Spider");
  options->addWidget(regression);
  options->addWidget(correlation);
  (measure == 2 ? correlation : regression)->setChecked(true);
  layout->addWidget(box);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  // Centred on the main window, as high again below the summary window's top as the dialog is.
  if (program.mainWindow) {
    // The size has to be settled before the position is computed from the dialog's width and
    // height.
    dialog.adjustSize();
    const QRect frame = program.window().geometry();
    // For a main window at (100, 50) that is 1000 wide and a dialog of 200 by 120, this gives x =
    // 100 + 400 = 500 and y = 50 + 240 = 290.
    dialog.move(frame.x() + (frame.width() - dialog.width()) / 2, frame.y() + 2 * dialog.height());
  }
  if (dialog.exec() != QDialog::Accepted) return false;
  measure = correlation->isChecked() ? 2 : 1;
  return true;
}

int32_t GraphSensitivityIfSignificant(ResultsProgram& program, int32_t listIndex, int16_t graphKind, bool quiet) {
  const int32_t simulations = Simulations(program);
  if (listIndex < 1) return -1;
  // Entries run through the simulations of one output before the next output begins. With 3
  // simulations, entry 5 gives output 4 / 3 + 1 = 2 and simulation 4 % 3 + 1 = 2.
  const int32_t output = (listIndex - 1) / simulations + 1;
  const int32_t simulation = (listIndex - 1) % simulations + 1;
  if (graphKind == 3) {
    // Both measures: neither refusal is told, as when several graphs are opened at once.
    const int32_t regression = OpenTornadoGraph(program, output, simulation, 1, true, false);
    const int32_t correlation = OpenTornadoGraph(program, output, simulation, 2, true, false);
    // The correlation graph is made last, so its index is preferred; when it was refused, the
    // regression's result is returned, negative if that failed too.
    return correlation >= 0 ? correlation : regression;
  }
  // The last argument is what lets a regression request end as a correlation graph. It is off when
  // correlation is asked for, and off above, where the correlation graph is opened anyway.
  return OpenTornadoGraph(program, output, simulation, graphKind == 2 ? 2 : 1, quiet, graphKind != 2);
}

namespace {

void GraphNow(ResultsProgram& program) {
  if (program.resultsAvailable == 0) {
    // Without results the list shows the input functions: the current one is graphed.
    if (const int32_t function = CurrentInputFunction(program)) {
      // Functions are numbered after the outputs and inputs: with 2 outputs and 3 inputs, function
      // 1 is variable 6.
      GraphSelectedVariables(program, {program.lists.OutputCount + program.lists.InputCount + function},
                             DefaultGraphStyle(program.defaults));
      return;
    }
    // A list of a run's variables has lost its results; an empty list has no distribution either.
    const bool resultsListed = program.lists.OutputCount + program.lists.InputCount > 0;
    // No message appears while server graphing is active, nor when functions exist but none of
    // them is current.
    if (program.serverGraphingActive == 0 && (resultsListed || FunctionCount(program.lists) == 0))
      vexa::win::messageBox(resultsListed ? "No current results to graph!" : "No current distributions to graph!",
                            program.ProgramTitle,
                            vexa::win::MB_OK | vexa::win::MB_ICONWARNING | vexa::win::MB_SYSTEMMODAL);
    return;
  }
  ResultViews& views = Views(program);
  if (views.currentResultsView != 2) {
    GraphSelectedVariables(program, {program.windows.summarySelectedVariable}, DefaultGraphStyle(program.defaults));
    return;
  }
  SensitivityAnalysis& a = views.sensitivity;
  // Works on a local copy: the answer of the dialog decides this graph and is not written back to
  // the sensitivity view.
  int16_t measure = a.sensGraphMeasure == 2 ? 2 : 1;
  // While server graphing is active no dialog is put up, and the view's own measure is used.
  if (program.serverGraphingActive == 0 && !AskSensitivityGraphType(program, measure)) return;
  const int32_t simulations = Simulations(program);
  // This entry counts from 0, unlike the list index above, and a negative selection falls back to
  // the first. With 3 simulations, entry 4 is simulation 4 % 3 + 1 = 2.
  const int32_t entry = std::max(0, a.selectedEntry);
  OpenTornadoGraph(program, SensitivityAnalysis::EntryOutput(entry, simulations), entry % simulations + 1, measure,
                   false, false);
}

}  // namespace

void GraphCommand(ResultsProgram& program) {
  RunReportingErrors(program, kGraphCommandPlace, [&] { GraphNow(program); });
}

std::vector<int32_t> GraphPopupSelectionTornados(ResultsProgram& program) {
  std::vector<int32_t> made;
  // Copied, so that a change to the shared selection while graph windows open cannot disturb the
  // loop.
  const std::vector<SelectedVariable> selection = program.windows.selectedVariables;
  ResultWindow* window = program.windows.reports[kSensitivityWindow];
  // Columns of the sensitivity grid carry their measure; the summary list's rows take the window's.
  const ResultWindow* active = ActiveResultWindow(program);
  const bool columns = active && active->kind() == kSensitivityWindow;
  // The display mode is taken only from a sensitivity window on show; without one, regression is
  // used.
  const int16_t shownMode = window && window->shown() ? Views(program).sensitivity.sensDisplayMode : int16_t(1);
  const int32_t simulations = Simulations(program);
  for (const SelectedVariable& v : selection) {
    // Inputs have no sensitivities of their own.
    if (!v.isOutput || v.variable < 1 || v.variable > program.lists.OutputCount) continue;
    const int16_t kind = columns ? v.mode : shownMode;
    const int32_t simulation = std::clamp(v.simulation, 1, simulations);
    // The reverse of the split in GraphSensitivityIfSignificant: output 2 in simulation 2 of 3
    // becomes (2 - 1) * 3 + 2 = 5.
    const int32_t listIndex = (v.variable - 1) * simulations + simulation;
    // With more than one item selected, refusals stay quiet, so a large selection does not put up
    // a message for each. The whole selection counts here, skipped inputs included.
    if (const int32_t index = GraphSensitivityIfSignificant(program, listIndex, kind, selection.size() > 1); index >= 0)
      made.push_back(index);
  }
  return made;
}

}  // namespace vxkrslts
