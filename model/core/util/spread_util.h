// Operations on the grids of the model window and its windows: cut, copy, paste and clear of the selection,
// the selection a right click makes, rows shown or hidden, and spreadsheet ranges loaded into a grid.
#pragma once

#include <QPoint>

#include <cstdint>
#include <string>
#include <vector>

#include <vexa/automation/dispatch.h>
#include <vexa/automation/variant.h>

#include "error_codes.h"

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

// Rows first..last shown or hidden.
void ShowRows(vexa::ui::Grid& grid, int32_t first, int32_t last, bool show);

// A spreadsheet range's cell texts row by row, `columns` to a row, into the grid as far as its rows reach:
// LoadTwoColumnRange puts range row r, column c (of the first two) into grid cell (c, r) and refuses a range of
// one column (errors::InvalidReference); LoadRangeAsList puts every non-empty text, column by column from the
// first, one under the other into grid column 1 from row 1.
ErrorCode LoadTwoColumnRange(const std::vector<std::string>& texts, int32_t columns, vexa::ui::Grid& grid);
ErrorCode LoadRangeAsList(const std::vector<std::string>& texts, int32_t columns, vexa::ui::Grid& grid);

// The rows fetched from the spreadsheet at once.
inline constexpr int32_t kRangeChunkRows = 1001;
// The values of a spreadsheet range of that many rows and columns, row by row, read a chunk of at most 1001 rows
// at a time (rows 1..1001, 1002..2002 ...) with one read of the chunk's values, never cell by cell. Automation
// errors reach the caller.
std::vector<vexa::automation::Variant> RangeValues(vexa::automation::Dispatch& range, int32_t rows, int32_t columns);

}  // namespace vxkmodel::SpreadUtil
