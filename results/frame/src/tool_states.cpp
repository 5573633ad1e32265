/*
 * Switches groups of toolbar tools by name, builds the right-click menu of a result grid and
 * handles keys shared by windows and dialogs. A right-click first settles the grid's selection,
 * then turns it into the program's selected-variable list, and that list decides which graph tools
 * the menu offers. Tool states live in the main window's tool model, while flags about them are
 * kept in the ResultWindowState, so the two have to change together.
 */
#include "tool_states.h"

#include <QAbstractButton>
#include <QCursor>

#include <vexa/ui/controls.h>
#include <vexa/ui/grid.h>
#include <vexa/ui/tab_strip.h>

#include "main_window.h"
#include "result_windows.h"
#include "results_program.h"
#include "sheet_tabs.h"

namespace vxkrslts {
namespace {

// Enabled and disabled as one group. ID_GraphPoints is not among them, so both the enabling and
// the disabling function handle it separately.
const char* const kDelimiterFields[] = {"ID_X1",    "ID_P1",   "ID_X2",  "ID_P2",
                                        "ID_X2-X1", "ID_P2-P1", "ID_XMin", "ID_XMax"};
// clang-format off
const char* const kStyleTools[] = {"ID_GraphHisto", "ID_GraphArea", "ID_GraphHistoFitted", "ID_GraphCumulAscendArea",
                                   "ID_GraphCumulDescendArea", "ID_CumulAscendLine", "ID_CumulDescendLine"};
// clang-format on
const char* const kResultTools[] = {"ID_Copy",
                                    "ID_Paste",
                                    "ID_FillDown",
                                    "ID_FillRight",
                                    "ID_MoveOrCopyWindow",
                                    "mnuEdit_DeleteTab",
                                    "ID_Tab",
                                    "ID_VexaNewGraph",
                                    "ID_NewStatisticsWindow",
                                    "ID_NewDetailedStatisticsWindow",
                                    "ID_NewDataWindow",
                                    "ID_NewSensitivityWindow",
                                    "ID_NewScenariosWindow",
                                    "ID_rtOnOff",
                                    "ID_ConvergenceMonitor",
                                    "ID_Filter",
                                    "ID_FitInVxkModel"};
// The order here is the order in the pop-up menu, where ID_Copy and ID_MoveOrCopyWindow each begin
// a new group.
const char* const kPopupEditTools[] = {"ID_Copy", "ID_Paste", "ID_FillDown", "ID_FillRight", "ID_MoveOrCopyWindow"};

bool Between(int32_t value, int32_t first, int32_t last) { return value >= first && value <= last; }

}  // namespace

void EnableCommonGraphTools(ResultsProgram& program) {
  auto& model = program.window().tools();
  model.setEnabled("ID_GraphInXL", true);
  model.setEnabled("ID_GraphFormat", true);
  program.window().toolbar().recalcLayout();
  model.setEnabled("ID_GraphOptions", true);
}

// Nothing is checked here and no text is filled in; the fields emptied by DisableGraphTools stay
// empty until other code writes them.
void EnableGraphTools(ResultsProgram& program) {
  EnableCommonGraphTools(program);
  auto& model = program.window().tools();
  for (const char* tool : {"ID_GraphType", "ID_GraphTypeDropdown"}) model.setEnabled(tool, true);
  for (const char* tool : kDelimiterFields) model.setEnabled(tool, true);
  for (const char* tool : kStyleTools) model.setEnabled(tool, true);
  model.setEnabled("ID_GraphPoints", true);
}

void DisableGraphTools(ResultsProgram& program) { DisableGraphTools(program.window(), program.windows); }

void DisableGraphTools(MainWindow& window, ResultWindowState& state) {
  auto& model = window.tools();
  // Raised before the first text changes and lowered only after the layout, so code reading the
  // flag can tell this clearing from the user's entries. A return added in between would leave it
  // raised.
  state.graphToolUpdateInProgress = true;
  // The spans as well: a window without graph state shows none of another window's.
  for (const char* tool : kGraphFieldTools) model.setText(tool, "");
  model.setCaption("ID_X2-X1", "");
  model.setEnabled("ID_GraphTypeDropdown", false);
  model.setText("ID_GraphTypeDropdown", "");
  for (const char* tool : kDelimiterFields) model.setEnabled(tool, false);
  for (const char* tool : {"ID_GraphPoints", "ID_GraphOptions", "ID_GraphType", "ID_GraphInXL", "ID_GraphFormat"})
    model.setEnabled(tool, false);
  for (const char* tool : kStyleTools) model.setChecked(tool, false);
  for (const char* tool : kStyleTools) model.setEnabled(tool, false);
  window.toolbar().recalcLayout();
  state.graphToolUpdateInProgress = false;
}

void EnableCopyTool(ResultsProgram& program) {
  // Goes by the word "Graph" anywhere in the caption. It only switches the tool on; a window of
  // another kind leaves its state as it was.
  if (ActiveWindowCaption(program).find("Graph") != std::string::npos)
    program.window().tools().setEnabled("ID_Copy", true);
}

void SetResultToolsEnabled(ResultsProgram& program, bool enabled) {
  SetResultToolsEnabled(program.window(), program.windows, enabled);
}

void SetResultToolsEnabled(MainWindow& window, ResultWindowState& state, bool enabled) {
  for (const char* tool : kResultTools) window.tools().setEnabled(tool, enabled);
  // Records the last state set for the whole group. Single tools switched afterwards, as by a
  // pop-up menu, do not change it.
  state.resultToolsEnabled = enabled;
}

// The order matters: the click settles the selection, the selection gives the variables, and the
// variables decide the menu. The band is emptied and filled anew on each call, since tools left
// from the last click would otherwise appear twice.
bool ShowEditPopupMenu(ResultsProgram& program, vexa::ui::Grid& grid, QPoint position) {
  ResultWindowState& state = program.windows;
  MainWindow& window = program.window();
  auto& model = window.tools();
  SelectCellUnderMouse(grid, position);
  const bool graphable = CollectSelectedVariables(program, grid, ActiveWindowCaption(program));
  model.removeAllTools("EditPopupMenu");
  if (graphable) {
    model.insertTool("EditPopupMenu", "ID_VexaNewGraph");
    // Both are switched on first because an earlier click may have left them off; the checks below
    // then take away what the first selected variable does not allow.
    model.setEnabled("ID_SummaryGraph", true);
    model.setEnabled("ID_GraphTornado", true);
    const SelectedVariable& first = state.selectedVariables.front();
    // Only the first variable counts. An input loses both tools, an output with RangeNumber 0 only
    // the summary graph.
    if (!first.isOutput) {
      model.setEnabled("ID_SummaryGraph", false);
      model.setEnabled("ID_GraphTornado", false);
    } else if (first.variable < static_cast<int32_t>(program.lists.outputs.size()) &&
               program.lists.outputs[first.variable].RangeNumber == 0) {
      model.setEnabled("ID_SummaryGraph", false);
    }
  }
  for (const char* tool : kPopupEditTools) {
    model.insertTool("EditPopupMenu", tool);
    const std::string name = tool;
    if (name == "ID_Copy" || name == "ID_MoveOrCopyWindow") model.setBeginGroup(tool, true);
  }
  program.serverGraphingActive = 0;
  // Set before the menu opens, so a command chosen from it can already see that the selection came
  // from the pop-up.
  state.popupSelectionActive = true;
  model.setEnabled("ID_AddOverlay", false);
  window.toolbar().popUp("EditPopupMenu", grid.mapToGlobal(position));
  window.toolbar().recalcLayout();
  grid.update();
  return false;
}

// A click inside the present selection keeps it, so a block of several cells, rows or columns
// survives the right-click; a click elsewhere selects just the cell, row or column hit. In block
// coordinates -1 stands for the whole extent, and row 0 and column 0 are the headings, so the
// corner selects everything.
bool SelectCellUnderMouse(vexa::ui::Grid& grid, QPoint position) {
  const vexa::ui::GridCell cell = grid.cellAt(position);
  const int32_t c = cell.col, r = cell.row;
  if (c == -1 && r == -1) return false;
  const vexa::ui::GridBlock block = grid.selectedBlock();
  const bool everything = block == vexa::ui::GridBlock{-1, -1, -1, -1};
  if (c == 0 && r == 0) {
    grid.selectBlock(-1, -1, -1, -1);
  } else if (c != 0 && r != 0) {
    if (!grid.isCellSelected(c, r)) grid.selectBlock(c, r, c, r);
  } else if (r == 0) {
    // The test on block.col keeps a selection of everything, which also has both rows at -1, from
    // counting as a column range.
    const bool wholeColumns = block.row == -1 && block.row2 == -1 && block.col != -1;
    if (!everything && !(wholeColumns && Between(c, block.col, block.col2))) grid.selectBlock(c, -1, c, -1);
  } else {
    const bool wholeRows = block.col == -1 && block.col2 == -1 && block.row != -1;
    if (!everything && !(wholeRows && Between(r, block.row, block.row2))) grid.selectBlock(-1, r, -1, r);
  }
  return true;
}

// Rows of the first report window and columns of the others stand for variables, and only whole
// rows or whole columns can be graphed. The list is filled even when the result is false, so
// callers must go by the result and not by the list.
bool CollectSelectedVariables(ResultsProgram& program, vexa::ui::Grid& grid, std::string caption) {
  program.windows.selectedVariables.clear();
  // Whatever follows the first colon is cut off, as the comparisons below need the bare report
  // caption.
  if (const auto colon = caption.find(':'); colon != std::string::npos) caption.erase(colon);
  const vexa::ui::GridBlock block = grid.selectedBlock();
  const bool wholeRows = block.col == -1 && block.col2 == -1;
  const bool wholeColumns = block.row == -1 && block.row2 == -1;
  // Whole rows or columns span the grid: their bounds are the grid's.
  const int32_t firstRow = wholeColumns ? 1 : block.row, lastRow = wholeColumns ? grid.maxRows() : block.row2;
  const int32_t firstCol = wholeRows ? 1 : block.col, lastCol = wholeRows ? grid.maxCols() : block.col2;
  bool graphable = false;
  if (caption == kReportCaptions[0]) {
    for (int32_t row = firstRow; row <= lastRow; ++row) AddSelectedVariable(program, row, 1);
    graphable = wholeRows;
  } else if (caption == kReportCaptions[1] || caption == kReportCaptions[2]) {
    for (int32_t col = firstCol; col <= lastCol; ++col) AddSelectedVariable(program, col, 1);
    graphable = wholeColumns;
  } else if (caption == kReportCaptions[3]) {
    // Two columns belong to each variable from column 4 on: columns 4 and 5 give row 1 with modes
    // 1 and 2, column 6 gives row 2 with mode 1. Hidden columns are left out.
    for (int32_t col = firstCol; col <= lastCol; ++col)
      if (!grid.colHidden(col))
        AddSelectedVariable(program, (col - 4) / 2 + 1, static_cast<int16_t>(col % 2 == 0 ? 1 : 2));
    graphable = wholeColumns && firstCol > 3;
  }
  // With everything selected both flags are true, which names no particular variables to graph.
  if (wholeRows && wholeColumns) return false;
  return graphable;
}

// Rows run through the simulations of one variable before the next variable. With 2 outputs and 3
// simulations, row 5 is output 2 in simulation 2; row 8 lies past the 6 output rows, becomes row 2
// and is input 1 in simulation 2.
void AddSelectedVariable(ResultsProgram& program, int32_t row, int16_t mode) {
  const int32_t outputs = program.lists.OutputCount;
  // At least 1, since it is the divisor below.
  const int32_t simulations = std::max(1, program.SimulationCount);
  SelectedVariable entry;
  entry.isOutput = row <= outputs * simulations;
  if (!entry.isOutput) row -= outputs * simulations;
  entry.variable = (row - 1) / simulations + 1;
  entry.simulation = row - (row - 1) / simulations * simulations;
  entry.mode = mode;
  program.windows.selectedVariables.push_back(entry);
}

bool HandleDialogEnterEscape(QWidget& dialog, int key) {
  const char* button = key == Qt::Key_Return || key == Qt::Key_Enter ? "OK_Button"
                       : key == Qt::Key_Escape                       ? "Cancel_Button"
                                                                     : nullptr;
  // Other keys, and dialogs without a button of that name, give false so that the caller can treat
  // the key itself.
  if (!button) return false;
  auto* found = dialog.findChild<QAbstractButton*>(button);
  if (!found) return false;
  vexa::ui::pressButton(*found);
  return true;
}

// Clearing the modifiers along with the key keeps a used shortcut from being acted on a second
// time by the caller.
void ForwardKeyUp(ResultsProgram& program, int& key, Qt::KeyboardModifiers& modifiers) {
  if (program.window().toolbar().forwardKey(key, modifiers)) {
    key = 0;
    modifiers = Qt::NoModifier;
  }
}

void HandleResultWindowKeyDown(ResultsProgram& program, int key, Qt::KeyboardModifiers modifiers) {
  ForwardKeyUp(program, key, modifiers);
  // Control has to be the only modifier. A key the toolbar used arrives here without modifiers and
  // ends here too.
  if (modifiers != Qt::ControlModifier) return;
  vexa::ui::TabStrip& tabs = program.window().sheetTabStrip();
  const int active = tabs.activeTab();
  // Stays -1 at the first and last tab, so the keys do not wrap around.
  int next = -1;
  if (key == Qt::Key_PageUp && active < tabs.count() - 1) next = active + 1;
  if (key == Qt::Key_PageDown && active > 0) next = active - 1;
  if (next < 0) return;
  program.window().sheets().activateTab(next);
}

}  // namespace vxkrslts
