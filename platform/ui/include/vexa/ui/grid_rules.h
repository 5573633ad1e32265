// The rules of the spreadsheet-like grid that need no window: the selected block with its -1 conventions and
// the text form in which the grid copies and pastes cells. Rows and columns count from 1; row 0 is the column
// heading row and column 0 the row heading column.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vexa::ui {

// A selected block as the grid reports it: -1 for both column bounds when whole rows are selected, -1 for
// both row bounds when whole columns are selected, all four -1 when everything is selected.
struct GridBlock {
  int32_t col = -1, row = -1, col2 = -1, row2 = -1;
  bool operator==(const GridBlock&) const = default;
};

// The block of the cells from (firstCol, firstRow) to (lastCol, lastRow) in a grid of maxCols x maxRows: a
// block that spans every column is whole rows, one that spans every row whole columns.
GridBlock describeBlock(int32_t firstCol, int32_t firstRow, int32_t lastCol, int32_t lastRow, int32_t maxCols,
                        int32_t maxRows);

// Cells as text: a TAB between the cells of a row, CR LF after each row.
std::string gridText(const std::vector<std::vector<std::string>>& rows);
// The rows of a text in that form (lines ended by CR LF, LF or CR; a last line without an ending counts).
std::vector<std::vector<std::string>> parseGridText(std::string_view text);

}  // namespace vexa::ui
