#include <gtest/gtest.h>

#include <algorithm>

#include "vxkrslts/graphs/chart_data.h"
#include "vxkrslts/graphs/curve_points.h"

namespace vxkrslts::graphs {
namespace {

double Number(const ChartValue& value) { return std::get<double>(value); }
std::string Text(const ChartValue& value) { return std::get<std::string>(value); }

// A graph of output 1 with `points` points kept: X of point k is k, Y is `y(k)`.
ResultGraphRecord Graph(int16_t type, int32_t points, double (*y)(int)) {
  ResultGraphRecord r = newGraphRecord();
  r.graphType = type;
  r.binCount = static_cast<int16_t>(points);
  r.variableKind = kOutputVariable;
  r.variableNumber = r.variableIndex = 1;
  r.curveColor = 4;
  r.histogramLine = kLineNone;
  r.showMeans = -1;
  r.curvePoints.assign(2, std::vector<double>(std::max(kPointListSize, 2 * points + 2) + 1, 0.0));
  for (int k = 1; k <= points + 1; ++k) {
    r.curvePoints[1][2 * k - 1] = k;
    r.curvePoints[1][2 * k] = y(k);
  }
  return r;
}

GraphData TwoOutputs() {
  GraphData data;
  data.outputs.push_back({"Profit", "B14", "Model", "Book.xlsx", {}, {}, {12.5f}, 0, {}});
  data.outputs.push_back({"NPV", "B15", "Model", "Book.xlsx", {}, {}, {-260000.52f}, 0, {}});
  return data;
}

TEST(ChartData, HistogramOfTwentyBinsAtTheirMiddles) {
  const ResultGraphRecord r = Graph(kHistogram, 20, [](int k) { return k / 100.0; });
  ChartDataSet set;
  ASSERT_EQ(FillDistributionChartData(r, TwoOutputs(), {20, 6, 0.3}, set), "");
  EXPECT_EQ(Number(set.t_chA.at(1)), 200);
  EXPECT_EQ(Number(set.t_chA.at(27)), 1);
  EXPECT_EQ(Number(set.t_chA.at(12)), 0.3);
  EXPECT_EQ(Number(set.t_seA.at(1, 1)), 800);
  EXPECT_EQ(Number(set.t_seA.at(2, 1)), 901);
  EXPECT_EQ(Number(set.t_seA.at(13, 1)), 20);
  EXPECT_EQ(Number(set.t_seA.at(16, 1)), 12.5);  // the mean; no label without overlays
  EXPECT_TRUE(std::holds_alternative<std::monostate>(set.t_seA.at(17, 1)));
  EXPECT_EQ(set.t_cX.rows(), kChartDistributionPoints);
  for (int k = 1; k <= 20; ++k) {
    EXPECT_EQ(Number(set.t_cX.at(k, 1)), k + 0.5);
    EXPECT_EQ(Number(set.t_cY.at(k, 1)), k / 100.0);
  }
  EXPECT_TRUE(std::holds_alternative<std::monostate>(set.t_cX.at(21, 1)));
  EXPECT_EQ(set.t_sr, 1);
  EXPECT_EQ(Text(set.t_yT.at(2)), "Median");
}

TEST(ChartData, CumulativeCurvesStayMonotoneOverOnePointMore) {
  struct Case {
    int16_t type;
    double (*y)(int);
    std::vector<double> expected;  // rows 1 to 5
  };
  const Case cases[] = {
      // A dip from 0.52 to 0.51 keeps 0.52.
      {kCumulativeAscending, [](int k) { return k == 3 ? 0.51 : k == 2 ? 0.52 : k / 5.0; }, {0.2, 0.52, 0.52, 0.8, 1}},
      // A rise on a falling curve keeps the lower value; a 1 lifts the row before it to 1.
      {kCumulativeDescending, [](int k) { return k == 2 ? 1 : k == 4 ? 0.7 : 1 - k / 5.0; }, {1, 1, 0.4, 0.4, 0}},
  };
  for (const Case& c : cases) {
    ChartDataSet set;
    ASSERT_EQ(FillDistributionChartData(Graph(c.type, 4, c.y), TwoOutputs(), {4, 5, 1}, set), "");
    EXPECT_EQ(Number(set.t_seA.at(1, 1)), 803);
    EXPECT_EQ(Number(set.t_seA.at(13, 1)), 5) << "points + 1";
    for (int k = 1; k <= 5; ++k) {
      EXPECT_EQ(Number(set.t_cX.at(k, 1)), k);
      EXPECT_DOUBLE_EQ(Number(set.t_cY.at(k, 1)), c.expected[k - 1]) << c.type << " row " << k;
    }
  }
}

TEST(ChartData, OverlaysAreLabelledAndTheAreaLayoutClosesOnTheAxis) {
  ResultGraphRecord r = Graph(kHistogram, 3, [](int k) { return double(k); });
  r.overlayCount = 1;
  r.overlays[1] = {kOutputVariable, 2, 0, 5, 4, 0, kHistogram, kLinkMidpoints};
  r.curvePoints.push_back(r.curvePoints[1]);
  r.delimiter1Value = 1.234;
  r.delimiter1Percent = 5;
  ChartDataSet set;
  ASSERT_EQ(FillDistributionChartData(r, TwoOutputs(), {3, 5, 4}, set), "");
  EXPECT_EQ(Text(set.t_seA.at(17, 1)), "B14: Mean=12.5");
  // A mean kept as a Single (-260000.515625) shows its seven digits, as the graph window's marker does.
  EXPECT_EQ(Text(set.t_seA.at(17, 2)), "B15: Mean=-260000.5");
  // The last series is an area with linked midpoints: every curve one row down, closed at both ends.
  EXPECT_EQ(set.t_cX.rows(), 5);
  EXPECT_EQ(set.t_cX.columns(), kChartAreaSeries);
  EXPECT_EQ(Number(set.t_seA.at(13, 2)), 5);
  EXPECT_EQ(Number(set.t_cX.at(1, 2)), 1);
  EXPECT_EQ(Number(set.t_cY.at(1, 2)), 0);
  EXPECT_EQ(Number(set.t_cX.at(2, 2)), 1.5);
  EXPECT_EQ(Number(set.t_cX.at(5, 2)), 4);
  EXPECT_EQ(Number(set.t_cY.at(5, 2)), 0);
  EXPECT_EQ(Text(set.t_xT.at(1)), "B14: X <=1.23\r5%");
}

// A fitted overlay on bars: the window holds the fitted curve's 200 points for every series, and each series
// hands the chart its own count, the bars their bins (the rows past them hold nothing of theirs).
TEST(ChartData, EachSeriesHasItsOwnCountOfPoints) {
  ResultGraphRecord r = Graph(kHistogram, 20, [](int k) { return k / 100.0; });
  r.overlayCount = 1;
  r.overlays[1] = {kOutputVariable, 2, 0, 0, 4, 0, kHistogram, kSplineFit};
  r.curvePoints.push_back(std::vector<double>(kPointListSize + 1, 0.5));
  ChartDataSet set;
  ASSERT_EQ(FillDistributionChartData(r, TwoOutputs(), {kSplinePoints, 6, 0.3}, set), "");
  EXPECT_EQ(Number(set.t_seA.at(13, 1)), 20);
  EXPECT_EQ(Number(set.t_seA.at(13, 2)), kSplinePoints);
}

TEST(ChartData, GraphsLargerThanTheArraysAreRefused) {
  ResultGraphRecord many = Graph(kHistogram, 20, [](int) { return 0.0; });
  many.overlayCount = kMaxOverlays;  // 11 curves
  ResultGraphRecord areas = Graph(kHistogram, 20, [](int) { return 0.0; });
  areas.overlayCount = 5;  // 6 curves, the last an area
  for (int j = 1; j <= 5; ++j) areas.overlays[j] = {kOutputVariable, 1, 0, 0, 4, 0, kHistogram, kLinkMidpoints};
  ResultGraphRecord tornado = newGraphRecord();
  for (int b = 0; b <= kChartSummaryPoints; ++b) tornado.tornadoLabels += "In/A1~";
  const std::vector<SummaryChartPoint> tooMany(kChartSummaryPoints + 1);
  ChartDataSet set;
  set.t_sr = 7;  // a refusal leaves the data set as it was
  EXPECT_NE(FillDistributionChartData(many, TwoOutputs(), {20, 5, 1}, set).find("at most 10 curves"), std::string::npos);
  EXPECT_NE(FillDistributionChartData(areas, TwoOutputs(), {20, 5, 1}, set).find("at most 5 curves"), std::string::npos);
  // A cumulative curve of 250 points needs 251 rows.
  EXPECT_NE(FillDistributionChartData(Graph(kCumulativeAscending, 250, [](int) { return 0.0; }), TwoOutputs(),
                                      {250, 5, 1}, set)
                .find("at most 250 points per curve; this graph has 251"),
            std::string::npos);
  EXPECT_EQ(FillDistributionChartData(Graph(kHistogram, 250, [](int) { return 0.0; }), TwoOutputs(), {250, 5, 1}, set),
            "");
  set.t_sr = 7;
  EXPECT_NE(FillSummaryChartData(newGraphRecord(), tooMany, {{"A1", "a"}}, 1, set).find("at most 500 points"),
            std::string::npos);
  EXPECT_NE(FillTornadoChartData(tornado, '.', set).find("at most 500 bars"), std::string::npos);
  EXPECT_EQ(set.t_sr, 7);
}

TEST(ChartData, SummaryLabelsRestartForEachSimulation) {
  ResultGraphRecord r = newGraphRecord();
  r.graphType = kSummaryGraph;
  r.pointCount = 6;
  r.firstCell = 1;
  r.lastCell = 3;  // 3 cells listed by simulation over 2 simulations
  r.summaryTickUnits = "Year";
  r.summaryTickStart = "2001";
  r.summaryTickStep = 1;
  r.innerBandKind = 2;
  r.innerBandUpper = r.innerBandLower = 1;
  r.outerBandKind = 1;
  r.outerBandUpper = 95;
  r.outerBandLower = 5;
  std::vector<SummaryChartPoint> points(6);
  for (int k = 0; k < 6; ++k) points[k] = {double(k + 1), {10.0 + k, 11, 9, 12, 8}};
  ChartDataSet set;
  ASSERT_EQ(FillSummaryChartData(r, points, {{"A1", "a"}, {"A2", "b"}, {"A3", "c"}}, 2, set), "");
  const char* labels[] = {"2001", " 2002", " 2003", "2001", " 2002", " 2003"};
  for (int k = 1; k <= 6; ++k) EXPECT_EQ(Text(set.t_cC.at(k)), labels[k - 1]) << k;
  // Outer lower, inner lower, mean, inner upper, outer upper.
  const char* bands[] = {"-5% Perc", "-1SD", "Mean", "+1SD", "+95% Perc"};
  const double firstY[] = {8, 9, 10, 11, 12};
  for (int s = 1; s <= 5; ++s) {
    EXPECT_EQ(Text(set.t_seA.at(3, s)), bands[s - 1]);
    EXPECT_EQ(Number(set.t_cY.at(1, s)), firstY[s - 1]);
    EXPECT_EQ(Number(set.t_seA.at(13, s)), 6);
  }
  r.summaryTickUnits = "Month";
  r.summaryTickStart = "11";
  r.summaryTickStep = 1;
  r.lastCell = 6;
  ASSERT_EQ(FillSummaryChartData(r, points, {{"A1", "a"}}, 1, set), "");
  EXPECT_EQ(Text(set.t_cC.at(1)), "November");
  EXPECT_EQ(Text(set.t_cC.at(3)), "January");
}

TEST(ChartData, TornadoPutsTheMostSignificantInputFirst) {
  ResultGraphRecord r = newGraphRecord();
  r.graphType = kSensitivityGraph;
  r.tornadoLabelMode = 1;
  // Bars in order, least significant first: name/cell, positive and negative value.
  r.tornadoLabels = "D/A4~0,100~0,000~C/A3~0,000~-0,200~B/A2~0,300~0,000~A/A1~0,400~0,000~";
  ChartDataSet set;
  ASSERT_EQ(FillTornadoChartData(r, ',', set), "");
  EXPECT_EQ(Text(set.t_cC.at(1)), " A/A1");
  EXPECT_EQ(Text(set.t_cC.at(4)), " D/A4");
  EXPECT_EQ(Number(set.t_cY.at(1, 1)), 0.4);
  EXPECT_EQ(Number(set.t_cY.at(3, 1)), -0.2);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(Number(set.t_cX.at(i, 1)), 5.0 * (i - 1));
  EXPECT_EQ(Number(set.t_seA.at(13, 1)), 4);
}

}  // namespace
}  // namespace vxkrslts::graphs
