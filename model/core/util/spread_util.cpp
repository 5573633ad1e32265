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

bool SelectAtPoint(vexa::ui::Grid& grid, QPoint point) {
  const vexa::ui::GridCell cell = grid.cellAt(point);
  if (cell.col == -1 && cell.row == -1) return false;
  const vexa::ui::GridBlock block = grid.selectedBlock();
  const auto within = [](int32_t at, int32_t first, int32_t last) { return first == -1 || (at >= first && at <= last); };
  if (cell.col == 0 && cell.row == 0) {
    grid.selectBlock(-1, -1, -1, -1);
  } else if (cell.col == 0) {
    if (block.col != -1 || !within(cell.row, block.row, block.row2)) grid.selectBlock(-1, cell.row, -1, cell.row);
  } else if (cell.row == 0) {
    if (block.row != -1 || !within(cell.col, block.col, block.col2)) grid.selectBlock(cell.col, -1, cell.col, -1);
  } else if (!grid.isCellSelected(cell.col, cell.row)) {
    grid.selectBlock(cell.col, cell.row, cell.col, cell.row);
  }
  return true;
}

}  // namespace vxkmodel::SpreadUtil
