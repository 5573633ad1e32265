/*
 * Computes and draws a graph that shows, for each output of a range, the mean and two bands around
 * it. SetUpSummaryGraph fills the current record, reads the engine's statistics into bands_ and
 * then calls DrawSummaryGraph. A later redraw does not ask the engine again but rebuilds bands_
 * from the points stored in the control. Both work on the registry's current record, so the right
 * graph must be current before either is called. Points are numbered from 1 throughout, and
 * element 0 of the point arrays is unused.
 */
#include "vxkrslts/graphs/summary_graph.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "vxkrslts/graphs/basic_numbers.h"
#include "vxkrslts/graphs/scales.h"
#include "vxkrslts/graphs/titles.h"

namespace vxkrslts::graphs {
namespace {

using vexa::charts::GraphicsServer;
using vexa::charts::kBoxFilledNoBorder;
using vexa::charts::kBoxSolid;

constexpr const char* kMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                         "July",    "August",   "September", "October", "November", "December"};

// A band bound as the legend writes it: the plain text of its Single value.
std::string bound(float value) { return LTrim(StrSingle(value)); }

// The month number of a tick start such as "3" or "Mar" read as the date text start & "/1/00"; 0 when none.
int monthOfTickStart(const std::string& start) {
  const int number = static_cast<int>(Val(start));
  if (number >= 1 && number <= 12) return number;
  for (int m = 0; m < 12; ++m)
    if (start.size() >= 3 && std::string(kMonthNames[m]).substr(0, 3) == start.substr(0, 3)) return m + 1;
  return 0;
}

}  // namespace

// Items are separated by '#', and empty ones are skipped: "3#4##7#" gives 3, 4, 7.
std::vector<int32_t> rangeMemberIndexes(const std::string& members) {
  std::vector<int32_t> indexes;
  std::size_t from = 0;
  while (from < members.size()) {
    const std::size_t mark = members.find('#', from);
    const std::string item = members.substr(from, mark == std::string::npos ? std::string::npos : mark - from);
    if (!item.empty()) indexes.push_back(static_cast<int32_t>(Val(item)));
    if (mark == std::string::npos) break;
    from = mark + 1;
  }
  return indexes;
}

// Builds one label per point, with element 0 left empty. A tick start in the record overrides the
// names or cells of the range members.
std::vector<std::string> SummaryPointLabels(const ResultGraphRecord& r, const GraphData& data) {
  const int points = std::max(0, static_cast<int>(r.pointCount));
  std::vector<std::string> labels(static_cast<std::size_t>(points) + 1);
  const GraphVariable* output = data.output(r.variableIndex);
  const std::vector<int32_t> members =
      output && output->rangeNumber >= 1 && output->rangeNumber < static_cast<int>(data.rangeMembers.size())
          ? rangeMemberIndexes(data.rangeMembers[static_cast<std::size_t>(output->rangeNumber)])
          : std::vector<int32_t>();
  // More points than cells means that the simulations stand side by side. With cells 4 to 6 and 6
  // points, 3 < 6 holds, and two simulations give groups of 3.
  const bool listed = r.lastCell - r.firstCell + 1 < r.pointCount;
  const int groupSize = listed ? r.pointCount / std::max(1, data.simulations) : points;
  // o is the position inside the current group, so numbers and months start over with each
  // simulation.
  int o = 1, month = 0;
  std::size_t next = 0;
  for (int j = 1; j <= points; ++j) {
    std::string label;
    if (!members.empty()) {
      if (next >= members.size()) next = 0;  // the list again from its start for the next simulation
      const GraphVariable* v = data.output(members[next++]);
      if (v) label = r.summaryTickUnits == "Name" ? v->name : v->cell;
    }
    if (!r.summaryTickStart.empty()) {
      if (j == 1) {
        label = r.summaryTickStart;
      } else if (r.summaryTickUnits != "Month") {
        // With start 10 and step 5, the points of a group read 10, 15, 20.
        label = Str(CInt(Val(r.summaryTickStart)) + (o - 1) * r.summaryTickStep);
      }
      if (r.summaryTickUnits == "Month") {
        // Start "Nov" with step 2 gives November, then 11 + 2 = 13, which wraps to January, then
        // March.
        if (o == 1) month = monthOfTickStart(r.summaryTickStart);
        if (month >= 1 && month <= 12) label = kMonthNames[month - 1];
        month += r.summaryTickStep;
        while (month > 12) month -= 12;
      }
    }
    o = (listed && o == groupSize) || j == points ? 1 : o + 1;
    // Above 100 points only the first label is kept, since the rest would overlap.
    if (points > 100 && j > 1) label = " ";
    labels[static_cast<std::size_t>(j)] = label;
  }
  return labels;
}

