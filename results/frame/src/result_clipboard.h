// The Copy and Paste commands of the result windows. Copy puts the selection of the window on show on the
// clipboard: the summary, detailed-statistics and data windows through their grid's own copy, the
// sensitivity and scenario windows as TAB/CR text under one heading line, a graph window as the text of its
// statistics grid or, when a picture is asked for, as the graph's picture (SVG). Paste goes only into the
// summary and detailed-statistics windows, where the pasted cell is then handled like a typed one.
#pragma once

#include <string>

namespace vexa::ui {
class Grid;
}

namespace vxkrslts {

struct ResultsProgram;

// Copies the selection of the main window's active result window; every step that fails is passed over.
void CopyToClipboard(ResultsProgram& program);

// The selected cells as text: each cell followed by a TAB, each row by a CR, line feeds in cells become
// blanks. `skipHiddenRows` false leaves out hidden columns, true hidden rows (which then leave no CR). A
// block of whole columns starts at the heading row, one of whole rows at the heading column. The grid's
// active cell is left on the last cell visited.
std::string CopySelectedVisibleCellsOnly(vexa::ui::Grid& grid, bool skipHiddenRows);

// Pastes into the window that activation last recorded (the last of the activation list): the
// detailed-statistics or the summary window; any other window is left alone.
void PasteFromClipboard(ResultsProgram& program);

}  // namespace vxkrslts
