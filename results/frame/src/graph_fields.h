// The graph fields of the toolbar as the active graph takes them: the delimiter values and probabilities, the
// scale limits, the number of bins and the graph type list.
#pragma once

#include <cstdint>
#include <string>

namespace vxkrslts {
namespace graphs {
struct ResultGraphRecord;
}

struct ResultsProgram;

// The style tool that shows a graph's type (0 to 2) and the style it is drawn in.
const char* StyleToolOf(const graphs::ResultGraphRecord& graph, int16_t graphType);

// A value or probability typed into a delimiter field, a scale limit or the bin count, committed: applied to the
// active graph when a graph window is active and the text differs from `lastToolText`, which then takes it.
void updateGraphOnToolbarChange(ResultsProgram& program, const std::string& tool, std::string& lastToolText);
// An entry chosen in "ID_GraphPoints" (applied as a committed text is) or "ID_GraphTypeDropdown".
void graphComboChanged(ResultsProgram& program, const std::string& tool, std::string& lastToolText);

}  // namespace vxkrslts
