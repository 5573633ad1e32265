/*
 * Turns a graph record and its cached curve points into the numbered tables of a ChartDataSet:
 * chart attributes, series attributes, X and Y data, category labels and markers. There is one
 * fill function for each of the distribution, summary and tornado graphs. Each starts from the
 * shared chart attributes and then overwrites the elements its own kind needs. Each builds a local
 * set and moves it into the caller's only at the end, so a refusal returns a message and leaves
 * the caller's set as it was; an empty string means success. The distribution data come from the
 * record's curvePoints, so those have to be calculated beforehand.
 */
#include "vxkrslts/graphs/chart_data.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

#include "vxkrslts/graphs/basic_numbers.h"
#include "vxkrslts/graphs/curve_points.h"
#include "vxkrslts/graphs/titles.h"

namespace vxkrslts::graphs {
namespace {

// Series attribute rows.
enum SeriesRow : int32_t {
  // Row numbers count from 1, as ChartArray does. SetColumn fills rows from the top, so the
  // position of a value in its list is its row number.
  kKindRow = 1, kStyleRow = 2, kNameRow = 3, kColourRow = 5, kLineColourRow = 7, kPointsRow = 13,
  kMeanRow = 16, kMeanLabelRow = 17
};

// A number as the locale writes it: the shortest text, a zero before the point, the locale's separator.
std::string LocaleText(double value, char decimalSeparator) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, result.ptr);
  std::replace(text.begin(), text.end(), '.', decimalSeparator);
  return text;
}

// A Single as the graph window's mean markers write it (seven significant digits), with the locale's separator:
// the binary expansion of a mean kept as a Single holds no digit the user can use.
std::string LocaleText(float value, char decimalSeparator) {
  std::string text = LTrim(StrSingle(value));
  std::replace(text.begin(), text.end(), '.', decimalSeparator);
  return text;
}

// Column `column` of a table from its first row.
void SetColumn(ChartArray& table, int32_t column, std::initializer_list<ChartValue> values) {
  int32_t row = 1;
  for (const ChartValue& value : values) table.at(row++, column) = value;
}

// Elements of a one-dimensional array from element `first` on.
void SetElements(ChartArray& array, int32_t first, std::initializer_list<ChartValue> values) {
  for (const ChartValue& value : values) array.at(first++) = value;
}

// A cell that holds something other than a double reads as 0, which lets the monotone check
// compare cells without a bad variant access.
double Number(const ChartValue& value) { return std::holds_alternative<double>(value) ? std::get<double>(value) : 0; }

// The chart attributes every family sets alike: kind, flag, name, main title, axis titles.
ChartArray ChartAttributes(int kind, int flag, const std::string& name, const ResultGraphRecord& r,
                           const std::string& xTitle, const std::string& yTitle) {
  ChartArray chart(33);
  SetElements(chart, 1, {double(kind), double(flag), name, r.mainTitle, xTitle, yTitle, 15.0, double(r.backgroundColor)});
  chart.at(13) = chart.at(14) = chart.at(19) = 0.0;
  chart.at(21) = 3.0;
  chart.at(29) = chart.at(30) = 0.0;
  return chart;
}

// The Y axis title with the scale word under it; `wordAlone` shows the word when the title is empty.
std::string YTitle(const ResultGraphRecord& r, bool wordAlone) {
  // With the scale label switched off the user's title stands alone, even when it is empty.
  if (r.showYScaleLabel == 0) return r.yAxisTitle;
  if (r.yAxisTitle.empty()) return wordAlone ? r.drawnSubtitle : r.yAxisTitle;
  return r.yAxisTitle + "\n" + r.drawnSubtitle;
}

// One series of a distribution graph: the graph's own variable (1) or an overlay.
struct DistributionSeries {
  int16_t graphType, curveStyle, histogramLine, detail;
  int32_t colour;
  bool input;
  int32_t variable;    // from 1
  int32_t simulation;  // from 1
};

