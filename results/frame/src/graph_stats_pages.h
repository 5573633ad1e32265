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

// The measure of list item `item` (0 regression, 1 correlation, 2 both) chosen on the window's "Sens." page, as
// the user's choice there: the pages show it and a tornado graph draws its bars by it.
void ChooseSensitivityMode(ResultsProgram& program, GraphWindow& graph, int item);
// The lists of the "Sens." and "Scen." pages of `to` take the choices of `from` where they differ, each as the
// user's choice there (a linked set's member shown in place of another).
void TakePaneLists(ResultsProgram& program, GraphWindow& to, GraphWindow& from);

// The pane's tab strip and page lists of a new graph window: a page chosen by the user is filled.
void ConnectGraphPane(ResultsProgram& program, GraphWindow& graph);

}  // namespace vxkrslts