// Power 4 reads "In Ten Thousands"; negative powers and those above 9 have no word and are written
// as "In 10^-3".
std::string summaryScaleCaption(int power) {
  static const char* kWords[10] = {"",         "Tens",        "Hundreds",     "Thousands",        "Ten Thousands",
                                   "Hundred Thousands", "Millions", "Ten Millions", "Hundred Millions", "Billions"};
  if (power == 0) return "";
  if (power < 0 || power > 9) return "In 10^" + std::to_string(power);
  return std::string("In ") + kWords[power];
}

// Kind 2 gives multiples of the standard deviation, such as "Mean,+1/-1SD"; any other kind is
// written as percentiles, such as "Mean,+75%,-25% Perc".
std::string innerBandLegend(const ResultGraphRecord& r) {
  if (r.innerBandKind == 2) return "Mean,+" + bound(r.innerBandUpper) + "/-" + bound(r.innerBandLower) + "SD";
  return "Mean,+" + bound(r.innerBandUpper) + "%,-" + bound(r.innerBandLower) + "% Perc";
}

std::string outerBandLegend(const ResultGraphRecord& r) {
  if (r.outerBandKind == 2) return "+" + bound(r.outerBandUpper) + "/-" + bound(r.outerBandLower) + "SD";
  return "+" + bound(r.outerBandUpper) + "%,-" + bound(r.outerBandLower) + "%";
}

