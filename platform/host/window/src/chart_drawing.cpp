/*
 * Draws one ChartPicture into the view of a graph control. drawChart gathers the range of the
 * values, and of the X values, and has roundAxis widen it to round ticks. A bar chart then goes to
 * drawBars, which draws its frame as well; the other kinds set up the control's titles and axis
 * and put labels and series over it through the graphics server. Values become positions by linear
 * maps that divide by the width of the range, so roundAxis has to run before any drawing. Marker
 * series take no share of a slot, no series colour and no line in the legend.
 */
#include "chart_drawing.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "vexa/charts/draw_call.h"

namespace vexa::hostwindow {
namespace {

// The number of steps on an axis, not of ticks: the label loops run from 0 to kTicks inclusive and
// write six labels.
constexpr int kTicks = 5;
constexpr int32_t kAxisColour = 0;
constexpr int32_t kMarkerColour = 4;
constexpr int kDashed = 2;
constexpr int32_t kSeriesColours[] = {9, 12, 10, 13, 11, 14, 1, 5};

// The colours repeat after the eighth series: k = 8 takes entry 0 again. Callers count only the
// series that are not markers.
int32_t seriesColour(std::size_t k) { return kSeriesColours[k % std::size(kSeriesColours)]; }

// Starts with low above high, so that the first finite value sets both ends and a range that
// received none is still known as empty. NaN, the sign of a cell without a number, never gets in.
struct Range {
  double low = std::numeric_limits<double>::infinity();
  double high = -std::numeric_limits<double>::infinity();
  void add(double v) {
    if (!std::isfinite(v)) return;
    low = std::min(low, v);
    high = std::max(high, v);
  }
  bool empty() const { return !(high >= low); }
};

// A round step between ticks and the number of decimals its labels need.
double niceStep(double span, int& decimals) {
  // The span has to be above 0, since its logarithm is taken. For 0.7, raw is 0.14, power 0.1 and
  // fraction 1.4, which goes up to 2: the step is 0.2. Rounding up means that kTicks steps cover
  // at least the span.
  const double raw = span / kTicks;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  const double fraction = raw / power;
  const double nice = fraction <= 1 ? 1 : fraction <= 2 ? 2 : fraction <= 5 ? 5 : 10;
  // A step of 0.2 has the logarithm -0.7, whose floor of -1 asks for one decimal; steps of 1 and
  // more need none. The 1e-9 keeps a logarithm that falls a hair short of a whole number from
  // adding a decimal too many.
  decimals = std::max(0, int(-std::floor(std::log10(nice * power) + 1e-9)));
  return nice * power;
}

// The axis from a range, widened to round ticks that reach every value; a value axis of columns and bars
// starts at 0.
void roundAxis(Range& range, bool fromZero, int& decimals) {
  if (range.empty()) range = {0, 1};
  if (fromZero) {
    range.low = std::min(range.low, 0.0);
    range.high = std::max(range.high, 0.0);
  }
  // Equal ends, as from a single value, would hand niceStep a span of 0.
  if (range.high == range.low) range.high = range.low + 1;
  const double top = range.high;
  double span = range.high - range.low;
  // Values from 9 to 18.5 show why one try may not do: the step is 2 and the bottom 8, but five
  // steps end at 18. The span becomes 10.5, the step 5 and the bottom 5, and the axis runs from 5
  // to 30.
  for (int tries = 0; tries < 4; ++tries) {
    const double step = niceStep(span, decimals);
    const double low = std::floor(range.low / step + 1e-9) * step;
    // The fourth try is taken whatever it reaches; the max below then still keeps the highest
    // value on the axis.
    if (low + kTicks * step >= top - 1e-9 * step || tries == 3) {
      range.low = low;
      range.high = std::max(top, low + kTicks * step);
      return;
    }
    span = top - low;  // rounding the bottom down lost room at the top: a larger step
  }
}

// Two decimals give "0.00", none gives "###0".
std::string numberFormat(int decimals) {
  return decimals > 0 ? "0." + std::string(std::size_t(decimals), '0') : "###0";
}

// Horizontal bars (a tornado): the categories down the left, the first at the bottom unless they are reversed,
// the values along the bottom. The graph control's frame puts values upwards, so this frame is drawn here.
void drawBars(charts::GraphControl& control, const ChartPicture& chart, const Range& values, int decimals,
              std::size_t points) {
  charts::GraphicsServer& gs = control.server();
  // The drawing calls below name no view, so the control's own is selected first.
  gs.GSUseView(control.viewId(), 0);
  gs.GSClearView(0);
  const double vx = gs.GSGetVXExt(), vy = gs.GSGetVYExt();
  gs.GSBox2D(0, 0, vx, vy, charts::kBoxFilledNoBorder, control.backgroundColor);
  gs.GSSetBG(control.backgroundColor);
  gs.GSLoadRFont(2, 0, 70, 0);
  const double labelHeight = gs.GSGetRTextHt(1, 0, "X");
  const std::vector<std::string> none;
  const std::vector<std::string>& labels = chart.series.empty() ? none : chart.series.front().categories;
  double widest = 0;
  for (const std::string& label : labels) widest = std::max(widest, gs.GSGetRTextWid(1, 0, label));
  // The labels get their widest text and 40 more, at least 130, but never over 45% of the view, so
  // that long names leave room for the bars.
  const double left = std::min(0.45 * vx, std::max(130.0, widest + 40)), bottom = 190;
  const double width = std::max(1.0, 0.95 * vx - left), height = std::max(1.0, vy - 130 - bottom);
  const auto xAt = [&](double v) { return left + width * (v - values.low) / (values.high - values.low); };
  const double slot = height / double(std::max<std::size_t>(points, 1));
  // With 4 points, category 0 lies in slot 0 at the bottom, or in slot 3 at the top when reversed.
  // The subtraction is unsigned, so k must be below points, as the loops below check.
  const auto slotBottom = [&](std::size_t k) {
    return bottom + slot * double(chart.categoriesReversed ? points - 1 - k : k);
  };
  for (int i = 0; i <= kTicks; ++i) {
    const double v = values.low + (values.high - values.low) * i / kTicks;
    const std::string text = charts::GraphControl::formatTick(v, numberFormat(decimals));
    if (i > 0 && i < kTicks) gs.GSLineAbs(xAt(v), bottom, xAt(v), bottom + height, 0, kDashed, kAxisColour);
    gs.GSRText(xAt(v) - gs.GSGetRTextWid(1, 0, text) / 2, bottom - 1.25 * labelHeight, 1, 1, kAxisColour, text);
  }
  for (std::size_t k = 0; k < labels.size() && k < points; ++k)
    gs.GSRText(left - 20 - gs.GSGetRTextWid(1, 0, labels[k]), slotBottom(k) + (slot - labelHeight) / 2, 1, 1,
               kAxisColour, labels[k]);
  // Bars grow from this line to either side; a negative value ends to its left, which is why the
  // box starts at the smaller of the two positions.
  const double zero = xAt(std::clamp(0.0, values.low, values.high));
  std::size_t drawn = 0, bars = 0;
  for (const SeriesPoints& series : chart.series) bars += series.marker ? 0 : 1;
  for (const SeriesPoints& series : chart.series) {
    if (series.marker) continue;
    // The series share 80% of the slot, with a tenth free at each end: for a slot of 100 and two
    // series, the bars are 40 high and start at 10 and 50.
    const double barHeight = 0.8 * slot / double(std::max<std::size_t>(bars, 1));
    for (std::size_t k = 0; k < series.y.size() && k < points; ++k) {
      if (!std::isfinite(series.y[k])) continue;
      const double end = xAt(series.y[k]);
      gs.GSBox2D(std::min(zero, end), slotBottom(k) + 0.1 * slot + barHeight * double(drawn), std::abs(end - zero),
                 barHeight, charts::kBoxFilledNoBorder, seriesColour(drawn));
    }
    ++drawn;
  }
  gs.GSLineAbs(left, bottom, left + width, bottom, 0, 0, kAxisColour);
  gs.GSLineAbs(zero, bottom, zero, bottom + height, 0, 0, kAxisColour);
  gs.GSLoadRFont(2, 0, 100, 0);
  if (!chart.title.empty())
    gs.GSRText((vx - gs.GSGetRTextWid(1, 0, chart.title)) / 2, bottom + height + 45, 1, 1, kAxisColour, chart.title);
  gs.GSLoadRFont(2, 0, 75, 0);
  // The value axis's title under its labels (a bar chart's Y title names its values).
  const std::string& valueTitle = chart.yAxisTitle.empty() ? chart.xAxisTitle : chart.yAxisTitle;
  if (!valueTitle.empty())
    gs.GSRText(left + (width - gs.GSGetRTextWid(1, 0, valueTitle)) / 2, bottom - 2.8 * labelHeight, 1, 1, kAxisColour,
               valueTitle);
  gs.GSWinPaint(0);
}

}  // namespace

void drawChart(charts::GraphControl& control, const ChartPicture& chart) {
  const bool scatter = chart.kind == files::ChartKind::Scatter;
  const bool blocks = chart.kind == files::ChartKind::Column || chart.kind == files::ChartKind::Bar;
  // Marker series count in the ranges too, so that a marker beyond the other values still lies
  // inside the plot.
  Range values, xs;
  std::size_t points = 0;
  for (const SeriesPoints& series : chart.series) {
    for (double y : series.y) values.add(y);
    for (double x : series.x) xs.add(x);
    points = std::max(points, series.y.size());
  }
  int decimals = 0, xDecimals = 0;
  roundAxis(values, blocks, decimals);
  if (chart.kind == files::ChartKind::Bar) {
    drawBars(control, chart, values, decimals, points);
    return;
  }
  if (scatter) roundAxis(xs, false, xDecimals);

  control.mainTitle = chart.title;
  control.xAxisTitle = chart.xAxisTitle;
  control.yAxisTitle = chart.yAxisTitle;
  control.yMin = values.low;
  control.yMax = values.high;
  control.yTickCount = kTicks;
  // A scatter chart has a numeric X axis in kTicks steps; the other kinds have one step for each
  // category, and at least one.
  control.xTickCount = scatter ? kTicks : int(std::max<std::size_t>(points, 1));
  control.yLabelFormat = numberFormat(decimals);
  control.gridStyle = 1;
  control.pointCount = 0;  // the category labels are drawn here, under their slots
  control.setDrawMode(2);

  charts::GraphicsServer& gs = control.server();
  gs.GSUseView(control.viewId(), 0);
  const double left = control.plotLeft(), bottom = control.plotBottom();
  const double width = control.plotWidth(), height = control.plotHeight();
  const auto yAt = [&](double v) { return bottom + height * (v - values.low) / (values.high - values.low); };
  const auto xAt = [&](double v) { return left + width * (v - xs.low) / (xs.high - xs.low); };
  // Category k's slot, the first at the left (or at the right when the categories are reversed).
  const double slot = width / double(std::max<std::size_t>(points, 1));
  // k must be below points here as well, or the unsigned subtraction wraps. The label loop tests
  // it, and no series has more Y values than points, which is the largest of their counts.
  const auto slotLeft = [&](std::size_t k) {
    return left + slot * double(chart.categoriesReversed ? points - 1 - k : k);
  };

  gs.GSLoadRFont(2, 0, 70, 0);
  const double labelHeight = gs.GSGetRTextHt(1, 0, "X");
  if (scatter) {
    for (int i = 0; i <= kTicks; ++i) {
      const double v = xs.low + (xs.high - xs.low) * i / kTicks;
      const std::string text = charts::GraphControl::formatTick(v, numberFormat(xDecimals));
      gs.GSRText(xAt(v) - gs.GSGetRTextWid(1, 0, text) / 2, bottom - 1.25 * labelHeight, 1, 1, kAxisColour, text);
    }
  } else if (!chart.series.empty()) {
    const std::vector<std::string>& labels = chart.series.front().categories;
    // Every label, or every second, third ... where they would run into each other.
    double widest = 0;
    for (const std::string& label : labels) widest = std::max(widest, gs.GSGetRTextWid(1, 0, label));
    // The factor 1.2 leaves a gap between neighbours. With a widest label of 90 and slots of 40 it
    // gives 2.7, rounded up to 3: categories 0, 3, 6 and so on are labelled.
    const std::size_t every = std::max<std::size_t>(1, std::size_t(std::ceil(1.2 * widest / slot)));
    for (std::size_t k = 0; k < labels.size() && k < points; k += every)
      gs.GSRText(slotLeft(k) + (slot - gs.GSGetRTextWid(1, 0, labels[k])) / 2, bottom - 1.25 * labelHeight, 1, 1,
                 kAxisColour, labels[k]);
  }

  std::size_t drawn = 0, blockSeries = 0;
  for (const SeriesPoints& series : chart.series) blockSeries += series.marker ? 0 : 1;
  // A line chart's axis need not reach 0. On one from 20 to 30 the clamp gives 20, so that markers
  // drop to the bottom of the plot and not out of it.
  const double zero = yAt(std::clamp(0.0, values.low, values.high));
  for (const SeriesPoints& series : chart.series) {
    const std::size_t n = series.y.size();
    if (series.marker) {
      // Dashed: a vertical line through an (X, Y) marker's points, a drop from a marker's point over categories.
      for (std::size_t k = 0; k < n; ++k) {
        if (!std::isfinite(series.y[k])) continue;
        if (scatter && k < series.x.size() && std::isfinite(series.x[k]))
          gs.GSLineAbs(xAt(series.x[k]), bottom, xAt(series.x[k]), yAt(series.y[k]), 0, kDashed, kMarkerColour);
        else if (!scatter)
          gs.GSLineAbs(slotLeft(k) + slot / 2, zero, slotLeft(k) + slot / 2, yAt(series.y[k]), 0, kDashed,
                       kMarkerColour);
      }
      continue;
    }
    const int32_t colour = seriesColour(drawn);
    if (blocks) {
      // Columns stand side by side as the bars do in drawBars: drawn is the place of this series
      // among those that are not markers, and a missing value leaves its place in the slot empty.
      const double barWidth = 0.8 * slot / double(std::max<std::size_t>(blockSeries, 1));
      for (std::size_t k = 0; k < n; ++k) {
        if (!std::isfinite(series.y[k])) continue;
        const double x = slotLeft(k) + 0.1 * slot + barWidth * double(drawn);
        const double top = yAt(series.y[k]);
        gs.GSBox2D(x, std::min(zero, top), barWidth, std::abs(top - zero), charts::kBoxFilledNoBorder, colour);
      }
    } else {
      // Whether the point before this one was drawable. A missing value clears it, so the line
      // breaks there instead of running across the gap.
      bool have = false;
      double lastX = 0, lastY = 0;
      for (std::size_t k = 0; k < n; ++k) {
        // A series with fewer X than Y values gets NaN for the rest, which the next test treats as
        // a missing point.
        const double xv = scatter ? (k < series.x.size() ? series.x[k] : std::nan("")) : 0;
        if (!std::isfinite(series.y[k]) || (scatter && !std::isfinite(xv))) {
          have = false;
          continue;
        }
        const double x = scatter ? xAt(xv) : slotLeft(k) + slot / 2, y = yAt(series.y[k]);
        if (have) gs.GSLineAbs(lastX, lastY, x, y, 4, 0, colour);
        have = true;
        lastX = x;
        lastY = y;
      }
    }
    ++drawn;
  }
  // The names of the series when there are several, at the top right.
  if (drawn > 1) {
    // The names go downwards from the top, each ending 10 short of the right edge. k skips the
    // markers just as drawn did above, so a name has the colour of its series.
    double y = bottom + height - labelHeight;
    std::size_t k = 0;
    for (const SeriesPoints& series : chart.series) {
      if (series.marker) continue;
      const double x = left + width - gs.GSGetRTextWid(1, 0, series.name) - 10;
      gs.GSRText(x, y, 1, 1, seriesColour(k++), series.name);
      y -= 1.3 * labelHeight;
    }
  }
  gs.GSWinPaint(0);
}

}  // namespace vexa::hostwindow
