/*
 * Converts between zero-based row and column numbers and A1-style text, in both directions.
 * Formatting builds from column letters to a cell to an area; parsing an area splits it at the
 * colon and reads both corners as cells. The parsers return nullopt for malformed text or a place
 * past Excel's grid, while the formatters check no bounds.
 */
#include "cell_address.h"

#include "bad_file.h"

namespace vexa::files {

std::string columnLetters(uint32_t column) {
  std::string letters;
  // Letters have no zero digit, hence the n - 1: column 27 gives n = 28, then 'B', then n = 1 and
  // 'A', so "AB".
  for (uint32_t n = column + 1; n > 0; n = (n - 1) / 26) letters.insert(letters.begin(), char('A' + (n - 1) % 26));
  return letters;
}

std::string cellName(uint32_t row, uint32_t column) { return columnLetters(column) + std::to_string(row + 1); }

std::string areaName(const CellArea& area) {
  std::string text = cellName(area.first.row, area.first.column);
  if (!(area.first == area.last)) text += ":" + cellName(area.last.row, area.last.column);
  return text;
}

std::optional<uint32_t> parseColumn(std::string_view letters) {
  if (letters.empty() || letters.size() > 3) return std::nullopt;
  uint32_t n = 0;
  for (char c : letters) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    if (c < 'A' || c > 'Z') return std::nullopt;
    n = n * 26 + uint32_t(c - 'A' + 1);
  }
  // Still 1-based here: "XFD" is 16384 and passes, "XFE" is refused.
  if (n > kMaxColumns) return std::nullopt;
  return n - 1;
}

// Read in one pass over the text (every cell of a sheet's part names its place so).
std::optional<CellAddress> parseCell(std::string_view text) {
  const char* p = text.data();
  const char* const end = p + text.size();
  if (p < end && *p == '$') ++p;
  const char* const letters = p;
  uint32_t column = 0;
  for (; p < end; ++p) {
    const char c = *p >= 'a' && *p <= 'z' ? char(*p - 'a' + 'A') : *p;
    if (c < 'A' || c > 'Z') break;
    column = column * 26 + uint32_t(c - 'A' + 1);  // past three letters it is refused below
  }
  if (p == letters || p - letters > 3 || column > kMaxColumns) return std::nullopt;
  if (p < end && *p == '$') ++p;
  // Refusing a leading zero keeps row at least 1, so row - 1 cannot wrap; seven digits at most
  // cannot overflow 32 bits.
  if (p == end || *p == '0' || end - p > 7) return std::nullopt;
  uint32_t row = 0;
  for (; p < end; ++p) {
    if (*p < '0' || *p > '9') return std::nullopt;
    row = row * 10 + uint32_t(*p - '0');
  }
  if (row > kMaxRows) return std::nullopt;
  return CellAddress{row - 1, column - 1};
}

std::optional<CellArea> parseArea(std::string_view text) {
  auto colon = text.find(':');
  auto first = parseCell(text.substr(0, colon));
  if (!first) return std::nullopt;
  if (colon == std::string_view::npos) return CellArea{*first, *first};
  auto last = parseCell(text.substr(colon + 1));
  // Corners must run top-left to bottom-right: "B2:A1" is refused, not swapped.
  if (!last || last->row < first->row || last->column < first->column) return std::nullopt;
  return CellArea{*first, *last};
}

std::string outsideGridText(std::string_view sheet, uint32_t row, uint32_t column, Grid grid) {
  // The fuzz check searches for this wording, columns before rows.
  return "sheet '" + std::string(sheet) + "' cell " + cellName(row, column) + " lies outside the grid of " +
         std::to_string(grid.columns) + " columns and " + std::to_string(grid.rows) + " rows";
}

}  // namespace vexa::files
