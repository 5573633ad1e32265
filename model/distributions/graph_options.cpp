/*
 * Carries a graph's settings to and from the plain texts and numbers of the format dialog.
 * FillOptionsDialog writes the stored settings into the entries, ScaleFactorChanged re-expresses
 * an axis' bounds while the user edits, Validate checks the entries, and ReadOptionsDialog parses
 * them back into the definition. The definition stores bounds in full units, while the texts show
 * them divided by ten to the axis' exponent, so filling and reading must use the same exponent.
 * ReadOptionsDialog reports no errors and relies on Validate having passed.
 */
#include "graph_options.h"

#include <cmath>

#include "graph_definition.h"
#include "graph_delimiters.h"
#include "number_text.h"
#include "vb_util.h"

namespace vxkmodel {
namespace {

bool IsAuto(const std::string& text) { return EqualsNoCase(Trim(text), "auto"); }

// A special value is refused although it parses, and value has then already been overwritten;
// callers that need a clean number reset it themselves.
bool Number(const std::string& text, double& value) { return TextToDouble(text, value) && !IsSpecialValue(value); }

// The limit of 1e9 keeps the cast within int. On failure value is left untouched, so a caller can
// preset a fallback.
bool WholeNumber(const std::string& text, int& value) {
  double v = 0;
  if (!Number(text, v) || v != std::floor(v) || std::fabs(v) > 1e9) return false;
  value = static_cast<int>(v);
  return true;
}

std::string NumberText(double value) { return DoubleToText(value, NumberFormat::GeneralNumber); }

}  // namespace

const std::vector<std::string>& FontStyleTexts() {
  static const std::vector<std::string> kTexts = {"Regular",    "Italic",           "Bold",           "Bold Italic",
                                                  "Underlined", "Underlined Italic", "Underline Bold", "Underline Bold Italic"};
  return kTexts;
}

std::optional<int> ScaleFactorTextExponent(const std::string& text) {
  const int32_t mode = TextToScaleFactor(text);
  // Mode 1 is the numeric factor, whose exponent stands in the text itself: 3 passes, while 2.5
  // and 101 give none. Other modes have a fixed exponent.
  if (mode != 1) return ScaleFactorExponent(mode);
  int exponent = 0;
  if (!WholeNumber(Trim(text), exponent) || exponent < -100 || exponent > 100) return std::nullopt;
  return exponent;
}

// Every format other than points and line, unknown text included, falls to the fill pattern.
int GraphOptionsEntries::StylePictureOf(const std::string& format) {
  const int32_t style = TextToCurveStyle(format);
  return style == kStylePoints ? 0 : style == kStyleLine ? 1 : 2;
}

void GraphOptionsEntries::ScaleFactorChanged(int axis) {
  GraphAxisEntries& a = axes.at(static_cast<std::size_t>(axis));
  // Text that gives no exponent counts as 0, so the bounds return to full units while a factor is
  // half typed.
  const int exponent = ScaleFactorTextExponent(a.scaleFactor).value_or(0);
  if (exponent == a.exponent) return;
  // A number moves by the difference of the exponents: 5000 going from exponent 0 to 3 becomes
  // 5000 * 10^-3 = 5. A special value keeps its meaning, and unreadable text becomes the
  // not-available text.
  for (std::string* text : {&a.minimum, &a.maximum}) {
    double v = kNotAvailable;
    if (Number(*text, v)) v *= std::pow(10.0, a.exponent - exponent);
    else if (!TextToDouble(*text, v)) v = kNotAvailable;
    *text = IsSpecialValue(v) ? DoubleToText(v) : NumberText(v);
  }
  // Stored last, because the loop above still needs the old exponent.
  a.exponent = exponent;
}

// Stops at the first entry that fails, so the caller can show one page, control and message at a
// time. It is not const: entries of a disabled histogram may be replaced on the way.
std::optional<InvalidEntry> GraphOptionsEntries::Validate() {
  const bool histogram = HistogramEnabled();
  const auto refuse = [](int page, const char* control, const char* message) {
    return std::optional<InvalidEntry>(InvalidEntry{page, control, message});
  };
  if (!IsAuto(bins)) {
    int count = 0;
    const char* problem = !WholeNumber(bins, count) ? "Invalid number of bins."
                          : (count < 2 || count > 200) ? "Specify a number of bins between 2 and 200."
                                                       : nullptr;
    // With the histogram disabled the user cannot reach this list to correct it, so a bad count is
    // replaced instead of refused.
    if (problem && !histogram) bins = "auto";
    else if (problem) return refuse(kTypePage, "ComboBins", problem);
  }
  double minimum = 0, maximum = 0;
  const bool hasMinimum = !IsAuto(histogramMinimum), hasMaximum = !IsAuto(histogramMaximum);
  if (hasMinimum && !Number(histogramMinimum, minimum)) {
    if (histogram) return refuse(kTypePage, "ComboMinimum", "Invalid histogram minimum.");
    histogramMinimum = "auto";
  }
  if (hasMaximum && !Number(histogramMaximum, maximum)) {
    if (histogram) return refuse(kTypePage, "ComboMaximum", "Invalid histogram maximum.");
    histogramMaximum = "auto";
  }
  // Compared only when both bounds are given; equal bounds are refused too, since the range would
  // be empty.
  if (!IsAuto(histogramMinimum) && !IsAuto(histogramMaximum) && histogram && maximum <= minimum)
    return refuse(kTypePage, "ComboMaximum", "Histogram maximum must be greater than minimum.");
  for (int axis = 0; axis < 2; ++axis) {
    const GraphAxisEntries& a = axes.at(static_cast<std::size_t>(axis));
    // An automatic axis ignores its bounds and factor, so nothing on it is checked, its tick text
    // included.
    if (a.autoScale) continue;
    const bool x = axis == 0;
    double low = 0, high = 0;
    if (!Number(a.minimum, low))
      return refuse(kScalingPage, x ? "TextXMin" : "TextYMin", x ? "Invalid x-axis minimum." : "Invalid y-axis minimum.");
    if (!Number(a.maximum, high))
      return refuse(kScalingPage, x ? "TextXMax" : "TextYMax", x ? "Invalid x-axis maximum." : "Invalid y-axis maximum.");
    // Both bounds are in the same power of ten, so their order can be tested without scaling them
    // first.
    if (low >= high)
      return refuse(kScalingPage, x ? "TextXMax" : "TextYMax",
                    x ? "Maximum x-value must be higher than minimum x-value."
                      : "Maximum y-value must be higher than minimum y-value.");
    int ticks = 0;
    if (!IsAuto(a.ticks)) {
      if (!WholeNumber(a.ticks, ticks)) return refuse(kScalingPage, x ? "ComboXTicks" : "ComboYTicks", "Invalid number of ticks.");
      if (ticks < 1 || ticks > 20)
        return refuse(kScalingPage, x ? "ComboXTicks" : "ComboYTicks", "Number of ticks must be between 1 and 20.");
    }
    if (!ScaleFactorTextExponent(a.scaleFactor))
      return refuse(kScalingPage, x ? "ComboXScaleFactor" : "ComboYScaleFactor",
                    x ? "Numeric x-axis scale factor must be an integer between -100 and 100."
                      : "Numeric y-axis scale factor must be an integer between -100 and 100.");
  }
  return std::nullopt;
}

void GraphDefinition::FillOptionsDialog(GraphOptionsEntries& e) const {
  const bool plot = graphType_ == kPPGraph || graphType_ == kQQGraph;
  e.typePageEnabled = !plot;
  e.firstPage = plot ? kScalingPage : kTypePage;
  e.curveTypeOption = CurveTypeIsAuto ? 3 : curveType_;
  e.bins = HistogramBinsIsAuto ? "auto" : std::to_string(HistogramBins);
  e.histogramMinimum = HistogramMinimumIsAuto ? "auto" : NumberText(HistogramMinimum);
  e.histogramMaximum = HistogramMaximumIsAuto ? "auto" : NumberText(HistogramMaximum);
  for (int axis = 0; axis < 2; ++axis) {
    const bool x = axis == 0;
    GraphAxisEntries& a = e.axes.at(static_cast<std::size_t>(axis));
    // The stored numeric exponent counts only in mode 1; for other modes the exponent follows from
    // the mode, and the text is the mode's name.
    const int32_t mode = x ? XAxisScaleFactorMode : YAxisScaleFactorMode;
    int exponent = x ? XAxisNumericScaleFactor : YAxisNumericScaleFactor;
    a.autoScale = x ? XAxisIsAuto : YAxisIsAuto;
    a.ticks = (x ? XAxisTicksIsAuto : YAxisTicksIsAuto) ? "auto" : std::to_string(x ? XAxisTicks : YAxisTicks);
    if (mode == 1) {
      a.scaleFactor = std::to_string(exponent);
    } else {
      exponent = ScaleFactorExponent(mode);
      a.scaleFactor = ScaleFactorText(mode);
    }
    a.exponent = exponent;
    // The stored bound is divided for display: 25000 at exponent 3 shows as 25, and
    // ReadOptionsDialog multiplies it back.
    const double power = std::pow(10.0, exponent);
    a.minimum = NumberText((x ? XAxisMin : YAxisMin) / power);
    a.maximum = NumberText((x ? XAxisMax : YAxisMax) / power);
    a.showScaleFactorLabel = x ? XAxisShowScaleFactorLabel : YAxisShowScaleFactorLabel;
    a.gridLines = x ? XAxisDisplayGrid : YAxisDisplayGrid;
  }
  // Indexed by graph type, then curve, so the rows must stay in the order of the type numbers.
  static const char* const kLabels[5][2] = {
      {"Input", "Fit"}, {"Difference", ""}, {"PP", ""}, {"QQ", ""}, {"Primary", "Overlay"}};
  for (int i = 1; i <= 2; ++i) {
    CurveStyleEntries& row = e.curves.at(static_cast<std::size_t>(i - 1));
    row.visible = i <= numCurves_;
    if (!row.visible) continue;
    const GraphCurve& curve = curves_.at(static_cast<std::size_t>(i - 1));
    row.label = kLabels[graphType_][i - 1];
    const int32_t source = curve.SourceType();
    const bool plotSource = source == kSourcePPResult || source == kSourceQQResult;
    bool curveData = false;
    // Bars are withheld from a fit or difference curve whose input has a nonzero data type, and
    // from P-P and Q-Q results, which lose Solid as well.
    if ((source == kSourceFitResults || source == kSourceFitDifference) && curve.GetCurveInfo().InputHandle != 0)
      curveData = curve.InputDataType() != 0;
    row.styles = {"Points", "Line"};
    if (!plotSource && !curveData) row.styles.push_back("Bars");
    if (!plotSource) row.styles.push_back("Solid");
    // The curve's style when the list offers it, else the list's last.
    row.style = row.styles.back();
    // A P-P curve stored with a style other than Points or Line therefore shows as Line, the last
    // of its two choices.
    for (const std::string& style : row.styles)
      if (EqualsNoCase(style, CurveStyleText(curve.CurveStyle))) row.style = style;
    row.color = curve.Color;
    row.pointStyle = curve.PointStyle;
    row.lineStyle = curve.LineStyle;
    row.fillPattern = curve.FillPattern;
  }
  e.foregroundColor = ForegroundColor;
  e.backgroundColor = BackgroundColor;
  e.mainTitle = MainTitleIsAuto ? "auto" : MainTitle;
  e.mainTitleFontStyle = MainTitleFontStyle;
  e.xAxisTitle = XAxisTitle;
  e.yAxisTitle = YAxisTitle;
  e.axisTitleFontStyle = AxisTitleFontStyle;
  e.displayLegend = DisplayLegend;
  e.displayMean = DisplayMean;
  e.displayMeanEnabled = e.shadingOptionEnabled = graphType_ == kComparisonGraph || graphType_ == kDistributionGraph;
  e.delimiterOption = DelimitersDisplayMode;
  e.shadingColor = DelimiterShadingColor;
  e.saveAsDefault = false;
}

bool GraphDefinition::ReadOptionsDialog(const GraphOptionsEntries& e) {
  CurveTypeIsAuto = e.curveTypeOption == 3;
  // With an automatic type the stored curve type is left as it was.
  if (!CurveTypeIsAuto) SetCurveType(e.curveTypeOption);
  double value = 0;
  // Text that is not a number counts as automatic here, with no message; the same holds for the
  // two histogram bounds below.
  HistogramBinsIsAuto = !Number(e.bins, value);
  HistogramBins = static_cast<int16_t>(HistogramBinsIsAuto ? 0 : std::nearbyint(value));
  HistogramMinimumIsAuto = !Number(e.histogramMinimum, HistogramMinimum);
  // The failed parse may have left a special value behind, so the bound is cleared.
  if (HistogramMinimumIsAuto) HistogramMinimum = 0;
  HistogramMaximumIsAuto = !Number(e.histogramMaximum, HistogramMaximum);
  if (HistogramMaximumIsAuto) HistogramMaximum = 0;
  for (int axis = 0; axis < 2; ++axis) {
    const bool x = axis == 0;
    const GraphAxisEntries& a = e.axes.at(static_cast<std::size_t>(axis));
    bool& isAuto = x ? XAxisIsAuto : YAxisIsAuto;
    double& min = x ? XAxisMin : YAxisMin;
    double& max = x ? XAxisMax : YAxisMax;
    int32_t& mode = x ? XAxisScaleFactorMode : YAxisScaleFactorMode;
    int16_t& factor = x ? XAxisNumericScaleFactor : YAxisNumericScaleFactor;
    isAuto = a.autoScale;
    // An automatic axis drops its manual bounds for the neutral range 0 to 1, without a scale
    // factor.
    if (isAuto) {
      min = 0;
      max = 1;
      mode = 0;
    } else {
      mode = TextToScaleFactor(a.scaleFactor);
      factor = static_cast<int16_t>(ScaleFactorTextExponent(a.scaleFactor).value_or(0));
      const double power = std::pow(10.0, factor);
      if (Number(a.minimum, min)) min *= power;
      if (Number(a.maximum, max)) max *= power;
    }
    bool& ticksAuto = x ? XAxisTicksIsAuto : YAxisTicksIsAuto;
    int16_t& ticks = x ? XAxisTicks : YAxisTicks;
    ticksAuto = IsAuto(a.ticks);
    // Five ticks are stored for an automatic count, and also for unreadable text, which can arrive
    // from an automatic axis because Validate skips it.
    int count = 5;
    if (!ticksAuto) WholeNumber(a.ticks, count);
    ticks = static_cast<int16_t>(count);
    (x ? XAxisShowScaleFactorLabel : YAxisShowScaleFactorLabel) = a.showScaleFactorLabel;
    (x ? XAxisDisplayGrid : YAxisDisplayGrid) = a.gridLines;
  }
  // Runs over the graph's own curves only: the entry row of a missing curve has no style to read.
  for (int i = 1; i <= numCurves_; ++i) {
    const CurveStyleEntries& row = e.curves.at(static_cast<std::size_t>(i - 1));
    GraphCurve& curve = Curves(i);
    curve.Color = row.color;
    curve.PointStyle = row.pointStyle;
    curve.LineStyle = row.lineStyle;
    curve.FillPattern = row.fillPattern;
    curve.CurveStyle = TextToCurveStyle(row.style);
  }
  ForegroundColor = e.foregroundColor;
  BackgroundColor = e.backgroundColor;
  DelimiterShadingColor = e.shadingColor;
  MainTitleIsAuto = IsAuto(e.mainTitle);
  MainTitle = MainTitleIsAuto ? std::string() : e.mainTitle;
  MainTitleFontStyle = static_cast<int16_t>(e.mainTitleFontStyle);
  XAxisTitle = e.xAxisTitle;
  YAxisTitle = e.yAxisTitle;
  AxisTitleFontStyle = static_cast<int16_t>(e.axisTitleFontStyle);
  DisplayLegend = e.displayLegend;
  DisplayMean = e.displayMean;
  DelimitersDisplayMode = e.delimiterOption;
  return e.saveAsDefault;
}

}  // namespace vxkmodel
