#include "changed_cells.h"

#include <algorithm>

namespace vexa::host {

ChangedCells::ChangedCells(std::vector<Cell> cells) : cells_(std::move(cells)) {
  std::sort(cells_.begin(), cells_.end());
  cells_.erase(std::unique(cells_.begin(), cells_.end()), cells_.end());
}

bool ChangedCells::anyWithin(const RangeRef& range) const {
  auto at = std::lower_bound(cells_.begin(), cells_.end(), Cell{range.sheet, range.column1, range.row1});
  while (at != cells_.end() && at->sheet == range.sheet && at->column <= range.column2) {
    if (at->row >= range.row1 && at->row <= range.row2) return true;
    // Past the range's rows in this column (the search started at its first row): on to the next column.
    if (at->column == UINT16_MAX) break;
    at = std::lower_bound(at, cells_.end(), Cell{range.sheet, uint16_t(at->column + 1), range.row1});
  }
  return false;
}

}  // namespace vexa::host