// Returns false before the record is changed when the output is unknown, belongs to no range or
// the range has no members. With newGraph false, the band settings, colours and titles already in
// the record are kept and only the data and axes are worked out again.
bool SummaryGraph::SetUpSummaryGraph(GraphWindow& window, bool newGraph, int32_t output, int32_t sim,
                                     const DisplayDefaults& d) {
  ResultGraphRecord& r = graphs_.current();
  const GraphVariable* variable = data_.output(output);
  if (!variable || variable->rangeNumber < 1 || variable->rangeNumber >= static_cast<int>(data_.rangeMembers.size()))
    return false;
  // 1. and 2. The range's outputs, once per simulation when they are listed side by side.
  const std::vector<int32_t> members =
      rangeMemberIndexes(data_.rangeMembers[static_cast<std::size_t>(variable->rangeNumber)]);
  if (members.empty()) return false;
  const bool bySimulation = data_.listBySimulation && data_.simulations > 1;
  const int32_t simulations = bySimulation ? data_.simulations : 1;
  // Three members in two simulations make 6 points; without the side-by-side listing there is one
  // point per member, taken from simulation sim.
  const int32_t points = static_cast<int32_t>(members.size()) * simulations;
  r.variableIndex = output;
  r.variableKind = kOutputVariable;
  r.firstCell = members.front();
  r.lastCell = members.back();
  // The point count is what later tells listed simulations from a single one, so an existing graph
  // keeps its own.
  if (newGraph) r.pointCount = points;
  r.xMin = 1;
  r.xMax = static_cast<float>(points);
  r.yTickCount = d.yTickCount;
  r.graphType = kSummaryGraph;

  // 3. A new graph's settings.
  if (newGraph) {
    r.innerBandUpper = d.innerBandUpper;
    r.innerBandLower = d.innerBandLower;
    r.innerBandKind = d.innerBandKind;
    r.outerBandUpper = d.outerBandUpper;
    r.outerBandLower = d.outerBandLower;
    r.outerBandKind = d.outerBandKind;
    r.backgroundColor = d.backgroundColor;
    r.foregroundColor = d.foregroundColor;
    r.auxColor = d.auxColor;
    r.curveColor = d.curveColor;
    r.shadingColor = d.shadingColor;
    r.labelFillColor = d.labelFillColor;
    r.outerBandColor = d.outerBandColor;
    r.overlayCount = 0;
    r.meanLineColor = 14;
    r.meanLineStyleDetail = 0;
    r.meanLineCurveStyle = 2;
    r.outerBandCurveStyle = 4;
    r.outerBandStyleDetail = 0;
    // The label code compares these unit texts literally: "Name" and "Month" have their own
    // branches, and other texts fall back to the cell.
    r.summaryTickUnits = "Cell";
    r.summaryTickStep = 1;
    r.yAxisTitle.clear();
    r.autoScaleX = r.autoScaleY = r.prevAutoScaleX = r.prevAutoScaleY = r.autoTicksX = r.autoTicksY = -1;
    r.mainTitleFontStyle = d.mainTitleFontStyle;
    r.axisTitleFontStyle = d.axisTitleFontStyle;
    r.autoMainTitle = d.autoMainTitle;
    r.showYScaleLabel = d.showYScaleLabel;
    r.gridLinesY = d.gridLinesY;
    r.gridLinesX = d.gridLinesX;
    r.showXScaleLabel = 0;
  }

  // 4. The bands of every point from the engine's statistics.
  bands_.assign(static_cast<std::size_t>(points) + 1, SummaryPoint{});
  double lowest = 0, highest = 0;
  int k = 1;
  for (int32_t s = 0; s < simulations; ++s) {
    const int32_t simulation = bySimulation ? s : sim;
    for (int32_t u : members) {
      SummaryPoint& point = bands_[static_cast<std::size_t>(k)];
      // Member numbers start at 1, while the engine is asked with u - 1. Without statistics, the
      // mean and the deviation count as 0.
      const auto stats = engine_.statistics(1, simulation, u - 1);
      const double mean = stats ? stats->mean : 0, deviation = stats ? stats->stdDev : 0;
      point[kMeanSet] = mean;
      // Kind 2 goes a number of deviations up and down: mean 100, deviation 10 and bounds 1 and 1
      // give 110 and 90. For kind 1 both bounds are percentiles, so 5 asks for the value at 0.05,
      // and a missing value falls back to the mean. Any other kind leaves the pair at its initial
      // value, and drawing skips that band.
      const auto band = [&](int16_t kind, float upper, float lower, SummarySet upperSet, SummarySet lowerSet) {
        if (kind == 2) {
          point[upperSet] = mean + upper * deviation;
          point[lowerSet] = mean - lower * deviation;
        } else if (kind == 1) {
          point[upperSet] = engine_.valueAtProbability(1, simulation, u - 1, upper / 100.0).value_or(mean);
          point[lowerSet] = engine_.valueAtProbability(1, simulation, u - 1, lower / 100.0).value_or(mean);
        }
      };
      band(r.innerBandKind, r.innerBandUpper, r.innerBandLower, kInnerUpperSet, kInnerLowerSet);
      band(r.outerBandKind, r.outerBandUpper, r.outerBandLower, kOuterUpperSet, kOuterLowerSet);
      // Only the outer band sets the extremes. The first point seeds them, because starting from 0
      // would force zero into the axis.
      if (k == 1 || point[kOuterLowerSet] < lowest) lowest = point[kOuterLowerSet];
      if (k == 1 || point[kOuterUpperSet] > highest) highest = point[kOuterUpperSet];
      ++k;
    }
  }

  // 5. and 6. The Y axis and its scale power.
  if (const auto nice = NiceScale(lowest, highest)) {
    r.yTickCount = CInt(Int((nice->maximum - nice->minimum) / nice->step));
    int e = static_cast<int>(Int(std::log10(std::fabs(nice->maximum - nice->minimum)))) - 1;
    if (e == 4 || e == 5)
      e = 3;
    else if (e == 7 || e == 8)
      e = 6;
    else if (e >= 0 && e <= 2)
      e = 0;
    r.yScalePower = static_cast<int16_t>(e);
    r.yMin = static_cast<float>(nice->minimum);
    r.yMax = static_cast<float>(nice->maximum);
  }

  // 7. and 8.
  sim_ = sim;
  // Saved in the record so that a redraw can restore sim_, which the default title needs.
  r.simIndex = sim;
  DrawSummaryGraph(window, true);
  // The sign marks the variable as an output: output 7 is stored as -7.
  r.variableNumber = -r.variableIndex;
  return true;
}

