// The entries of the graph options dialog ("Graph Format") over a graph definition: filled from it, checked
// as a whole, and only then written back.
#pragma once

#include <optional>
#include <string>

#include "vxkrslts/graphs/graph_record.h"

namespace vxkrslts::graphs {

// The dialog's entries as the user sees them: texts where the user types, indexes where he picks.
struct GraphOptionsEntries {
  // Type page.
  int16_t displayAs = 0;  // 0 histogram, 1 cumulative ascending, 2 cumulative descending
  std::string bins = "auto";
  int16_t innerBandKind = 2, outerBandKind = 1;  // 1 percentiles, 2 standard deviations
  std::string innerTop, innerBottom, outerTop, outerBottom;
  // Scaling page (X and Y in the units shown, divided by 10^power).
  bool autoX = true, autoY = true;
  std::string xMin, xMax, yMin, yMax, xTicks = "auto", yTicks = "auto";
  bool showXScaleLabel = false, showYScaleLabel = false, gridLinesX = false, gridLinesY = false;
  // Style page: palette indexes 0 to 15 and the curve format (0 bars, 1 points, 2 line, 4 solid).
  int32_t foreground = 0, background = 15, curveColour = 4, shading = 7;
  int16_t curveStyle = 0;
  // Titles page.
  std::string mainTitle = "auto", xAxisTitle, yAxisTitle;
  int16_t mainTitleFontStyle = 0, axisTitleFontStyle = 0;
  bool showMeans = true;
  std::string tickUnits = "Cell", tickStart, tickStep = "1";
  // Delimiters page: 0 off, 1 lines only, 2 lines and shading.
  int16_t delimiters = 1;
  // Variables page of a tornado graph: how many inputs are chosen.
  int selectedInputs = 0;
};

// The entries that show a graph definition.
GraphOptionsEntries FillGraphOptions(const ResultGraphRecord& record);

// Why the entries cannot be written: the user's message and the entries as reset for another try.
struct GraphOptionsRefusal {
  std::string message;
  bool plainBox = false;  // the band message goes to a plain box, the others are errors
};

// Every check of OK, in its order; nullopt when all pass. A failed check resets its entry in `entries`.
std::optional<GraphOptionsRefusal> CheckGraphOptions(GraphOptionsEntries& entries, const ResultGraphRecord& record);

// What a written change asks of the graph afterwards.
struct GraphOptionsEffect {
  bool setUpAgain = false;  // summary bands changed: the statistics again
  bool scaleX = false;      // automatic X scaling switched on: the X range from the values again
};
// Writes checked entries into the definition.
GraphOptionsEffect ApplyGraphOptions(const GraphOptionsEntries& entries, ResultGraphRecord& record);

}  // namespace vxkrslts::graphs
