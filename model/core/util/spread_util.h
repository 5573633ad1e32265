// Operations on the grids of the model window and its windows: cut, copy, paste and clear of the selection,
// and the selection a right click makes.
#pragma once

#include <QPoint>

#include <cstdint>
#include <vector>

#include <vexa/automation/dispatch.h>
#include <vexa/automation/variant.h>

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

// The rows fetched from the spreadsheet at once.
inline constexpr int32_t kRangeChunkRows = 1001;
// The values of a spreadsheet range of that many rows and columns, row by row, read a chunk of at most 1001 rows
// at a time (rows 1..1001, 1002..2002 ...) with one read of the chunk's values, never cell by cell. Automation
// errors reach the caller.
std::vector<vexa::automation::Variant> RangeValues(vexa::automation::Dispatch& range, int32_t rows, int32_t columns);

}  // namespace vxkmodel::SpreadUtil
