// The cells of a result grid as texts, with the grid's column widths and hidden columns: what the sensitivity
// and scenario windows compute into and read back from, and what the windows' grids show. Row 0 and column 0
// hold headings; MaxCols and MaxRows are the last column and row.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vxkrslts {

class TextGrid {
 public:
  int32_t maxCols() const { return maxCols_; }
  int32_t maxRows() const { return maxRows_; }
  // Cells beyond the new size go; the others keep their texts.
  void setMaxCols(int32_t cols);
  void setMaxRows(int32_t rows);
  void clear();

  const std::string& text(int32_t col, int32_t row) const;
  void setText(int32_t col, int32_t row, std::string text);
  // The characters of the column's longest line (a heading's lines are measured apart).
  std::size_t longestLine(int32_t col) const;

  bool colHidden(int32_t col) const;
  void setColHidden(int32_t col, bool hidden);
  double colWidth(int32_t col) const;  // characters
  void setColWidth(int32_t col, double width);

 private:
  void shape();

  int32_t maxCols_ = 0, maxRows_ = 0;
  std::vector<std::vector<std::string>> cells_;  // by row, then column
  std::vector<bool> hidden_;
  std::vector<double> widths_;
};

}  // namespace vxkrslts
