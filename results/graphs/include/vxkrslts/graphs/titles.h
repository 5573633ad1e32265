// Titles, fonts and X axis labels of the graphs: the composed main title and scale words of a distribution
// graph, their hand-over to the graph control, the program's own X tick labels and the font helpers.
#pragma once

#include <string>

#include <vexa/charts/graph_control.h>

#include "vxkrslts/graphs/graph_data.h"
#include "vxkrslts/graphs/graph_record.h"

namespace vxkrslts::graphs {

// The axis titles as the control shows them: the user's title and, after a line feed, the scale word.
struct DisplayedTitles {
  std::string x, y;
};

// "Values in Thousands" and the like for an X scale power; empty for 0.
std::string xScaleWord(float power);

// Composes the main title (stored when the record has none) and the scale words (drawnTitle, drawnSubtitle),
// and returns the axis titles to show. The record's own axis titles are left as the user gave them.
DisplayedTitles SetDistributionTitles(ResultGraphRecord& record, const GraphData& data);

// A main title as the control takes it: up to 60 characters unchanged, longer ones cut to 57 and "...".
std::string controlMainTitle(const std::string& title);

// The size factor of a window of size ratio r: min(1.4, 1 + (r - 1) x 0.3).
double sizeFactor(double sizeRatio);

// Loads the drawing font at size x the size factor, sets the text background; the height of "X".
double LoadScaledGraphFont(vexa::charts::GraphicsServer& gs, double sizeRatio, double size, int32_t background);
double TextWidth(const vexa::charts::GraphicsServer& gs, const std::string& text);

// Every how many ticks a label is drawn so that labels as wide as `widest`, `spacing` apart from tick to tick,
// do not run together; the step divides `intervals` where it can, so that both ends keep their labels.
int TickLabelStep(double widest, double spacing, int intervals);

// Hands fonts, titles and the legend title of a distribution graph to the control, then draws the X labels.
// `legendShown`: the graph has overlays and its statistics pane is hidden.
void ApplyGraphTitlesAndLabels(ResultGraphRecord& record, vexa::charts::GraphControl& control,
                               const DisplayedTitles& titles, double sizeRatio, bool legendShown,
                               char decimalSeparator);

// The X tick labels under the plot (the control's own are hidden), and the delimiters' spin steps.
void DrawXAxisLabels(ResultGraphRecord& record, vexa::charts::GraphControl& control, double sizeRatio,
                     char decimalSeparator);

// The next bar label of a "~"-separated text (the text keeps the rest); long labels keep their tail
// from the last "/".
std::string ShortenBarLabel(std::string& text);

}  // namespace vxkrslts::graphs
