#include "spread_util.h"

#include <algorithm>

#include <vexa/ui/grid.h>

namespace vxkmodel::SpreadUtil {
namespace {

void Clear(vexa::ui::Grid& grid, const vexa::ui::GridBlock& block) {
  const int32_t lastRow = block.row2 < 0 ? grid.maxRows() : block.row2;
  const int32_t lastCol = block.col2 < 0 ? grid.maxCols() : block.col2;
  grid.setRedraw(false);
  for (int32_t row = std::max(block.row, 1); row <= lastRow; ++row)
    for (int32_t col = std::max(block.col, 1); col <= lastCol; ++col) grid.setText(col, row, "");
  grid.setRedraw(true);
}

}  // namespace

bool EditSelection(int op, vexa::ui::Grid& grid) {
  const vexa::ui::GridBlock block = grid.selectedBlock();
  switch (op) {
    case 0:
      grid.copy();
      Clear(grid, block);
      break;
    case 1: grid.copy(); break;
    case 2: grid.paste(); break;
    case 3: Clear(grid, block); break;
    default: break;
  }
  return true;
}

}  // namespace vxkmodel::SpreadUtil