DistributionSeries SeriesOf(const ResultGraphRecord& r, int s) {
  // With overlays present the first series is an output found by variableIndex. Without them it
  // may be an input, whose variableNumber counts from 0 and is raised by one here; an output's
  // variableNumber already counts from 1. The simulation index counts from 0 in the record and
  // from 1 in the series.
  if (s == 1) {
    const bool overlaid = r.overlayCount > 0;
    const bool input = !overlaid && r.variableKind == kInputVariable;
    return {r.graphType, r.curveStyle, r.histogramLine, r.curveStyleDetail, r.curveColor, input,
            overlaid ? r.variableIndex : input ? r.variableNumber + 1 : r.variableNumber, r.simIndex + 1};
  }
  // Overlays start at series 2, which is entry 1 of the list, and are treated as outputs.
  const OverlayEntry& o = r.overlays[s - 1];
  return {o.graphType, o.curveStyle, o.histogramLine, o.curveStyleDetail, o.color, false, o.variableIndex, o.simIndex + 1};
}

// "B7: Mean=12.5", with the sheet and workbook in front when the model spans several, and the simulation.
std::string MeanLabel(const GraphData& data, const GraphVariable& v, int32_t simulation, const std::string& mean) {
  // The simulation is named only when there are several. The workbook form is tested first because
  // it also includes the sheet; both longer forms put the mean on a second line.
  const std::string sim = data.simulations > 1 ? " (Sim#" + std::to_string(simulation) + ")" : "";
  if (data.severalWorkbooks) return "[" + v.workbook + "]" + v.sheet + "!" + v.cell + sim + "\nMean=" + mean;
  if (data.severalSheets) return v.sheet + "!" + v.cell + sim + "\nMean=" + mean;
  return v.cell + sim + ": Mean=" + mean;
}

}  // namespace

std::size_t ChartArray::offset(int32_t row, int32_t column) const {
  // A one-dimensional array counts as a table of one column. Cells lie row by row: in a table of
  // five columns, row 2, column 3 is element 1 x 5 + 2 = 7. An index outside the table throws
  // instead of reaching a neighbouring cell.
  const int32_t columns = std::max(1, columns_);
  if (row < 1 || row > rows_ || column < 1 || column > columns) throw std::out_of_range("chart array index");
  return static_cast<std::size_t>(row - 1) * columns + (column - 1);
}

std::string MonthName(int month) {
  static const char* const kNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                       "July",    "August",   "September", "October", "November", "December"};
  // A number outside 1 to 12 gives an empty name, so a month start that is no month leaves its
  // label blank.
  return month >= 1 && month <= 12 ? kNames[month - 1] : std::string();
}

