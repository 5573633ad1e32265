/*
 * Checks curve points against the calculation engine by calling its exported functions directly
 * with the same arguments. CalcGraphPoints is tested for outputs and for input samples, and
 * CalcSplineCurve for the smoothed curve. Each test also compares the returned points with the
 * curve's column in the graph record, which serves as the cache for later calls without
 * recalculation.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "graph_run.h"
#include "vxkrslts/graphs/curve_points.h"

namespace vxkrslts::graphs::testing {
namespace {

using vxk::testing::Element;

class CurvePointsTest : public GraphRunTest {};

TEST_F(CurvePointsTest, HistogramDensitiesAndCumulativeFractionsAreTheEnginesShiftedToTheLeftEdges) {
  ResultGraphRecord r;
  const int n = 20;
  const double lo = 0, hi = 20;
  struct Case {
    int16_t type;
    int16_t yPower;
  };
  for (const Case c :
       {Case{kHistogram, 0}, Case{kHistogram, -1}, Case{kCumulativeAscending, 0}, Case{kCumulativeDescending, 0}}) {
    SCOPED_TRACE(c.type);
    r.yScalePower = c.yPower;
    PointList points;
    CalcGraphPoints(*graphEngine_, r, points, true, false, 1, 1, 1, c.type, n, lo, hi, 1);
    // The same request made straight to the engine; its Y of bin k is element 2k + 3, so bin 1 is
    // element 5.
    const SampleResultArray* block = ENGINE_EXPORT(VXK_CalcGraphPoints)(handle_, 1, 1, c.type, n, lo, hi, 1);
    const std::vector<float> values = outputValues(1, 1);
    for (int k = 1; k <= n; ++k) {
      // X is the left edge of the bin: 0 for bin 1 and 19 for bin 20.
      EXPECT_DOUBLE_EQ(points.x(k), lo + (k - 1) * (hi - lo) / n);
      const double engineValue = Element(block, 2 * k + 3);
      if (c.type == kHistogram) {
        // A yScalePower of -1 divides by 0.1, so the stored densities are ten times the engine's.
        EXPECT_DOUBLE_EQ(points.y(k), engineValue / 1.0 / std::pow(10.0, c.yPower));  // bin width 1
        // Bins include their left edge only, except the last one, which also takes a value equal
        // to hi.
        const auto inBin = std::count_if(values.begin(), values.end(), [&](float v) {
          return v >= lo + (k - 1) && (v < lo + k || (k == n && v == hi));
        });
        EXPECT_NEAR(points.y(k) * std::pow(10.0, c.yPower), double(inBin) / values.size(), 1e-12);
      } else {
        EXPECT_DOUBLE_EQ(points.y(k), engineValue);
      }
    }
    // One point past the bins closes the curve at hi and repeats the last Y.
    EXPECT_DOUBLE_EQ(points.x(n + 1), hi);
    EXPECT_DOUBLE_EQ(points.y(n + 1), points.y(n));
    EXPECT_EQ(curveColumn(r, 1), points.values());
    PointList cached;  // without recalculating: the cache, no engine call
    // The arguments differ from the first call on purpose: equal points show that they play no
    // part when the cache is read.
    CalcGraphPoints(*graphEngine_, r, cached, false, false, 1, 0, 0, 0, 1, 0, 1, 1);
    EXPECT_EQ(cached.values(), points.values());
  }
}

TEST_F(CurvePointsTest, InputSamplesAndScaledX) {
  ResultGraphRecord r;
  PointList points;
  CalcGraphPoints(*graphEngine_, r, points, true, true, 2, 0, 1, kHistogram, 10, 0, 20000, 0.001);
  const SampleResultArray* block = ENGINE_EXPORT(VXK_CalcSampleGraphPoints)(handle_, 0, 1, 0, 10, 0, 20000, 0.001);
  // Bins are 2000 wide, so the second left edge is 2000 * 0.001 = 2. The density below is still
  // divided by the unscaled width.
  EXPECT_DOUBLE_EQ(points.x(2), 2);
  EXPECT_DOUBLE_EQ(points.y(1), Element(block, 5) / 2000);
  EXPECT_EQ(curveColumn(r, 2), points.values());
}

// The spline through the bin centres as the engine fits it, cleaned up by the curve's direction.
TEST_F(CurvePointsTest, SplineCurvesFollowTheEnginesSplineAndAreMonotoneForCumulativeGraphs) {
  for (int16_t type : {kHistogram, kCumulativeAscending, kCumulativeDescending}) {
    SCOPED_TRACE(type);
    ResultGraphRecord r;
    r.variableKind = kOutputVariable;
    r.variableNumber = 1;
    r.simIndex = 0;
    r.xMin = 0;
    r.xMax = 20;
    r.binCount = 12;
    PointList points;
    CalcSplineCurve(*graphEngine_, r, points, true, false, 1, type, r.binCount);
    // The 12 bins only supply the knots; the record's count then becomes that of the points on the
    // smooth curve.
    EXPECT_EQ(r.binCount, 200);
    if (type == kHistogram) {
      // The same knots fitted directly: the bin centres, 0 and the densities of bins 2 to 11.
      PointList bins;
      ResultGraphRecord scratch;
      CalcGraphPoints(*graphEngine_, scratch, bins, true, false, 1, 0, 0, type, 12, 0, 20, 1);
      std::vector<float> x, y;
      for (int i = 1; i <= 11; ++i) {
        // Left edges become centres: with 12 bins over 0 to 20 the first knot is at about 0.83.
        x.push_back(static_cast<float>(bins.x(i + 1) - (bins.x(i + 1) - bins.x(i)) / 2));
        y.push_back(i == 1 ? 0.0f : static_cast<float>(bins.y(i)));
      }
      // The evaluation below receives no fit as an argument, so it has to follow this call.
      ASSERT_EQ(ENGINE_EXPORT(VXK4_FitSpline)(x.data(), y.data(), 11), 0);
      for (int i : {1, 50, 117, 200}) {
        float expected = 0;
        ENGINE_EXPORT(VXK4_EvalSpline)(static_cast<float>(points.x(i)), &expected);
        // Where the spline dips below zero the curve is held at 0.
        EXPECT_FLOAT_EQ(static_cast<float>(points.y(i)), std::max(0.0f, expected));
      }
    }
    for (int i = 1; i <= 200; ++i) {
      // The 200 points lie in the middle of equal steps of 0.1, from 0.05 to 19.95.
      EXPECT_FLOAT_EQ(static_cast<float>(points.x(i)), static_cast<float>((i - 0.5) * 20 / 200));
      if (i > 1 && type == kCumulativeAscending) {
        EXPECT_GE(points.y(i), points.y(i - 1));
      }
      // The fall is checked only after a positive point; from a zero on, only the test against
      // negative values applies.
      if (i > 1 && type == kCumulativeDescending && points.y(i - 1) > 0) {
        EXPECT_LE(points.y(i), points.y(i - 1));
      }
      EXPECT_GE(points.y(i), 0);
    }
    if (type == kCumulativeDescending) {
      EXPECT_EQ(points.y(1), 1);
    }
    EXPECT_EQ(curveColumn(r, 1), points.values());
  }
}

}  // namespace
}  // namespace vxkrslts::graphs::testing
