// Groups of tools switched on and off as windows are activated and results come and go; the pop-up menu of a
// right-click on a result grid, with what the click selects and which variables the selection stands for; and
// the keys shared by the result windows and dialogs.
#pragma once

#include <QPoint>
#include <Qt>

#include <string>

class QWidget;

namespace vexa::ui {
class Grid;
}

namespace vxkrslts {

struct ResultsProgram;
struct ResultWindowState;
class MainWindow;

// The toolbar's fields of the active graph: its X range, its bins and its delimiters' targets and spans.
inline constexpr const char* kGraphFieldTools[] = {"ID_XMin", "ID_XMax", "ID_GraphPoints", "ID_X1",   "ID_P1",
                                                   "ID_X2",   "ID_P2",   "ID_X2-X1",       "ID_P2-P1"};

void EnableCommonGraphTools(ResultsProgram& program);
void EnableGraphTools(ResultsProgram& program);
// Empties and disables the graph's fields and type field and unchecks and disables the graph style tools.
void DisableGraphTools(MainWindow& window, ResultWindowState& state);
void DisableGraphTools(ResultsProgram& program);
// Copy is enabled when the active window is a graph.
void EnableCopyTool(ResultsProgram& program);
// The 17 tools that need results.
void SetResultToolsEnabled(MainWindow& window, ResultWindowState& state, bool enabled);
void SetResultToolsEnabled(ResultsProgram& program, bool enabled);

// The pop-up menu of a right-click at `position` (grid coordinates); the selection's variables go to the
// program's selected-variable list. Always false (the click is not passed on).
bool ShowEditPopupMenu(ResultsProgram& program, vexa::ui::Grid& grid, QPoint position);
// Selects what a right-click at the point takes: false (nothing changed) outside the cells and headings.
bool SelectCellUnderMouse(vexa::ui::Grid& grid, QPoint position);
// Fills the selected-variable list from the grid's selection in the window of that caption; true when the
// selection can be graphed.
bool CollectSelectedVariables(ResultsProgram& program, vexa::ui::Grid& grid, std::string caption);
// Appends the variable of summary row `row` (outputs by simulation first, then inputs).
void AddSelectedVariable(ResultsProgram& program, int32_t row, int16_t mode);

// Enter presses the dialog's "OK_Button", Escape its "Cancel_Button"; true when a button was pressed.
bool HandleDialogEnterEscape(QWidget& dialog, int key);
// The key goes to the toolbar control first; a key it used comes back as 0.
void ForwardKeyUp(ResultsProgram& program, int& key, Qt::KeyboardModifiers& modifiers);
// Ctrl+Page Up activates the next sheet tab, Ctrl+Page Down the previous one.
void HandleResultWindowKeyDown(ResultsProgram& program, int key, Qt::KeyboardModifiers modifiers);

}  // namespace vxkrslts