std::string FillDistributionChartData(const ResultGraphRecord& r, const GraphData& data,
                                      const ShownDistributionGraph& shown, ChartDataSet& set) {
  const int32_t seriesCount = r.overlayCount + 1;
  const int32_t n = shown.points;
  // Checked before the tables are built, because the series table has exactly kChartSeries columns
  // and a further series would throw in offset.
  if (seriesCount > kChartSeries)
    return "A chart takes at most " + std::to_string(kChartSeries) + " curves; this graph has " +
           std::to_string(seriesCount) + ".";
  if (n < 1) return "The graph has no points to chart.";
  const bool cumulative = r.graphType == kCumulativeAscending || r.graphType == kCumulativeDescending;
  // Axis limits are divided by this factor: an xMin of 5000 with a power of 3 is charted as 5.
  const double xScale = std::pow(10.0, r.xScalePower);

  ChartDataSet out;
  std::string xTitle = r.xAxisTitle;
  // The scale word goes on a second line under the user's title, or stands alone when there is no
  // title.
  if (r.showXScaleLabel != 0) xTitle = r.xAxisTitle.empty() ? r.drawnTitle : r.xAxisTitle + "\n" + r.drawnTitle;
  out.t_chA = ChartAttributes(200, 1, "", r, xTitle, YTitle(r, true));
  ChartArray& chart = out.t_chA;
  chart.at(9) = r.xMin / xScale;
  chart.at(10) = r.xMax / xScale;
  chart.at(11) = 0.0;
  chart.at(12) = shown.yAxisMax;
  chart.at(17) = r.gridLinesX != 0 ? 1.0 : 0.0;
  chart.at(18) = r.gridLinesY != 0 ? 1.0 : 0.0;
  chart.at(20) = double(r.shadingColor);
  chart.at(22) = chart.at(23) = 0.0;
  chart.at(24) = double(r.outerBandColor);
  chart.at(25) = 4.0;
  chart.at(26) = 14.0;
  chart.at(27) = double(seriesCount);
  chart.at(28) = 2.0;
  chart.at(31) = double(r.xTickCount);
  chart.at(32) = xScale;

  // Series attributes.
  out.t_seA = ChartArray(17, kChartSeries);
  ChartArray& series = out.t_seA;
  bool areaLayout = false;
  // Each series gets a full default column first, and the style cases below then overwrite single
  // rows. The order matters: the area case comes last and replaces the kind, line colour and point
  // count set before it.
  for (int32_t s = 1; s <= seriesCount; ++s) {
    const DistributionSeries d = SeriesOf(r, s);
    const bool seriesCumulative = d.graphType == kCumulativeAscending || d.graphType == kCumulativeDescending;
    // These fifteen values fill rows 1 to 15; the mean rows 16 and 17 stay unset unless means are
    // shown. Row 13 takes the smaller of the window's point count and the series' own, so with n =
    // 100 and a series of 20 bins it holds 20.
    SetColumn(series, s,
            {seriesCumulative ? 803.0 : 800.0, seriesCumulative ? 904.0 : 901.0, std::string(), 1.0, double(d.colour),
             0.0, 0.0, double(d.detail), 0.0, double(d.detail), 100.0, double(shown.xTickCount),
             double(std::min(n, SeriesPointCount(r, s))), 4.0, 1500.0});
    if (r.showMeans != 0) {
      const GraphVariable* v = d.input ? data.input(d.variable) : data.output(d.variable);
      // A simulation number below 1 becomes a huge unsigned value here, so the single size test
      // rejects both ends of the range.
      const std::size_t sim = static_cast<std::size_t>(d.simulation - 1);
      if (v && sim < v->simMean.size()) {
        series.at(kMeanRow, s) = double(v->simMean[sim]);
        // Only a graph with overlays labels its means, since there the label has to tell whose
        // mean it is.
        if (r.overlayCount > 0)
          series.at(kMeanLabelRow, s) = MeanLabel(data, *v, d.simulation, LocaleText(v->simMean[sim], data.decimalSeparator));
      }
    }
    // A series is solid by explicit style 4, or by style 0 when it is a histogram with a fitted
    // spline. Its line then takes the graph's curve colour while the series' own colour goes into
    // the colour row.
    const bool solid = d.curveStyle == 4 || (d.curveStyle == 0 && d.graphType == kHistogram && d.histogramLine == kSplineFit);
    // Only the first two rows change; the rest of the default column stays.
    if (d.curveStyle == 1) SetColumn(series, s, {803.0, 900.0});
    if (d.curveStyle == 2) {
      series.at(kStyleRow, s) = 904.0;
      series.at(kLineColourRow, s) = double(d.colour);
    }
    if (solid) {
      series.at(kStyleRow, s) = 903.0;
      series.at(kLineColourRow, s) = double(r.curveColor);
      series.at(kColourRow, s) = double(d.colour);
    }
    if (d.curveStyle == 4 && d.graphType == kHistogram && d.histogramLine == kLineNone)
      series.at(kLineColourRow, s) = double(r.curveColor);
    // The last series decides whether the curves are areas closed on the axis.
    areaLayout = (d.curveStyle == 4 || d.curveStyle == 2) && d.graphType == kHistogram && d.histogramLine == kLinkMidpoints;
    // An area has two points more than the curve, one on the axis at each end, hence n + 2.
    if (areaLayout) {
      series.at(kLineColourRow, s) = double(r.curveColor);
      series.at(kKindRow, s) = 803.0;
      series.at(kPointsRow, s) = double(n + 2);
    }
  }
  // The area tables are built with only kChartAreaSeries columns, so this limit has to be tested
  // once the layout is known and before any data are written.
  if (areaLayout && seriesCount > kChartAreaSeries)
    return "A chart of areas takes at most " + std::to_string(kChartAreaSeries) + " curves; this graph has " +
           std::to_string(seriesCount) + ".";
  // A cumulative curve has a point more than the window's count: the right end.
  const int32_t rows = cumulative ? n + 1 : n;
  if (cumulative) series.at(kPointsRow, 1) = double(rows);
  // The closing points of an area count against the limit too: 50 bins need 52 rows.
  const int32_t rowsNeeded = areaLayout ? n + 2 : rows;
  if (rowsNeeded > kChartDistributionPoints)
    return "A chart takes at most " + std::to_string(kChartDistributionPoints) + " points per curve; this graph has " +
           std::to_string(rowsNeeded) + ".";

  // Data: each series' points as shown, histograms at their bins' middles, cumulative curves kept monotone.
  out.t_cC = ChartArray(kChartDistributionPoints);
  // Areas get tables of exactly the rows they use; other layouts get the full fixed size with the
  // unused rows left unset. The Y table is copied from the still empty X table to get the same
  // shape.
  out.t_cX = areaLayout ? ChartArray(n + 2, kChartAreaSeries) : ChartArray(kChartDistributionPoints, kChartSeries);
  out.t_cY = out.t_cX;
  // In the area layout row 1 is kept free for the closing point on the axis, so curve point k
  // lands in row k + 1.
  const int32_t shift = areaLayout ? 1 : 0;
  for (int32_t s = 1; s <= seriesCount; ++s) {
    // A series whose curve was never cached is charted as zeros. The list is as long as a real
    // one, so the readers below work on it unchanged.
    static const std::vector<double> kNoPoints(kPointListSize + 1, 0.0);
    const std::vector<double>& cached =
        static_cast<std::size_t>(s) < r.curvePoints.size() ? r.curvePoints[static_cast<std::size_t>(s)] : kNoPoints;
    // The list holds x and y in turn from element 1, with element 0 unused: point 3 is at elements
    // 5 and 6.
    const auto x = [&](int32_t k) { return cached.at(static_cast<std::size_t>(2 * k - 1)); };
    const auto y = [&](int32_t k) { return cached.at(static_cast<std::size_t>(2 * k)); };
    for (int32_t k = 1; k <= rows; ++k) {
      const int32_t row = k + shift;
      // A histogram's x values are bin edges, so the middle of bin k needs edge k + 1: edges 2 and
      // 4 give 3. The last bin therefore reads one point beyond n.
      out.t_cX.at(row, s) = r.graphType == kHistogram ? (x(k) + x(k + 1)) / 2 : x(k);
      double value = y(k);
      // A dip is lifted to the point before it: 0.40 followed by 0.38 is charted as 0.40 twice.
      if (k >= 2 && r.graphType == kCumulativeAscending) value = std::max(value, Number(out.t_cY.at(row - 1, s)));
      if (k >= 2 && r.graphType == kCumulativeDescending) {
        // A descending curve is held down to the point before it, so 0.60 followed by 0.62 stays
        // at 0.60. A value of exactly 1 is kept instead and lifts the previous point to 1, since
        // holding it down would lose the certain start of the curve.
        const double previous = Number(out.t_cY.at(row - 1, s));
        if (value == 1)
          out.t_cY.at(row - 1, s) = 1.0;
        else if (value > previous)
          value = previous;
      }
      out.t_cY.at(row, s) = value;
    }
    // The outline starts and ends at height 0 on the outer bin edges x(1) and x(n + 1), which
    // closes the area on the axis.
    if (areaLayout) {
      out.t_cX.at(1, s) = x(1);
      out.t_cY.at(1, s) = 0.0;
      out.t_cX.at(n + 2, s) = x(n + 1);
      out.t_cY.at(n + 2, s) = 0.0;
    }
  }

  // Markers: the delimiters on X, and three fixed marks on Y.
  out.t_xD = ChartArray(2);
  out.t_xT = ChartArray(2);
  // Only a graph with overlays names its own cell in the delimiter texts; if the output isn't
  // found, the plain prefix is used.
  const GraphVariable* own = r.overlayCount > 0 ? data.output(r.variableIndex) : nullptr;
  const std::string prefix = own ? own->cell + ": X <=" : "X <=";
  const double values[] = {r.delimiter1Value, r.delimiter2Value};
  const double percents[] = {r.delimiter1Percent, r.delimiter2Percent};
  for (int32_t d = 1; d <= 2; ++d) {
    // The marker position stays in the axis' scaled units, while its text is multiplied back:
    // 5.12345 on an axis in thousands reads 5123.45. A carriage return puts the percentage on its
    // own line.
    out.t_xD.at(d) = values[d - 1];
    out.t_xT.at(d) = prefix + LocaleText(Round(values[d - 1] * xScale, 2), data.decimalSeparator) + "\r" +
                     LocaleText(Round(percents[d - 1], 4), '.') + "%";
  }
  out.t_yD = ChartArray(3);
  out.t_yT = ChartArray(3);
  SetElements(out.t_yD, 1, {23.6, 47.0, 110.0});
  SetElements(out.t_yT, 1, {std::string("Min"), std::string("Median"), std::string("Max")});
  out.t_sr = out.t_sc = 1;
  // Reached only when every limit has passed; until here the caller's set is untouched.
  set = std::move(out);
  return {};
}

