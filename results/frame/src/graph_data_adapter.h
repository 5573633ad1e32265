// The graph core's view of the results on show: the result records and run counts as GraphData, and the
// display defaults of new distribution graphs in the core's form.
#pragma once

#include <vxkrslts/graphs/graph_data.h>
#include <vxkrslts/graphs/graph_record.h>

namespace vxkrslts {

struct ResultsProgram;
struct DisplayDefaults;

graphs::GraphData GraphDataOf(const ResultsProgram& program);

// Histogram styles 1 bars, 2 area, 3 fitted curve; cumulative styles 2 line, 4 area (anything else a line).
graphs::DisplayDefaults GraphDefaultsOf(const DisplayDefaults& defaults);

}  // namespace vxkrslts
