/*
 * Derives the usable tabs of a graph window from its graph's definition and the result lists,
 * narrows the statistics pages by the window's record, and then sets both tab strips. Switching a
 * page updates the window's field and its strip before the pane is filled.
 */
#include "pane_tab_states.h"

#include <vexa/ui/tab_strip.h>

#include "graph_window.h"
#include "result_windows.h"
#include "results_program.h"

namespace vxkrslts {

void EnableGraphWindowTabs(ResultsProgram& program, int32_t index) {
  GraphWindow* graph = program.graphWindows().window(index);
  if (!graph) return;
  const graphs::ResultGraphRecord& r = GraphDefinition(program, index);
  const ResultLists& lists = program.lists;
  // An input function's theoretical curve is an input's graph, and has no iterations to list.
  const bool input = r.variableKind == graphs::kInputVariable || r.variableKind == graphs::kInputFunction;
  const bool analysable = !input && lists.InputCount > 0 && lists.OutputCount > 0;
  // The number can be negative, so its magnitude picks the output: -3 and 3 both give 3.
  const int32_t output = r.variableNumber < 0 ? -r.variableNumber : r.variableNumber;
  // Outputs count from 1, so 0 is refused, and the size test must come before the element is read.
  const bool inRange = !input && output >= 1 && output < static_cast<int32_t>(lists.outputs.size()) &&
                       lists.outputs[static_cast<std::size_t>(output)].RangeNumber != 0;
  std::array<bool, 4> pages{true, r.variableKind != graphs::kInputFunction, analysable, analysable};
  const auto& records = program.windows.graphs;
  // The record can only turn a page off, never on; an index without a record keeps the pages
  // worked out above.
  if (index >= 0 && index < static_cast<int32_t>(records.size()))
    for (std::size_t page = 0; page < pages.size(); ++page)
      pages[page] = pages[page] && records[static_cast<std::size_t>(index)].statsTabEnabled[page];
  for (int page = kDataPage; page <= kScenarioPage; ++page)
    graph->statsTabs().setTabEnabled(page, pages[static_cast<std::size_t>(page)]);
  graph->graphTabs().setTabEnabled(1, analysable);  // "Tornado"
  graph->graphTabs().setTabEnabled(2, inRange);     // "Range Summary"
}

void switchStatsTab(ResultsProgram& program, int32_t index, int tab) {
  GraphWindow* graph = program.graphWindows().window(index);
  if (!graph) return;
  graph->statsTab = tab;
  graph->statsTabs().setActiveTab(tab);
  program.graphWindows().fillGraphStatsTab(index, -1);
}

}  // namespace vxkrslts