std::string FillSummaryChartData(const ResultGraphRecord& r, const std::vector<SummaryChartPoint>& points,
                                 const std::vector<RangeMember>& members, int32_t simulations, ChartDataSet& set) {
  const int32_t n = static_cast<int32_t>(points.size());
  // An empty member list is refused as well, because the labels below pick members modulo the
  // list's size.
  if (n < 1 || members.empty()) return "The summary graph has no points to chart.";
  if (n > kChartSummaryPoints)
    return "A chart takes at most " + std::to_string(kChartSummaryPoints) + " points; this summary graph has " +
           std::to_string(n) + ".";
  const double yScale = std::pow(10.0, r.yScalePower);
  ChartDataSet out;
  // Tick units of "Name" describe the labels and make no axis title, so a blank takes its place.
  out.t_chA = ChartAttributes(201, 1, "summary", r, r.summaryTickUnits == "Name" ? " " : r.summaryTickUnits,
                              YTitle(r, false));
  ChartArray& chart = out.t_chA;
  SetElements(chart, 9, {double(r.xMax), double(r.xMax), r.yMin / yScale, r.yMax / yScale});
  // The record's grid flags may be -1 or 1; the chart takes either as 1.
  chart.at(17) = double(std::abs(r.gridLinesX));
  chart.at(18) = double(std::abs(r.gridLinesY));
  chart.at(20) = 9.0;
  chart.at(22) = chart.at(23) = 2.0;
  SetElements(chart, 24, {double(r.outerBandColor), double(r.curveColor), double(r.meanLineColor), 5.0, 0.0});
  chart.at(31) = 2.0;

  // LTrim takes off the space StrSingle puts before a positive number, so a bound of 5 reads "-5%
  // Perc" and, for kind 2, a bound of 2 reads "+2SD".
  const auto band = [](const char* sign, float bound, int16_t kind) {
    return sign + LTrim(StrSingle(bound)) + (kind == 2 ? "SD" : "% Perc");
  };
  // Outer lower, inner lower, mean, inner upper, outer upper: the window's data sets 5, 3, 1, 2, 4.
  struct BandSeries {
    double kind, colour;
    std::string text;
    int set;
  };
  const BandSeries bands[] = {{810, 12, band("-", r.outerBandLower, r.outerBandKind), 5},
                              {812, 9, band("-", r.innerBandLower, r.innerBandKind), 3},
                              {814, 4, "Mean", 1},
                              {813, 2, band("+", r.innerBandUpper, r.innerBandKind), 2},
                              {811, 14, band("+", r.outerBandUpper, r.outerBandKind), 4}};
  out.t_seA = ChartArray(16, 5);
  out.t_cX = ChartArray(kChartSummaryPoints, 5);
  out.t_cY = ChartArray(kChartSummaryPoints, 5);
  for (int32_t s = 1; s <= 5; ++s) {
    const BandSeries& b = bands[s - 1];
    SetColumn(out.t_seA, s, {b.kind, 1.0, b.text, 1.0, b.colour, 0.0, 0.0, 6.0, 0.0, 0.0, 0.0, 0.0, double(n), 3.0, 1000.0});
    for (int32_t k = 1; k <= n; ++k) {
      out.t_cX.at(k, s) = points[static_cast<std::size_t>(k - 1)].x;
      // The band's data set number counts from 1 and the point's y values from 0: the outer lower
      // band, set 5, is y[4].
      out.t_cY.at(k, s) = points[static_cast<std::size_t>(k - 1)].y[static_cast<std::size_t>(b.set - 1)];
    }
  }

  // Category labels: the range's cells (or names) in turn, or a counted series from the tick start.
  out.t_cC = ChartArray(kChartSummaryPoints);
  const bool month = r.summaryTickUnits == "Month";
  // Fewer cells than points means that the cells repeat once per simulation. Cells 1 to 4 with 12
  // points and 3 simulations give runs of 4 labels. The count of at least 1 keeps a run from being
  // empty.
  const bool bySimulation = r.lastCell - r.firstCell + 1 < r.pointCount && simulations > 0;
  const int32_t perSimulation = bySimulation ? std::max(1, r.pointCount / simulations) : 0;
  // o is the position within the current run, from 1; monthNumber carries the month from one label
  // to the next.
  int32_t o = 1, monthNumber = 0;
  for (int32_t k = 1; k <= n; ++k) {
    // Members are reused in turn: with four of them, point 5 takes the first again.
    const RangeMember& member = members[static_cast<std::size_t>(k - 1) % members.size()];
    std::string label = r.summaryTickUnits == "Name" ? member.name : member.cell;
    // A tick start replaces the cell labels by a counted series. The first label of a run shows
    // the start as the user typed it; only the later ones are calculated.
    if (!r.summaryTickStart.empty()) {
      if (o == 1) {
        label = r.summaryTickStart;
        if (month) {
          monthNumber = CInt(Val(r.summaryTickStart));
          label = MonthName(monthNumber);
        }
      } else if (!month) {
        // Start 10 and step 5 give 10 + 2 x 5 = 20 at the third position.
        label = Str(CInt(Val(r.summaryTickStart)) + (o - 1) * r.summaryTickStep);
      } else {
        monthNumber += r.summaryTickStep;
        // One subtraction is enough for steps up to 12: November plus 2 is 13, which becomes
        // January.
        if (monthNumber > 12) monthNumber -= 12;
        label = MonthName(monthNumber);
      }
    }
    out.t_cC.at(k) = label;
    // The position goes back to 1 at the end of each simulation's run, so every simulation starts
    // again from the tick start.
    o = k == n || (bySimulation && o == perSimulation) ? 1 : o + 1;
  }
  out.t_xD = ChartArray(2);
  out.t_xT = ChartArray(2);
  SetElements(out.t_xD, 1, {7.4, 35.0});
  SetElements(out.t_xT, 1, {std::string("< 5%"), std::string("> 95%")});
  out.t_yD = ChartArray(3);
  out.t_yT = ChartArray(3);
  SetElements(out.t_yD, 1, {23.6, 47.0, 110.0});
  SetElements(out.t_yT, 1, {std::string("Min"), std::string("Median"), std::string("Max")});
  out.t_sr = out.t_sc = 1;
  set = std::move(out);
  return {};
}

