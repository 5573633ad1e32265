// The delimiters' own controls of a graph window (the GraphWindows members are declared with the class).
#pragma once

#include <vexa/ui/grid.h>

namespace vxkrslts {

// Only the graph's own rows "Left X" to "Right P" of the statistics page open to typing (`typed`), or none.
void UnlockDelimiterRows(vexa::ui::Grid& grid, bool typed);

}  // namespace vxkrslts
