// Operations on the grids of the model window and its windows: cut, copy, paste and clear of the selection.
#pragma once

namespace vexa::ui {
class Grid;
}

namespace vxkmodel::SpreadUtil {

// Edit operation 0 cut, 1 copy, 2 paste, 3 clear on the selected block (clear reaches the last row and
// column of whole rows or columns); true, also for an operation that does nothing.
bool EditSelection(int op, vexa::ui::Grid& grid);

}  // namespace vxkmodel::SpreadUtil
