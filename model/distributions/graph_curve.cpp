/*
 * Turns one curve's source (a function, input data, or a fit and its comparisons) into points and
 * draws them on the parent graph or writes them to a chart. PrepareDrawing comes first: it picks
 * the drawing kind and the histogram bins. DefaultGraphDomain can then propose x limits, and once
 * the parent's x axis is set ConstructDrawing has the fitting library compute the points, which
 * DefaultGraphRange, Draw and GraphInExcel read. Status carries the first failure along this path,
 * and later steps do nothing while it is not 0.
 */
#include "graph_curve.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include <vexa/charts/clipped_drawing.h>

#include "binary_record.h"
#include "catalogue.h"
#include "distribution.h"
#include "fit_results.h"
#include "fitting_library.h"
#include "graph_definition.h"
#include "graph_in_excel.h"
#include "graph_util.h"
#include "number_text.h"
#include "vb_util.h"

namespace vxkmodel {
namespace {

using vexa::charts::Vertices;

bool IsDensity(int32_t curveType) { return curveType == kCurveDensity; }

// The chart's (series kind, format) codes of a draw kind.
std::pair<int, int> ChartCodes(int32_t drawKind) {
  // Indexed by the draw kind of ComputeDrawKind, so the order must follow those numbers: kind 7, a
  // line, gives {803, 904}. GraphInExcel also tests the format code to decide which colour and
  // line entries apply.
  static const std::pair<int, int> kCodes[] = {{803, 902}, {803, 900}, {803, 900}, {803, 900}, {800, 901},
                                               {801, 901}, {802, 901}, {803, 904}, {800, 904}, {801, 904},
                                               {802, 902}, {803, 903}, {800, 903}, {801, 903}, {802, 903}};
  return drawKind >= 0 && drawKind <= 14 ? kCodes[drawKind] : kCodes[0];
}

// The stand-in's line (heavy for the thick styles, else the style's dashes) of the two line codes.
void StandInLine(int first, int second, int& kind, int& style) {
  // A thick style loses its second code here: style 6 arrives as 16 and 3 and becomes kind 4,
  // style 0, while style 2 arrives as 0 and 2 and stays kind 0, style 2.
  kind = first == 0 ? 0 : 4;
  style = first == 0 ? second : 0;
}

// A box style: the fill pattern, outlined or not (a solid box without outline is filled to its edge).
int BoxStyle(int16_t pattern, bool outlined) {
  // Patterns outside 0 to 7 are pulled to the nearest end. Only pattern 0 has a form without
  // outline; the other patterns ignore the flag.
  const int p = std::clamp<int>(pattern, 0, 7);
  return outlined || p != 0 ? p : vexa::charts::kBoxFilledNoBorder;
}

}  // namespace

std::string SourceTypeText(int32_t source) {
  static const char* const kTexts[] = {"Function", "Input Data", "Fit Results", "Fit Difference",
                                       "PP Result", "QQ Result",  "None"};
  // The texts stand in the order of the source codes; a code outside the table gives an empty
  // text.
  return source >= 0 && source <= 6 ? kTexts[source] : "";
}

std::string CurveStyleText(int32_t style) {
  static const char* const kTexts[] = {"Points", "Line", "Bars", "Solid"};
  return style >= 0 && style <= 3 ? kTexts[style] : "";
}

// The inverse of CurveStyleText, ignoring case; -1 for a text that is none of the four.
int32_t TextToCurveStyle(const std::string& text) {
  for (int32_t style = 0; style <= 3; ++style)
    if (EqualsNoCase(text, CurveStyleText(style))) return style;
  return -1;
}

// Styles 0 to 4 are thin and keep their number as the second code; 5 to 8 are thick and give
// second codes 2 to 5, with a first code of 4 for single lines and 16 otherwise. Style 6 of a
// polyline thus gives 16 and 3. Any other style returns false and leaves both outputs untouched.
bool LineCodes(int16_t lineStyle, bool singleLine, int& first, int& second) {
  if (lineStyle < 0 || lineStyle > 8) return false;
  if (lineStyle <= 4) {
    first = 0;
    second = lineStyle;
  } else {
    first = singleLine ? 4 : 16;
    second = lineStyle - 3;
  }
  return true;
}

ErrorCode GraphCurve::Init(GraphDefinition& parent, int curveIndex, int32_t graphType, RecordReader* file) {
  parent_ = &parent;
  curveIndex_ = curveIndex;
  graphType_ = graphType;
  // The curve counts as blank until PrepareDrawing takes over the status of its source, so a Draw
  // before that does nothing.
  Status = errors::BlankCurve;
  if (!file) {
    SetDefaults();
    return 0;
  }
  return ReadFromFile(*file);
}

void GraphCurve::SetDefaults() {
  // Curve 2 lies over curve 1, so it defaults to a line that leaves the bars or the solid area
  // beneath it visible.
  const bool overlay = curveIndex_ == 2;
  switch (graphType_) {
    case kComparisonGraph:
      Color = overlay ? 12 : 1;
      PointStyle = overlay ? 7 : 9;
      CurveStyle = overlay ? kStyleLine : kStyleBars;
      break;
    case kDistributionGraph:
      Color = overlay ? 12 : 4;
      PointStyle = overlay ? 7 : 9;
      CurveStyle = overlay ? kStyleLine : kStyleSolid;
      break;
    default:
      Color = 0;
      PointStyle = 9;
      CurveStyle = kStyleLine;
  }
  // The first of the thick styles, see LineCodes.
  LineStyle = 5;
  FillPattern = 0;
}

// The order and widths must match WriteToFile exactly, as the record has no field tags. The last
// two values are read and dropped only to leave the reader at the start of whatever follows.
// Failure is asked for once at the end, so the fields may already hold unusable values when an
// error is returned.
ErrorCode GraphCurve::ReadFromFile(RecordReader& file) {
  CurveStyle = file.I32();
  Color = file.I16();
  PointStyle = file.I16();
  LineStyle = file.I16();
  FillPattern = file.I16();
  CurveOptions = file.I32();
  file.I16();
  file.I16();
  return file.failed() ? errors::ReadError : 0;
}

void GraphCurve::WriteToFile(RecordWriter& file) const {
  file.I32(CurveStyle);
  file.I16(Color);
  file.I16(PointStyle);
  file.I16(LineStyle);
  file.I16(FillPattern);
  file.I32(CurveOptions);
  // Fills the two places that ReadFromFile skips; leaving them out would shift everything after
  // this record.
  file.I16(0);
  file.I16(0);
}

// The range test relies on the source codes from fit results to QQ result being consecutive; all
// of them draw on the fit's distribution. Null for input data, for no source and for a fit source
// without a fit, so callers must check.
Distribution* GraphCurve::SourceDistribution() const {
  if (info_.SourceType == kSourceFunction) return info_.Dist;
  if (info_.SourceType >= kSourceFitResults && info_.SourceType <= kSourceQQResult && info_.FitResult)
    return &info_.FitResult->Dist();
  return nullptr;
}

int32_t GraphCurve::DistributionHandle() const {
  const Distribution* dist = SourceDistribution();
  return dist ? dist->LibraryHandle() : 0;
}

int32_t GraphCurve::InputDataType() const {
  // A function has no data behind it, so asking for its data type is an error, not a type of 0.
  if (info_.SourceType < kSourceInputData || info_.SourceType > kSourceQQResult) RaiseCode(errors::InvalidCurveSource);
  // The fit's data are the data set the window hands over with the fit.
  return info_.InputHandle ? Tailrix().InputGetDataType(info_.InputHandle) : 0;
}

// For a fit and its comparisons the data decide, not the fitted distribution. A missing handle
// counts as continuous.
bool GraphCurve::IsDiscrete() const {
  if (info_.SourceType == kSourceFunction) return info_.Dist && info_.Dist->IsDiscrete();
  if (info_.SourceType >= kSourceInputData && info_.SourceType <= kSourceQQResult)
    return info_.InputHandle && Tailrix().InputIsDiscrete(info_.InputHandle) > 0;
  return false;
}

std::string GraphCurve::TitleText() const {
  switch (info_.SourceType) {
    case kSourceFunction: return info_.Dist ? info_.Dist->FunctionString(true) : std::string();
    case kSourceInputData: return "Input Data";
    case kSourceFitResults: case kSourceFitDifference: case kSourcePPResult: case kSourceQQResult:
      return info_.FitResult ? info_.FitResult->Dist().FunctionString(true) : std::string();
    default: return {};
  }
}

std::string GraphCurve::LegendText() const {
  switch (info_.SourceType) {
    case kSourceFunction: return info_.Dist ? info_.Dist->FunctionString(false) : std::string();
    case kSourceInputData: return "Data";
    case kSourceFitResults: return info_.FitResult ? info_.FitResult->Dist().Name : "Result";
    case kSourceFitDifference: return "Difference";
    case kSourcePPResult: return "PP";
    case kSourceQQResult: return "QQ";
    default: return {};
  }
}

std::string GraphCurve::AtVexaFunction() const {
  // Only a plain function or fit can be written as a worksheet formula; a failure to build the
  // text also ends as "N/A".
  if (info_.Status != 0 || (info_.SourceType != kSourceFunction && info_.SourceType != kSourceFitResults)) return "N/A";
  const Distribution* dist = SourceDistribution();
  std::string text;
  if (!dist || dist->GetAtVexaFunctionString(text, true) != 0) return "N/A";
  return text;
}

double GraphCurve::roundingScale() const {
  if (Distribution* dist = SourceDistribution(); dist && info_.SourceType != kSourceInputData)
    return CharacteristicScale(*dist);
  // For data the scale is the distance between the x values at probabilities 1 and 0.
  if (info_.SourceType == kSourceInputData)
    return Tailrix().InputPtoX(info_.InputHandle, 1) - Tailrix().InputPtoX(info_.InputHandle, 0);
  return 0;
}

// Tests the status of the source, not of the drawing, so it also works before PrepareDrawing. The
// difference, PP and QQ sources have no single distribution to invert and give kNotAvailable.
double GraphCurve::PToX(double p) const {
  if (info_.Status != 0) return kNotAvailable;
  if (info_.SourceType == kSourceFunction || info_.SourceType == kSourceFitResults) {
    const Distribution* dist = SourceDistribution();
    return dist ? dist->PToX(p) : kNotAvailable;
  }
  if (info_.SourceType == kSourceInputData) return Tailrix().InputPtoX(info_.InputHandle, p);
  return kNotAvailable;
}

double GraphCurve::XToP(double x) const {
  if (info_.Status != 0) return kNotAvailable;
  if (info_.SourceType == kSourceFunction || info_.SourceType == kSourceFitResults) {
    const Distribution* dist = SourceDistribution();
    return dist ? dist->XToP(x) : kNotAvailable;
  }
  if (info_.SourceType == kSourceInputData) return Tailrix().InputXtoP(info_.InputHandle, x, 0);
  return kNotAvailable;
}

// Stays all zero for sources other than a function, a fit or data. The callers here use entry 0 as
// the mean and entries 10 and 11 as the lower and upper x limits.
DistStatsRecord GraphCurve::GetStats() const {
  DistStatsRecord stats{};
  if (info_.SourceType == kSourceFunction || info_.SourceType == kSourceFitResults) {
    if (Distribution* dist = SourceDistribution()) stats = dist->Stats();
  } else if (info_.SourceType == kSourceInputData) {
    Tailrix().InputGetStats(info_.InputHandle, &stats);
  }
  return stats;
}

// The data's height depends on the histogram bins, so PrepareDrawing must have set them. On false
// both outputs are left as they were.
bool GraphCurve::DifferenceAt(double x, double& inputY, double& fitY) const {
  if (info_.SourceType != kSourceFitDifference || Status != 0 || !info_.FitResult) return false;
  inputY = Tailrix().InputXtoY(info_.InputHandle, x, &points_.histogram);
  fitY = Tailrix().DistXToY(DistributionHandle(), x);
  return true;
}

// This and the three conversions below test the drawing's Status, unlike PToX and XToP, so they
// give kNotAvailable until PrepareDrawing has succeeded.
double GraphCurve::PInputToPFit(double x) const {
  if (info_.SourceType != kSourcePPResult || Status != 0) return kNotAvailable;
  return Tailrix().GraphPP_PInputToPFit(info_.InputHandle, DistributionHandle(), x);
}

double GraphCurve::PFitToPInput(double y) const {
  if (info_.SourceType != kSourcePPResult || Status != 0) return kNotAvailable;
  return Tailrix().GraphPP_PFitToPInput(info_.InputHandle, DistributionHandle(), y);
}

double GraphCurve::QInputToQFit(double x) const {
  if (info_.SourceType != kSourceQQResult || Status != 0) return kNotAvailable;
  return Tailrix().GraphQQ_QInputToQFit(info_.InputHandle, DistributionHandle(), x);
}

double GraphCurve::QFitToQInput(double y) const {
  if (info_.SourceType != kSourceQQResult || Status != 0) return kNotAvailable;
  return Tailrix().GraphQQ_QFitToQInput(info_.InputHandle, DistributionHandle(), y);
}

// Chooses the number that Draw dispatches on, from source, style, discreteness and whether the
// graph shows densities. Discrete data as bars, for example, give 6 (separate bars) on a density
// graph and 5 (joined steps) on a cumulative one. 0 means that nothing is drawn.
int32_t GraphCurve::ComputeDrawKind() const {
  const int32_t source = info_.SourceType, style = CurveStyle;
  if (source == kSourceNone || style < kStylePoints || style > kStyleSolid) return 0;
  // These plots know only points and a line; bars and solid fall back to the line.
  if (source == kSourcePPResult || source == kSourceQQResult) return style == kStylePoints ? 1 : 7;
  const bool density = IsDensity(parent_->CurveType());
  if (IsDiscrete()) {
    switch (style) {
      case kStylePoints: return 1;
      case kStyleLine: return density ? 10 : 9;
      case kStyleBars: return density ? 6 : 5;
      default: return density ? 14 : 13;
    }
  }
  if (source == kSourceFunction || source == kSourceFitResults) {
    switch (style) {
      case kStylePoints: return density ? 2 : (source == kSourceFunction ? 1 : 3);
      case kStyleLine: return 7;
      case kStyleBars: return density ? 4 : 11;
      default: return 11;
    }
  }
  // Only continuous input data and the fit difference come this far, so InputDataType cannot
  // raise. Data of a type other than 0 are already a curve and are drawn as they stand, without
  // bins: the line style gives 7 for them, but 8 (histogram outline) for type 0 data on a density
  // graph.
  const bool curveData = InputDataType() != 0;
  switch (style) {
    case kStylePoints: return curveData || !density ? 3 : 2;
    case kStyleLine: return source == kSourceFitDifference || curveData ? 7 : (density ? 8 : 9);
    case kStyleBars: return curveData ? 11 : density ? 4 : (source == kSourceFitDifference ? 11 : 13);
    default: return source == kSourceFitDifference || curveData ? 11 : (density ? 12 : 13);
  }
}

ErrorCode GraphCurve::PrepareDrawing() {
  Status = info_.Status;
  // Drops the points of the last drawing too, so ConstructDrawing has to run again after each
  // call.
  points_ = GraphPointRecord{};
  if (Status != 0) return Status;
  // Both are reset here, so a caller that wants narrower bars or shifted lines must set them after
  // this call.
  BarSqueezeFraction = 1;
  DiscreteLineOffset = 0;
  // On a distribution graph with two curves, 3 - index names the other one: 1 gives 2 and 2 gives
  // 1. Elsewhere the other source counts as a function, which adds no data.
  const int32_t otherSource = parent_->GraphType() == kDistributionGraph && parent_->NumCurves() == 2
                                  ? parent_->Curves(3 - curveIndex_).SourceType()
                                  : kSourceFunction;
  points_.input = info_.InputHandle;
  // A fit source without its fit has no distribution handle to draw from, so it is treated as
  // blank.
  if (info_.SourceType >= kSourceFitResults && info_.SourceType <= kSourceQQResult && !info_.FitResult) {
    Status = errors::BlankCurve;
    return Status;
  }
  points_.distribution = DistributionHandle();
  points_.curveType = parent_->CurveType();
  points_.drawingStyle = ComputeDrawKind();
  const int32_t kind = points_.drawingStyle;
  // Kinds 2, 4, 8 and 12 always rest on bins. A line or area (7, 11) does so only on a density
  // difference graph, where the fit is compared with binned data.
  histogram_ = kind == 2 || kind == 4 || kind == 8 || kind == 12 ||
               ((kind == 7 || kind == 11) && graphType_ == kDifferenceGraph && IsDensity(parent_->CurveType()));
  if (!histogram_) return 0;

  double dataMin = 0, dataMax = 0;
  int16_t autoBins = 20;
  // A function drawn together with data takes its bins from the data, so that both curves are
  // binned alike; this needs the data handle as well.
  const bool withData = info_.SourceType != kSourceFunction ||
                        (otherSource != kSourceFunction && otherSource != kSourceNone && info_.InputHandle != 0);
  if (withData) {
    if (const ErrorCode code = Tailrix().InputGetDataRange(info_.InputHandle, &dataMin, &dataMax); code != 0) {
      Status = code;
      return Status;
    }
    if (Tailrix().InputGetDataType(info_.InputHandle) == 0) {
      const double n = Tailrix().InputGetNumDataPoints(info_.InputHandle, 1);
      // About 2 + log2(n) bins, cut to a whole number: 100 points give 2 + 6.64 and so 8 bins,
      // 1000 give 11. Taking at least 1 point keeps the logarithm from going below 0. Curve data
      // and pure functions keep the 20 set above.
      autoBins = static_cast<int16_t>(std::clamp(std::trunc(2 + 1.4426 * std::log(std::max(n, 1.0))), 2.0, 200.0));
    }
  } else {
    const DistStatsRecord stats = GetStats();
    dataMin = stats.entries[10].value;
    dataMax = stats.entries[11].value;
  }
  GraphDefinition& g = *parent_;
  double minimum = g.HistogramMinimumIsAuto ? dataMin : g.HistogramMinimum;
  double maximum = g.HistogramMaximumIsAuto ? dataMax : g.HistogramMaximum;
  const int bins = std::clamp<int>(g.HistogramBinsIsAuto ? autoBins : g.HistogramBins, 2, 200);
  // A typed limit that lies beyond the data gives way to them. With data from 0 to 10, a typed
  // minimum of 15 and an automatic maximum, the minimum returns to 0. When both limits are
  // automatic there is nothing to fall back on, and the curve fails.
  if (minimum > maximum) {
    if (g.HistogramMinimumIsAuto && g.HistogramMaximumIsAuto) {
      Status = errors::InvalidHistogramRange;
      return Status;
    }
    if (g.HistogramMinimumIsAuto) maximum = dataMax;
    if (g.HistogramMaximumIsAuto) minimum = dataMin;
  }
  points_.histogram.minimum = minimum;
  points_.histogram.maximum = maximum;
  points_.histogram.bins = static_cast<int16_t>(bins);
  return 0;
}

// Gives one interval for both axes, wide enough for the data and for the fit's matching quantiles:
// data from 0 to 10 whose ends map to -2 and 9 give -2 to 10. An end the fit cannot supply is
// taken from the data. Other sources leave the reversed infinite limits, which mean no interval.
ErrorCode GraphCurve::DefaultDomainAndRangeForQQPlot(double& min, double& max) const {
  min = kPlusInfinity;
  max = kMinusInfinity;
  if (info_.SourceType != kSourceQQResult) return 0;
  double dMin = 0, dMax = 0;
  if (const ErrorCode code = Tailrix().InputGetDataRange(info_.InputHandle, &dMin, &dMax); code != 0) return code;
  const double fMin = QInputToQFit(dMin), fMax = QInputToQFit(dMax);
  min = fMin == kNotAvailable || dMin < fMin ? dMin : fMin;
  max = fMax == kNotAvailable || dMax > fMax ? dMax : fMax;
  return 0;
}

ErrorCode GraphCurve::DefaultGraphDomain(double& minX, double& maxX) const {
  // The reversed infinities stand for "no opinion": they leave the result unchanged when limits of
  // several curves are merged by smallest minimum and largest maximum.
  minX = kPlusInfinity;
  maxX = kMinusInfinity;
  const int32_t source = info_.SourceType;
  // Tested before the sources, because the bins may have typed limits that reach further or less
  // far than the data.
  if (histogram_ && Status == 0) {
    minX = points_.histogram.minimum;
    maxX = points_.histogram.maximum;
  } else if (source == kSourceFunction && Status == 0) {
    const DistStatsRecord stats = GetStats();
    minX = stats.entries[10].value;
    maxX = stats.entries[11].value;
  } else if (Status == 0 && (source == kSourceInputData || source == kSourceFitDifference ||
                              (source == kSourceFitResults && graphType_ == kComparisonGraph))) {
    // On a comparison graph the fit uses the range of the data too, so it spans the same x values
    // as the data beside it.
    return Tailrix().InputGetDataRange(info_.InputHandle, &minX, &maxX);
  } else if (source == kSourceFitResults && Status == 0) {
    const DistStatsRecord stats = info_.FitResult->Dist().Stats();
    minX = stats.entries[10].value;
    maxX = stats.entries[11].value;
  } else if (source == kSourcePPResult) {
    // Both axes of this plot are probabilities.
    minX = 0;
    maxX = 1;
  } else if (source == kSourceQQResult) {
    return DefaultDomainAndRangeForQQPlot(minX, maxX);
  }
  return 0;
}

// Reads the computed points, so ConstructDrawing must have run; only PP and QQ plots have limits
// that do not depend on them.
ErrorCode GraphCurve::DefaultGraphRange(double& minY, double& maxY) const {
  minY = kPlusInfinity;
  maxY = kMinusInfinity;
  if (Status != 0 || info_.SourceType == kSourceNone) return 0;
  if (info_.SourceType == kSourcePPResult) {
    minY = 0;
    maxY = 1;
  } else if (info_.SourceType == kSourceQQResult) {
    if (const ErrorCode code = DefaultDomainAndRangeForQQPlot(minY, maxY); code != 0) return code;
  } else {
    // Densities and probabilities stand on a base line of 0, so only their top is searched. A
    // difference can be negative and has its lowest point searched as well.
    minY = info_.SourceType == kSourceFitDifference ? kPlusInfinity : 0;
    for (int i = 0; i < points_.numGraphPoints; ++i) {
      const double y = points_.points[i].y;
      if (y == kNotAvailable) continue;
      if (info_.SourceType == kSourceFitDifference) minY = std::min(minY, y);
      maxY = std::max(maxY, y);
    }
  }
  // Keeps the axis from having no height: a curve that is 0 throughout gets the range 0 to 1.
  if (minY == maxY) maxY = minY + 1;
  return 0;
}

void GraphCurve::ConstructDrawing() {
  if (Status != 0) return;
  // The library computes points for the visible x range, so the parent's axis must be settled
  // before this call and the points rebuilt when it changes.
  points_.domainMin = parent_->XAxisMin;
  points_.domainMax = parent_->XAxisMax;
  // Cleared before the library fills the record again; a failure code goes to Status and stops
  // Draw.
  points_.numGraphPoints = 0;
  const FittingLibrary& library = Tailrix();
  switch (info_.SourceType) {
    case kSourceFunction: case kSourceFitResults: Status = library.DistGraph(&points_); break;
    case kSourceInputData: Status = library.GraphInput(&points_); break;
    case kSourceFitDifference: Status = library.GraphDifference(&points_); break;
    case kSourcePPResult: Status = library.GraphPP(&points_); break;
    case kSourceQQResult: Status = library.GraphQQ(&points_); break;
    default: Status = errors::BlankCurve;
  }
}

// The drawing code counts points from 1, the array from 0.
double GraphCurve::ViewX(int i) const { return parent_->DataXToGSX(points_.points[i - 1].x); }
double GraphCurve::ViewY(int i) const { return parent_->DataYToGSY(points_.points[i - 1].y); }

// False only for a curve whose Status is not 0; a kind without a drawing, such as 0, counts as
// drawn.
bool GraphCurve::Draw() {
  if (Status != 0) return false;
  switch (points_.drawingStyle) {
    case 1: case 2: case 3: return DrawPoints();
    case 4: return DrawHistogramBars();
    case 5: return DrawSteps();
    case 6: return DrawDiscreteBars(true);
    case 14: return DrawDiscreteBars(false);
    case 7: return DrawLine();
    case 8: return DrawHistogramOutline(false);
    case 12: return DrawHistogramOutline(true);
    case 9: return DrawCumulativeSteps(false);
    case 13: return DrawCumulativeSteps(true);
    case 10: return DrawDiscreteLines();
    case 11: return DrawArea();
    default: return true;
  }
}

bool GraphCurve::DrawPoints() {
  vexa::charts::ClippedDrawing& canvas = parent_->Canvas();
  // The size is set on the server once and then holds for each symbol of the loop.
  SetSymbolSize(canvas.server(), 25);
  for (int i = 1; i <= points_.numGraphPoints; ++i) canvas.symbol(ViewX(i), ViewY(i), PointStyle, Color);
  return true;
}

bool GraphCurve::DrawHistogramBars() {
  const int n = points_.numGraphPoints;
  if (n <= 0) return true;
  const HistogramRange& h = points_.histogram;
  // Half a bar in data units. A range of 0 to 10 in 5 bins gives bins 2 wide and a half of 1, or
  // 0.5 with a squeeze of 0.5. The lower bound on the bins avoids a division by zero.
  const double half = BarSqueezeFraction * 0.5 * (h.maximum - h.minimum) / std::max<int16_t>(h.bins, 1);
  const bool outlined = 2 * half * parent_->PixelsPerXDataUnit() >= 4;  // bars at least 4 pixels wide
  const double y0 = parent_->DataYToGSY(0);
  for (int i = 1; i <= n; ++i) {
    const double x = points_.points[i - 1].x;
    const double left = parent_->DataXToGSX(x - half), right = parent_->DataXToGSX(x + half);
    // The height is measured from the zero line, so a negative value gives a box that hangs below
    // it.
    parent_->Canvas().box(left, y0, right - left, ViewY(i) - y0, BoxStyle(FillPattern, outlined), Color);
  }
  return true;
}

bool GraphCurve::DrawSteps() {
  const int n = points_.numGraphPoints;
  if (n <= 2) return true;
  const double y0 = parent_->DataYToGSY(0);
  for (int i = 1; i <= n; ++i) {
    const double left = ViewX(i);
    // A step holds its height until the next point begins; the last one runs to the right end of
    // the axis.
    const double right = i < n ? ViewX(i + 1) : parent_->DataXToGSX(parent_->XAxisMax);
    parent_->Canvas().box(left, y0, right - left, ViewY(i) - y0, BoxStyle(FillPattern, true), Color);
  }
  return true;
}

bool GraphCurve::DrawDiscreteBars(bool outlined) {
  const int n = points_.numGraphPoints;
  if (n <= 0) return true;
  const double pixel = 1 / parent_->PixelsPerGSUnit();
  const double halfUnit = 0.5 * parent_->PixelsPerXDataUnit() * pixel;
  // Half an x unit but at most 10 pixels, then squeezed, and never under 3 pixels. At 40 pixels
  // per unit the bar is 10 wide; at 8 pixels per unit it would be 4, a squeeze of 0.5 makes that
  // 2, and the lower bound lifts it to 3.
  const double width = std::max(std::min(10 * pixel, halfUnit) * BarSqueezeFraction, 3 * pixel);
  const double y0 = parent_->DataYToGSY(0);
  for (int i = 1; i <= n; ++i)
    parent_->Canvas().box(ViewX(i) - width / 2, y0, width, ViewY(i) - y0, BoxStyle(FillPattern, outlined), Color);
  return true;
}

bool GraphCurve::DrawLine() {
  const int n = points_.numGraphPoints;
  int first = 0, second = 0;
  // A single point makes no line, and an unknown line style draws nothing; neither counts as a
  // failure.
  if (n <= 1 || !LineCodes(LineStyle, false, first, second)) return true;
  Vertices vertices;
  for (int i = 1; i <= n; ++i) vertices.emplace_back(ViewX(i), ViewY(i));
  int kind = 0, style = 0;
  StandInLine(first, second, kind, style);
  parent_->Canvas().polyline(vertices, kind, style, Color);
  return true;
}

bool GraphCurve::DrawArea() {
  const int n = points_.numGraphPoints;
  if (n <= 0) return true;
  const double y0 = parent_->DataYToGSY(0);
  // The outline begins and ends on the zero line, so the polygon closes along it and fills exactly
  // the area between the curve and zero.
  Vertices vertices{{ViewX(1), y0}};
  for (int i = 1; i <= n; ++i) vertices.emplace_back(ViewX(i), ViewY(i));
  vertices.emplace_back(ViewX(n), y0);
  parent_->Canvas().polygon(vertices, FillPattern, Color);
  return true;
}

bool GraphCurve::DrawHistogramOutline(bool filled) {
  const int n = points_.numGraphPoints;
  int first = 0, second = 0;
  if (n <= 0 || !LineCodes(LineStyle, false, first, second)) return true;
  const HistogramRange& h = points_.histogram;
  // Half a bin without BarSqueezeFraction: neighbouring bins have to meet for the outline to be
  // continuous.
  const double half = 0.5 * (h.maximum - h.minimum) / std::max<int16_t>(h.bins, 1);
  const double y0 = parent_->DataYToGSY(0);
  Vertices vertices{{parent_->DataXToGSX(points_.points[0].x - half), y0}};
  for (int i = 1; i <= n; ++i) {
    const double x = points_.points[i - 1].x;
    // Each bin adds its left and right top corner, and the two ends on the zero line complete the
    // shape: 5 bins give 12 vertices. Between bins the two corners at the shared edge draw the
    // vertical step.
    vertices.emplace_back(parent_->DataXToGSX(x - half), ViewY(i));
    vertices.emplace_back(parent_->DataXToGSX(x + half), ViewY(i));
  }
  vertices.emplace_back(parent_->DataXToGSX(points_.points[n - 1].x + half), y0);
  if (filled) {
    parent_->Canvas().polygon(vertices, FillPattern, Color);
  } else {
    int kind = 0, style = 0;
    StandInLine(first, second, kind, style);
    parent_->Canvas().polyline(vertices, kind, style, Color);
  }
  return true;
}

bool GraphCurve::DrawCumulativeSteps(bool filled) {
  const int n = points_.numGraphPoints;
  int first = 0, second = 0;
  if (n <= 1 || !LineCodes(LineStyle, false, first, second)) return true;
  // The steps run on past both edges of the plot box, whose clip cuts them there; the filled form closes
  // below the box, so that it covers the area under the steps.
  const double x1 = ViewX(1), y1 = ViewY(1);
  Vertices vertices{{x1, y1}};
  for (int i = 2; i <= n; ++i) {
    // The level of the previous point is carried to this x first and only then rises, so the jump
    // lies at the point itself. Three points give 5 vertices before the closing ones.
    vertices.emplace_back(ViewX(i), ViewY(i - 1));
    vertices.emplace_back(ViewX(i), ViewY(i));
  }
  const double xn = ViewX(n), yn = ViewY(n);
  // The 2000 is added in view units, after the conversion from data, so its reach does not depend
  // on the axis scale. The unfilled form draws this closing path as well and relies on the clip to
  // hide it.
  vertices.insert(vertices.end(), {{xn + 2000, yn}, {xn + 2000, y1 - 2000}, {x1 - 2000, y1 - 2000}, {x1 - 2000, y1}, {x1, y1}});
  if (filled) {
    parent_->Canvas().polygon(vertices, FillPattern, Color);
  } else {
    int kind = 0, style = 0;
    StandInLine(first, second, kind, style);
    parent_->Canvas().polyline(vertices, kind, style, Color);
  }
  return true;
}

bool GraphCurve::DrawDiscreteLines() {
  const int n = points_.numGraphPoints;
  int first = 0, second = 0;
  // The lines stand alone, so thick styles use the first code for single lines, 4 in place of 16.
  if (n <= 0 || !LineCodes(LineStyle, true, first, second)) return true;
  int kind = 0, style = 0;
  StandInLine(first, second, kind, style);
  const double y0 = parent_->DataYToGSY(0);
  for (int i = 1; i <= n; ++i) {
    // The offset is in data units, so it has to be added before the conversion.
    const double x = parent_->DataXToGSX(points_.points[i - 1].x + DiscreteLineOffset);
    // A value that falls on the zero line would give a line of no length and is skipped.
    if (ViewY(i) != y0) parent_->Canvas().line(x, y0, x, ViewY(i), kind, style, Color);
  }
  return true;
}

// Fills column s of the chart's series table and its x and y columns from the points already
// computed, so PrepareDrawing and ConstructDrawing must have run for the current axes.
ErrorCode GraphCurve::GraphInExcel(GraphChartData& chart, int s) const {
  using vexa::automation::Variant;
  const auto [kind, format] = ChartCodes(points_.drawingStyle);
  chart.Series(1, s) = Variant(int16_t(kind));
  chart.Series(2, s) = Variant(int16_t(format));
  chart.Series(3, s) = Variant(LegendText());
  chart.Series(4, s) = Variant(int16_t(1));
  chart.Series(5, s) = Variant(Color);
  chart.Series(6, s) = Variant(FillPattern);
  // Entries that the format does not use are written as 0, so the chart gets a complete column for
  // each format: entry 8 holds the line style only for format 904, and entry 7 the colour except
  // for format 901.
  chart.Series(7, s) = Variant(int16_t(format == 901 ? 0 : Color));
  chart.Series(8, s) = Variant(int16_t(format == 904 ? LineStyle : 0));
  chart.Series(9, s) = Variant(int16_t(0));
  chart.Series(10, s) = Variant(PointStyle);
  chart.Series(11, s) = Variant(int16_t(0));
  chart.Series(12, s) = Variant(int16_t(0));
  chart.Series(13, s) = Variant(points_.numGraphPoints);
  chart.Series(14, s) = Variant(0.1);
  chart.Series(15, s) = Variant(int16_t(1500));
  // An empty variant, not a 0, says that no mean is to be shown, since 0 can be a real mean.
  chart.Series(16, s) = parent_->DisplayMean ? Variant(GetStats().entries[0].value) : Variant();
  // The values are divided by the power of ten that the axis shows: with a factor of 3, an x of
  // 2500 is written as 2.5.
  const double xScale = std::pow(10.0, -parent_->XAxisNumericScaleFactor);
  const double yScale = std::pow(10.0, -parent_->YAxisNumericScaleFactor);
  for (int i = 1; i <= points_.numGraphPoints; ++i) {
    chart.X(i, s) = points_.points[i - 1].x * xScale;
    chart.Y(i, s) = points_.points[i - 1].y * yScale;
  }
  return 0;
}

}  // namespace vxkmodel
