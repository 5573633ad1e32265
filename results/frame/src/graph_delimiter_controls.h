// The delimiters' own controls of a graph window (the GraphWindows members are declared with the class).
#pragma once

#include <vexa/ui/grid.h>

namespace vxkrslts {

// Only the graph's own rows "Left X" to "Right P" of the statistics page open to typing (`typed`), or none.
void UnlockDelimiterRows(vexa::ui::Grid& grid, bool typed);

// While delimiter `dragged` (1, 2) is dragged, its row of the statistics page ("Left X", "Right X") is
// highlighted across the grid; with 0 (the drop) the highlight gives way to the current cell alone.
void HighlightDraggedRow(vexa::ui::Grid& grid, int dragged);

}  // namespace vxkrslts
