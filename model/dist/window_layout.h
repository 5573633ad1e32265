// The three panes of a distribution or fit results window side by side: the left panel as wide as it asks,
// the statistics pane at the separator's distance from the right edge, the graph between them.
#pragma once

class QSplitter;

namespace vxkmodel {

// `separatorTwips` the width of the right pane; the panes never fold away.
void LaySplitter(QSplitter& splitter, int formWidth, float separatorTwips);

}  // namespace vxkmodel
