// Which tabs of a graph window can be chosen, by the graph's variable and the run: the "Tornado" and "Range
// Summary" graphs and the "Data", "Sens." and "Scen." pages of its statistics pane.
#pragma once

#include <cstdint>

namespace vxkrslts {

struct ResultsProgram;

// Graph window `index`: for a graph of an input neither the "Tornado" and "Range Summary" graphs nor the
// "Sens." and "Scen." pages; for an output the "Tornado" graph and those pages only when the results have
// inputs and outputs, and "Range Summary" only for an output of a range. A page that the run keeps off stays
// off (the window's record).
void EnableGraphWindowTabs(ResultsProgram& program, int32_t index);

// Graph window `index` shows page `tab` of its statistics pane, chosen on its tab strip and filled.
void switchStatsTab(ResultsProgram& program, int32_t index, int tab);

}  // namespace vxkrslts