std::string FillTornadoChartData(const ResultGraphRecord& r, char decimalSeparator, ChartDataSet& set) {
  // Per bar its label and, when the labels carry them, its positive and negative value.
  std::vector<std::array<std::string, 3>> bars;
  // Works on a copy, because ShortenBarLabel takes each item off the front of the text; the loop
  // ends when the copy is used up.
  std::string rest = r.tornadoLabels;
  while (!rest.empty()) {
    std::array<std::string, 3>& bar = bars.emplace_back();
    // Label mode 1 stores three items per bar: label, positive value, negative value. In other
    // modes there is only the label, the value texts stay empty, and the bars get a height of 0.
    for (int item = 0; item < (r.tornadoLabelMode == 1 ? 3 : 1); ++item) bar[item] = ShortenBarLabel(rest);
  }
  const int32_t count = static_cast<int32_t>(bars.size());
  if (count < 1) return "The sensitivity graph has no bars to chart.";
  if (count > kChartSummaryPoints)
    return "A chart takes at most " + std::to_string(kChartSummaryPoints) + " bars; this graph has " +
           std::to_string(count) + ".";
  ChartDataSet out;
  std::string valueTitle = r.xAxisTitle;
  if (r.showXScaleLabel != 0) valueTitle = r.xAxisTitle + "\n" + r.drawnTitle;
  // The bars lie horizontally in the graph, so the record's X title belongs to the chart's value
  // axis, passed as the Y title, and the category axis gets a blank.
  out.t_chA = ChartAttributes(208, 2, "Tornado1", r, " ", valueTitle);
  // Elements 11 and 12 are the value axis limits, here -1 to 1.
  SetElements(out.t_chA, 9, {100.0, 100.0, -1.0, 1.0});
  out.t_chA.at(17) = double(std::abs(r.gridLinesX));
  out.t_chA.at(18) = double(std::abs(r.gridLinesY));
  SetElements(out.t_chA, 20, {9.0, 3.0, 0.0, 0.0, 2.0, 4.0, 14.0, 1.0, 0.0});
  out.t_chA.at(31) = 2.0;
  out.t_seA = ChartArray(16, 2);
  SetColumn(out.t_seA, 1, {208.0, 2.0, std::string("first"), 1.0, 4.0, 0.0, 0.0, 0.0, 1.0, 0.0, 50.0, 50.0,
                         double(count), 3.0, 1000.0});
  out.t_cC = ChartArray(kChartSummaryPoints);
  out.t_cX = ChartArray(kChartSummaryPoints, 2);
  out.t_cY = ChartArray(kChartSummaryPoints, 2);
  // The value texts carry the locale's separator but Val reads only a point: "0,45" has to become
  // "0.45", or it would be read as 0.
  const auto number = [&](std::string text) {
    std::replace(text.begin(), text.end(), decimalSeparator, '.');
    return Val(text);
  };
  for (int32_t b = 1; b <= count; ++b) {
    // The bar texts run from the least to the most significant input, so they are stored in
    // reverse: of five bars, the fifth goes to row 1.
    const int32_t i = count + 1 - b;  // row 1 the most significant input
    const auto& [label, positive, negative] = bars[static_cast<std::size_t>(b - 1)];
    out.t_cC.at(i) = label;
    // A bar has its value in one of the two parts, so the negative one counts only when the
    // positive one is zero or empty.
    const double up = number(positive);
    out.t_cY.at(i, 1) = up != 0 ? up : number(negative);
    out.t_cX.at(i, 1) = 5.0 * (i - 1);
  }
  out.t_xD = ChartArray(2);
  out.t_xT = ChartArray(2);
  out.t_yD = ChartArray(3);
  out.t_yT = ChartArray(3);
  out.t_sr = out.t_sc = 1;
  set = std::move(out);
  return {};
}

}  // namespace vxkrslts::graphs
