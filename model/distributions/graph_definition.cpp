/*
 * Draws a graph of one or two curves with axes, titles, delimiters and mean markers, and also
 * prints it, sends it to Excel and stores its settings. Init must come first; it fills the
 * settings from a record, a defaults file or built-in values. After a change UpdateGraph
 * recomputes the curves and axes and ends in Repaint, which fits the margins and calls Paint.
 * Paint records the axis limits and plot edges it drew with, and the coordinate conversions and
 * mouse handling rely on that record. While redraw_ is off, none of these three does anything, so
 * several settings can change before one redraw.
 */
#include "graph_definition.h"

#include <algorithm>
#include <cmath>

#include <vexa/charts/graphics_server.h>

#include "binary_record.h"
#include "distribution.h"
#include "graph_options.h"
#include "graph_delimiters.h"
#include "graph_in_excel.h"
#include "graph_util.h"
#include "messages.h"
#include "new_windows.h"
#include "number_text.h"
#include "vb_util.h"

namespace vxkmodel {
namespace {

// Implies 96 pixels per inch, as 1440 / 15 = 96.
constexpr double kTwipsPerPixel = 15;
// The printer's resolution, in which its page measures come.
constexpr double kPrinterDotsPerInch = 300;
constexpr double kTwipsPerInch = 1440;

// Indexed by scale factor mode, in the same order as the exponents in ScaleFactorExponent, so the
// two tables must change together.
const char* const kScaleFactorTexts[] = {"none",     "custom",      "thousands", "thousandths",
                                         "millions", "millionths",  "billions",  "billionths"};
// Modes 0 and 1 are blank here because SetUpAxis writes no line for 0 and composes the power of
// ten itself for 1.
const char* const kScaleLineTexts[] = {"", "", "Thousands", "Thousandths", "Millions", "Millionths", "Billions",
                                       "Billionths"};

// The curve's source and the data set's kind of a definition's default curve type.
bool IsCumulativeData(const GraphCurve& curve) {
  // The handle is tested first because InputDataType throws for a curve without data.
  const GraphCurveInfo& info = curve.GetCurveInfo();
  return info.InputHandle != 0 && curve.InputDataType() == 2;
}

}  // namespace

// Mode 1 (custom) gives 0 like "none", since its exponent is held by the axis' own numeric scale
// factor. Modes outside 0 to 7 give 0 too.
int ScaleFactorExponent(int32_t mode) {
  static const int kExponents[] = {0, 0, 3, -3, 6, -6, 9, -9};
  return mode >= 0 && mode <= 7 ? kExponents[mode] : 0;
}

std::string ScaleFactorText(int32_t mode) { return mode >= 0 && mode <= 7 ? kScaleFactorTexts[mode] : ""; }

// The search skips "custom", and anything unmatched falls through to mode 1, so "custom" and
// unknown text give the same answer.
int32_t TextToScaleFactor(const std::string& text) {
  const std::string trimmed = Trim(text);
  for (int32_t mode = 0; mode <= 7; ++mode)
    if (mode != 1 && EqualsNoCase(trimmed, kScaleFactorTexts[mode])) return mode;
  return 1;
}

GraphDefinition::GraphDefinition() : delimiters_(std::make_unique<vxkmodel::Delimiters>()) {}
GraphDefinition::~GraphDefinition() { Terminate(); }

// Prepares the graph with redrawing off, so nothing is painted from half-set values. An error in
// the caller's own record is returned, while an unusable defaults file leads to the built-in
// values.
ErrorCode GraphDefinition::Init(GraphOwner& parent, int32_t graphType, vexa::ui::Grid* statsGrid,
                                int firstDelimiterRow, RecordReader* file, int pixelWidth, int pixelHeight) {
  redraw_ = false;
  parent_ = &parent;
  graphType_ = graphType;
  // Set before any reading, because the record does not hold the number of curves.
  numCurves_ = graphType == kComparisonGraph || graphType == kDistributionGraph ? 2 : 1;
  control_ = std::make_unique<vexa::charts::GraphControl>(vexa::charts::graphicsServer(), pixelWidth, pixelHeight);
  canvas_ = std::make_unique<vexa::charts::ClippedDrawing>(control_->server());
  // Declared outside the block below because `file` may point to it until the reading is done.
  RecordReader defaults("");
  if (!file) {
    defaults = RecordReader::Open(DefaultsPath(DefaultsFileName()));
    if (defaults.opened()) file = &defaults;
  }
  ErrorCode code = 0;
  if (file) {
    code = ReadFromFile(*file, statsGrid, firstDelimiterRow);
    // A damaged defaults file is passed over: the built-in defaults apply.
    if (code != 0 && file == &defaults) file = nullptr;
  }
  if (!file) {
    // After a damaged defaults file this initializes the curves a second time, replacing whatever
    // the failed read left in them.
    for (int i = 1; i <= numCurves_ && code == 0; ++i) code = Curves(i).Init(*this, i, graphType_, nullptr);
    SetDefaults();
    code = delimiters_->Init(*this, statsGrid, firstDelimiterRow, nullptr);
  }
  if (code != 0) return code;
  ComputeDrawOrder();
  ConfigureInterfaceElements();
  // Only permits drawing from now on; the first picture needs a later call of UpdateGraph or
  // SetRedraw.
  redraw_ = true;
  return 0;
}

// The canvas was built on the control's server, so it goes before the control. Later calls of
// UpdateGraph, Repaint and Paint return at once.
void GraphDefinition::Terminate() {
  redraw_ = false;
  canvas_.reset();
  control_.reset();
}

// Turning redrawing on also brings the picture up to date with everything changed meanwhile, and
// clears the curves' error codes so that each is tried again.
void GraphDefinition::SetRedraw(bool redraw) {
  redraw_ = redraw;
  if (redraw) UpdateGraph(true);
}

// Neither redraws nor switches the automatic choice off. A caller that wants the type to last must
// clear CurveTypeIsAuto, or the next UpdateGraph replaces it.
void GraphDefinition::SetCurveType(int32_t curveType) {
  curveType_ = curveType;
  ConfigureInterfaceElements();
}

// Needs graphType_ and numCurves_ already set. The curve type itself is left alone, since with
// CurveTypeIsAuto on UpdateGraph chooses it.
void GraphDefinition::SetDefaults() {
  for (int i = 1; i <= numCurves_; ++i) Curves(i).SetDefaults();
  CurveTypeIsAuto = true;
  HistogramBinsIsAuto = true;
  HistogramBins = 0;
  HistogramMaximumIsAuto = true;
  HistogramMaximum = 1;
  HistogramMinimumIsAuto = true;
  HistogramMinimum = 0;
  XAxisIsAuto = YAxisIsAuto = true;
  XAxisMin = YAxisMin = 0;
  XAxisMax = YAxisMax = 1;
  XAxisTicks = YAxisTicks = 11;
  XAxisTicksIsAuto = YAxisTicksIsAuto = true;
  XAxisScaleFactorMode = YAxisScaleFactorMode = 0;
  XAxisNumericScaleFactor = YAxisNumericScaleFactor = 0;
  XAxisShowScaleFactorLabel = YAxisShowScaleFactorLabel = true;
  XAxisDisplayGrid = YAxisDisplayGrid = false;
  ForegroundColor = 0;
  BackgroundColor = 15;
  MainTitleIsAuto = true;
  MainTitle.clear();
  MainTitleFontStyle = 0;
  XAxisTitle = graphType_ == kPPGraph ? "Input p-value" : graphType_ == kQQGraph ? "Input quantile" : "";
  YAxisTitle = graphType_ == kPPGraph ? "Fitted p-value" : graphType_ == kQQGraph ? "Fitted quantile" : "";
  AxisTitleFontStyle = 0;
  DisplayLegend = false;
  DisplayMean = false;
  DelimitersDisplayMode = kDelimitersLines;
  DelimiterShadingColor = 7;
}

int32_t GraphDefinition::DefaultCurveType() const {
  switch (graphType_) {
    case kComparisonGraph: case kDifferenceGraph:
      return parent_->FitInputDataType() == 2 ? kCurveCumulativeAscending : kCurveDensity;
    case kDistributionGraph: {
      // The first curve alone decides for a distribution graph, whatever the second one shows.
      const GraphCurve& curve = curves_[0];
      const GraphCurveInfo& info = curve.GetCurveInfo();
      if (info.SourceType == kSourceFunction) return info.Dist && info.Dist->distID() == 6 ? 1 : 0;
      // A fit must still be present to be asked for its data's kind, while input data needs no
      // fit.
      if (info.SourceType == kSourceFitResults || info.SourceType == kSourceInputData)
        return (info.SourceType == kSourceInputData || info.FitResult) && IsCumulativeData(curve) ? 1 : 0;
      return kCurveDensity;
    }
    default: return kCurveDensity;
  }
}

std::string GraphDefinition::DefaultsFileName() const {
  static const char* const kNames[] = {"ComparisonGraph.def", "DifferenceGraph.def", "PPGraph.def", "QQGraph.def",
                                       "DistributionGraph.def"};
  return graphType_ >= 0 && graphType_ <= 4 ? kNames[graphType_] : "";
}

// The order matters: the curve type is settled first, then the X axis, then the curves' points,
// and the Y axis last, once the points exist. Does nothing while redrawing is off or the control
// is gone.
ErrorCode GraphDefinition::UpdateGraph(bool resetCurveStatus) {
  if (!redraw_ || !control_) return 0;
  if (CurveTypeIsAuto) SetCurveType(DefaultCurveType());
  for (int i = 1; i <= numCurves_; ++i) {
    // Without the reset a curve that failed earlier keeps its error code, as when only the
    // window's size has changed.
    if (resetCurveStatus) Curves(i).Status = 0;
    Curves(i).PrepareDrawing();
  }
  SetUpAxis(0);
  for (int i = 1; i <= numCurves_; ++i) Curves(i).ConstructDrawing();
  SetUpAxis(1);
  vexa::charts::GraphControl& control = *control_;
  control.foregroundColor = ForegroundColor;
  control.backgroundColor = BackgroundColor;
  control.textKinds[0].style = MainTitleFontStyle;
  control.textKinds[1].style = AxisTitleFontStyle;
  control.mainTitle = MainTitleText();
  // The style adds up as 2 for the X axis' grid and 1 for the Y axis' grid, so both give 3.
  control.gridStyle = XAxisDisplayGrid && YAxisDisplayGrid ? 3 : XAxisDisplayGrid ? 2 : YAxisDisplayGrid ? 1 : 0;
  // A free strip under the X axis' labels and title lines for the delimiter bar and its value labels.
  const auto titleLines = control.xAxisTitle.empty() ? 0 : 1 + std::count(control.xAxisTitle.begin(), control.xAxisTitle.end(), '\n');
  // A title of one line reserves 25 + 55 = 80 units, a title with a scale line below it 135, and
  // no title 25.
  control.bottomReserve = delimiters_->AreShown() ? 25 + 55 * static_cast<double>(titleLines) : 0;
  // Two curves of like kind would cover each other. Discrete lines are moved apart by 0.03 to
  // either side, and the second curve's bars are made narrower so that both sets can be seen.
  if (numCurves_ == 2) {
    const int32_t k1 = Curves(1).DrawKind(), k2 = Curves(2).DrawKind();
    if (k1 == 10 && k2 == 10) {
      Curves(1).DiscreteLineOffset = -0.03;
      Curves(2).DiscreteLineOffset = 0.03;
    } else if ((k1 == 6 || k1 == 14) && (k2 == 6 || k2 == 14)) {
      Curves(2).BarSqueezeFraction = 0.6;
    } else if (k1 == 4 && k2 == 4) {
      Curves(2).BarSqueezeFraction = 0.75;
    }
  }
  ComputeDrawOrder();
  Repaint();
  return 0;
}

// Runs before every painting, because the reserves change the plot's width and with it all
// coordinates that Paint records.
void GraphDefinition::KeepRoomForDelimiters() {
  // Room right of the plot for the second delimiter's spin button (pixels in world units, whose height is fixed).
  // Beyond the spin buttons on either side, room for the tails' probabilities, which a bar with a delimiter near the
  // plot's end has none for: measured at each drawing, as the figures change with the delimiters. A graph too narrow
  // to spare that room shows a probability in its part of the bar where it can.
  if (!delimiters_->AreShown()) {
    control_->rightReserve = control_->leftReserve = 0;
    return;
  }
  const double worldPerPixel =
      double(vexa::charts::GraphicsServer::kWorldHeight) / std::max(1, control_->pixelHeight());
  const double spin = (kSpinButtonWidth + 2 * kSpinButtonGap) * worldPerPixel;
  const double tail = delimiters_->TailTextWidth(control_->server());  // loads the bar's font
  const double label = tail + TextWidth(control_->server(), " ") + 10;
  // Sets the margins, lays the control out again and tells whether the middle probability fits.
  // The margins of the last call stay in force, so the tails keep their room only if the first
  // trial succeeds. They are not tried at all when one label takes more than a quarter of the
  // graph's width.
  const auto reserve = [&](bool tails) {
    control_->rightReserve = spin + (tails ? label : 0);
    control_->leftReserve = tails ? spin + label : 0;
    control_->layout();
    return delimiters_->MiddleFits(control_->server(), control_->plotWidth());
  };
  // The middle probability comes first: the tails give up their room where it would leave the middle one none.
  if (label > 0.25 * control_->pixelWidth() * worldPerPixel || (!reserve(true) && reserve(false))) reserve(false);
}

// Uses the axes and points already computed, so a changed setting that affects them needs
// UpdateGraph instead.
void GraphDefinition::Repaint() {
  if (!redraw_ || !control_) return;
  KeepRoomForDelimiters();
  control_->setDrawMode(2);
  Paint();
}

// Axis 0 is X and 1 is Y. The references write straight back into the settings, so an automatic
// axis leaves its computed limits, ticks and scale factor there for the dialog, the file and the
// conversions.
void GraphDefinition::SetUpAxis(int axis) {
  const bool x = axis == 0;
  bool& isAuto = x ? XAxisIsAuto : YAxisIsAuto;
  double& axisMin = x ? XAxisMin : YAxisMin;
  double& axisMax = x ? XAxisMax : YAxisMax;
  int16_t& ticks = x ? XAxisTicks : YAxisTicks;
  int32_t& mode = x ? XAxisScaleFactorMode : YAxisScaleFactorMode;
  int16_t& factor = x ? XAxisNumericScaleFactor : YAxisNumericScaleFactor;
  if (isAuto) {
    double lo = kPlusInfinity, hi = kMinusInfinity;
    // In a comparison graph the first curve alone sets the X range; the Y range takes in both
    // curves.
    const int counted = x && graphType_ == kComparisonGraph ? 1 : numCurves_;
    for (int i = 1; i <= counted; ++i) {
      // These reversed infinities are neutral for min and max, so a curve that leaves them
      // unchanged does not affect the range.
      double cMin = kPlusInfinity, cMax = kMinusInfinity;
      if (x) Curves(i).DefaultGraphDomain(cMin, cMax);
      else Curves(i).DefaultGraphRange(cMin, cMax);
      lo = std::min(lo, cMin);
      hi = std::max(hi, cMax);
    }
    bool extendLow = false, extendHigh = false;
    // No curve gave a usable range, so the axis shows 0 to 1.
    if (std::fabs(lo) >= kPlusInfinity || std::fabs(hi) >= kPlusInfinity) {
      lo = 0;
      hi = 1;
    } else if (hi > lo && (graphType_ == kComparisonGraph || graphType_ == kDifferenceGraph ||
                           graphType_ == kDistributionGraph)) {
      // The low end of a Y axis is not extended, and its high end only for density curves, so the
      // top of a cumulative curve's axis gets no extra step.
      extendLow = x;
      extendHigh = x || curveType_ == kCurveDensity;
    }
    double niceMin = 0, niceMax = 1, step = 0.1;
    int count = 11;
    // Both ends count as ticks: 0 to 50 in steps of 10 gives 1 + 5 = 6. If no range is found, 0 to
    // 1 goes with the 11 ticks set above.
    if (NiceAxisRange(lo, hi, niceMin, niceMax, step, extendLow, extendHigh))
      count = static_cast<int>(std::nearbyint(1 + (niceMax - niceMin) / step));
    else
      niceMin = 0, niceMax = 1;
    ChooseScaleFactor(axis, niceMax, niceMin, count, mode, factor);
    axisMin = niceMin;
    axisMax = niceMax;
    ticks = static_cast<int16_t>(count);
  } else if (x ? XAxisTicksIsAuto : YAxisTicksIsAuto) {
    // Limits set by the user stay as they are; only the number of ticks is worked out.
    ticks = static_cast<int16_t>(AutoTickCount(axisMin, axisMax));
  }
  // Only the labels are divided; the limits stay in data units. With factor 3 a limit of 5000 is
  // labelled 5.
  const double power = std::pow(10.0, factor);
  SetAxisLabels(*control_, axis, axisMin / power, axisMax / power, ticks);

  std::string title = x ? XAxisTitle : YAxisTitle;
  std::string scaleLine;
  if (x ? XAxisShowScaleFactorLabel : YAxisShowScaleFactorLabel) {
    if (mode == 1) scaleLine = "Values x 10^" + std::to_string(factor);
    else if (mode >= 2 && mode <= 7) scaleLine = std::string("Values in ") + kScaleLineTexts[mode];
  }
  // The scale factor goes on a line of its own, and UpdateGraph counts the line breaks in the X
  // title to reserve the height for it.
  if (!scaleLine.empty()) title = title.empty() ? scaleLine : title + "\n" + scaleLine;
  (x ? control_->xAxisTitle : control_->yAxisTitle) = title;
}

// Picks the power of ten by which the axis' labels are divided, from the larger of the two limits'
// magnitudes. A named mode is used where the graph type allows one, otherwise a plain power of ten
// or no scaling.
void GraphDefinition::ChooseScaleFactor(int axis, double max, double min, int ticks, int32_t& mode,
                                        int16_t& factor) const {
  double m = std::max(std::fabs(min), std::fabs(max));
  if (axis == 0) {
    const double step = (max - min) / std::max(ticks - 1, 1);
    // Dividing labels that are one unit or less apart would only add decimals, so an axis such as
    // 0 to 10 by 1 stays unscaled.
    if (m >= 1 && step <= 1) {
      mode = 0;
      factor = 0;
      return;
    }
    // Far from zero the step decides instead. From 1,000,000 to 1,000,100 by 10, m becomes 10 and
    // the factor 1, which ends as no scaling, so neighbouring labels still differ visibly.
    if (m >= 1 && step >= 1 && m > 1000 * step) m = step;
  }
  // 0.43429 is just under 1 / ln 10, so d is nearly the decimal logarithm: 1000 gives 2.99997, and
  // the added 0.001 lets it truncate to 3. Below 1 the floor is taken, so 0.005 with d = -2.3
  // gives -3. A limit of zero gives 0.
  const double d = m > 0 ? 0.43429 * std::log(m) : 0;
  const double e = d > 0 ? std::trunc(0.001 + d) : std::floor(d);
  factor = static_cast<int16_t>(std::nearbyint(e));
  const bool typeAllows = graphType_ == kQQGraph ||
                          (axis == 0 && (graphType_ == kComparisonGraph || graphType_ == kDifferenceGraph ||
                                         graphType_ == kDistributionGraph));
  // Exponents -1 to 2 need no name, and beyond -9 to 11 there is none.
  const bool named = factor >= -9 && factor <= 11 && !(factor >= -1 && factor <= 2) && typeAllows;
  mode = 1;
  if (named) {
    // Exponents are gathered into groups of three: a limit of 50,000 has exponent 4 and becomes
    // thousands with factor 3, and 0.05 has exponent -2 and becomes thousandths.
    if (factor >= 3 && factor <= 5) mode = 2, factor = 3;
    else if (factor >= 6 && factor <= 8) mode = 4, factor = 6;
    else if (factor >= 9) mode = 6, factor = 9;
    else if (factor <= -7) mode = 7, factor = -9;
    else if (factor <= -4) mode = 5, factor = -6;
    else mode = 3, factor = -3;
    return;
  }
  // Inside this window the labels stay unscaled; outside it mode 1 remains. On a comparison
  // graph's Y axis a limit of 50 (exponent 1) is left plain, while 500 is shown as values x 10^2.
  int low = -1, high = 1;  // the kind's plain window
  if (graphType_ == kQQGraph || (axis == 0 && graphType_ != kPPGraph)) low = -2, high = 3;
  if (factor >= low && factor <= high) mode = 0, factor = 0;
}

// An automatic title comes from the second curve in a comparison graph and joins both in a
// distribution graph, where an empty one is left out. A title of the user's is cut at 80
// characters as well.
std::string GraphDefinition::MainTitleText() const {
  std::string title;
  if (!MainTitleIsAuto) {
    title = MainTitle;
  } else if (graphType_ == kComparisonGraph) {
    title = curves_[1].TitleText();
  } else if (graphType_ == kDistributionGraph) {
    const std::string t1 = curves_[0].TitleText(), t2 = curves_[1].TitleText();
    title = t1.empty() ? t2 : t2.empty() ? t1 : t1 + " vs " + t2;
  } else {
    title = curves_[0].TitleText();
  }
  return title.substr(0, 80);
}

// The heavier curve is drawn first and so lies behind. A curve of kind 7 to 10 (weight 2) thus
// goes over unpatterned bars (5), and a patterned fill over an unpatterned one of the same group.
// Equal weights keep curve 1 first.
void GraphDefinition::ComputeDrawOrder() {
  drawOrder_ = {1, 2};
  if (numCurves_ < 2) return;
  const auto weight = [](const GraphCurve& curve) {
    const int32_t k = curve.DrawKind();
    if (k >= 1 && k <= 3) return 1;
    if (k >= 7 && k <= 10) return 2;
    if ((k >= 4 && k <= 6) || k == 14) return curve.FillPattern != 0 ? 3 : 5;
    if (k >= 11 && k <= 13) return curve.FillPattern != 0 ? 4 : 7;
    return 0;
  };
  if (weight(curves_[0]) < weight(curves_[1])) drawOrder_ = {2, 1};
}

// The conversions use these copies rather than the settings, so they match the picture on screen
// even when a limit has since changed. The view must already be selected, as its extents are read
// here.
void GraphDefinition::RecordGeometry() {
  vexa::charts::GraphicsServer& gs = control_->server();
  drawnXMin_ = XAxisMin;
  drawnXMax_ = XAxisMax;
  drawnYMin_ = YAxisMin;
  drawnYMax_ = YAxisMax;
  plotLeft_ = control_->plotLeft();
  plotLower_ = control_->plotBottom();
  plotRight_ = plotLeft_ + control_->plotWidth();
  plotUpper_ = plotLower_ + control_->plotHeight();
  viewX_ = gs.GSGetVXExt();
  viewY_ = gs.GSGetVYExt();
}

void GraphDefinition::Paint() {
  if (!redraw_ || !control_) return;
  parent_->ShowAutoscaleButton(!XAxisIsAuto || !YAxisIsAuto);
  vexa::charts::GraphicsServer& gs = control_->server();
  gs.GSUseView(control_->viewId(), 0);
  RecordGeometry();
  // The clip area is one pixel higher than the plot, so a curve running along the top edge keeps
  // its full line.
  canvas_->setClip(plotLeft_, plotLower_, plotRight_ - plotLeft_, plotUpper_ - plotLower_ + 1 / PixelsPerGSUnit());
  for (int i = 0; i < numCurves_; ++i) Curves(drawOrder_[static_cast<std::size_t>(i)]).Draw();
  canvas_->clearClip();
  // The frame's upper and right sides are drawn after the curves, so that a filled curve does not
  // cover them.
  if (ForegroundColor >= 0 && ForegroundColor <= 14) {
    gs.GSLineAbs(plotLeft_, plotUpper_, plotRight_, plotUpper_, 0, 0, ForegroundColor);
    gs.GSLineAbs(plotRight_, plotLower_, plotRight_, plotUpper_, 0, 0, ForegroundColor);
  }
  // Drawn with the clip cleared, because the delimiter bar lies below the plot.
  delimiters_->Draw();
  if (DisplayMean) DrawMeanMarkers();
  parent_->GraphRedrawn();
}

// Labels each usable curve's mean, with a symbol at its place on the X axis. P-P and Q-Q graphs
// have none, as their axes do not show the distribution's values.
void GraphDefinition::DrawMeanMarkers() {
  if (graphType_ != kComparisonGraph && graphType_ != kDistributionGraph) return;
  vexa::charts::GraphicsServer& gs = control_->server();
  SetSymbolSize(gs, 175000 / (control_->pixelHeight() * kTwipsPerPixel));
  gs.GSLoadRFont(2, 0, 90, 0);
  for (int i = 1; i <= numCurves_; ++i) {
    GraphCurve& curve = Curves(i);
    if (curve.Status != 0) continue;
    const double mean = curve.GetStats().entries[0].value;
    // Written as a negated test so that a mean that is not a number is skipped too, along with one
    // on or beyond the axis limits.
    if (!(XAxisMin < mean && mean < XAxisMax)) continue;
    const std::string text = " Mean = " + FormatNumber(mean, 2, XAxisMax - XAxisMin, 5) + " ";
    const double w = TextWidth(gs, text);
    const double gx = DataXToGSX(mean);
    // Centres the label on the mean, then moves it inside the plot: with the right edge at 900, a
    // width of 200 and the mean at 850, it starts at 700. A label wider than the plot is left out,
    // and its symbol with it.
    const double left = std::max(std::min(gx + w / 2, plotRight_) - w, plotLeft_);
    if (left + w > plotRight_) continue;
    // Curve 1's label is at 7/8 of the plot's height and curve 2's at 6/8, so close means do not
    // put one over the other.
    const double y = ((8 - i) * plotUpper_ + i * plotLower_) / 8;
    const double h = TextHeight(gs, text);
    gs.GSBox2D(left, y, w, 1.5 * h, vexa::charts::kBoxFilledNoBorder, BackgroundColor);
    DrawText(gs, left, y + 0.35 * h, kTextAtPoint, curve.Color, text);
    gs.GSSymbol(gx, y, 5, BackgroundColor);
  }
}

// A missing value passes through unchanged, and so does any value while the drawn range has no
// width, which would otherwise divide by zero.
double GraphDefinition::DataXToGSX(double x) const {
  if (x == kNotAvailable || drawnXMax_ == drawnXMin_) return x;
  return (x - drawnXMin_) * (plotRight_ - plotLeft_) / (drawnXMax_ - drawnXMin_) + plotLeft_;
}

double GraphDefinition::DataYToGSY(double y) const {
  if (y == kNotAvailable || drawnYMax_ == drawnYMin_) return y;
  return (y - drawnYMin_) * (plotUpper_ - plotLower_) / (drawnYMax_ - drawnYMin_) + plotLower_;
}

double GraphDefinition::GSXToDataX(double gsX) const {
  if (gsX == kNotAvailable || plotRight_ == plotLeft_) return gsX;
  return (gsX - plotLeft_) * (drawnXMax_ - drawnXMin_) / (plotRight_ - plotLeft_) + drawnXMin_;
}

// Gives 1 until a view width is known, so that callers may divide by it.
double GraphDefinition::PixelsPerGSUnit() const {
  return control_ && viewX_ > 0 ? control_->pixelWidth() / viewX_ : 1;
}

double GraphDefinition::PixelsPerXDataUnit() const {
  return drawnXMax_ == drawnXMin_ ? 0 : PixelsPerGSUnit() * (plotRight_ - plotLeft_) / (drawnXMax_ - drawnXMin_);
}

double GraphDefinition::ApplyAxisScaleFactor(int axis, double value) const {
  if (IsSpecialValue(value)) return value;
  return value / std::pow(10.0, axis == 0 ? XAxisNumericScaleFactor : YAxisNumericScaleFactor);
}

// A new size needs a new control, and the canvas is moved to it before the old control is
// released. Sizes below one pixel count as one.
void GraphDefinition::RedrawControl(int pixelWidth, int pixelHeight) {
  if (!control_) return;
  if (pixelWidth != control_->pixelWidth() || pixelHeight != control_->pixelHeight()) {
    auto resized = std::make_unique<vexa::charts::GraphControl>(control_->server(), std::max(1, pixelWidth),
                                                                std::max(1, pixelHeight));
    canvas_ = std::make_unique<vexa::charts::ClippedDrawing>(resized->server());
    control_ = std::move(resized);
  }
  UpdateGraph(false);
}

void GraphDefinition::MouseEvent(int kind, int button, double x, double y) {
  if (!control_) return;
  const double gsX = x / control_->pixelWidth() * viewX_;
  // Window pixels count downwards and view units upwards, so a quarter of the way down becomes
  // 0.75 of the view's height.
  const double gsY = (1 - y / control_->pixelHeight()) * viewY_;
  if (kind == 0) parent_->BringToFront();
  // The button may have been released outside the window. The move then counts as one without a
  // button, so a delimiter does not go on following the mouse.
  if (kind == 1 && button == 1 && !parent_->LeftButtonDown()) button = 0;
  // During a drag the pointer keeps its shape; otherwise it shows the sizing form only near a
  // delimiter and within the plot's height.
  if (!(kind == 1 && button == 1)) {
    int h = delimiters_->DelimiterNearX(gsX);
    if (!(gsY > plotLower_ && gsY < plotUpper_)) h = 0;
    parent_->SetSizingPointer(h != 0);
  }
  if (button == 1) delimiters_->MouseEvent(kind, gsX, gsY);
  else if (button == 2 && kind == 2) parent_->ShowGraphPopupMenu();
}

// P-P and Q-Q graphs have no choice of curve type, so the selection is -1 and the list is
// disabled.
GraphToolStates GraphDefinition::ToolStates() const {
  GraphToolStates states;
  states.graphTypeSelection = curveType_;
  states.curveStyleToolsEnabled = graphType_ == kComparisonGraph || graphType_ == kDistributionGraph;
  states.graphTypeEnabled = states.curveStyleToolsEnabled || graphType_ == kDifferenceGraph;
  if (!states.graphTypeEnabled) states.graphTypeSelection = -1;
  return states;
}

namespace {

// One set of hooks serves all graphs; as a local static it is built at first use, whichever graph
// asks first.
GraphDefinition::FrameHooks& FrameHooksOfAllGraphs() {
  static GraphDefinition::FrameHooks hooks;
  return hooks;
}

}  // namespace

void GraphDefinition::SetFrameHooks(FrameHooks hooks) { FrameHooksOfAllGraphs() = std::move(hooks); }

const GraphDefinition::FrameHooks& GraphDefinition::Frame() { return FrameHooksOfAllGraphs(); }

void GraphDefinition::ConfigureInterfaceElements() {
  if (parent_) parent_->ConfigureGraphTools(ToolStates());
  if (Frame().toolsChanged) Frame().toolsChanged();
}

// Returns false for a tool it does not know, so the caller can pass it on. True means only that
// the tool was recognized; errors are reported here.
bool GraphDefinition::Command(const std::string& tool, int listEntry) {
  // Affects the first curve's style only. The automatic choice must be off before UpdateGraph,
  // which would otherwise put the default type back.
  const auto setStyle = [&](int32_t style, int32_t curveType) {
    CurveTypeIsAuto = false;
    Curves(1).CurveStyle = style;
    SetCurveType(curveType);
    UpdateGraph(true);
  };
  if (tool == "mnuGraph_GraphType") {
    // Entry 3 is "automatic", and the update below then picks the type. Choosing the type already
    // shown leaves the automatic setting as it was.
    if (listEntry == 3) {
      CurveTypeIsAuto = true;
    } else if (listEntry >= 0 && listEntry <= 2 && listEntry != curveType_) {
      SetCurveType(listEntry);
      CurveTypeIsAuto = false;
    }
    UpdateGraph(true);
  } else if (tool == "mnuGraph_DensityArea") {
    setStyle(kStyleSolid, kCurveDensity);
  } else if (tool == "mnuGraph_CumAscLine") {
    setStyle(kStyleLine, kCurveCumulativeAscending);
  } else if (tool == "mnuGraph_CumAscArea") {
    setStyle(kStyleSolid, kCurveCumulativeAscending);
  } else if (tool == "mnuGraph_FormatGraph") {
    ReportCode(ShowDialog());
  } else if (tool == "mnuGraph_DelimiterDefaults") {
    ReportCode(parent_->ShowDelimiterDefaultsDialog());
  } else if (tool == "mnuGraph_GraphInExcel") {
    GraphInExcel();
  } else if (tool == "mnuFile_Print") {
    ReportCode(PrintGraph());
  } else {
    return false;
  }
  return true;
}

// The dialog works on a copy of the settings, so cancelling leaves the graph untouched. Defaults
// are saved after the update, so they hold the recomputed axes; a failure there does not undo the
// user's changes.
ErrorCode GraphDefinition::ShowDialog() {
  if (parent_->BusyDoingSomething()) return errors::Busy;
  GraphOptionsEntries entries;
  FillOptionsDialog(entries);
  if (!parent_->ShowGraphOptionsDialog(entries)) return errors::Cancelled;
  const bool saveAsDefault = ReadOptionsDialog(entries);
  delimiters_->SetUpGrid();
  parent_->UpdateDisplay();
  UpdateGraph(true);
  const ErrorCode code = saveAsDefault ? SaveAsDefaults() : 0;
  parent_->SetDirt();
  return code;
}

ErrorCode GraphDefinition::SaveAsDefaults() const {
  RecordWriter file;
  // Everything is collected in the writer first, so an error here leaves the existing defaults
  // file as it was.
  if (const ErrorCode code = WriteToFile(file); code != 0) return code;
  return file.Save(DefaultsPath(DefaultsFileName())) ? 0 : errors::WriteError;
}

ErrorCode GraphDefinition::PrintGraph() {
  const std::filesystem::path printer = parent_->ChoosePrinterFile();
  if (printer.empty()) return errors::Cancelled;
  vexa::charts::GraphicsServer& gs = control_->server();
  gs.setPrinterFile(printer);
  if (!gs.GSOpenPrn("", "", 0)) return 0;  // errors after the dialog are passed over
  // 1440 / 300 = 4.8 twips per dot.
  const double twipsPerDot = kTwipsPerInch / kPrinterDotsPerInch;
  const double pageWidth = gs.GSGetPrnWid(0) * twipsPerDot, pageHeight = gs.GSGetPrnHt(0) * twipsPerDot;
  // Leaves margins of 1080 twips (0.75 inch) on each side and keeps the graph 1.5 times as wide as
  // high. Paper of 12240 twips (8.5 inches) gives 10080 by 6720. Less than 5760 twips (4 inches)
  // of width is refused, and the printer is closed before the message.
  const double w = pageWidth - 2160, h = std::nearbyint(w / 1.5);
  if (w < 5760 || pageHeight - 2160 < h) {
    gs.GSClosePrn();
    ShowMessage("The graph could not be printed on this paper.");
    return errors::PaperTooSmall;
  }
  const double offset = 1080 / twipsPerDot;
  gs.GSUseView(control_->viewId(), 0);
  gs.GSPrnSetup(offset, offset, offset + w / twipsPerDot, offset + h / twipsPerDot, 0, 0);
  gs.GSPrnOut(0, 1, 0);
  gs.GSClosePrn();
  return 0;
}

// Sends only the curves without an error, and stops at the first step that fails. The code is both
// shown to the user and returned, so a caller need not report it again.
ErrorCode GraphDefinition::GraphInExcel() {
  int valid = 0;
  for (int i = 1; i <= numCurves_; ++i) valid += Curves(i).Status == 0 ? 1 : 0;
  ErrorCode code = 0;
  if (valid == 0) {
    code = errors::NoCurvesToGraph;
  } else {
    using vexa::automation::Variant;
    GraphChartData chart(valid);
    const double xPower = std::pow(10.0, XAxisNumericScaleFactor), yPower = std::pow(10.0, YAxisNumericScaleFactor);
    chart.Chart(4) = Variant(control_->mainTitle);
    chart.Chart(5) = Variant(control_->xAxisTitle);
    chart.Chart(6) = Variant(control_->yAxisTitle);
    chart.Chart(7) = chart.Chart(8) = Variant(BackgroundColor);
    chart.Chart(9) = Variant(XAxisMin / xPower);
    chart.Chart(10) = Variant(XAxisMax / xPower);
    chart.Chart(11) = Variant(YAxisMin / yPower);
    chart.Chart(12) = Variant(YAxisMax / yPower);
    chart.Chart(17) = Variant(int16_t(XAxisDisplayGrid ? 1 : 0));
    chart.Chart(18) = Variant(int16_t(YAxisDisplayGrid ? 1 : 0));
    chart.Chart(19) = Variant(int16_t(DisplayLegend ? 1 : 0));
    chart.Chart(27) = Variant(int16_t(valid));
    // The number of intervals, one less than the ticks: 11 ticks give 10.
    chart.Chart(31) = Variant(int16_t(XAxisTicks - 1));
    chart.Chart(32) = Variant(xPower);
    int series = 0;
    for (int i = 0; i < numCurves_ && code == 0; ++i) {
      // Follows the drawing order so that the series overlap as on screen. Only valid curves
      // advance the series number, which keeps the columns without gaps up to the count given to
      // the chart.
      GraphCurve& curve = Curves(drawOrder_[static_cast<std::size_t>(i)]);
      if (curve.Status == 0) code = curve.GraphInExcel(chart, ++series);
    }
    if (code == 0) code = delimiters_->GraphInExcel(chart);
    if (code == 0) code = CreateChart(*parent_, chart);
    // The chart is left in front, except over a cell's pop-up window, which the user is still working in.
    if (code == 0 && PopupDistWindow()) parent_->BringToFront();
  }
  ReportCode(code);
  return code;
}

// ReadFromFile must read the same fields in the same order and widths; any change here needs its
// counterpart there, and records already saved would no longer fit.
ErrorCode GraphDefinition::WriteToFile(RecordWriter& file) const {
  for (int i = 0; i < numCurves_; ++i) curves_[static_cast<std::size_t>(i)].WriteToFile(file);
  file.Bool(CurveTypeIsAuto);
  file.I32(curveType_);
  file.Bool(HistogramBinsIsAuto);
  file.I16(HistogramBins);
  file.Bool(HistogramMaximumIsAuto);
  file.F64(HistogramMaximum);
  file.Bool(HistogramMinimumIsAuto);
  file.F64(HistogramMinimum);
  for (int axis = 0; axis < 2; ++axis) {
    const bool x = axis == 0;
    file.Bool(x ? XAxisIsAuto : YAxisIsAuto);
    file.F64(x ? XAxisMin : YAxisMin);
    file.F64(x ? XAxisMax : YAxisMax);
    file.Bool(x ? XAxisTicksIsAuto : YAxisTicksIsAuto);
    file.I16(x ? XAxisTicks : YAxisTicks);
    file.I32(x ? XAxisScaleFactorMode : YAxisScaleFactorMode);
    file.I16(x ? XAxisNumericScaleFactor : YAxisNumericScaleFactor);
    file.Bool(x ? XAxisShowScaleFactorLabel : YAxisShowScaleFactorLabel);
    file.Bool(x ? XAxisDisplayGrid : YAxisDisplayGrid);
  }
  file.I16(ForegroundColor);
  file.I16(BackgroundColor);
  file.Bool(MainTitleIsAuto);
  file.String(MainTitle);
  file.I16(MainTitleFontStyle);
  file.String(XAxisTitle);
  file.String(YAxisTitle);
  file.I16(AxisTitleFontStyle);
  file.Bool(DisplayLegend);
  file.Bool(DisplayMean);
  file.I32(DelimitersDisplayMode);
  file.I16(DelimiterShadingColor);
  // Four spare fields, which ReadFromFile reads and drops.
  for (int k = 0; k < 4; ++k) file.I16(0);
  return delimiters_->SaveToFile(file);
}

// Needs numCurves_ and graphType_ from Init, as the record stores neither. The curve type is set
// directly, because Init refreshes the tools once everything is read.
ErrorCode GraphDefinition::ReadFromFile(RecordReader& file, vexa::ui::Grid* statsGrid, int firstDelimiterRow) {
  for (int i = 1; i <= numCurves_; ++i)
    if (const ErrorCode code = Curves(i).Init(*this, i, graphType_, &file); code != 0) return code;
  CurveTypeIsAuto = file.Bool();
  curveType_ = file.I32();
  HistogramBinsIsAuto = file.Bool();
  HistogramBins = file.I16();
  HistogramMaximumIsAuto = file.Bool();
  HistogramMaximum = file.FiniteF64();
  HistogramMinimumIsAuto = file.Bool();
  HistogramMinimum = file.FiniteF64();
  for (int axis = 0; axis < 2; ++axis) {
    const bool x = axis == 0;
    (x ? XAxisIsAuto : YAxisIsAuto) = file.Bool();
    (x ? XAxisMin : YAxisMin) = file.FiniteF64();
    (x ? XAxisMax : YAxisMax) = file.FiniteF64();
    (x ? XAxisTicksIsAuto : YAxisTicksIsAuto) = file.Bool();
    (x ? XAxisTicks : YAxisTicks) = file.I16();
    (x ? XAxisScaleFactorMode : YAxisScaleFactorMode) = file.I32();
    (x ? XAxisNumericScaleFactor : YAxisNumericScaleFactor) = file.I16();
    (x ? XAxisShowScaleFactorLabel : YAxisShowScaleFactorLabel) = file.Bool();
    (x ? XAxisDisplayGrid : YAxisDisplayGrid) = file.Bool();
  }
  ForegroundColor = file.I16();
  BackgroundColor = file.I16();
  MainTitleIsAuto = file.Bool();
  MainTitle = file.String();
  MainTitleFontStyle = file.I16();
  XAxisTitle = file.String();
  YAxisTitle = file.String();
  AxisTitleFontStyle = file.I16();
  DisplayLegend = file.Bool();
  DisplayMean = file.Bool();
  DelimitersDisplayMode = file.I32();
  DelimiterShadingColor = file.I16();
  for (int k = 0; k < 4; ++k) file.I16();
  // Checked once for all the fields above, so on failure the settings may already be partly
  // overwritten. The delimiters are read only from a record that is good so far, as they follow in
  // the same file.
  if (file.failed()) return errors::ReadError;
  return delimiters_->Init(*this, statsGrid, firstDelimiterRow, &file);
}

}  // namespace vxkmodel
