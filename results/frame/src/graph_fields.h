// The graph fields of the toolbar as the active graph takes them: the delimiter values and probabilities, the
// scale limits, the number of bins and the graph type list.
#pragma once

#include <cstdint>
#include <string>

namespace vxkrslts {

struct ResultsProgram;
struct GraphRecord;

// The number in a field's or cell's text as it shows it (blanks and a percentage's "%" around it), the user's
// decimal separator taken for the point; false for no number.
bool FieldNumber(const ResultsProgram& program, const std::string& text, double& value);

// The style tool that shows a graph's type (0 to 2) and style.
const char* StyleToolOf(const GraphRecord& graph, int16_t graphType);

// A value or probability typed into a delimiter field, a scale limit or the bin count, committed: applied to the
// active graph when a graph window is active and the text differs from `lastToolText`, which then takes it.
void updateGraphOnToolbarChange(ResultsProgram& program, const std::string& tool, std::string& lastToolText);
// An entry chosen in "ID_GraphPoints" or "ID_GraphTypeDropdown".
void graphComboChanged(ResultsProgram& program, const std::string& tool, std::string& lastToolText);

}  // namespace vxkrslts
