// The "Graph Format" dialog of the active graph: its pages "Type", "Scaling", "Style" (colours and curve
// styles through the style pickers, each overlay's and summary item's own), "Titles", "Delimiters" and
// "Variables to Graph" (the overlays of a distribution graph, the inputs of a tornado graph) over the graph
// options' entries; OK and Apply check every entry before any is written, Cancel writes nothing; "Save As
// Default" keeps the settings for new graphs.
#pragma once

#include <cstdint>

class QWidget;

namespace vxkrslts {

struct ResultsProgram;

// Shows the dialog for the graph of index `graph`; true when settings were written (OK or Apply).
bool ShowGraphOptionsDialog(ResultsProgram& program, int32_t graph, QWidget* owner);

}  // namespace vxkrslts
