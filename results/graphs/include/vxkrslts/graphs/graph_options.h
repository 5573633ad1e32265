// The entries of the graph options dialog ("Graph Format") over a graph definition: filled from it, checked
// as a whole, and only then written back.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "vxkrslts/graphs/graph_record.h"

namespace vxkrslts::graphs {

// The scale factor lists' words, for the powers of ten 0, 3, 6, 9, -3, -6, -9.
inline constexpr const char* kScaleFactorWords[7] = {"none",        "thousands",  "millions", "billions",
                                                     "thousandths", "millionths", "billionths"};
// A power as the scale factor list shows it: its word, or its number when no word has it.
std::string ScaleFactorText(float power);
// The power of a scale factor list's text: the word's, or the number typed.
float ScaleFactorPower(const std::string& text);
// A shown axis value (its text) expressed in another power: value x 10^from / 10^to, as text.
std::string Rescaled(const std::string& shown, float from, float to);

// A line of the curve styles: its palette colour, format (0 bars, 1 points, 2 line, 4 solid) and style detail
// (the point symbol of points, the line style of a line, the fill pattern of bars and solid).
struct CurveEntry {
  int32_t colour = 0;
  int16_t style = 0;
  int16_t detail = 0;
};

// The "Variables to Graph" page of a distribution graph: an overlay with the style it is drawn in.
struct OverlayChoice {
  int32_t output = 0;      // from 1
  int32_t simulation = 0;  // from 0
  CurveEntry curve;
  int16_t histogramLine = 1;
  bool operator==(const OverlayChoice&) const = default;
};

// The message when more overlays were chosen than a graph takes; the first ten are overlaid.
inline constexpr char kTooManyOverlays[] =
    "A maximum of 10 overlays allowed..Only first 10 selected variables will be overlaid...";

// The dialog's entries as the user sees them: texts where the user types, indexes where he picks.
struct GraphOptionsEntries {
  // Type page.
  int16_t displayAs = 0;  // 0 histogram, 1 cumulative ascending, 2 cumulative descending
  std::string bins = "auto";
  std::string histogramMin = "auto", histogramMax = "auto";
  int16_t innerBandKind = 2, outerBandKind = 1;  // 1 percentiles, 2 standard deviations
  std::string innerTop, innerBottom, outerTop, outerBottom;
  // Scaling page (X and Y in the units shown, divided by 10^power).
  bool autoX = true, autoY = true;
  std::string xMin, xMax, yMin, yMax, xTicks = "auto", yTicks = "auto";
  std::string xScale = "none", yScale = "none";  // the scale factor lists
  bool showXScaleLabel = false, showYScaleLabel = false, gridLinesX = false, gridLinesY = false;
  // Style page: palette indexes 0 to 15 and the curve format (0 bars, 1 points, 2 line, 4 solid).
  int32_t foreground = 0, background = 15, curveColour = 4, shading = 7;
  int16_t curveStyle = 0;
  int16_t curveStyleDetail = 0;
  int16_t histogramLine = 1;  // 1 none, 2 link midpoints, 3 spline fit
  // Summary graphs: the outer band and the mean line ("ExpVal Line"), style 1 points, 2 line, 3 solid.
  CurveEntry outerBand, meanLine;
  // Titles page.
  std::string mainTitle = "auto", xAxisTitle, yAxisTitle;
  int16_t mainTitleFontStyle = 0, axisTitleFontStyle = 0;
  bool showMeans = true;
  std::string tickUnits = "Cell", tickStart, tickStep = "1";
  // Delimiters page: 0 off, 1 lines only, 2 lines and shading.
  int16_t delimiters = 1;
  // Variables page. A distribution graph's overlays, in the list's order (at most ten are drawn).
  std::vector<OverlayChoice> overlays;
  // A tornado graph's inputs: the items of the candidates ("<input>-<digit>") and whether each is chosen.
  std::vector<std::string> tornadoInputs;
  std::vector<bool> tornadoChosen;
  bool inputListTouched = false;
  int selectedInputs = 0;
};

// The overlays a graph of an output takes when the variables list has these rows chosen (outputs from 1,
// simulations from 0; the graphed variable's own row is passed over): a row that is an overlay already keeps
// its colour and style, a new one takes the colour of its place and the graph's style. At most ten.
std::vector<OverlayChoice> OverlaysOfRows(const ResultGraphRecord& record, const std::vector<OverlayChoice>& kept,
                                         const std::vector<std::pair<int32_t, int32_t>>& rows);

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
  bool setUpAgain = false;      // summary bands changed: the statistics again
  bool scaleX = false;          // automatic X scaling switched on: the X range from the values again
  bool overlaysChanged = false; // overlays added or removed: the statistics pane and the X range again
  bool tornadoAgain = false;    // the tornado's inputs changed: its bars again
  float oldXScalePower = 0;     // the delimiters' X values follow a new X scale
  std::string warning;          // shown, and the rest written (too many overlays)
};
// Writes checked entries into the definition.
GraphOptionsEffect ApplyGraphOptions(const GraphOptionsEntries& entries, ResultGraphRecord& record);

}  // namespace vxkrslts::graphs
