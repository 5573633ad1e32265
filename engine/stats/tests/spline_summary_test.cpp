/*
 * Tests the natural cubic spline and the summary graph drawn from sorted output samples. The
 * spline cases fit a table and then evaluate it, checking return codes as well as values. The
 * graph cases send requests through one fixture, whose reader serves samples from a map, and get
 * back a flat array of three-column rows: the status is at index 0 and the points begin at index
 * 3.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <span>
#include <vector>

#include "result_elements.h"
#include "spline.h"
#include "summary_graph.h"
#include "vxk/sample_statistics.h"

namespace vxk::stats {
namespace {

TEST(Spline, ThroughThreePointsFreeEnds) {
  const float x[] = {0, 1, 2};
  const float y[] = {0, 1, 0};
  SplineTable table;
  ASSERT_EQ(fitNaturalSpline(x, y, table), 0);
  float value = 0;
  ASSERT_EQ(evalSpline(table, 1, value), 0);
  EXPECT_FLOAT_EQ(value, 1);
  ASSERT_EQ(evalSpline(table, 0.5f, value), 0);
  // The second derivatives are 0, -3 and 0, so halfway the chord's 0.5 gains 3 * 0.375 / 6 =
  // 0.1875.
  EXPECT_FLOAT_EQ(value, 0.6875f);
  // Beyond the last point the last interval's cubic goes on: symmetric to -0.5.
  ASSERT_EQ(evalSpline(table, 2.5f, value), 0);
  float mirrored = 0;
  ASSERT_EQ(evalSpline(table, -0.5f, mirrored), 0);
  EXPECT_FLOAT_EQ(value, mirrored);
}

TEST(Spline, RefusesTooManyPointsAndEvaluatesOnlyWithTwoDistinctEnds) {
  std::vector<float> x(201), y(201);
  for (int i = 0; i < 201; ++i) x[i] = static_cast<float>(i);
  SplineTable table;
  float value = 0;
  EXPECT_EQ(evalSpline(table, 1, value), -1);  // never fitted
  EXPECT_EQ(fitNaturalSpline(x, y, table), -1);
  EXPECT_EQ(table.n, 0) << "left as it was";
  ASSERT_EQ(fitNaturalSpline(std::span(x).first(200), std::span(y).first(200), table), 0);
  EXPECT_EQ(evalSpline(table, 1, value), 0);
  // Evaluation has to check the count itself, because a table need not come from a successful fit.
  table.n = 201;  // a table read from other bytes
  EXPECT_EQ(evalSpline(table, 1, value), -1);
  const float one[] = {3};
  // Fitting accepts a single point or equal x values; it is evaluation that refuses them, having
  // no interval of nonzero width.
  ASSERT_EQ(fitNaturalSpline(one, one, table), 0);
  EXPECT_EQ(evalSpline(table, 3, value), -1);
  const float equalX[] = {1, 1};
  const float twoY[] = {0, 5};
  ASSERT_EQ(fitNaturalSpline(equalX, twoY, table), 0);
  EXPECT_EQ(evalSpline(table, 1, value), -1);
}

class SummaryGraphTest : public testing::Test {
 protected:
  std::map<std::int32_t, std::vector<float>> outputs = {
      {0, {1, 2, 3, 4, 5}}, {1, {10, 20, 30, 40, 50}}, {2, {}}, {3, {7, 7}}};
  // The 9 for an unknown output is a recognisable code that must come back as the graph's status.
  SortedOutputReader reader = [this](std::int32_t output, std::vector<float>& sorted) -> std::int16_t {
    const auto found = outputs.find(output);
    if (found == outputs.end()) return 9;
    sorted = found->second;
    return 0;
  };

  std::vector<double> graph(SummaryGraphRequest request) {
    SampleResultArray result;
    fillSummaryGraph(request, reader, result);
    EXPECT_EQ(result.columns, 3);
    return resultElements(result);
  }
};

TEST_F(SummaryGraphTest, BandsInterpolatedAcrossOutputsThenClampedAndScaled) {
  // Clamping follows interpolation, so halfway uses the unclamped 47.5: (4.75 + 47.5) / 2 =
  // 26.125. Scaling by 2 comes last, which is why 52.25 and 80 may exceed the limit of 40.
  const auto v = graph({0, 1, 0.05, 0.95, 3, 2, 0, 40});
  ASSERT_EQ(v.size(), 12u);
  const std::vector<double> expected = {0,  0,  0,     2, 6, 9.5,  // output 0: (1, 3, 4.75)
                                        11, 33, 52.25,             // halfway
                                        20, 60, 80};               // output 1: (10, 30, 47.5 clamped to 40)
  for (std::size_t i = 0; i < v.size(); ++i) EXPECT_DOUBLE_EQ(v[i], expected[i]) << i;
}

// A negative bound counts standard deviations from the mean, downwards for the low bound and
// upwards for the high one, while 0.95 is a probability; the second request mixes both kinds.
TEST_F(SummaryGraphTest, StandardDeviationBoundsClampedToTheSample) {
  // Output 0: mean 3, standard deviation (divisor n) sqrt(2).
  auto v = graph({0, 0, -2, -1, 2, 1, -1e9, 1e9});
  EXPECT_DOUBLE_EQ(v[3], 1);  // 3 - 2 sqrt(2) is below the smallest value
  EXPECT_DOUBLE_EQ(v[4], 3);
  EXPECT_DOUBLE_EQ(v[5], 3 + std::sqrt(2.0));
  v = graph({0, 0, -1, 0.95, 1, 1, -1e9, 1e9});
  EXPECT_DOUBLE_EQ(v[3], 3 - std::sqrt(2.0));
  EXPECT_DOUBLE_EQ(v[5], 4.75);
}

TEST_F(SummaryGraphTest, SingleOutputFillsEveryRowAndEmptyOutputsGiveZeros) {
  auto v = graph({3, 3, 0.05, 0.95, 4, 1, -100, 100});
  // Four points and the header row make 5 * 3 values.
  ASSERT_EQ(v.size(), 15u);
  for (int r = 1; r <= 4; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(v[3 * r + c], 7);
  v = graph({2, 2, 0.05, 0.95, 2, 1, 1, 100});
  EXPECT_EQ(v[3], 1);  // (0, 0, 0) clamped to the minimum value
}

TEST_F(SummaryGraphTest, OnePointShowsTheFirstOutputWithoutDividingByZero) {
  // Spreading points over the outputs divides by the point count less one, here 0.
  const auto v = graph({0, 1, 0.05, 0.95, 1, 1, -100, 100});
  ASSERT_EQ(v.size(), 6u);
  EXPECT_EQ(v[0], 0);
  EXPECT_DOUBLE_EQ(v[3], 1);
  EXPECT_DOUBLE_EQ(v[4], 3);
  EXPECT_DOUBLE_EQ(v[5], 4.75);
}

TEST_F(SummaryGraphTest, RowLimitsAndParameterErrors) {
  EXPECT_EQ(graph({0, 1, 0.05, 0.95, 200, 1, -100, 100}).size(), 201u * 3);
  // One point too many still gives 201 rows, but with status 1; a negative count leaves just the
  // header row.
  auto v = graph({0, 1, 0.05, 0.95, 201, 1, -100, 100});
  EXPECT_EQ(v.size(), 201u * 3);
  EXPECT_EQ(v[0], 1);
  EXPECT_EQ(v[3], 0);
  EXPECT_EQ(graph({1, 0, 0.05, 0.95, 5, 1, -100, 100})[0], 1);  // empty output range
  v = graph({0, 1, 0.05, 0.95, -4, 1, -100, 100});
  EXPECT_EQ(v.size(), 3u);
  EXPECT_EQ(v[0], 1);
  EXPECT_EQ(graph({0, 1, 0.05, 1.5, 5, 1, -100, 100})[0], 1);   // a probability above 1
  EXPECT_EQ(graph({0, 7, 0.05, 0.95, 5, 1, -100, 100})[0], 9);  // the read of output 4 fails
}

}  // namespace
}  // namespace vxk::stats
