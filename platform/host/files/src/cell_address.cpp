#include "cell_address.h"

#include "bad_file.h"

namespace vexa::files {

std::string columnLetters(uint32_t column) {
  std::string letters;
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
  if (n > kMaxColumns) return std::nullopt;
  return n - 1;
}

std::optional<CellAddress> parseCell(std::string_view text) {
  size_t i = 0;
  if (i < text.size() && text[i] == '$') ++i;
  size_t lettersStart = i;
  while (i < text.size() && ((text[i] >= 'A' && text[i] <= 'Z') || (text[i] >= 'a' && text[i] <= 'z'))) ++i;
  auto column = parseColumn(text.substr(lettersStart, i - lettersStart));
  if (!column) return std::nullopt;
  if (i < text.size() && text[i] == '$') ++i;
  if (i == text.size() || text[i] == '0' || text.size() - i > 7) return std::nullopt;
  uint32_t row = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    row = row * 10 + uint32_t(text[i] - '0');
  }
  if (row > kMaxRows) return std::nullopt;
  return CellAddress{row - 1, *column};
}

std::optional<CellArea> parseArea(std::string_view text) {
  auto colon = text.find(':');
  auto first = parseCell(text.substr(0, colon));
  if (!first) return std::nullopt;
  if (colon == std::string_view::npos) return CellArea{*first, *first};
  auto last = parseCell(text.substr(colon + 1));
  if (!last || last->row < first->row || last->column < first->column) return std::nullopt;
  return CellArea{*first, *last};
}

std::string outsideGridText(std::string_view sheet, uint32_t row, uint32_t column, Grid grid) {
  return "sheet '" + std::string(sheet) + "' cell " + cellName(row, column) + " lies outside the grid of " +
         std::to_string(grid.columns) + " columns and " + std::to_string(grid.rows) + " rows";
}

}  // namespace vexa::files
