/*
 * Checks summary graphs from stored results to the drawn picture: a mean line and two bands across
 * the cells of a range. SetUpSummaryGraph fills the record, the band values and the chart control
 * and draws, and DrawSummaryGraph draws again from what the control holds. Expected figures are
 * worked out here from the same output values, and the picture is read from the server's log of
 * drawing calls, filtered by kind, colour and position. Label and legend texts are checked without
 * an engine.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "graph_run.h"
#include "vexa/charts/chart_view.h"
#include "vexa/ui/testing.h"
#include "vxkrslts/graphs/summary_graph.h"

namespace vxkrslts::graphs::testing {
namespace {

using vexa::charts::DrawCall;
using vexa::charts::DrawKind;

class SummaryGraphTest : public GraphRunTest {
 protected:
  SummaryGraphTest() {
    for (GraphVariable& output : data_.outputs) {
      output.rangeNumber = 1;
      output.rangeName = "Totals";
    }
    // The list is indexed by range number, so range 1 is the second string and the first stays
    // empty. The members are output numbers closed by #, with no count in front.
    data_.rangeMembers = {"", "1#2#3#"};
  }

  // A new summary graph of output 2's range in simulation `sim`, drawn.
  ResultGraphRecord& newSummary(int32_t sim, DisplayDefaults defaults = {}) {
    const int32_t index = graphs_.createGraph();
    graphs_.commitGraph(index);
    // Set-up is given no graph index, so the graph has to be created before it. The SummaryGraph
    // object ends with this statement; what a later draw needs is in the record and the control.
    EXPECT_TRUE(SummaryGraph(*graphEngine_, data_, graphs_).SetUpSummaryGraph(window_, true, 2, sim, defaults));
    return graphs_.record(index);
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> all;
    for (const DrawCall& call : callsOf(server_, control_->viewId(), DrawKind::Text)) all.push_back(call.text);
    return all;
  }
  bool drawn(const std::string& text) const { return std::ranges::count(texts(), text) > 0; }
};

// The mean, standard deviation and the value at a share of the sorted values of output o.
struct Moments {
  double mean, deviation;
};
Moments momentsOf(const std::vector<float>& values) {
  // The 0.0 makes the sum a double, where an integer 0 would cut off the fraction at each
  // addition.
  const double mean = std::accumulate(values.begin(), values.end(), 0.0) / values.size();
  double squares = 0;
  for (float v : values) squares += (v - mean) * (v - mean);
  // Dividing by n - 1 gives the sample deviation and needs at least two values.
  return {mean, std::sqrt(squares / (values.size() - 1))};
}

TEST_F(SummaryGraphTest, BandsAreEachOutputsMeanDeviationsAndPercentiles) {
  SummaryGraph graph(*graphEngine_, data_, graphs_);
  const int32_t index = graphs_.createGraph();
  graphs_.commitGraph(index);
  // Output 2 only picks the range, and its three members become the points. Simulations count from
  // 0, so 1 is the second and the title says Sim#2.
  ASSERT_TRUE(graph.SetUpSummaryGraph(window_, true, 2, 1, DisplayDefaults{}));
  const ResultGraphRecord& r = graphs_.record(index);
  EXPECT_EQ(r.graphType, kSummaryGraph);
  EXPECT_EQ(r.firstCell, 1);
  EXPECT_EQ(r.lastCell, 3);
  EXPECT_EQ(r.pointCount, 3);
  EXPECT_EQ(r.variableNumber, -2);
  // The three points count from 1, so there is a slot 0 in front and output o stands at o + 1.
  ASSERT_EQ(graph.bandValues().size(), 4u);
  for (int32_t o = 0; o < 3; ++o) {
    SCOPED_TRACE(o);
    std::vector<float> values = outputValues(o, 1);
    const Moments m = momentsOf(values);
    const SummaryPoint& point = graph.bandValues()[static_cast<std::size_t>(o) + 1];
    EXPECT_NEAR(point[kMeanSet], m.mean, 1e-4);
    EXPECT_NEAR(point[kInnerUpperSet], m.mean + m.deviation, 1e-3);
    EXPECT_NEAR(point[kInnerLowerSet], m.mean - m.deviation, 1e-3);
    // The outer band lies at the 95th and 5th percentiles: between the sorted values around those shares.
    std::ranges::sort(values);
    // The index is cut to a whole number: with 400 values, 0.94 is index 375 and 0.96 is index
    // 383. The margin lets the engine interpolate between values around 0.95 in its own way.
    const auto at = [&](double share) { return values[static_cast<std::size_t>(share * (values.size() - 1))]; };
    EXPECT_GE(point[kOuterUpperSet], at(0.94));
    EXPECT_LE(point[kOuterUpperSet], at(0.96));
    EXPECT_GE(point[kOuterLowerSet], at(0.04));
    EXPECT_LE(point[kOuterLowerSet], at(0.06));
    // The control holds the five sets as shown.
    const double shown = std::pow(10.0, r.drawnYScalePower);
    for (int set = kMeanSet; set <= kOuterLowerSet; ++set)
      EXPECT_DOUBLE_EQ(control_->value(set, o + 1) * shown, point[static_cast<std::size_t>(set)]);
  }
  // The Y axis takes in the outer band.
  double lowest = 1e9, highest = -1e9;
  for (int p = 1; p <= 3; ++p) {
    lowest = std::min(lowest, graph.bandValues()[p][kOuterLowerSet]);
    highest = std::max(highest, graph.bandValues()[p][kOuterUpperSet]);
  }
  EXPECT_LE(r.yMin, lowest);
  EXPECT_GE(r.yMax, highest);

  // Two band polygons through 2n + 1 points, the outer band first, and the mean line's two segments.
  const auto fills = callsOf(server_, control_->viewId(), DrawKind::PolyFill);
  ASSERT_EQ(fills.size(), 2u);
  // The outer band has to come first, or it would cover the inner one.
  EXPECT_EQ(fills[0].colour, 2);
  EXPECT_EQ(fills[1].colour, r.curveColor);
  // Three points along the top, three back along the bottom and one that closes the outline make
  // 7.
  EXPECT_EQ(fills[0].vertices.size(), 7u);
  int meanSegments = 0;
  // The mean line is told by its colour, 14. Vertical lines are passed over, and so are lines that
  // start below the plot.
  for (const DrawCall& line : callsOf(server_, control_->viewId(), DrawKind::Line))
    if (line.colour == 14 && line.x != line.x2 && line.y >= control_->plotBottom()) ++meanSegments;
  EXPECT_EQ(meanSegments, 2);

  // Titles, point labels, legend and caption.
  EXPECT_EQ(r.mainTitle, "Totals (B12 to D12) (Sim#2)");
  EXPECT_EQ(r.windowCaption, "Summary Graph - Totals (B12 - D12)");
  for (const char* text : {"B12", "C12", "D12", "Cell:", "Mean,+1/-1SD", "+95%,-5%"}) EXPECT_TRUE(drawn(text)) << text;
}

TEST_F(SummaryGraphTest, SimulationsSideBySideAreGroupsWithGaps) {
  data_.listBySimulation = true;
  ResultGraphRecord& r = newSummary(0);
  // Three cells times two simulations: points 1 to 3 are the first simulation's and 4 to 6 the
  // second's. With both shown, the title names neither.
  EXPECT_EQ(r.pointCount, 6);
  EXPECT_EQ(r.mainTitle, "Totals (B12 to D12)");
  EXPECT_TRUE(drawn("Sim#1"));
  EXPECT_TRUE(drawn("Sim#2"));
  // Cells again for the second simulation.
  EXPECT_EQ(control_->pointLabels[4], "B12");
  // Two segments per group and none across the gap, which a blank box covers.
  int meanSegments = 0;
  for (const DrawCall& line : callsOf(server_, control_->viewId(), DrawKind::Line))
    if (line.colour == 14 && line.x != line.x2 && line.y >= control_->plotBottom()) ++meanSegments;
  EXPECT_EQ(meanSegments, 4);
  const auto boxes = callsOf(server_, control_->viewId(), DrawKind::Box2D);
  // The box must lie inside the plot, so that one in the background colour filling the whole width
  // does not pass for the gap.
  EXPECT_TRUE(std::ranges::any_of(boxes, [&](const DrawCall& box) {
    return box.colour == r.backgroundColor && box.x > control_->plotLeft() && box.x2 < control_->plotWidth();
  }));
  // Simulation 2's means are those of its own values.
  SummaryGraph again(*graphEngine_, data_, graphs_);
  again.DrawSummaryGraph(window_, false);
  // Point 4 is the first cell of the second simulation, which is output 0 in simulation 1 when
  // both count from 0.
  EXPECT_NEAR(again.bandValues()[4][kMeanSet], momentsOf(outputValues(0, 1)).mean, 1e-4);
}

TEST_F(SummaryGraphTest, RedrawFromTheControlDrawsTheSamePicture) {
  DisplayDefaults defaults;
  defaults.innerBandKind = 1;
  defaults.innerBandUpper = 75;
  defaults.innerBandLower = 25;
  newSummary(0, defaults);
  // A copy, to compare with the log after the second draw. That draw uses a new SummaryGraph with
  // no band values from the first, so the same picture shows that the control holds enough to
  // redraw from.
  const std::vector<DrawCall> first = server_.log(control_->viewId());
  SummaryGraph(*graphEngine_, data_, graphs_).DrawSummaryGraph(window_, false);
  EXPECT_EQ(server_.log(control_->viewId()), first);
  EXPECT_TRUE(drawn("Mean,+75%,-25% Perc"));
  vexa::charts::ChartView widget(server_, control_->viewId());
  EXPECT_FALSE(vexa::ui::testing::grabToPng(widget, "graphs_summary_percentiles").empty());
}

TEST_F(SummaryGraphTest, AMeanOffTheAxisIsDrawnAlongItsEdge) {
  ResultGraphRecord& r = newSummary(0);
  // A fixed axis above every mean.
  r.autoScaleY = 0;
  r.yMin = 50;
  r.yMax = 60;
  SummaryGraph(*graphEngine_, data_, graphs_).DrawSummaryGraph(window_, false);
  int edgeSegments = 0;
  // Along the edge the line has colour 0 instead of 14. The width test leaves out a line that
  // spans the whole plot, such as an axis, and the two segments between three points remain.
  for (const DrawCall& line : callsOf(server_, control_->viewId(), DrawKind::Line))
    if (line.x != line.x2 && line.y == control_->plotBottom() && line.y2 == line.y && line.colour == 0 &&
        line.x >= control_->plotLeft() && line.x2 - line.x < control_->plotWidth())
      ++edgeSegments;
  EXPECT_EQ(edgeSegments, 2);
}

TEST(SummaryGraphTexts, PointLabelsScaleCaptionsAndLegends) {
  GraphData data;
  data.outputs = {{"Jan", "B2", "S", "W", {}, {}, {}, 1, "Sales"}, {"Feb", "C2", "S", "W", {}, {}, {}, 1, "Sales"},
                  {"Mar", "D2", "S", "W", {}, {}, {}, 1, "Sales"}};
  data.rangeMembers = {"", "1#2#3#"};
  ResultGraphRecord r = newGraphRecord();
  r.variableIndex = 1;
  r.firstCell = 1;
  r.lastCell = 3;
  r.pointCount = 3;
  r.summaryTickStep = 1;
  struct Case {
    const char* units;
    const char* start;
    std::vector<std::string> labels;
  };
  // The first year is the start text as given, while the later ones are computed and carry a
  // leading space. Months wrap round after the twelfth: a start of 11 gives November, December,
  // January.
  const Case cases[] = {{"Cell", "", {"", "B2", "C2", "D2"}},
                        {"Name", "", {"", "Jan", "Feb", "Mar"}},
                        {"Year", "2020", {"", "2020", " 2021", " 2022"}},
                        {"Month", "11", {"", "November", "December", "January"}}};
  for (const Case& c : cases) {
    r.summaryTickUnits = c.units;
    r.summaryTickStart = c.start;
    EXPECT_EQ(SummaryPointLabels(r, data), c.labels) << c.units;
  }
  // Beyond 100 points only the first is labelled.
  r.summaryTickUnits = "Cell";
  r.summaryTickStart.clear();
  r.pointCount = 150;
  const auto many = SummaryPointLabels(r, data);
  EXPECT_EQ(many[1], "B2");
  EXPECT_EQ(many[2], " ");

  EXPECT_EQ(summaryScaleCaption(0), "");
  EXPECT_EQ(summaryScaleCaption(3), "In Thousands");
  // A power without a word of its own is written as 10^n.
  EXPECT_EQ(summaryScaleCaption(12), "In 10^12");
  r.innerBandKind = r.outerBandKind = 2;
  r.innerBandUpper = r.innerBandLower = 1;
  // A limit keeps its decimals in the legend, so 2.5 and 2 give "+2.5/-2SD". The inner legend also
  // names the mean, which the outer one leaves out.
  r.outerBandUpper = 2.5F;
  r.outerBandLower = 2;
  EXPECT_EQ(innerBandLegend(r), "Mean,+1/-1SD");
  EXPECT_EQ(outerBandLegend(r), "+2.5/-2SD");
  EXPECT_EQ(rangeMemberIndexes("3#4#15#"), (std::vector<int32_t>{3, 4, 15}));
}

TEST_F(SummaryGraphTest, AnOutputOutsideAnyRangeIsRefused) {
  // Range number 0 means no range. The refusal comes before any drawing, so the view's log stays
  // empty.
  data_.outputs[1].rangeNumber = 0;
  graphs_.commitGraph(graphs_.createGraph());
  EXPECT_FALSE(SummaryGraph(*graphEngine_, data_, graphs_).SetUpSummaryGraph(window_, true, 2, 0, DisplayDefaults{}));
  EXPECT_TRUE(server_.log(control_->viewId()).empty());
}

}  // namespace
}  // namespace vxkrslts::graphs::testing
