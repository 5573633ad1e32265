/*
 * Works out, on plain values and without a widget, how a selected block is described and how cells
 * become tab-separated lines and back. Nothing is quoted, so a tab or line break inside a cell
 * reads back as a boundary.
 */
#include "vexa/ui/grid_rules.h"

namespace vexa::ui {

// In a grid of 5 columns, columns 1 to 5 of rows 2 to 3 give -1, 2, -1, 3.
GridBlock describeBlock(int32_t firstCol, int32_t firstRow, int32_t lastCol, int32_t lastRow, int32_t maxCols,
                        int32_t maxRows) {
  const bool wholeRows = firstCol <= 1 && lastCol >= maxCols;
  const bool wholeColumns = firstRow <= 1 && lastRow >= maxRows;
  GridBlock block{firstCol, firstRow, lastCol, lastRow};
  if (wholeRows) block.col = block.col2 = -1;
  if (wholeColumns) block.row = block.row2 = -1;
  return block;
}

std::string gridText(const std::vector<std::vector<std::string>>& rows) {
  std::string text;
  for (const auto& row : rows) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (i > 0) text += '\t';
      text += row[i];
    }
    text += "\r\n";
  }
  return text;
}

// A break at the very end adds no row, but an empty line between others gives a row of one empty
// cell.
std::vector<std::vector<std::string>> parseGridText(std::string_view text) {
  std::vector<std::vector<std::string>> rows;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find_first_of("\r\n", at);
    const std::string_view line = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    std::vector<std::string> cells;
    std::size_t cell = 0;
    for (;;) {
      const std::size_t tab = line.find('\t', cell);
      cells.emplace_back(line.substr(cell, tab == std::string_view::npos ? std::string_view::npos : tab - cell));
      if (tab == std::string_view::npos) break;
      cell = tab + 1;
    }
    rows.push_back(std::move(cells));
    if (end == std::string_view::npos) break;
    // Counted as two breaks, "\r\n" would put an empty row after every line.
    at = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  return rows;
}

}  // namespace vexa::ui