// Prepares the control's axes, titles and data first, lets it draw, and then adds the frame,
// bands, mean line and legend on top using the plot geometry it reports. With newGraph true,
// bands_ must already be filled. The limits, power, title and window place actually used are
// written back to the record.
void SummaryGraph::DrawSummaryGraph(GraphWindow& window, bool newGraph) {
  ResultGraphRecord& r = graphs_.current();
  vexa::charts::GraphControl& control = *window.control;
  GraphicsServer& gs = control.server();
  r.viewId = static_cast<int16_t>(control.viewId());
  gs.GSUseView(control.viewId(), 0);
  const double f = sizeFactor(window.sizeRatio);

  // 2. A redraw takes the bands from the control's data.
  if (!newGraph) {
    sim_ = r.simIndex;
    // The control holds values already divided by a power of ten. The power of the last drawing
    // must undo that, as yScalePower may have been changed since: 2.5 drawn at power 3 is 2500
    // again.
    const double scale = std::pow(10.0, r.drawnYScalePower);
    bands_.assign(static_cast<std::size_t>(std::max(0, control.pointCount)) + 1, SummaryPoint{});
    for (int p = 1; p <= control.pointCount; ++p)
      for (int set = kMeanSet; set <= kOuterLowerSet; ++set)
        bands_[static_cast<std::size_t>(p)][static_cast<std::size_t>(set)] = control.value(set, p) * scale;
  }

  // 3. and 4. Control set-up and the X axis: one tick per point.
  control.backgroundColor = r.backgroundColor;
  control.foregroundColor = r.foregroundColor;
  for (auto& kind : control.textKinds) kind.font = "Arial";
  const bool listed = r.lastCell - r.firstCell + 1 < r.pointCount;
  if (r.autoScaleX == -1) r.xMax = static_cast<float>(r.pointCount);
  // A fixed X maximum can ask for fewer points than there are, but never for more than bands_
  // holds.
  const int points = std::clamp(static_cast<int>(r.xMax), 0, static_cast<int>(bands_.size()) - 1);
  control.pointCount = points;
  control.setCount = 5;
  control.xTickCount = std::max(1, points - 1);

  // 5. The Y axis.
  if (r.autoScaleY == -1 && points > 0) {
    double lowest = bands_[1][kOuterLowerSet], highest = bands_[1][kOuterUpperSet];
    for (int p = 1; p <= points; ++p) {
      lowest = std::min(lowest, bands_[static_cast<std::size_t>(p)][kOuterLowerSet]);
      highest = std::max(highest, bands_[static_cast<std::size_t>(p)][kOuterUpperSet]);
    }
    r.yMin = static_cast<float>(lowest);
    r.yMax = static_cast<float>(highest);
    r.yScalePower = CInt(ScalePowerForRange(r.yMin, r.yMax, false).value_or(0));
  }
  const double power = std::pow(10.0, r.yScalePower);
  // From here on the axis works in shown units, that is, data divided by the power, while the
  // record and bands_ stay in data units.
  double shownMin = r.yMin / power, shownMax = r.yMax / power;
  // This count stands when the Y scale is fixed; with automatic scaling the rounded range below
  // replaces it.
  if (r.autoTicksY == -1) r.yTickCount = AutoXTickCount(static_cast<float>(shownMin), static_cast<float>(shownMax));
  if (r.autoScaleY == -1)
    if (const auto nice = NiceScale(shownMin, shownMax)) {
      // Shown values from 12 to 47 round to 10 to 50 in steps of 5, which gives 8 ticks. An axis
      // that crosses zero gets half as many.
      r.yTickCount = CInt(Int((nice->maximum - nice->minimum) / nice->step));
      if (nice->maximum > 0 && nice->minimum < 0) r.yTickCount = CInt(r.yTickCount / 2.0);
      shownMin = Round(nice->minimum, 2);
      shownMax = Round(nice->maximum, 2);
    }
  control.yMin = shownMin;
  control.yMax = shownMax;
  // At least 1, because the label loop below divides by this count.
  control.yTickCount = std::max<int>(1, r.yTickCount);

  // 6. Y labels with decimals when an inner tick has them.
  control.yLabelFormat = "###0";
  // With limits 0 and 10 and 4 ticks, the first inner tick is 2.5, so decimals are switched on.
  for (int j = 1; j < control.yTickCount; ++j)
    if (Str(shownMin + j * (shownMax - shownMin) / control.yTickCount).find('.') != std::string::npos)
      control.yLabelFormat = "###0.##";

  // 7. and 8. Font and main title.
  gs.GSLoadRFont(2, 32, CLng(80 * f), 0);
  // The default is stored in the record, so later drawings find a title there and keep it.
  if (r.mainTitle.empty()) r.mainTitle = defaultTitle(r);

  // 9. Grid lines.
  control.gridStyle = r.gridLinesX == -1 ? (r.gridLinesY == -1 ? 3 : 2) : (r.gridLinesY == -1 ? 1 : 0);

  // 10. Titles and point labels; the Y scale caption as a second line of the Y title.
  r.drawnSubtitle = summaryScaleCaption(r.yScalePower);
  std::string yTitle = r.yAxisTitle;
  if (r.showYScaleLabel != 0 && !r.drawnSubtitle.empty()) yTitle += "\n" + r.drawnSubtitle;
  control.mainTitle = controlMainTitle(r.mainTitle);
  control.xAxisTitle = r.xAxisTitle;
  control.yAxisTitle = yTitle;
  control.legendTitle.clear();
  control.textKinds[0].sizePercent = 130;
  control.textKinds[0].style = r.mainTitleFontStyle;
  control.textKinds[1].style = r.axisTitleFontStyle;
  control.textKinds[1].sizePercent = 100 * f;
  control.textKinds[2].sizePercent = 85 * f;
  control.pointLabels = SummaryPointLabels(r, data_);
  // Labels are built for all points of the record, but a fixed X maximum may show fewer.
  control.pointLabels.resize(static_cast<std::size_t>(points) + 1);
  control.colourSlots.fill(r.foregroundColor);

  // 11. The data sets, as shown.
  control.values.clear();
  control.xValues.clear();
  for (int set = kMeanSet; set <= kOuterLowerSet; ++set)
    for (int p = 1; p <= points; ++p)
      control.setPoint(set, p, p, bands_[static_cast<std::size_t>(p)][static_cast<std::size_t>(set)] / power);
  // Must be set together with the values just stored, because the next redraw multiplies them by
  // this power.
  r.drawnYScalePower = r.yScalePower;
  control.bottomReserve = 0;
  control.setDrawMode(2);

  // 12. Geometry and frame. The control's X axis lies at the plot's bottom edge.
  const double L = control.plotLeft(), B = control.plotBottom(), W = control.plotWidth(), H = control.plotHeight();
  const double R = L + W, T = B + H;
  // The rounded axis goes back to the record in data units, so the stored limits match what is
  // drawn.
  r.yMin = static_cast<float>(control.yMin * power);
  r.yMax = static_cast<float>(control.yMax * power);
  r.plotLeft = L;
  gs.GSLineAbs(L, B, R, B, 0, 0, r.foregroundColor);
  gs.GSLineAbs(L, B, L, T, 0, 0, r.foregroundColor);
  gs.GSLineAbs(L, T, R, T, 0, 0, r.foregroundColor);
  gs.GSLineAbs(R, B, R, T, 0, 0, r.foregroundColor);
  // The first point lies on the left edge and the last on the right: with 5 points and a width of
  // 400, point 3 is at L + 200. A single point goes to the middle, which also avoids dividing by
  // zero.
  const auto x = [&](double p) { return points > 1 ? L + W * (p - 1) / (points - 1) : L + W / 2; };
  const double yLow = control.yMin, yHigh = control.yMax;
  // Values outside the axis are held at the bottom or top edge, so bands never leave the frame. An
  // axis without height maps everything to the bottom.
  const auto y = [&](double shown) {
    if (shown < yLow || yHigh == yLow) return B;
    return std::min(T, B + H * std::fabs((shown - yLow) / (yHigh - yLow)));
  };

  // 13. The current cell.
  if (r.graphOnlyLayout != 1 && points > 0) {
    // Counts the cell from the first one, so output 6 in a range starting at 4 is point 3. With
    // listed simulations the mark falls in the first group.
    const double at = x(r.variableIndex - r.firstCell + 1);
    gs.GSLineAbs(at, B, at, T, 1, 2, r.shadingColor);
  }

  // 14. The bands, outer first, as polygons through the upper points and back through the lower ones.
  const auto drawBand = [&](SummarySet upperSet, SummarySet lowerSet, int32_t colour, int pattern, int style) {
    if (points < 1) return;
    const double x0 = x(1), y0 = y(bands_[1][upperSet] / power);
    // Vertex 0 stays 0,0, the first upper point, from which all others are measured. For 3 points
    // the upper edge takes vertices 1 to 3 and the lower edge 6 to 4, so the outline runs right
    // along the top and back left along the bottom without crossing itself.
    std::vector<double> vertices(static_cast<std::size_t>(2 * points + 1) * 2, 0.0);
    for (int p = 1; p <= points; ++p) {
      const auto& point = bands_[static_cast<std::size_t>(p)];
      const std::size_t upper = static_cast<std::size_t>(p) * 2, lower = static_cast<std::size_t>(2 * points - p + 1) * 2;
      vertices[upper] = x(p) - x0;
      vertices[upper + 1] = y(point[upperSet] / power) - y0;
      vertices[lower] = x(p) - x0;
      vertices[lower + 1] = y(point[lowerSet] / power) - y0;
    }
    gs.GSFixPos(x0, y0);
    gs.GSDataDim(2 * points + 1, 2);
    gs.GSDataAmp(2 * points + 1, 2, vertices.data());
    // Style 2 draws with vectors, and pattern numbers above 4 select the same patterns in a second
    // form: 6 becomes pattern 2 with 16 as first argument.
    if (style == 2)
      gs.GSPolyVec(pattern > 4 ? 16 : 0, pattern > 4 ? pattern - 4 : pattern, colour);
    else
      gs.GSPolyFill(pattern, colour);
  };
  // A record whose outer colour is 0 gets colour 2.
  const int32_t outerColour = r.outerBandColor != 0 ? r.outerBandColor : 2;
  if (r.outerBandKind == 1 || r.outerBandKind == 2)
    drawBand(kOuterUpperSet, kOuterLowerSet, outerColour, r.outerBandStyleDetail, r.outerBandCurveStyle);
  if (r.innerBandKind == 1 || r.innerBandKind == 2)
    drawBand(kInnerUpperSet, kInnerLowerSet, r.curveColor, r.curveStyleDetail, r.curveStyle);

  // 15. The mean line, held inside the axis; a segment along an edge in colour 0.
  const int simulations = std::max(1, data_.simulations);
  // At least 1, since the group size is used as a divisor and as a loop step.
  const int groupSize = listed ? std::max(1, r.pointCount / simulations) : points;
  const bool heavy = r.meanLineStyleDetail > 4;
  const int lineStyle = heavy ? r.meanLineStyleDetail - 4 : r.meanLineStyleDetail;
  int previousEdge = 0;
  double previousY = 0;
  for (int p = 1; p <= points; ++p) {
    double mean = bands_[static_cast<std::size_t>(p)][kMeanSet] / power;
    // Tells on which side of the axis the mean lies before it is clamped. A segment whose two ends
    // are beyond the same edge would run along the frame; one that only leaves or enters keeps the
    // line colour.
    const int edge = mean < yLow ? -1 : mean > yHigh ? 1 : 0;
    mean = std::clamp(mean, yLow, yHigh);
    const double at = y(mean);
    // With groups of 3, point 4 starts a new simulation, so no segment joins it to point 3.
    const bool groupStart = listed && (p - 1) % groupSize == 0;
    if (p > 1 && !groupStart)
      gs.GSLineAbs(x(p - 1), previousY, x(p), at, heavy ? 4 : 0, lineStyle,
                   edge != 0 && edge == previousEdge ? 0 : r.meanLineColor);
    previousEdge = edge;
    previousY = at;
  }

  // 16. Simulations side by side: the gaps between groups blank, each group labelled.
  if (listed && points > 1) {
    // The bands are single polygons across all groups, so the strip between the last point of one
    // group and the first of the next is painted over afterwards and bordered with two lines.
    for (int p = groupSize; p < points; p += groupSize) {
      const double from = x(p), to = x(p + 1);
      gs.GSBox2D(from, B, to - from, H - 5, kBoxFilledNoBorder, r.backgroundColor);
      gs.GSLineAbs(from, B, from, T, 0, 2, r.foregroundColor);
      gs.GSLineAbs(to, B, to, T, 0, 2, r.foregroundColor);
    }
    for (int g = 1; g <= simulations; ++g) {
      const std::string label = "Sim#" + std::to_string(g);
      // The middle of the group's equal share of the width, moved left by part of the text width:
      // for group 1 of 2 and a width of 400, 200 - 100 = 100 from the left edge.
      const double at = L + static_cast<double>(g) / simulations * W - W / (2.0 * simulations) -
                        TextWidth(gs, label) * f / 2.5;
      gs.GSRText(at, T - TextWidth(gs, "X") * 2, 1, 1, r.foregroundColor, label);
    }
  }

  // 17. Legend under the plot's right end.
  if (!data_.developerKit) {
    const double h = LoadScaledGraphFont(gs, window.sizeRatio, 80, control.backgroundColor);
    // Names the kind of label under the axis, such as "Cell:"; names need no such heading.
    if (r.summaryTickUnits != "Name") gs.GSRText(20, B - h - 12, 1, 1, r.foregroundColor, r.summaryTickUnits + ":");
  }
  // The band samples and their texts, laid out leftwards from the plot's right edge by their widths (the
  // fixed offsets of a larger view would run off a small one).
  const double h = LoadScaledGraphFont(gs, window.sizeRatio, 90, control.backgroundColor);
  // Measured after the font is loaded, since the layout below depends on the widths at that size.
  const double space = TextWidth(gs, " "), side = 0.9 * h;
  double at = R;
  // Places text, equals sign and box from right to left and leaves at on the left edge of the box,
  // where the next sample continues.
  const auto sample = [&](const std::string& text, int pattern, int32_t colour) {
    at -= TextWidth(gs, text);
    gs.GSRText(at, 5, 1, 1, r.foregroundColor, text);
    at -= space + TextWidth(gs, "=");
    gs.GSRText(at, 5, 1, 1, r.foregroundColor, "=");
    at -= space + side;
    gs.GSBox2D(at, 5, side, side, pattern + kBoxSolid, colour);
  };
  sample(outerBandLegend(r), r.outerBandStyleDetail, outerColour);
  at -= 3 * space;
  sample(innerBandLegend(r), r.curveStyleDetail, r.curveColor);
  // Strikes the mean line through the inner band's box. It relies on at still pointing to that
  // box, so it must follow the inner sample directly.
  gs.GSLineAbs(at + 0.15 * side, 5 + side / 2, at + 0.85 * side, 5 + side / 2, 0, 0, r.meanLineColor);

  // 18. and 19. Shown, with its caption and place.
  if (r.isClosed != 1) {
    // A closed graph is still drawn and its record updated, but its window is not brought up
    // again.
    window.visible = true;
    control.setDrawMode(0);
  }
  window.caption = caption(r);
  r.windowCaption = window.caption;
  r.windowY = window.top;
  r.windowX = window.left;
  r.windowWidth = window.width;
  r.windowHeight = window.height;
}

