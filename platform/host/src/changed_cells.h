// The cells changed since the last calculation, sorted by sheet, column and row, so that the formulas that
// read a range find whether a changed cell lies in it with a search per column that holds changed cells,
// instead of every changed cell being tested against every range (a whole book's cells, after it is loaded,
// against its every range made the first calculation grow with the square of the book).
#pragma once

#include <cstdint>
#include <vector>

#include "vexa/host/value.h"

namespace vexa::host {

class ChangedCells {
 public:
  struct Cell {
    uint32_t sheet = 0;
    uint16_t column = 0;
    uint32_t row = 0;
    auto operator<=>(const Cell&) const = default;
  };

  explicit ChangedCells(std::vector<Cell> cells);
  bool anyWithin(const RangeRef& range) const;

 private:
  std::vector<Cell> cells_;
};

}  // namespace vexa::host
