// The entries of the "Graph Format" dialog for one graph, as plain values: what the definition fills in,
// the dialog's rules (which controls are enabled, the scale factor that re-expresses the axis' bounds, the
// checks before OK) and what the definition reads back. The Qt form shows and edits these entries.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vxkmodel {

// The dialog's pages.
enum GraphOptionsPage : int { kTypePage = 0, kScalingPage = 1, kStylePage = 2, kTitlesPage = 3, kDelimitersPage = 4 };

// The font style texts "Regular" ... "Underline Bold Italic".
const std::vector<std::string>& FontStyleTexts();

struct GraphAxisEntries {
  bool autoScale = true;
  std::string minimum, maximum;
  std::string scaleFactor = "none";  // a mode's text or a whole number
  std::string ticks = "auto";
  bool showScaleFactorLabel = true;
  bool gridLines = false;
  int exponent = 0;  // the power of ten the bounds' texts are expressed in
};

struct CurveStyleEntries {
  bool visible = false;
  std::string label;
  std::vector<std::string> styles;  // the format list
  std::string style;                // the chosen format
  int16_t color = 0, pointStyle = 0, lineStyle = 0, fillPattern = 0;
};

// A refused entry: the page and the control to show, and the message.
struct InvalidEntry {
  int page = kTypePage;
  std::string control;
  std::string message;
};

class GraphOptionsEntries {
 public:
  bool typePageEnabled = true;
  int firstPage = kTypePage;
  int curveTypeOption = 3;  // 0 density, 1 cumulative ascending, 2 descending, 3 auto
  std::string bins = "auto", histogramMinimum = "auto", histogramMaximum = "auto";
  std::array<GraphAxisEntries, 2> axes;  // X, Y
  std::array<CurveStyleEntries, 2> curves;
  int16_t foregroundColor = 0, backgroundColor = 15;
  std::string mainTitle = "auto";
  int mainTitleFontStyle = 0;
  std::string xAxisTitle, yAxisTitle;
  int axisTitleFontStyle = 0;
  bool displayLegend = false;
  bool displayMean = false, displayMeanEnabled = true;
  int delimiterOption = 1;  // 0 off, 1 lines only, 2 lines and shading
  bool shadingOptionEnabled = true;
  int16_t shadingColor = 7;
  bool saveAsDefault = false;

  // The histogram's entries are in use for a density or an automatic curve type.
  bool HistogramEnabled() const { return curveTypeOption == 0 || curveTypeOption == 3; }
  // Which style picture a format shows: 0 point style, 1 line style, 2 fill pattern.
  static int StylePictureOf(const std::string& format);
  // The axis' scale factor text changed: its bounds' texts are re-expressed in the new power of ten.
  void ScaleFactorChanged(int axis);
  // The checks of OK in their order; none when every entry passes. A disabled histogram entry that does not
  // pass silently becomes "auto".
  std::optional<InvalidEntry> Validate();
};

// The scale factor text's exponent: a mode's, or a whole number within -100 to 100 (else none).
std::optional<int> ScaleFactorTextExponent(const std::string& text);

}  // namespace vxkmodel
