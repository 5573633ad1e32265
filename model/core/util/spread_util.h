// Operations on the grids of the model window and its windows: cut, copy, paste and clear of the selection,
// and the selection a right click makes.
#pragma once

#include <QPoint>

namespace vexa::ui {
class Grid;
}

namespace vxkmodel::SpreadUtil {

// Edit operation 0 cut, 1 copy, 2 paste, 3 clear on the selected block (clear reaches the last row and
// column of whole rows or columns); true, also for an operation that does nothing.
bool EditSelection(int op, vexa::ui::Grid& grid);
// Selects what a right click at the point (the grid's own coordinates) takes: the corner everything, a row or
// column heading its whole row or column, a cell that cell; a selection that already holds the point stays.
// False when the point lies outside the cells and headings.
bool SelectAtPoint(vexa::ui::Grid& grid, QPoint point);

}  // namespace vxkmodel::SpreadUtil
