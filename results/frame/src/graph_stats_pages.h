// The "Data", "Sens." and "Scen." pages of a graph window's statistics pane: the iterations' values of the
// graph's variable and its overlays, and their columns of the sensitivity and scenario windows (computed
// first when those are not current), with the rows that say nothing hidden. The pane's tabs and lists.
#pragma once

#include <cstdint>

namespace vxkrslts {

struct ResultsProgram;
class GraphWindow;

// Fills the window's pane with its page (graph->statsTab); false for the statistics page, which the graph
// windows fill themselves. An input's graph has no sensitivity or scenario page: it shows its statistics.
bool FillGraphPanePage(ResultsProgram& program, GraphWindow& graph);

// The pane's tab strip and page lists of a new graph window: a page chosen by the user is filled.
void ConnectGraphPane(ResultsProgram& program, GraphWindow& graph);

}  // namespace vxkrslts
