/*
 * Draws a histogram or cumulative graph of a simulation variable or input function, with overlays
 * as further series. draw() runs in fixed order: choose the bins and X scale, obtain the points,
 * derive the Y scale from the highest one, fill the chart control, read back its plot geometry,
 * then paint series, frame, legend and mean markers. With recalculate the points come from the
 * engine or the theoretical curve and are cached in the record's curvePoints; without it they are
 * read from that cache. KeepShownCurves rebuilds the cache from what a control shows.
 */
#include "vxkrslts/graphs/distribution_graph.h"

#include <algorithm>
#include <cmath>

#include "vxkrslts/graphs/basic_numbers.h"
#include "vxkrslts/graphs/scales.h"
#include "vxkrslts/graphs/theoretical_curve.h"
#include "vxkrslts/graphs/titles.h"

namespace vxkrslts::graphs {
namespace {
// The probability bar under the X axis, with the delimiters' values under it.
constexpr double kProbabilityBarReserve = 105;
}  // namespace

using vexa::charts::GraphicsServer;
using vexa::charts::kBoxFilledNoBorder;
using vexa::charts::kBoxSolid;

// One series of a draw: series 1 the graph's own variable, series j + 1 overlay j.
struct DistributionGraph::Series {
  // Selects the column in the point cache, and for number 2 and above the overlay at number - 1.
  int number = 1;
  bool input = false;
  bool function = false;
  int32_t sim = 0;
  int32_t index = 0;  // engine index: output from 0, input from 0
  int16_t graphType = 0, histogramLine = 1, curveStyle = 0, detail = 0;
  int32_t colour = 0;
  // Counted from 1, in axis units. It holds one point more than n, the end of the last step, from
  // which drawSeries takes the last bar's width.
  PointList points;
  int n = 0;
  double to = 0;  // the X of its last point in the variable's units, not scaled and back
  // Set by drawSeries; the frame looks at it afterwards to repair what an outlined curve paints
  // over the border.
  bool drawnAsCurve = false;
};

void OpenGraphicsServer(GraphicsServer& gs) {
  // Can be called before each use: an open server keeps its palette and font.
  if (gs.isOpen()) return;
  gs.GSOpenServer("", "C");
  gs.GSSelectPalette(3);
  gs.GSLoadRFont(2, 0, 80, 0);
  gs.GSWinPaint(2);
}

// Smallest range holding the samples of all series: series from 2 to 8 and from 5 to 12 give 2 to
// 12. Empty when no series has samples, and for an input function without overlays, which is not
// looked up here.
std::optional<std::pair<double, double>> SeriesRange(const ResultGraphRecord& r, const GraphEngine& engine) {
  std::optional<std::pair<double, double>> range;
  const auto take = [&](int32_t kind, int32_t sim, int32_t index) {
    const auto stats = engine.statistics(kind, sim, index);
    if (!stats || stats->count <= 0) return;
    if (!range) range = std::pair{stats->min, stats->max};
    range->first = std::min(range->first, stats->min);
    range->second = std::max(range->second, stats->max);
  };
  if (r.overlayCount > 0) {
    // With overlays all series are outputs, numbered from 1 and passed on from 0. Element 0 of
    // overlays is not used, so overlay j stands at j.
    take(1, r.simIndex, r.variableIndex - 1);
    for (int j = 1; j <= r.overlayCount; ++j) take(1, r.overlays[j].simIndex, r.overlays[j].variableIndex - 1);
  } else if (r.variableKind == kInputVariable) {
    // Inputs are numbered from 0 and asked for by negative index, so that input 0 becomes -1.
    take(0, r.simIndex, -(r.variableNumber + 1));
  } else if (r.variableKind == kOutputVariable) {
    take(1, r.simIndex, r.variableNumber - 1);
  }
  return range;
}

// Copies the curves a control shows into the record's cache, so that a draw without recalculation
// can show them again. With more sets than a graph can have it returns false and leaves the old
// cache alone.
bool KeepShownCurves(const vexa::charts::GraphControl& control, ResultGraphRecord& r) {
  if (control.setCount > kMaxOverlays + 1) return false;
  r.curvePoints.clear();
  for (int set = 1; set <= control.setCount; ++set) {
    const OverlayEntry& overlay = r.overlays[set - 1];
    const int16_t type = set == 1 ? r.graphType : overlay.graphType;
    const bool spline = (set == 1 ? r.histogramLine : overlay.histogramLine) == kSplineFit;
    const bool cumulative = !spline && (type == kCumulativeAscending || type == kCumulativeDescending);
    PointList points;
    // At most one less than the list can hold, which leaves room for the extra end point written
    // below.
    const int n = std::min({control.pointCount, SeriesPointCount(r, set), kPointListSize / 2 - 1});
    for (int k = 1; k <= n; ++k) {
      points.x(k) = control.xValue(set, k);
      points.y(k) = control.value(set, k);
      // A cumulative curve shows its shares in the Y axis' units, a descending one their complements; the cache
      // holds the shares at or below each point.
      if (cumulative) {
        const double shown = points.y(k) * std::pow(10.0, r.yScalePower);
        points.y(k) = type == kCumulativeDescending ? 1 - shown : shown;
      }
    }
    // The end of the last step, which the control does not hold.
    if (n >= 2) {
      // Assumes the last step is as wide as the one before: points at 8 and 9 put the end at 10.
      // That takes two points, so a shorter curve gets no end.
      points.x(n + 1) = 2 * points.x(n) - points.x(n - 1);
      points.y(n + 1) = points.y(n);
    }
    curveColumn(r, set) = points.values();
  }
  return true;
}

// The count grows with the logarithm of the iterations: 1000 give 2 + 9.97, cut to 11, and 10000
// give 15. Without iterations the current count stays.
int16_t autoBinCount(int32_t iterations, int16_t current) {
  if (iterations <= 0) return current;
  return CInt(Fix(2 + 1.4426 * std::log(static_cast<double>(iterations))));
}

void DistributionGraph::draw(GraphWindow& window, bool recalculate) {
  ResultGraphRecord& r = graphs_.current();
  vexa::charts::GraphControl& control = *window.control;
  GraphicsServer& gs = control.server();

  // 1. Preparation.
  if (recalculate)
    r.curvePoints.assign(static_cast<std::size_t>(r.overlayCount) + 2, std::vector<double>(kPointListSize + 1, 0.0));
  r.viewId = static_cast<int16_t>(control.viewId());
  gs.GSUseView(control.viewId(), 0);
  gs.GSWinPaint(4);
  monochrome_ = isMonochrome(r);
  for (int kind = 0; kind < 4; ++kind) {
    control.textKinds[static_cast<std::size_t>(kind)].style = 0;
    control.textKinds[static_cast<std::size_t>(kind)].sizePercent = kind == 0 ? 130 : 90;
  }

  // 2. Series: with overlays every series is an output.
  const bool overlaid = r.overlayCount > 0;
  seriesCount_ = r.overlayCount + 1;
  std::vector<Series> series(static_cast<std::size_t>(seriesCount_) + 1);
  for (int j = 1; j <= seriesCount_; ++j) {
    Series& s = series[static_cast<std::size_t>(j)];
    s.number = j;
    // Series 1 is the graph's own variable. Once there are overlays it is addressed as an output
    // through variableIndex, whatever kind the record names.
    if (j == 1) {
      s.sim = r.simIndex;
      s.function = r.variableKind == kInputFunction && !overlaid;
      s.input = r.variableKind == kInputVariable && !overlaid;
      // Without overlays input 0 gives 0 and output 3 gives 2. An input index is turned negative
      // later, where the engine is asked.
      s.index = overlaid ? r.variableIndex - 1 : s.input ? r.variableNumber : r.variableNumber - 1;
      s.graphType = r.graphType;
      s.histogramLine = r.histogramLine;
      s.curveStyle = r.curveStyle;
      s.detail = r.curveStyleDetail;
    } else {
      const OverlayEntry& o = r.overlays[j - 1];
      s.sim = o.simIndex;
      s.index = o.variableIndex - 1;
      s.graphType = o.graphType;
      s.histogramLine = o.histogramLine;
      s.curveStyle = o.curveStyle;
      s.detail = o.curveStyleDetail;
    }
  }

  // 3. Bins.
  if (r.autoBins == -1) r.binCount = autoBinCount(data_.iterations, r.binCount);
  // Kept because a spline fit works on the record's bin count; it is put back after a fit and once
  // more before the toolbar shows it.
  const int16_t binsBeforeSpline = r.binCount;
  int n = r.binCount;
  const bool cumulative = r.graphType == kCumulativeAscending || r.graphType == kCumulativeDescending;
  if (cumulative && r.histogramLine != kSplineFit) n = kCumulativePoints;

  // 4. Scales.
  const int16_t oldYPower = r.yScalePower;
  if (r.autoScaleY == -1) r.yScalePower = 0;
  if (r.prevAutoScaleX != 0)
    if (const auto factor = ChooseScaleFactor(0, r.xMax, r.xMin, r.xTickCount)) SetXScalePower(r, factor->power);
  if (r.autoTicksX == -1) r.xTickCount = AutoXTickCount(r.xMin, r.xMax);
  // Factor from variable to axis units, the reciprocal of the one in the delimiters: a power of 3
  // gives 0.001, and an xMax of 5000 becomes 5. The X power must be settled before this line.
  s_ = std::pow(10.0, -r.xScalePower);
  aMin_ = r.xMin * s_;
  aMax_ = r.xMax * s_;

  // 5. Range and points of series 1.
  Series& first = series[1];
  // Series 1 alone is cut to the part of the axis where it has samples, so that bins are not spent
  // on empty stretches: samples from 20 to 80 on an axis from 0 to 50 give 20 to 50. For an
  // output, histogram limits set by hand replace these bounds.
  double lo = r.xMin, hi = r.xMax;
  if (!first.function && r.histogramLine != kSplineFit) {
    if (const auto stats =
            engine_.statistics(first.input ? 0 : 1, first.sim, first.input ? -(first.index + 1) : first.index);
        stats && stats->count > 0) {
      lo = std::max<double>(r.xMin, stats->min);
      hi = std::min<double>(r.xMax, stats->max);
      dMin_ = stats->min * s_;
      dMax_ = stats->max * s_;
    }
    if (!first.input) {
      if (r.autoHistogramMin != -1) lo = r.histogramMin;
      if (r.autoHistogramMax != -1) hi = r.histogramMax;
    }
  }
  // Fills the points of a series from the engine, the theoretical curve or the cache. An input
  // function ignores from, to and count, as its curve covers the graph's own range; without a
  // theory it shows what its cache column holds.
  auto seriesPoints = [&](Series& s, double from, double to, int count) {
    s.to = to;
    if (s.function) {
      if (theory_ && recalculate) {
        if (auto refusal = theory_->curve(r.variableNumber, r, s.points)) refusal_ = *refusal;
        curveColumn(r, s.number) = s.points.values();
      } else {
        s.points.values() = curveColumn(r, s.number);
      }
      return;
    }
    CalcGraphPoints(engine_, r, s.points, recalculate, s.input, s.number, s.sim, s.index, s.graphType, count, from, to,
                    s_);
  };
  // Cleared before the first points are taken, so that a refusal kept afterwards belongs to this
  // draw.
  refusal_.clear();
  seriesPoints(first, lo, hi, n);
  first.n = n;

  // 6. Highest value. A fitted overlay takes its curve here as well, on a graph of another line too: the control
  // then holds it whole (a results file keeps its points), and the highest value is that of the curve drawn, the
  // same in a redraw from the cache, which holds the curve. Each is fitted on the graph's bins.
  if (overlaid) {
    // Series 1 is taken again here, now over the whole axis range like the overlays and not over
    // its own samples.
    for (int j = 1; j <= seriesCount_; ++j) {
      Series& s = series[static_cast<std::size_t>(j)];
      if (r.histogramLine == kSplineFit || s.histogramLine == kSplineFit) {
        CalcSplineCurve(engine_, r, s.points, recalculate, false, j, s.graphType, binsBeforeSpline);
        r.binCount = binsBeforeSpline;
        s.n = kSplinePoints;
      } else {
        seriesPoints(s, r.xMin, r.xMax, n);
        s.n = n;
      }
    }
    if (r.histogramLine == kSplineFit) n = kSplinePoints;
  } else if (r.histogramLine == kSplineFit) {
    CalcSplineCurve(engine_, r, first.points, recalculate, first.input, 1, first.graphType, binsBeforeSpline);
    n = first.n = kSplinePoints;
  }
  double ymax = 0;
  for (int j = 1; j <= seriesCount_; ++j)
    for (int k = 1; k <= series[static_cast<std::size_t>(j)].n; ++k)
      ymax = std::max(ymax, series[static_cast<std::size_t>(j)].points.y(k));

  // 7. Y axis.
  double Ymax = ymax;
  if (r.autoScaleY == -1) {
    // Cached points were divided by the old power of ten; multiplying brings the maximum back to
    // plain shares. With an old power of -2 a cached peak of 4 is 0.04.
    if (!recalculate) ymax *= std::pow(10.0, oldYPower);
    if (const auto power = ScalePowerForRange(0, ymax, true)) r.yScalePower = CInt(*power);
  }
  if (r.graphType == kHistogram) {
    ymax /= std::pow(10.0, r.yScalePower);
    // Taken a second time because the first pass ran before the Y power was known; the bars come
    // out in its units now.
    if (r.histogramLine != kSplineFit && !overlaid) seriesPoints(first, lo, hi, first.n);
    // Overlaid and spline-fitted curves were read before the Y scale was chosen: they are shown in its units as
    // well (and kept so, as the single curve of bars is). A fitted curve left in its own units lay flat on the
    // axis, and the kept points, scaled again at each redraw, made the Y scale shrink.
    if ((overlaid || r.histogramLine == kSplineFit) && recalculate && r.autoScaleY == -1 && r.yScalePower != 0)
      for (int j = 1; j <= seriesCount_; ++j) {
        Series& s = series[static_cast<std::size_t>(j)];
        for (int k = 1; k <= s.n; ++k) s.points.y(k) /= std::pow(10.0, r.yScalePower);
        curveColumn(r, s.number) = s.points.values();
      }
    // Leaves headroom above the highest bar: 0.234 gives (23 + 1) / 100 = 0.24, and 2.345 gives
    // (234 + 2) / 100 = 2.36.
    Ymax = ymax <= 0.5 ? (Int(100 * ymax) + 1) / 100 : (Int(100 * ymax) + 2) / 100;
  }
  if (r.autoScaleY != -1) Ymax = r.yMax;
  if (r.autoTicksY == -1 || r.autoScaleY == -1) {
    // The round scale is sought in hundredths: a maximum of 25 with a step of 5 gives 5 ticks and
    // a Ymax of 0.25.
    if (const auto nice = NiceScale(0, 100 * Ymax)) {
      r.yTickCount = CInt(Int((nice->maximum - nice->minimum) / nice->step));
      if (r.autoScaleY == -1) Ymax = nice->maximum / 100;
    }
  }
  // A cumulative share cannot exceed 1, but rounding up to a nice maximum can; the axis then ends
  // at 1 with ticks 0.2 apart.
  if (Ymax > 1 && r.graphType != kHistogram && r.autoScaleY == -1) {
    Ymax = 1;
    r.yTickCount = 5;
  }

  // 8. Control set-up and titles.
  control.backgroundColor = r.backgroundColor;
  control.foregroundColor = r.foregroundColor;
  // Every curve keeps all its points, a fitted one its spline's, also when drawn from the cache: a results file
  // keeps the control's points, and a curve cut to the graph's bins cannot be drawn from them.
  control.pointCount = 0;
  for (int j = 1; j <= seriesCount_; ++j)
    control.pointCount = std::max(control.pointCount, series[static_cast<std::size_t>(j)].n);
  control.setCount = seriesCount_;
  control.xTickCount = r.xTickCount;
  control.yTickCount = r.yTickCount;
  control.xLabelFormat = control.yLabelFormat = "###0";
  control.yMin = 0;
  control.yMax = Ymax;
  for (int j = 1; j < r.yTickCount; ++j)
    if (Str(Ymax * j / r.yTickCount).find('.') != std::string::npos) control.yLabelFormat = "###0.###";
  control.gridStyle = r.gridLinesX == -1 ? (r.gridLinesY == -1 ? 3 : 2) : (r.gridLinesY == -1 ? 1 : 0);
  const bool legendShown = overlaid && r.separatorPosition > window.width;
  DisplayedTitles titles = SetDistributionTitles(r, data_);
  ApplyGraphTitlesAndLabels(r, control, titles, window.sizeRatio, legendShown, data_.decimalSeparator);
  // An automatic cumulative axis runs to 1 even if the visible curve stays lower, so this has to
  // come after the maximum found from the points.
  if (cumulative && r.autoScaleY == -1) {
    control.yMax = Ymax = 1;
    control.yTickCount = r.yTickCount = 5;
  }

  // 10. Control data: each series in its own set, negative values as 0.
  const Series& last = series[static_cast<std::size_t>(seriesCount_)];
  control.values.clear();
  control.xValues.clear();
  for (int j = 1; j <= seriesCount_; ++j) {
    const Series& s = series[static_cast<std::size_t>(j)];
    // The control gets n points; the end of the last step is not among them, which is why
    // KeepShownCurves has to rebuild it.
    for (int k = 1; k <= s.n; ++k) control.setPoint(j, k, s.points.x(k), std::max(0.0, s.points.y(k)));
  }

  // 11. Geometry: the delimiters' probability bar goes under the X axis title.
  control.bottomReserve = r.graphType < kSummaryGraph && r.delimiterDisplay != 0 ? kProbabilityBarReserve : 0;
  control.setDrawMode(2);
  r.yMin = 0;
  // The control has the last word on the axis maximum; heights are scaled by the value read back,
  // so that the curves agree with the axis it draws.
  r.yMax = static_cast<float>(control.yAxisMax());
  yAxisMax_ = control.yAxisMax();
  L_ = control.plotLeft();
  B_ = control.plotBottom();
  W_ = control.plotWidth();
  H_ = control.plotHeight();
  r.plotLeft = L_;
  window.visible = true;

  // 12. Series.
  for (int j = 1; j <= seriesCount_; ++j) drawSeries(r, window, series[static_cast<std::size_t>(j)], recalculate);

  // 13. Frame.
  gs.GSUseView(control.viewId(), 0);
  const double R = L_ + W_, T = B_ + H_;
  // An outlined curve can run along the border and beyond it. The strips beside the plot are
  // cleared, and the frame is painted in the background colour first and in its own colour after
  // that.
  if (last.curveStyle == 2 && last.drawnAsCurve) {
    gs.GSBox2D(L_ - 5, B_, 5, H_, kBoxFilledNoBorder, r.backgroundColor);
    gs.GSBox2D(R, B_, 5, H_, kBoxFilledNoBorder, r.backgroundColor);
  }
  const std::vector<int32_t> frameColours = last.curveStyle == 2 && last.drawnAsCurve
                                                ? std::vector<int32_t>{r.backgroundColor, r.foregroundColor}
                                                : std::vector<int32_t>{r.foregroundColor};
  for (int32_t colour : frameColours) {
    gs.GSLineAbs(L_, B_, R, B_, lineKind_, 0, colour);
    gs.GSLineAbs(L_, B_, L_, T, lineKind_, 0, colour);
    gs.GSLineAbs(L_, T, R, T, lineKind_, 0, colour);
    gs.GSLineAbs(R, B_, R, T, lineKind_, 0, colour);
  }

  // 14. Legend of overlays while the statistics pane is hidden.
  if (legendShown) {
    // The legend grows a quarter as fast as the window: a ratio of 1 gives 1, 2 gives 1.25, and
    // from 2.6 on it stays at 1.4.
    const double f = std::min(1.4, 1 + (window.sizeRatio - 1) * 0.25);
    gs.GSLoadRFont(2, 0, CLng(65 * f), 0);
    const double h = gs.GSGetRTextHt(1, 0, "X");
    for (int j = 0; j <= r.overlayCount; ++j) {
      const int32_t variable = j == 0 ? r.variableIndex : r.overlays[j].variableIndex;
      const int32_t sim = j == 0 ? r.simIndex : r.overlays[j].simIndex;
      std::string text;
      if (const GraphVariable* v = data_.output(variable)) text = v->cell + "/ " + v->name;
      if (data_.simulations > 1) text = "(Sim#" + std::to_string(sim + 1) + ") " + text;
      gs.GSRText(R + 50, B_ + H_ / 2 - 55 - 50 * j, 1, 1, r.foregroundColor, text);
      // The colours are those drawSeries settled on, including a monochrome one, so the legend
      // must come after the series.
      gs.GSBox2D(R + 50 - 0.43 * h, B_ + H_ / 2 - 50 - 50 * j, 0.38 * h, 0.7 * h, kBoxSolid,
                 series[static_cast<std::size_t>(j + 1)].colour);
    }
  }

  // 15. to 17. Bins back, means, titles again.
  if (last.histogramLine == kSplineFit || r.histogramLine == kSplineFit) r.binCount = binsBeforeSpline;
  if (r.showMeans == -1) DrawMeanMarkers(r, window);
  titles = SetDistributionTitles(r, data_);
  ApplyGraphTitlesAndLabels(r, control, titles, window.sizeRatio, legendShown, data_.decimalSeparator);

  // 18. Toolbar.
  window.tools["ID_XMin"] = LTrim(Str(aMin_));
  window.tools["ID_XMax"] = LTrim(Str(aMax_));
  window.tools["ID_GraphPoints"] = LTrim(Str(r.binCount));
  // Only empty fields are filled from the record, so percentages already shown in the toolbar
  // survive a redraw.
  if (window.tools["ID_P1"].empty()) {
    window.tools["ID_P1"] = LTrim(Str(r.delimiter1Percent)) + "%";
    window.tools["ID_P2"] = LTrim(Str(r.delimiter2Percent)) + "%";
  }

  // 19. to 21. Window state and caption.
  r.windowY = window.top;
  r.windowX = window.left;
  r.windowWidth = window.width;
  r.windowHeight = window.height;
  if (r.isClosed != 1) {
    gs.GSUseView(control.viewId(), 0);
    window.visible = true;
    control.setDrawMode(0);
  }
  window.caption = caption(r);
  r.windowCaption = window.caption;
}

// Names the variable in the developer kit and its cell otherwise. If the variable is not found,
// the text stays empty but for the simulation number, which is added when there are several.
std::string DistributionGraph::caption(const ResultGraphRecord& r) const {
  std::string text;
  auto& data = const_cast<GraphData&>(data_);
  if (r.variableKind == kOutputVariable) {
    if (const GraphVariable* v = data.output(r.variableNumber))
      text = data.developerKit ? "Output Graph - " + v->name : "Output Graph - Cell " + v->cell;
  } else if (r.variableKind == kInputVariable) {
    if (const GraphVariable* v = data.input(r.variableNumber + 1))
      text = data.developerKit ? "Input Graph - " + v->name : "Input Graph - Cell " + v->cell;
  } else if (const GraphInputFunction* f = data.inputFunction(r.variableNumber)) {
    text = data.developerKit ? "Input Graph - " + f->inputName : "Input Graph - Cell " + f->inputCell;
  }
  if (data_.simulations > 1) text += " - Sim#" + std::to_string(r.simIndex + 1);
  return text;
}

// Paints one series from the points draw() gathered. A plain histogram is built step by step as
// bars, symbols, a step outline or a spline polygon; cumulative curves and histograms shown as
// areas are collected into one polygon that starts on the axis.
void DistributionGraph::drawSeries(ResultGraphRecord& r, GraphWindow& window, Series& s, bool recalculate) {
  GraphicsServer& gs = window.control->server();
  const bool overlaid = r.overlayCount > 0;
  const int j = s.number;
  // 1. Style.
  if (j == 1) {
    s.colour = r.curveColor;
  } else {
    OverlayEntry& o = r.overlays[j - 1];
    // A colour of 0 means none chosen yet. The default goes into the record as well, because
    // DrawMeanMarkers reads it there afterwards.
    if (o.color == 0) o.color = kOverlayColours[j];
    s.colour = o.color;
  }
  const int cs = s.curveStyle, hl = s.histogramLine;
  int detail = s.detail;
  int pattern = detail;
  int mode = s.graphType + 1;
  bool area = false;
  if (mode == 1 && ((j == 1 && (hl == 2 || hl == 4)) || (j > 1 && hl == 2 && cs > 0))) {
    mode = 2;
    area = true;
  }
  // 2. Line attributes.
  if (cs != 1) {
    // Remaps the line detail for styles other than symbols: 0 becomes 1, 5 becomes 2 and 6 becomes
    // 3, while 1 to 4 stay. pattern was copied before this and keeps the number as given.
    if (detail == 0 || detail > 4) lineKind_ = 4;
    if (detail > 4)
      detail -= 3;
    else if (detail == 0)
      detail = 1;
  }
  // 3. Points: those the draw took for the series.
  const int n = s.n;
  // 4. Monochrome overlays.
  if (monochrome_ && overlaid && j > 1) {
    s.colour = 0;
    pattern = 9 - j;
  }
  const double Ymax = yAxisMax_ > 0 ? yAxisMax_ : 1;
  const double R = L_ + W_, T = B_ + H_;
  auto px = [&](double x) { return L_ + W_ * (x - aMin_) / (aMax_ - aMin_); };
  auto& points = s.points;

  if (mode == 1) {
    // 5. Bars, points, step outline or the spline polygon.
    const double originX = px(points.x(1));
    std::vector<double> vertices = {0, 0};
    double previousTop = B_;
    double x0 = 0, w = 0;
    for (int k = 1; k <= n; ++k) {
      const double y = std::min(points.y(k), Ymax);
      x0 = px(points.x(k));
      // Width up to the next point; for the last bar that is the extra point at n + 1. A bar
      // crossing the right side of the plot gets no width rather than being drawn outside.
      w = px(points.x(k + 1)) - x0;
      const double h = H_ * y / Ymax;
      x0 = std::min(x0, R);
      if (x0 + w > R) w = 0;
      if (hl == kSplineFit) {
        vertices.insert(vertices.end(), {x0 - originX, h});
      } else if (cs == 1) {
        gs.GSSymbol(x0 + w / 2, B_ + h, detail, s.colour);
      } else if (cs == 2) {
        gs.GSLineAbs(x0, previousTop, x0, B_ + h, lineKind_, detail, s.colour);
        gs.GSLineAbs(x0, B_ + h, x0 + w, B_ + h, lineKind_, detail, s.colour);
        previousTop = B_ + h;
      } else {
        gs.GSBox2D(x0, B_, w, h, pattern + ((cs == 4 || w <= 15) ? kBoxSolid : 0), s.colour);
      }
    }
    if (hl == kSplineFit) {
      // Closes the polygon down to the axis and back to its start: one starting vertex, n points
      // and these two make the n + 3 passed below. Vertices are relative to originX and the axis.
      vertices.insert(vertices.end(), {x0 - originX, 0, 0, 0});
      gs.GSFixPos(originX, B_);
      gs.GSDataDim(n + 3, 2);
      gs.GSDataAmp(n + 3, 2, vertices.data());
      if (cs == 2)
        gs.GSPolyVec(16, detail, s.colour);
      else
        gs.GSPolyFill(pattern, s.colour);
    } else if (cs == 2 && n > 0) {
      gs.GSLineAbs(x0 + w, previousTop, x0 + w, B_, lineKind_, detail, s.colour);
    }
    return;
  }

  // 6. Curves and areas; over one another the curves of overlaid series are outlines, so that none hides another.
  s.drawnAsCurve = true;
  const int outline = overlaid && cs != 1 ? 2 : cs;
  const bool descending = mode == 3;
  // Such a curve asks for the exact share at each point instead of using the heights in points,
  // which serve splines and areas.
  const bool trueCumulative = hl != kSplineFit && !area;
  const int32_t kind = s.input ? 0 : 1;
  const int32_t target = s.input ? -(s.index + 1) : s.index;
  auto& column = curveColumn(r, j);
  // x is in variable units. The share is stored as the part at or below x, also for a descending
  // curve, whose complement is taken after reading; a redraw from the cache therefore gives the
  // same curve. Row 2 * k belongs to point k.
  auto probability = [&](double x, int row) {
    if (recalculate) {
      double p = 0;
      if (s.function) {
        if (theory_) theory_->probability(r.variableNumber, x, p);
      } else {
        p = engine_.probabilityAtOrBelow(kind, s.sim, target, x).value_or(0);
      }
      column[static_cast<std::size_t>(row)] = p;
    }
    return column[static_cast<std::size_t>(row)];
  };
  double Px = px(points.x(1)), Py = B_;
  if (area && points.x(1) > dMin_) Py = B_ + H_ * std::min(points.y(1), Ymax) / Ymax;
  double Ox = Px;
  // Shifts the point number to its vertex: with 1, point 2 becomes vertex 1; with 0 it becomes
  // vertex 2, as an extra vertex on the plot's left side comes before it.
  int offset = 1;
  bool tall = false;
  std::vector<double> vertices(static_cast<std::size_t>(2 * (n + 4)), 0.0);
  auto vertex = [&](int i, double x, double y) {
    vertices[static_cast<std::size_t>(2 * i)] = x;
    vertices[static_cast<std::size_t>(2 * i + 1)] = y;
  };
  double startValue = 0;
  for (int k = 2; k <= n + 1; ++k) {
    if (monochrome_ && seriesCount_ > 1) lineKind_ = 0;
    double X = (points.x(k - 1) + points.x(k)) / 2;
    if (k == n + 1 && !area) X = aMax_;
    double yk = points.y(k);
    if (trueCumulative) {
      X = points.x(k);
      // The last point at the range's end itself: scaled and back, the largest value can come out a step lower.
      double p = probability(k == n + 1 ? s.to : points.x(k) / s_, 2 * k);
      // The share at the start of the axis is needed once, before the first drawn point. With 0.1
      // at or below xMin, a descending curve starts at 0.9.
      if (k == 2) {
        startValue = probability(r.xMin, 2);
        if (descending) startValue = 1 - startValue;
        startValue /= std::pow(10.0, r.yScalePower);
        Py = B_ + H_ * std::min(startValue, Ymax) / Ymax;
        window.control->setValue(j, 1, startValue);
      }
      if (descending) p = 1 - p;
      yk = p / std::pow(10.0, r.yScalePower);
      // The control holds the curve as drawn, as a redraw from the cache draws it and a results file keeps it.
      if (k <= n) window.control->setValue(j, k, yk);
    }
    yk = std::min(yk, Ymax);
    double Cx = px(X);
    // An area puts the height of step k - 1 at the middle of that step, so the curve runs through
    // the centres of the bars it stands for.
    double Cy = area ? B_ + H_ * std::min(points.y(k - 1), Ymax) / Ymax : B_ + H_ * yk / Ymax;
    if (k == n + 1 && !area) {
      Cx = px(points.x(n + 1));
      if (descending) Cy = std::min(Cy, Py);
    }
    Px = std::min(Px, Cx);
    Cx = std::min(Cx, R);
    if (monochrome_ && seriesCount_ > 1 && cs == 2) gs.GSSymbol(Cx, Cy, j, 0);
    if (cs == 1) gs.GSSymbol(Cx, Cy, detail, s.colour);
    if (k == 2) {
      // A descending curve, or a rising one whose first point is not right of the axis start,
      // begins at the plot's left side and gets the extra vertex there.
      if (descending || (mode == 2 && !(points.x(1) > aMin_))) {
        Ox = L_;
        Px = L_;
        if (descending && startValue == 1) Cy = T;
        vertex(0, 0, 0);
        vertex(1, 0, Cy - B_);
        offset = 0;
      } else {
        Ox = Px;
        vertex(0, 0, 0);
        offset = 1;
      }
    }
    vertex(k - offset, Cx - Ox, Cy - B_);
    if (Cy - B_ > 10) tall = true;
    if (k == n + 1) {
      int count = 0;
      // Closing depends on the shape: a filled cumulative curve runs on to the plot's right side
      // before dropping, an outline stays open, and a filled area drops at its own last point. The
      // count must match the vertices written.
      if (!area && outline != 2) {
        vertex(n + 1, R - Ox, Cy - B_);
        vertex(n + 2, R - Ox, 0);
        vertex(n + 3, 0, 0);
        count = n + 4;
      } else if (!area || outline == 2) {
        count = n + 1 + ((points.x(1) == aMin_ || descending) ? 1 : 0);
      } else {
        vertex(n + 1, px(points.x(n + 1)) - Ox, 0);
        vertex(n + 2, 0, 0);
        count = n + 3;
      }
      // A shape that nowhere rises more than 10 units above the axis is not drawn as a polygon.
      if (tall) {
        gs.GSFixPos(Ox, B_);
        gs.GSDataDim(count, 2);
        gs.GSDataAmp(count, 2, vertices.data());
        if (outline == 2)
          gs.GSPolyVec(16, cs == 2 ? detail : 0, s.colour);  // a filled style drawn as its solid outline
        else if (cs == 1)
          gs.GSSymbol(Cx, Cy, detail, s.colour);
        else
          gs.GSPolyFill(pattern, s.colour);
      }
    }
    Px = Cx;
    Py = Cy;
  }
  if (cs == 1)
    gs.GSSymbol(Px, Py, detail, s.colour);
  else if (outline != 2)
    gs.GSLineAbs(Px, Py, Px, B_, lineKind_, detail, s.colour);
}

// Mean of the graph's variable for i = 0, of overlay i otherwise, in variable units. It is looked
// up once per simulation and kept in the variable, together with the extremes; an unknown variable
// gives 0.
double DistributionGraph::meanOf(const ResultGraphRecord& r, int i) {
  if (r.variableKind == kInputFunction && r.overlayCount == 0) {
    // The theoretical mean, worked out when the graph was set up.
    const GraphInputFunction* f = data_.inputFunction(r.variableNumber);
    return f ? f->theoMean : 0;
  }
  const bool input = r.variableKind == kInputVariable && r.overlayCount == 0;
  const int32_t variable = i == 0 ? r.variableIndex : r.overlays[i].variableIndex;
  const int32_t sim = i == 0 ? r.simIndex : r.overlays[i].simIndex;
  auto& list = input ? data_.inputs : data_.outputs;
  if (variable < 1 || variable > static_cast<int32_t>(list.size())) return 0;
  GraphVariable& v = list[static_cast<std::size_t>(variable - 1)];
  const auto m = static_cast<std::size_t>(sim);
  for (auto* values : {&v.simMin, &v.simMax, &v.simMean})
    if (values->size() <= m) values->resize(m + 1, 0.0f);
  // Three zeros stand for not worked out yet, the state in which the lists are extended above. A
  // variable that really is 0 throughout is therefore asked for again each time.
  if (v.simMin[m] == 0 && v.simMax[m] == 0 && v.simMean[m] == 0) {
    if (const auto stats = engine_.statistics(input ? 0 : 1, sim, input ? -variable : variable - 1);
        stats && stats->count > 0) {
      v.simMin[m] = static_cast<float>(stats->min);
      v.simMax[m] = static_cast<float>(stats->max);
      v.simMean[m] = static_cast<float>(stats->mean);
    }
  }
  return v.simMean[m];
}

// Draws a labelled box for each mean that lies inside the plot, with a pointer to its place on the
// axis. It relies on the overlay colours that drawSeries stored in the record.
void DistributionGraph::DrawMeanMarkers(ResultGraphRecord& r, GraphWindow& window) {
  vexa::charts::GraphControl& control = *window.control;
  GraphicsServer& gs = control.server();
  gs.GSUseView(control.viewId(), 0);
  const double L = control.plotLeft(), B = control.plotBottom(), W = control.plotWidth(), H = control.plotHeight();
  const double T = B + H;
  const double p = std::pow(10.0, -r.xScalePower);
  const double lo = r.xMin * p, hi = r.xMax * p;
  const double f = sizeFactor(window.sizeRatio);
  gs.GSLoadRFont(2, 0, std::max(80.0, 65 * f), 0);
  for (int i = 0; i <= r.overlayCount; ++i) {
    const auto mean = static_cast<float>(meanOf(r, i));
    // The mean is brought to axis units first: 4000 at a power of 3 is 4, which on an axis from 0
    // to 10 over a plot starting at 100 and 500 wide gives 300.
    const double x = L + W * (mean * p - lo) / (hi - lo);
    std::string text = " Mean=" + LTrim(StrSingle(mean));
    if (r.overlayCount > 0) {
      const int32_t variable = i == 0 ? r.variableIndex : r.overlays[i].variableIndex;
      const int32_t sim = (i == 0 ? r.simIndex : r.overlays[i].simIndex) + 1;
      std::string cell;
      if (const GraphVariable* v = data_.output(variable)) {
        cell = v->cell;
        if (data_.severalSheets) cell = v->sheet + "!" + cell;
        // The workbook goes in front of the sheet, as in [book]sheet!A1, and is shown only when
        // there are several sheets as well.
        if (data_.severalSheets && data_.severalWorkbooks) cell = "[" + v->workbook + "]" + cell;
      }
      text = cell + (data_.simulations > 1 ? " (Sim#" + std::to_string(sim) + ")" : "") + ":" + text;
    }
    // The label is drawn with a leading blank: its box is measured on what is drawn.
    text = " " + text;
    const double w = gs.GSGetRTextWid(1, 0, text), h = gs.GSGetRTextHt(1, 0, "X");
    // Each series has its own row, two text heights below the one before, and keeps it even if
    // another mean is skipped.
    const double y0 = T - 100 - 2 * i * h;
    // Written as a negation so that a position that is not a number, as an empty range can give,
    // is skipped too.
    if (!(x > L && x < L + W)) continue;
    const int32_t c = i == 0 ? r.curveColor : r.overlays[i].color;
    gs.GSSetBG(control.backgroundColor);
    double tx = x - w / 2;
    // The box is shifted to stay within the plot while the pointer below remains at the mean, so a
    // mean near a side has its pointer off the box's centre.
    if (tx < L) tx = L;
    if (tx + w > L + W) tx = L + W - w;
    gs.GSBox2D(tx - 5, y0 + 30, w + 15, h + 5, kBoxFilledNoBorder, r.labelFillColor);
    gs.GSRText(tx, y0 + 30, 1, 1, c, text);
    // The same corners as the filled box: 5 to the left and 10 to the right of the text make up
    // the 15 added to its width.
    const double x1 = tx - 5, x2 = tx + w + 10, y1 = y0 + 30, y2 = y0 + 35 + h;
    gs.GSLineAbs(x1, y1, x2, y1, 1, 0, r.foregroundColor);
    gs.GSLineAbs(x2, y1, x2, y2, 1, 0, r.foregroundColor);
    gs.GSLineAbs(x2, y2, x1, y2, 1, 0, r.foregroundColor);
    gs.GSLineAbs(x1, y2, x1, y1, 1, 0, r.foregroundColor);
    // The pointer hangs under the box, its tip at the mean, clear of the digits.
    const double pointer = 2 / window.sizeRatio > 1.2 ? 25 : 15;
    gs.GSSizeSymbol(pointer);
    gs.GSSymbol(x, y1 - pointer, 5, r.labelFillColor);
  }
  gs.GSSetBG(r.backgroundColor);
}

}  // namespace vxkrslts::graphs