// Gives, for example, "Sales (B2 to B9) (Sim#2)". The simulation is named only when there are
// several and they are not listed side by side; sim_ counts from 0, hence the + 1. An unknown
// first or last cell gives an empty title, so the next drawing tries again.
std::string SummaryGraph::defaultTitle(const ResultGraphRecord& r) const {
  const GraphVariable* first = data_.output(r.firstCell);
  const GraphVariable* last = data_.output(r.lastCell);
  const GraphVariable* own = data_.output(r.variableIndex);
  if (!first || !last) return {};
  if (data_.developerKit) return first->name + " to " + last->name;
  std::string title = (own ? own->rangeName : std::string()) + " (" + first->cell + " to " + last->cell + ")";
  const bool listed = r.lastCell - r.firstCell + 1 < r.pointCount;
  if (data_.simulations > 1 && !listed) title += " (Sim#" + std::to_string(sim_ + 1) + ")";
  return title;
}

// Follows the title's pattern but leaves out the simulation, and falls back to a fixed text so
// that the window always has a caption.
std::string SummaryGraph::caption(const ResultGraphRecord& r) const {
  const GraphVariable* first = data_.output(r.firstCell);
  const GraphVariable* last = data_.output(r.lastCell);
  const GraphVariable* own = data_.output(r.variableIndex);
  if (!first || !last) return "Summary Graph";
  if (data_.developerKit) return "Summary Graph - " + first->name + " - " + last->name;
  return "Summary Graph - " + (own ? own->rangeName : std::string()) + " (" + first->cell + " - " + last->cell + ")";
}

}  // namespace vxkrslts::graphs
