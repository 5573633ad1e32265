// Operations on the grids of the model window and its windows: colours, locking, clearing, alignment, lines
// under row ranges and column widths; cut, copy, paste and clear of the selection, the selection a right click
// makes, rows shown or hidden, and spreadsheet ranges loaded into a grid.
#pragma once

#include <QPoint>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

#include <vexa/automation/dispatch.h>
#include <vexa/automation/variant.h>

#include "error_codes.h"

class QMimeData;

namespace vexa::ui {
class Grid;
}

namespace vxkmodel::SpreadUtil {

// Every cell on the system's window colour in its window-text colour; the text of the cells the user may not
// change in the system's grey-text colour when lockedGrey.
void ResetColors(vexa::ui::Grid& grid, bool lockedGrey);
// Every cell locked, the grid read-only (true), or every cell open to typing (false).
void SetAllLocked(vexa::ui::Grid& grid, bool flag);
// Empties every cell's text; what the cells are (check boxes, alignment, lines, locks) stays.
void ClearAllText(vexa::ui::Grid& grid);
// The horizontal alignment of a column's heading and every cell of it: 0 left, 1 right, 2 centred.
void SetColumnProperty(vexa::ui::Grid& grid, int32_t column, int32_t value);
// Lines in the window-text colour across every column along the upper edge of row first (none when it is row 1)
// and the lower edge of row last; nothing for a grid without columns.
void DrawRowRangeBorders(vexa::ui::Grid& grid, int32_t first, int32_t last);
// The grid made `width` twips wide, its columns (each first one unit wide when resetFirst) widened or narrowed
// in proportion to share what the row headings and `margin` column-width units leave; shown from column 1.
void FitColumnsToWidth(vexa::ui::Grid& grid, double width, bool resetFirst, double margin);
// FitColumnsToWidth at the grid's present width with a margin for a vertical scroll bar and the grid's frame,
// the way the windows keep their columns filling a pane.
void FitColumnsToPane(vexa::ui::Grid& grid, bool resetFirst = false);
// FitColumnsToPane, then no column narrower than its widest text (or `widest` pixels): where the texts need more
// than the pane, the columns scroll sideways rather than shorten a text.
void FitColumnsToPaneKeepingTexts(vexa::ui::Grid& grid, bool resetFirst = false, int widest = 1 << 20);
// After column c changed its width, the shown columns fill the grid again: the last column takes what the others
// leave, any other column shares with the next one what the rest leave, each keeping at least 5 % of it.
void AdjustColumnsAfterResize(vexa::ui::Grid& grid, int32_t column);
// Whether the grid shows its vertical scroll bar.
bool VerticalScrollBarVisible(const vexa::ui::Grid& grid);
// Whether dragged data offers the registered format.
bool HasDragDropFormat(const QMimeData* data, const QString& format);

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
