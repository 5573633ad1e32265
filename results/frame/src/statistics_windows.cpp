#include "statistics_windows.h"

#include <QMdiArea>
#include <QPdfWriter>
#include <QSignalBlocker>
#include <QStyle>
#include <QLayout>
#include <QTextDocument>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include <vexa/ui/grid.h>
#include <vexa/ui/windows.h>
#include <vexa/win/message_box.h>

#include "analysis_windows.h"
#include "function_figures.h"
#include "graph_window.h"
#include "main_window.h"
#include "output_list.h"
#include "print_file.h"
#include "result_views.h"
#include "result_windows.h"
#include "results_program.h"
#include "run_display.h"
#include "vxkrslts/stats/data_grid.h"
#include "vxkrslts/stats/grid_layouts.h"
#include "vxkrslts/stats/target_entries.h"

namespace vxkrslts {
namespace {

constexpr int kSummaryColumns = 14;
constexpr int kDetailedGridRows = kDetailedRows - 1;  // rows 1 to 58 below the heading row
constexpr double kValueColumnWidth = 15;              // characters
constexpr double kDetailedHeadingWidth = 12;

// The variable and simulation of the statistics pass's entry `index` (from 0); none beyond the pass.
bool EntryOf(ResultsProgram& program, int32_t index, EntryVariable& variable) {
  const auto& entries = Views(program).statistics;
  if (index < 0 || index >= static_cast<int32_t>(entries.size())) return false;
  const VariableStatistics& entry = entries[static_cast<std::size_t>(index)];
  variable = {entry.isInput, entry.variable, entry.simulation};
  return true;
}

// Rows of the detailed grid that take entries: the filter, the scenarios and the targets.
bool DetailedRowEditable(int row) {
  return (row >= kFilterMinimumRow && row <= kFilterTypeRow) || (row >= kFirstScenarioRow && row <= kLastTargetRow);
}

// An entry's answers (a typed value's "100%") widen a column too narrow for them.
void ApplyCells(vexa::ui::Grid& grid, const EntryResult& result, int32_t fixed, bool byColumn) {
  for (const auto& [at, text] : result.cells) {
    byColumn ? grid.setText(at, fixed, text) : grid.setText(fixed, at, text);
    grid.widenColToText(byColumn ? at : fixed);
  }
}

bool EditSummaryCell(ResultsProgram& program, vexa::ui::Grid& grid, int32_t col, int32_t row) {
  EntryVariable variable;
  if (col < kFirstEditableColumn || col > kLastEditableColumn || !EntryOf(program, row - 1, variable)) return false;
  ResultViews& views = Views(program);
  const EntryResult result =
      EditListTarget(program.lists, views.engine, views.texts, variable, col, grid.text(col, row));
  ApplyCells(grid, result, row, true);
  if (result.valid) program.SavedFlag = 0;
  return result.valid;
}

// True when the entry was a scenario definition that was taken.
bool EditDetailedCell(ResultsProgram& program, vexa::ui::Grid& grid, int32_t col, int32_t row) {
  EntryVariable variable;
  // A column beyond the last variable holds nothing.
  if (!DetailedRowEditable(row) || !EntryOf(program, col - 1, variable)) return false;
  ResultViews& views = Views(program);
  const std::string text = grid.text(col, row);
  const EntryResult result =
      EditDetailedEntry(program.lists, views.engine, views.texts, variable, row, text, [&](int r) {
        return grid.text(col, r);
      });
  ApplyCells(grid, result, col, false);
  program.SavedFlag = 0;
  if (!result.message.empty())
    vexa::win::messageBox(result.message, program.ProgramTitle,
                          vexa::win::MB_OK | vexa::win::MB_ICONWARNING | vexa::win::MB_SYSTEMMODAL);
  return result.valid && !text.empty() && row >= kFirstScenarioRow && row <= kLastScenarioRow;
}

// The entry handling of a cell the user changed (typed, pasted, filled or cleared); true when it was taken.
bool EditStatisticsCell(ResultsProgram& program, ResultWindowKind kind, vexa::ui::Grid& grid, int32_t col,
                        int32_t row) {
  if (kind == kSummaryWindow) return EditSummaryCell(program, grid, col, row);
  if (EditDetailedCell(program, grid, col, row)) ScenariosCommand(program);
  return true;
}

// Delete in the detailed grid: the entries of the selected block are cleared and dropped as an emptied entry
// is (a target goes); the statistics around them stay.
void ClearDetailedBlock(ResultsProgram& program, vexa::ui::Grid& grid) {
  const vexa::ui::GridBlock block = grid.selectedBlock();
  const int32_t firstCol = std::max(block.col, 1), lastCol = block.col == -1 ? grid.maxCols() : block.col2;
  const int32_t firstRow = std::max(block.row, 1), lastRow = block.row == -1 ? grid.maxRows() : block.row2;
  for (int32_t col = firstCol; col <= lastCol; ++col)
    for (int32_t row = firstRow; row <= lastRow; ++row) {
      if (!grid.cellEditable(col, row) || grid.text(col, row).empty()) continue;
      grid.setText(col, row, "");
      EditDetailedCell(program, grid, col, row);
    }
}

// The list row of input function `function`: its theoretical minimum, mean and maximum, worked out once.
std::array<std::string, 15> InputFunctionRow(ResultsProgram& program, int32_t function) {
  InputFunctionRecord& f = program.lists.inputFunctions[static_cast<std::size_t>(function)];
  if (f.theoMin == 0 && f.theoMean == 0 && f.theoMax == 0) {
    graphs::TheoreticalStatistics figures;
    program.graphWindows().functionStatistics(function, figures);
  }
  return FunctionSummaryRow(function, f, Views(program).texts);
}

bool FiltersActive(ResultsProgram& program) { return Views(program).filters.filtersOn == -1; }

// The summary window, the first time it shows, lies across the top of the window area, as tall as its rows
// need (leaving the convergence monitor its room below), where the other report windows are placed after it.
void PlaceSummaryWindowOnce(ResultsProgram& program, ResultWindow& window) {
  constexpr char kPlaced[] = "placed";
  if (!program.mainWindow || window.property(kPlaced).toBool()) return;
  const QMdiArea& area = program.window().childArea();
  window.setGeometry(0, 0, area.width(), area.height() * 48 / 100);
  window.setProperty(kPlaced, true);
  const vexa::ui::Grid& grid = window.grid();
  if (grid.maxRows() < 1 || !window.layout()) return;
  window.layout()->activate();
  // The room the last row needs below the grid's lower edge (less when it ends higher), and a scroll bar's.
  const int lastRowBottom = grid.cellRect(1, grid.maxRows()).bottom() + 1;
  const int missing = lastRowBottom + grid.style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4 - grid.height();
  // The convergence monitor's least height stays free below it.
  const int highest = std::max(window.minimumSizeHint().height(), area.height() - vexa::ui::twipsToPixels(1500));
  window.resize(area.width(), std::clamp(window.height() + missing, window.minimumSizeHint().height(), highest));
}

}  // namespace

int32_t SummaryRowFunction(ResultsProgram& program, int32_t row) {
  if (!Views(program).summaryRows.empty()) return 0;
  return row >= 1 && row <= FunctionCount(program.lists) ? row : 0;
}

int32_t CurrentInputFunction(ResultsProgram& program) {
  ResultWindow* summary = program.windows.reports[kSummaryWindow];
  return summary && summary->shown() ? SummaryRowFunction(program, summary->grid().activeRow()) : 0;
}

void FillSummaryWindow(ResultsProgram& program, ResultWindow& window, bool layOut) {
  ResultViews& views = Views(program);
  vexa::ui::Grid& grid = window.grid();
  const SummaryListShape shape{.severalWorkbooks = program.lists.SeveralWorkbooks != 0,
                               .severalSheets = program.lists.SeveralSheets != 0,
                               .simulationCount = std::max(1, program.SimulationCount),
                               .developerKit = views.developerKit};
  const std::vector<GridColumn> layout = SummaryListLayout(shape);
  // While no statistics are listed, the list shows the input functions of the results.
  const auto variableRows = static_cast<int32_t>(views.summaryRows.size());
  const int32_t rows = variableRows > 0 ? variableRows : FunctionCount(program.lists);
  // A live update lays the list out only when a column shows that must hide or the other way round.
  if (!layOut && grid.maxCols() == kSummaryColumns) {
    for (int32_t col = 1; col <= kSummaryColumns; ++col)
      layOut = layOut || grid.colHidden(col) == layout[static_cast<std::size_t>(col)].shown;
  } else {
    layOut = true;
  }
  grid.setRedraw(false);
  if (layOut) {
    grid.setMaxCols(kSummaryColumns);
    grid.setEditable(true);
    for (int32_t col = 1; col <= kSummaryColumns; ++col) {
      grid.setText(col, 0, layout[static_cast<std::size_t>(col)].heading);
      grid.setColHidden(col, !layout[static_cast<std::size_t>(col)].shown);
    }
  }
  const int32_t before = grid.maxRows();
  grid.setMaxRows(rows);
  for (int32_t row = 1; row <= rows; ++row) {
    // An input function's row has its theoretical figures and nothing to edit.
    const bool function = variableRows == 0;
    const auto texts = function ? InputFunctionRow(program, row) : views.summaryRows[static_cast<std::size_t>(row - 1)];
    grid.setText(0, row, texts[0]);
    for (int32_t col = 1; col <= kSummaryColumns; ++col) {
      grid.setText(col, row, texts[static_cast<std::size_t>(col)]);
      if (layOut || row > before)
        grid.setCellEditable(col, row, !function && layout[static_cast<std::size_t>(col)].editable);
    }
  }
  if (layOut)
    for (int32_t col = 0; col <= kSummaryColumns; ++col)
      grid.setColWidth(col, layout[static_cast<std::size_t>(col)].width);
  grid.setRedraw(true);
  if (ReportWindow* report = window.report()) report->setNote(OneValueNote(views.statistics, program.lists));
  PlaceSummaryWindowOnce(program, window);
  // A pass that lays the list out starts it, and the output list, on their first row; a target the user is typing
  // keeps its cell (moving away would close the editor and leave the text there untaken).
  if (layOut) {
    const QSignalBlocker quiet(&grid);
    if (!grid.editing()) {
      grid.selectBlock(1, 1, 1, 1);
      grid.setActiveCell(1, 1);
    }
    FillResultsList(program);
  }
}

void SelectFirstSummaryRow(ResultsProgram& program) {
  ResultWindow* summary = program.windows.reports[kSummaryWindow];
  if (!summary || summary->grid().maxRows() < 1) return;
  const QSignalBlocker quiet(&summary->grid());
  summary->grid().selectBlock(-1, 1, -1, 1);
}

void FillDetailedWindow(ResultsProgram& program, ResultWindow& window, bool layOut) {
  ResultViews& views = Views(program);
  vexa::ui::Grid& grid = window.grid();
  const auto& columns = DetailedColumns(program);
  const auto count = static_cast<int32_t>(columns.size());
  // A live update lays the grid out only when it has fewer columns than the variables.
  layOut = layOut || grid.maxCols() < count || grid.maxRows() != kDetailedGridRows;
  grid.setRedraw(false);
  if (layOut) {
    grid.setMaxRows(kDetailedGridRows);
    grid.setMaxCols(std::max<int32_t>(kMinimumDataColumns, count));
    grid.setEditable(true);
    const std::vector<std::string> headings = DetailedRowHeadings(views.developerKit);
    for (int32_t row = 1; row <= kDetailedGridRows; ++row)
      grid.setText(0, row, headings[static_cast<std::size_t>(row)]);
  }
  for (int32_t col = 1; col <= grid.maxCols(); ++col) {
    const bool variable = col <= count;
    grid.setText(col, 0, variable ? columns[static_cast<std::size_t>(col - 1)][0].value_or(" ") : " ");
    for (int32_t row = 1; row <= kDetailedGridRows; ++row) {
      if (variable) {
        const auto& text = columns[static_cast<std::size_t>(col - 1)][static_cast<std::size_t>(row)];
        // A row the pass leaves alone keeps what the user typed there.
        if (text) grid.setText(col, row, *text);
      } else {
        grid.setText(col, row, "");
      }
      if (layOut) grid.setCellEditable(col, row, variable && DetailedRowEditable(row));
    }
    if (layOut) grid.setColWidth(col, kValueColumnWidth);
  }
  if (layOut) grid.setColWidth(0, kDetailedHeadingWidth);
  grid.setRedraw(true);
}

void FillDataWindow(ResultsProgram& program, ResultWindow& window) {
  ResultViews& views = Views(program);
  const bool filtered = FiltersActive(program);
  // The iterations the engine holds bound the rows, whatever count a results file gave.
  int32_t simulation = 0, stored = 0;
  RESULTS_ENGINE(program.engine, VXK4_GetSimStats, int16_t(1), program.EngineHandle, &simulation, &stored);
  const DataGridShape shape{.simulationCount = std::max(1, program.SimulationCount),
                            .iterationCount = std::clamp(program.IterationCount, 0, std::max(0, stored)),
                            .listBySimulation = program.stored.listBySimulation == 1,
                            .inputsKept = program.settings.CollectInputSamples != 0,
                            .workbookNames = program.lists.SeveralWorkbooks != 0,
                            .sheetNames = program.lists.SeveralSheets != 0,
                            .filtered = filtered,
                            .developerKit = views.developerKit};
  const std::vector<EntryVariable> columns = DataColumns(program.lists, shape);
  const std::vector<std::string> headings = DataRowHeadings(shape);
  vexa::ui::Grid& grid = window.grid();
  const bool shown = program.mainWindow != nullptr;
  if (shown) SetStatusBar(program, "Retrieving Data...", false, false);
  grid.setRedraw(false);
  // Every cell cleared before the new values.
  grid.setMaxRows(0);
  grid.setMaxRows(static_cast<int32_t>(headings.size()) - 1);
  grid.setMaxCols(std::max<int32_t>(kMinimumDataColumns, static_cast<int32_t>(columns.size())));
  for (std::size_t row = 1; row < headings.size(); ++row) grid.setText(0, static_cast<int32_t>(row), headings[row]);
  for (int32_t col = 1; col <= grid.maxCols(); ++col) grid.setText(col, 0, " ");
  for (std::size_t k = 0; k < columns.size(); ++k) {
    const EntryVariable& variable = columns[k];
    const auto col = static_cast<int32_t>(k) + 1;
    if (shown) ShowProgress(program, true, static_cast<double>(col) / static_cast<double>(columns.size()));
    const auto heading = DataColumnHeadings(program.lists, variable, shape);
    grid.setText(col, 0, heading[0]);
    for (int32_t row = 1; row < kDataHeadingRows; ++row) grid.setText(col, row, heading[static_cast<std::size_t>(row)]);
    const std::vector<std::string> values = SplitDataText(views.engine.dataText(
        variable.isInput ? 0 : 1, variable.simulation - 1, variable.variable - 1, shape.iterationCount));
    for (std::size_t i = 0; i < values.size() && static_cast<int32_t>(i) < shape.iterationCount; ++i)
      grid.setText(col, kDataHeadingRows + static_cast<int32_t>(i), values[i]);
  }
  for (int32_t col = 1; col <= grid.maxCols(); ++col) grid.setColWidth(col, kValueColumnWidth);
  grid.setColWidth(0, 0);
  grid.setRedraw(true);
  window.setWindowTitle(DataCaption(filtered));
  if (shown) {
    ShowProgress(program, false, 0);
    SetStatusBar(program, "", true, false);
  }
}

void ConnectStatisticsEntries(ResultsProgram& program, ResultWindow& window) {
  vexa::ui::Grid& grid = window.grid();
  const ResultWindowKind kind = window.kind();
  if (kind != kSummaryWindow && kind != kDetailedWindow) return;
  QObject::connect(&grid, &vexa::ui::Grid::cellEdited, &window, [&program, &grid, kind](int col, int row) {
    EditStatisticsCell(program, kind, grid, col, row);
  });
  if (kind == kDetailedWindow) {
    // A click on the "Name" heading takes the whole grid, as a copy of all of it starts there.
    QObject::connect(&grid, &vexa::ui::Grid::mouseReleased, &window, [&grid](Qt::MouseButton button, QPoint at) {
      if (button == Qt::LeftButton && grid.cellAt(at) == vexa::ui::GridCell{0, 1}) grid.selectBlock(-1, -1, -1, -1);
    });
    QObject::connect(&grid, &vexa::ui::Grid::keyPressed, &window,
                     [&program, &grid](int key, Qt::KeyboardModifiers modifiers) {
                       if (key == Qt::Key_Delete && modifiers == Qt::NoModifier) ClearDetailedBlock(program, grid);
                     });
    return;
  }
  // The live figures of a run wait while the user types a target, so that a redraw does not rewrite the list
  // under the open editor; they come back a moment after the entry.
  QObject::connect(&grid, &vexa::ui::Grid::editModeChanged, &window, [&program](bool editing, int, int) {
    editing ? SuspendLiveTimers(program) : ResumeLiveTimers(program);
  });
  // A row of another variable chosen in the list: graphs and the sensitivity or scenario view follow it.
  QObject::connect(&grid, &vexa::ui::Grid::activeCellChanged, &window, [&program](int, int row, int, int previousRow) {
    EntryVariable variable;
    if (row == previousRow) return;
    if (const int32_t function = SummaryRowFunction(program, row)) {
      program.windows.summarySelectedVariable = program.lists.OutputCount + program.lists.InputCount + function;
      return;
    }
    if (!EntryOf(program, row - 1, variable)) return;
    program.windows.summarySelectedVariable =
        variable.isInput ? program.lists.OutputCount + variable.variable : variable.variable;
    // The output list's row of that output follows, and with it the open analysis view.
    if (!variable.isInput) ChooseOutputListRow(program, variable.variable, variable.simulation);
  });
}

namespace {

// Where Fill Down of the summary list acts: a block of one target column over several rows. Where Fill Right
// of the detailed grid acts: a block of one entry row over several columns.
bool FillsDown(const vexa::ui::GridBlock& block) {
  return block.col >= kFirstEditableColumn && block.col <= kLastEditableColumn && block.col == block.col2 &&
         block.row >= 1 && block.row != block.row2;
}
bool FillsRight(const vexa::ui::GridBlock& block) {
  return DetailedRowEditable(block.row) && block.row == block.row2 && block.col >= 1 && block.col != block.col2;
}

}  // namespace

void FollowBlockSelection(ResultsProgram& program, ResultWindowKind kind, const vexa::ui::GridBlock& block) {
  auto& tools = program.window().tools();
  tools.setEnabled("ID_FillDown", kind == kSummaryWindow && FillsDown(block));
  tools.setEnabled("ID_FillRight", kind == kDetailedWindow && FillsRight(block));
}

void FillDownSummaryList(ResultsProgram& program) {
  ResultWindow* summary = program.windows.reports[kSummaryWindow];
  if (!summary || !summary->shown()) return;
  vexa::ui::Grid& grid = summary->grid();
  const vexa::ui::GridBlock block = grid.selectedBlock();
  // The block's first cell gives the entry, whichever corner a drag ended on (the active cell).
  if (!FillsDown(block) || !grid.cellEditable(block.col, block.row)) return;
  const std::string text = grid.text(block.col, block.row);
  for (int32_t row = block.row; row <= block.row2; ++row) {
    if (!grid.cellEditable(block.col, row)) continue;
    grid.setText(block.col, row, text);
    EditSummaryCell(program, grid, block.col, row);
  }
  summary->setFocus();
}

void FillRightDetailedGrid(ResultsProgram& program) {
  ResultWindow* detailed = program.windows.reports[kDetailedWindow];
  if (!detailed || !detailed->shown()) return;
  vexa::ui::Grid& grid = detailed->grid();
  const vexa::ui::GridBlock block = grid.selectedBlock();
  const int32_t row = block.row;
  if (!FillsRight(block) || !grid.cellEditable(block.col, row)) return;
  const std::string text = grid.text(block.col, row);
  bool scenario = false;
  for (int32_t col = block.col; col <= block.col2; ++col) {
    if (!grid.cellEditable(col, row)) continue;
    grid.setText(col, row, text);
    scenario = EditDetailedCell(program, grid, col, row) || scenario;
  }
  grid.setActiveCell(block.col, row);
  if (scenario) ScenariosCommand(program);
}

bool EditStatisticsEntry(ResultsProgram& program, ResultWindow& window, int32_t col, int32_t row) {
  const ResultWindowKind kind = window.kind();
  if (kind != kSummaryWindow && kind != kDetailedWindow) return false;
  return EditStatisticsCell(program, kind, window.grid(), col, row);
}

bool PrintReportWindow(ResultsProgram& program, ResultWindow& window) {
  if (!window.isReport()) return false;
  const auto chosen = AskPrintFile(program, &window, window.caption());
  if (!chosen) return false;
  const std::filesystem::path file = *chosen;
  vexa::ui::Grid& grid = window.grid();
  QString html = "<h3>" + window.windowTitle().toHtmlEscaped() + "</h3><table border=1 cellspacing=0 cellpadding=2>";
  for (int32_t row = 0; row <= grid.maxRows(); ++row) {
    if (row > 0 && grid.rowHidden(row)) continue;
    html += "<tr>";
    for (int32_t col = 0; col <= grid.maxCols(); ++col)
      if (col == 0 || !grid.colHidden(col))
        html += "<td>" + QString::fromStdString(grid.text(col, row)).toHtmlEscaped() + "</td>";
    html += "</tr>";
  }
  html += "</table>";
  QTextDocument document;
  document.setHtml(html);
  QPdfWriter pdf(QString::fromStdString(file.string()));
  pdf.setPageOrientation(QPageLayout::Landscape);
  document.print(&pdf);
  return std::filesystem::exists(file);
}

namespace {

// Marks the variables of the shown graph windows (and their overlays) for a partial pass; false when none shows.
bool MarkGraphVariables(ResultsProgram& program) {
  ResultLists& lists = program.lists;
  bool marked = false;
  const auto mark = [&](bool isInput, int32_t variable) {
    const auto at = static_cast<std::size_t>(variable);
    if (variable < 1 || at >= (isInput ? lists.inputs.size() : lists.outputs.size())) return;
    (isInput ? lists.inputs[at].statsNeeded : lists.outputs[at].statsNeeded) = -1;
    marked = true;
  };
  GraphWindows& graphs = program.graphWindows();
  for (const int32_t index : graphs.definitions().liveGraphs()) {
    const GraphWindow* window = graphs.window(index);
    if (!window || !window->isVisible()) continue;
    const graphs::ResultGraphRecord& r = graphs.definitions().record(index);
    if (r.variableKind == graphs::kInputVariable) {
      mark(true, r.variableNumber + 1);
      continue;
    }
    mark(false, std::abs(r.variableNumber));
    mark(false, r.variableIndex);
    for (int k = 1; k <= r.overlayCount && k <= graphs::kMaxOverlays; ++k) mark(false, r.overlays[k].variableIndex);
  }
  return marked;
}

void ClearStatsNeeded(ResultLists& lists) {
  for (auto& output : lists.outputs) output.statsNeeded = 0;
  for (auto& input : lists.inputs) input.statsNeeded = 0;
}

}  // namespace

void RefreshStatisticsWindows(ResultsProgram& program, bool duringRun, bool graphsDrawn) {
  ResultWindow* summary = program.windows.reports[kSummaryWindow];
  ResultWindow* detailed = program.windows.reports[kDetailedWindow];
  ResultWindow* data = program.windows.reports[kDataWindow];
  const bool summaryShown = summary && summary->shown(), detailedShown = detailed && detailed->shown();
  if (duringRun) {
    // The values stored so far: the run's current simulation and its iterations done.
    int32_t simulation = 0, iteration = 0;
    RESULTS_ENGINE(program.engine, VXK4_GetSimStats, int16_t(1), program.EngineHandle, &simulation, &iteration);
    program.SimulationCount = std::clamp(simulation + 1, 1, std::max(1, program.settings.Simulations));
    program.IterationCount = iteration;
    ResultViews& views = Views(program);
    // The summary list is laid out again when the run reaches another simulation.
    const bool newSimulation = views.liveSimulationCount != program.SimulationCount;
    views.liveSimulationCount = program.SimulationCount;
    if (summaryShown || detailedShown) {
      if (graphsDrawn) MarkGraphVariables(program);  // their graphs' panes read their detailed columns
      RecalcOpenResults(program, true);
      if (summaryShown) FillSummaryWindow(program, *summary, newSimulation);
      if (detailedShown) FillDetailedWindow(program, *detailed, false);
    } else if (graphsDrawn && MarkGraphVariables(program)) {
      // Only the graphs' variables reach the engine; their panes read the detailed columns.
      RecalcOpenResults(program, true, false);
    }
    ClearStatsNeeded(program.lists);
    return;
  }
  if (summaryShown) FillSummaryWindow(program, *summary);
  if (detailedShown) FillDetailedWindow(program, *detailed);
  if (data && data->shown()) FillDataWindow(program, *data);
}

}  // namespace vxkrslts
