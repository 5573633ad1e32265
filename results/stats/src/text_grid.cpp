/*
 * Keeps a grid of texts in memory, with a hidden flag and a width for each column. The column and
 * row limits are highest indexes, not counts, and shape() fits all three containers to them after
 * each change of size. Reads outside the grid give an empty or neutral result and writes there are
 * dropped, so callers need no bounds checks.
 */
#include "vxkrslts/stats/text_grid.h"

#include <algorithm>

namespace vxkrslts {
namespace {

// Has to outlive every call, because text() returns a reference to it.
const std::string kEmpty;

bool Inside(int32_t index, std::size_t size) { return index >= 0 && static_cast<std::size_t>(index) < size; }

}  // namespace

// A limit of 4 makes five columns, 0 to 4. Surviving cells keep their texts, cut ones are lost,
// and new columns start visible with width 8.
void TextGrid::shape() {
  const auto cols = static_cast<std::size_t>(maxCols_) + 1;
  cells_.resize(static_cast<std::size_t>(maxRows_) + 1);
  for (auto& row : cells_) row.resize(cols);
  hidden_.resize(cols, false);
  widths_.resize(cols, 8);
}

void TextGrid::setMaxCols(int32_t cols) {
  maxCols_ = cols < 0 ? 0 : cols;
  shape();
}

void TextGrid::setMaxRows(int32_t rows) {
  maxRows_ = rows < 0 ? 0 : rows;
  shape();
}

void TextGrid::clear() {
  // Emptying everything first makes shape() rebuild all columns with their defaults; the limits
  // stay.
  cells_.clear();
  hidden_.clear();
  widths_.clear();
  shape();
}

const std::string& TextGrid::text(int32_t col, int32_t row) const {
  if (!Inside(row, cells_.size()) || !Inside(col, cells_[static_cast<std::size_t>(row)].size())) return kEmpty;
  return cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
}

std::size_t TextGrid::longestLine(int32_t col) const {
  std::size_t longest = 0;
  for (int32_t row = 0; row <= maxRows_; ++row) {
    const std::string& cell = text(col, row);
    for (std::size_t start = 0; start <= cell.size();) {
      // Without a further line feed, find gives npos, which is clamped to the end of the text. For
      // "ab\ncde" the lines measure 2 and 3 bytes, then start becomes 7 and the loop ends.
      const std::size_t feed = std::min(cell.find('\n', start), cell.size());
      longest = std::max(longest, feed - start);
      start = feed + 1;
    }
  }
  return longest;
}

void TextGrid::setText(int32_t col, int32_t row, std::string text) {
  if (!Inside(row, cells_.size()) || !Inside(col, cells_[static_cast<std::size_t>(row)].size())) return;
  cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)] = std::move(text);
}

bool TextGrid::colHidden(int32_t col) const {
  return Inside(col, hidden_.size()) && hidden_[static_cast<std::size_t>(col)];
}

void TextGrid::setColHidden(int32_t col, bool hidden) {
  if (Inside(col, hidden_.size())) hidden_[static_cast<std::size_t>(col)] = hidden;
}

double TextGrid::colWidth(int32_t col) const {
  return Inside(col, widths_.size()) ? widths_[static_cast<std::size_t>(col)] : 0;
}

void TextGrid::setColWidth(int32_t col, double width) {
  if (Inside(col, widths_.size())) widths_[static_cast<std::size_t>(col)] = width;
}

}  // namespace vxkrslts
