/*
 * Fills the shared grid of a graph window's pane with iteration values, sensitivity columns or
 * scenario columns, and reacts to the pane's tabs and lists. FillGraphPanePage turns the graph
 * record into pane variables, the graph's own first, and hands them to one filler, which empties
 * the grid and rebuilds it. The sensitivity and scenario fillers copy unhidden columns out of the
 * analysis grids, so the analysis, its ranking and its column mode must be set before the copy.
 * Tab and list handlers store the choice first and then ask the graph windows for a refill, which
 * reads that state back.
 */
#include "graph_stats_pages.h"

#include <QComboBox>
#include <QSignalBlocker>

#include <algorithm>

#include <vexa/ui/grid.h>
#include <vexa/ui/tab_strip.h>

#include "analysis_windows.h"
#include "result_views.h"
#include "result_windows.h"
#include "results_program.h"
#include "run_display.h"
#include "vxkrslts/stats/data_grid.h"

namespace vxkrslts {
namespace {

// A variable of the pane: column 1 the graph's own, then its overlays (always outputs).
struct PaneVariable {
  // The defaults describe the first output in the first simulation. Both numbers count from 1, so
  // code that talks to the engine or computes a zero-based entry subtracts 1.
  bool isInput = false;
  int32_t variable = 0;    // from 1
  int32_t simulation = 1;  // from 1
};

// Puts the record's mixed numbering on one base. An input's variableNumber counts from 0 and gets
// 1 added; an output's number is taken as it stands, from variableIndex when there are overlays
// and from variableNumber otherwise. Simulation indexes count from 0 in the record, so simIndex 2
// becomes simulation 3. The result holds at least one entry, which lets the fillers call front()
// without a check.
std::vector<PaneVariable> PaneVariables(const graphs::ResultGraphRecord& r) {
  std::vector<PaneVariable> variables;
  if (r.variableKind == graphs::kInputVariable)
    variables.push_back({true, r.variableNumber + 1, r.simIndex + 1});
  else
    variables.push_back({false, r.overlayCount > 0 ? r.variableIndex : r.variableNumber, r.simIndex + 1});
  // Overlays are stored from element 1, so the loop runs up to and including overlayCount.
  for (int j = 1; j <= r.overlayCount; ++j)
    variables.push_back({false, r.overlays[j].variableIndex, r.overlays[j].simIndex + 1});
  return variables;
}

// Looks the variable up in the input or output list by its number from 1; element 0 is not a
// variable. A number outside the list gives an empty name instead of reading past its end.
std::string RecordName(const ResultsProgram& p, const PaneVariable& v) {
  const auto name = [&](const auto& records) {
    return v.variable >= 1 && v.variable < static_cast<int32_t>(records.size())
               ? records[static_cast<std::size_t>(v.variable)].Name
               : std::string();
  };
  return v.isInput ? name(p.lists.inputs) : name(p.lists.outputs);
}

std::string RecordCell(const ResultsProgram& p, const PaneVariable& v) {
  const auto cell = [&](const auto& records) {
    return v.variable >= 1 && v.variable < static_cast<int32_t>(records.size())
               ? records[static_cast<std::size_t>(v.variable)].Cell
               : std::string();
  };
  return v.isInput ? cell(p.lists.inputs) : cell(p.lists.outputs);
}

// The iterations' values, each variable a column under its name and cell.
void FillDataPage(ResultsProgram& p, GraphWindow& graph, const std::vector<PaneVariable>& variables) {
  // The grid addresses cells as (column, row). Row 0 takes the names, row 1 the cells and row 2
  // the first iteration, so iteration t sits in row t + 1 and 100 iterations need a last row of
  // 101.
  vexa::ui::Grid& pane = graph.statsGrid();
  int32_t simulation = 0, stored = 0;
  // Both results start at 0, so if the call leaves them alone the page has headings and no
  // iterations. The clamp below also keeps a negative count from reaching it as an upper bound,
  // which std::clamp does not allow.
  RESULTS_ENGINE(p.engine, VXK4_GetSimStats, int16_t(1), p.EngineHandle, &simulation, &stored);
  const int32_t iterations = std::clamp(p.IterationCount, 0, std::max(0, stored));
  pane.setMaxRows(0);
  pane.setMaxCols(static_cast<int32_t>(variables.size()));
  pane.setMaxRows(iterations + 1);
  pane.setText(0, 0, "Name");
  pane.setText(0, 1, "Iter#/  Cell");
  for (int32_t t = 1; t <= iterations; ++t) pane.setText(0, t + 1, std::to_string(t));
  for (std::size_t c = 0; c < variables.size(); ++c) {
    const PaneVariable& v = variables[c];
    const auto col = static_cast<int32_t>(c) + 1;
    pane.setText(col, 0, RecordName(p, v));
    pane.setText(col, 1, RecordCell(p, v));
    // The engine's text holds one variable's values for one simulation, with both indexes counted
    // from 0. The loop stops at the shorter of the split list and the iteration count, so extra
    // values cannot write beyond the last row and a short list leaves the remaining cells
    // unfilled.
    const std::vector<std::string> values = SplitDataText(
        Views(p).engine.dataText(v.isInput ? 0 : 1, v.simulation - 1, v.variable - 1, iterations));
    for (std::size_t i = 0; i < values.size() && static_cast<int32_t>(i) < iterations; ++i)
      pane.setText(col, static_cast<int32_t>(i) + 2, values[i]);
    pane.setColWidth(col, 9);
  }
  pane.setColWidth(0, 7);
  // The other two pages hide rows of this same grid, so each row is shown again here.
  for (int32_t row = 0; row <= pane.maxRows(); ++row) pane.setRowHidden(row, false);
}

// The graph's outputs' regression and correlation columns beside the inputs' rank, cell and name, ranked for
// the graph's own output; inputs without a value are hidden.
void FillSensitivityPage(ResultsProgram& p, GraphWindow& graph, const std::vector<PaneVariable>& variables) {
  SensitivityAnalysis& a = Views(p).sensitivity;
  EnsureSensitivities(p, variables.front().variable);
  const int32_t simulations = std::max(1, p.SimulationCount);
  // Zero-based place of an output and simulation pair, simulations running fastest. With 3
  // simulations, output 2 in simulation 3 gives (2 - 1) * 3 + 3 - 1 = 5.
  const auto entryOf = [&](const PaneVariable& v) { return (v.variable - 1) * simulations + v.simulation - 1; };
  // Constructed before the ranking is changed for this graph and destroyed when the function
  // returns, after the pane has copied its cells. The object must stay a named local for the whole
  // fill.
  const KeptSensitivityRanking windowRanking(p);
  RankSensitivities(p, entryOf(variables.front()));
  const TextGrid& from = a.grid;
  vexa::ui::Grid& pane = graph.statsGrid();
  // Mode 3 shows regression and correlation side by side, so each variable needs two columns; two
  // variables then give 2 * 2 + 2 = 6 as the last column. The count has to agree with the columns
  // left unhidden in the analysis grid, because the loop below places one pane column for each of
  // those.
  const int32_t valueColumns = a.sensDisplayMode == 3 ? 2 : 1;
  pane.setMaxRows(0);
  pane.setMaxCols(static_cast<int32_t>(variables.size()) * valueColumns + 2);
  pane.setMaxRows(from.maxRows() + 1);
  for (int32_t col = 0; col <= pane.maxCols(); ++col) pane.setText(col, 0, "");
  for (int32_t row = 0; row <= from.maxRows(); ++row)
    for (int32_t col = 0; col <= 2; ++col) pane.setText(col, row + 1, from.text(col, row));
  pane.setText(0, 1, "");
  int32_t next = 3;
  // Starts with three fillers for rank, cell and name, so that the vector can be indexed directly
  // by pane column.
  std::vector<bool> correlation(3, false);  // by pane column: whether it holds correlations
  for (const PaneVariable& v : variables) {
    for (int m = 1; m <= 2; ++m) {
      // Each entry owns two neighbouring source columns, regression for m = 1 and correlation for
      // m = 2. Entry 0 has columns 4 and 5, entry 5 has 14 and 15. Columns hidden by the current
      // mode are skipped.
      const int32_t source = 2 * entryOf(v) + 3 + m;
      if (from.colHidden(source)) continue;
      for (int32_t row = 0; row <= from.maxRows(); ++row) pane.setText(next, row + 1, from.text(source, row));
      pane.setColWidth(next, 7);
      correlation.push_back(m == 2);
      ++next;
    }
  }
  pane.setColWidth(0, 4);
  pane.setColWidth(1, p.lists.SeveralSheets != 0 ? 7 : 3);
  pane.setColWidth(2, 7);
  // The rows of the inputs: without a significant value they lose their rank and are hidden; the R-squared row
  // stays.
  const int32_t last = pane.maxRows();
  const auto significant = [&](int32_t col, int32_t row) {
    const auto c = static_cast<std::size_t>(col);
    return c < correlation.size() && a.significant(a.cellValue(pane.text(col, row)), correlation[c]);
  };
  // Starts below the two heading rows and stops before the last row, the R-squared one. A row
  // stays visible if one of its columns is significant or could not be calculated. The rank,
  // however, belongs to the graph's own output in column 3, so a row kept only for an overlay
  // shows no rank.
  for (int32_t row = 2; row < last; ++row) {
    bool any = false;
    for (int32_t col = 3; col <= pane.maxCols(); ++col)
      any = any || pane.text(col, row) == kCantCalc || significant(col, row);
    if (pane.maxCols() < 3 || !significant(3, row)) pane.setText(0, row, "");
    pane.setRowHidden(row, !any);
  }
  pane.setRowHidden(0, false);
  pane.setRowHidden(1, false);
  pane.setRowHidden(last, false);
}

// The graph's outputs' scenario columns shown by the page's own list (the scenario window keeps its mode);
// inputs significant in none of them are hidden.
void FillScenarioPage(ResultsProgram& p, GraphWindow& graph, const std::vector<PaneVariable>& variables) {
  ScenarioAnalysis& a = Views(p).scenarios;
  // The scenario grid is refilled when its window is out of date or its row count no longer fits
  // the inputs. Filling goes through the report window, so without one the grid is used as it is.
  if (!p.windows.ReportWindowCurrent[kScenariosWindow] || a.grid.maxRows() != p.lists.InputCount + 1)
    if (ResultWindow* window = p.windows.reports[kScenariosWindow]) FillScenarioWindow(p, *window);
  // The column mode is shared with the scenario window. It is saved here, changed for the copy and
  // put back on the last line, so an early return in between would leave the window in the page's
  // mode. With no list item chosen the saved mode is used.
  const int16_t kept = a.scenDisplayMode;
  const int item = graph.scenarioModes().currentIndex();
  a.SetScenarioColumns(item >= 0 && item < 4 ? kScenarioModeOfItem[item] : kept);
  const TextGrid& from = a.grid;
  const int32_t simulations = std::max(1, p.SimulationCount);
  vexa::ui::Grid& pane = graph.statsGrid();
  pane.setMaxRows(0);
  pane.setMaxCols(2);
  pane.setMaxRows(from.maxRows() + 1);
  for (int32_t col = 0; col <= 2; ++col) pane.setText(col, 0, "");
  for (int32_t row = 0; row <= from.maxRows(); ++row)
    for (int32_t col = 0; col <= 2; ++col) pane.setText(col, row + 1, from.text(col, row));
  int32_t next = 3;
  for (const PaneVariable& v : variables) {
    // Unlike the sensitivity entry, this one counts from 1. Nine source columns belong to each
    // entry: entry 1 has columns 3 to 11, entry 2 has 12 to 20.
    const int32_t entry = (v.variable - 1) * simulations + v.simulation;
    for (int c = 1; c <= 9; ++c) {
      const int32_t source = 9 * entry - 7 + c;
      if (from.colHidden(source)) continue;
      pane.setMaxCols(next);
      pane.setText(next, 0, "");
      for (int32_t row = 0; row <= from.maxRows(); ++row) pane.setText(next, row + 1, from.text(source, row));
      pane.setColWidth(next, 8);
      ++next;
    }
  }
  pane.setColWidth(0, 4);
  pane.setColWidth(1, p.lists.SeveralSheets != 0 ? 7 : 3);
  pane.setColWidth(2, 8);
  for (int32_t row = 2; row <= pane.maxRows(); ++row) {
    bool any = false;
    // With no scenario column copied, the inner loop does not run and each of these rows is
    // hidden.
    for (int32_t col = 3; col <= pane.maxCols(); ++col) any = any || pane.text(col, row) != kNotSignificant;
    pane.setRowHidden(row, !any);
  }
  a.SetScenarioColumns(kept);
}

}  // namespace

// Sensitivity and scenario pages need an output graph, loaded results and at least one input and
// output. The page lists are set before the early return, so that they also disappear when the
// statistics are shown instead.
bool FillGraphPanePage(ResultsProgram& program, GraphWindow& graph) {
  const graphs::ResultGraphRecord& r = GraphDefinition(program, graph.graphIndex());
  const bool analysable = r.variableKind == graphs::kOutputVariable && program.lists.InputCount > 0 &&
                          program.lists.OutputCount > 0 && program.resultsAvailable != 0;
  const int page = graph.statsTab;
  const bool sensitivity = page == kSensitivityPage && analysable;
  const bool scenarios = page == kScenarioPage && analysable;
  graph.showPageLists(sensitivity, scenarios);
  if (page != kDataPage && !sensitivity && !scenarios) return false;
  const std::vector<PaneVariable> variables = PaneVariables(r);
  vexa::ui::Grid& pane = graph.statsGrid();
  pane.setRedraw(false);
  if (page == kDataPage) FillDataPage(program, graph, variables);
  if (sensitivity) {
    // Setting the list would otherwise fire its change signal, and the handler,
    // ChooseSensitivityMode, would start another fill from inside this one. Modes 1 to 3 map to
    // items 0 to 2.
    const QSignalBlocker quiet(&graph.sensitivityModes());
    graph.sensitivityModes().setCurrentIndex(Views(program).sensitivity.sensDisplayMode - 1);
    FillSensitivityPage(program, graph, variables);
  }
  if (scenarios) FillScenarioPage(program, graph, variables);
  pane.setEditable(false);
  pane.setRedraw(true);
  return true;
}

// A measure chosen on the "Sens." page: the sensitivity window and the page show it, and a tornado graph takes a
// single measure (a tornado that cannot keeps its bars, told why, while the page shows the choice).
void ChooseSensitivityMode(ResultsProgram& program, GraphWindow& graph, int item) {
  // A combo box reports -1 when it has no current item. Leaving here, before the timers are
  // suspended, keeps the suspend and resume calls paired.
  if (item < 0) return;
  SuspendLiveTimers(program);
  SensitivityAnalysis& a = Views(program).sensitivity;
  const graphs::ResultGraphRecord& r = GraphDefinition(program, graph.graphIndex());
  a.sensDisplayMode = static_cast<int16_t>(item + 1);
  a.SetSensitivityColumns(a.sensDisplayMode);
  graph.displayMode = item;
  if (r.graphType == graphs::kSensitivityGraph && item != 2)
    SwitchTornadoMeasure(program, graph, static_cast<int16_t>(item + 1));
  program.graphWindows().fillGraphStatsTab(graph.graphIndex(), 0);
  ResumeLiveTimers(program);
}

void TakePaneLists(ResultsProgram& program, GraphWindow& to, GraphWindow& from) {
  // A tornado's list stands for the measure of its bars, whatever the shared mode shows on its page.
  const graphs::ResultGraphRecord& r = GraphDefinition(program, to.graphIndex());
  const int chosen = from.sensitivityModes().currentIndex();
  const int own = r.graphType == graphs::kSensitivityGraph ? r.sensitivityMeasure - 1 : to.sensitivityModes().currentIndex();
  // A tornado is compared by the measure of its bars and does not take item 2, as it draws a
  // single measure.
  if (chosen >= 0 && chosen != own && !(r.graphType == graphs::kSensitivityGraph && chosen == 2)) {
    const QSignalBlocker quiet(&to.sensitivityModes());
    to.sensitivityModes().setCurrentIndex(chosen);
    // Called directly because the list may already show the item while the bars use another
    // measure; setting the same index sends no signal. The blocker keeps a real change from
    // running the choice twice.
    ChooseSensitivityMode(program, to, chosen);
  }
  const int scenarios = from.scenarioModes().currentIndex();
  // No blocker here: when the index differs, the signal's handler refills the page.
  if (scenarios >= 0) to.scenarioModes().setCurrentIndex(scenarios);
}

// The graph is the context object of each connection, so they end with the window. The program is
// captured by reference and must outlive it. The tab handler stores statsTab before the refill,
// since FillGraphPanePage picks its page from it.
void ConnectGraphPane(ResultsProgram& program, GraphWindow& graph) {
  GraphWindow* window = &graph;
  QObject::connect(&graph.statsTabs(), &vexa::ui::TabStrip::tabActivated, &graph, [&program, window](int tab) {
    window->statsTab = tab;
    program.graphWindows().fillGraphStatsTab(window->graphIndex(), 0);
  });
  QObject::connect(&graph.sensitivityModes(), &QComboBox::currentIndexChanged, &graph,
                   [&program, window](int item) { ChooseSensitivityMode(program, *window, item); });
  // The medians chosen on the "Scen." page show there, also after later redraws.
  QObject::connect(&graph.scenarioModes(), &QComboBox::currentIndexChanged, &graph, [&program, window](int item) {
    if (item >= 0 && item < 4) program.graphWindows().fillGraphStatsTab(window->graphIndex(), 0);
  });
}

}  // namespace vxkrslts
