/*
 * Checks the points drawn for distributions, for input sets and for pairs of the two (differences,
 * P-P and Q-Q plots) through the handle-based calls. The tests make their objects with Dist() and
 * Input(), which remember the handles for the destructor, then fill a request with Record() and
 * pass it to a graph call, which writes the points back into the same record. Record() destroys
 * the previous record, so a reference to it is good only until the next call.
 */
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <memory>
#include <numeric>
#include <vector>

#include "graph_points.h"
#include "handles.h"
#include "tailrix.h"
#include "test_support.h"

namespace tailrix {
namespace {

using testing::BoundLibraries;

class GraphTest : public ::testing::Test {
 protected:
  // The handles go back in the destructor's body, before the members are destroyed, so libraries_
  // still exists while DistFree and InputFree run.
  ~GraphTest() override {
    for (int32_t handle : distributions_) DistFree(handle);
    for (int32_t handle : inputs_) InputFree(handle);
  }
  int32_t Dist(int32_t id, std::vector<double> arguments = {}) {
    int32_t handle = 0;
    DistNew(&handle);
    DistDefault(handle, id);
    for (std::size_t i = 0; i < arguments.size(); ++i) DistSetArg(handle, static_cast<int16_t>(i), arguments[i]);
    distributions_.push_back(handle);
    return handle;
  }
  int32_t Input(int16_t kind, int16_t discrete, std::vector<double> data) {
    // A continuous sample has one number per observation; the other sets come as pairs, so {0, 0,
    // 2, 1, 4, 0} has a count of 3.
    int32_t count = kind == 0 && !discrete ? static_cast<int32_t>(data.size()) : static_cast<int32_t>(data.size() / 2);
    int32_t handle = 0;
    EXPECT_EQ(InputDefine(kind, discrete, 1, count, data.data(), &handle), 0);
    inputs_.push_back(handle);
    return handle;
  }
  GraphPointRecord& Record(int32_t type, int32_t style, double min, double max, int32_t input, int32_t dist) {
    record_ = std::make_unique<GraphPointRecord>();
    *record_ = GraphPointRecord{};
    record_->curveType = type;
    record_->drawingStyle = style;
    record_->domainMin = min;
    record_->domainMax = max;
    // Four bins over 0..4 are 1 wide, with middles at 0.5, 1.5, 2.5 and 3.5: the x values the bar
    // tests expect.
    record_->histogram = HistogramRange{0, 4, 4};
    record_->input = input;
    record_->distribution = dist;
    return *record_;
  }
  std::vector<double> Xs(const GraphPointRecord& r) {
    std::vector<double> xs;
    for (int i = 0; i < r.numGraphPoints; ++i) xs.push_back(r.points[i].x);
    return xs;
  }
  std::vector<double> Ys(const GraphPointRecord& r) {
    std::vector<double> ys;
    for (int i = 0; i < r.numGraphPoints; ++i) ys.push_back(r.points[i].y);
    return ys;
  }

  BoundLibraries libraries_;
  std::vector<int32_t> distributions_, inputs_;
  std::unique_ptr<GraphPointRecord> record_;
};

TEST_F(GraphTest, RecordLayoutAndValidation) {
  EXPECT_EQ(sizeof(GraphPointRecord), 8056u);
  int32_t normal = Dist(25);
  int32_t sample = Input(0, 0, {0.5, 1, 1.5, 2, 3, 3.5});
  EXPECT_EQ(DistGraph(nullptr), TAILRIX_INVALID_POINTER);
  EXPECT_EQ(DistGraph(&Record(0, 7, -1, 1, 0, 0)), TAILRIX_INVALID_POINTER);
  EXPECT_EQ(GraphInput(&Record(0, 2, -1, 1, 0, normal)), TAILRIX_INVALID_POINTER);
  EXPECT_EQ(DistGraph(&Record(0, 7, 1, 1, 0, normal)), TAILRIX_INVALID_GRAPH_DOMAIN);
  EXPECT_EQ(DistGraph(&Record(3, 7, -1, 1, 0, normal)), TAILRIX_INVALID_CURVE_TYPE);
  EXPECT_EQ(DistGraph(&Record(0, 12, -1, 1, 0, normal)), TAILRIX_INVALID_DRAWING_STYLE);
  EXPECT_EQ(GraphInput(&Record(0, 7, -1, 1, sample, 0)), TAILRIX_INVALID_DRAWING_STYLE);
  // Dist() ignores the codes of its setters, so the -1 goes unremarked here and the refusal is
  // expected from the graph call.
  int32_t broken = Dist(25, {0, -1});
  EXPECT_EQ(GraphPP(&Record(1, 1, 0, 1, sample, broken)), TAILRIX_INVALID_DISTRIBUTION);
  GraphPointRecord& bad = Record(0, 2, -1, 5, sample, 0);
  bad.histogram.bins = 201;
  EXPECT_EQ(GraphInput(&bad), TAILRIX_INVALID_HISTOGRAM_BINS);
  // Replacing the whole range also puts the bins back to 4, which leaves the empty range 4..4 as
  // the only fault.
  bad.histogram = HistogramRange{4, 4, 4};
  EXPECT_EQ(GraphInput(&bad), TAILRIX_INVALID_HISTOGRAM_RANGE);
}

TEST_F(GraphTest, DistributionCurves) {
  int32_t normal = Dist(25);
  GraphPointRecord& r = Record(1, 1, -3, 3, 0, normal);
  // A floating-point status left by earlier work (here raised on purpose) costs no point.
  std::feraiseexcept(FE_DIVBYZERO);
  ASSERT_EQ(DistGraph(&r), 0);
  EXPECT_EQ(r.numGraphPoints, 20);
  ASSERT_EQ(DistGraph(&Record(2, 7, -3, 3, 0, normal)), 0);
  EXPECT_EQ(record_->numGraphPoints, 500);
  // The 500 points include both ends of the domain, so they lie 6/499 apart.
  EXPECT_EQ(record_->points[0].x, -3);
  EXPECT_EQ(record_->points[499].x, 3);
  EXPECT_NEAR(record_->points[0].y, 1 - DistXToP(normal, -3), 1e-15);

  int32_t uniform = Dist(36, {0, 4});
  // The domain is wider than the histogram, yet bars come only for the bins of 0..4, each 0.25
  // high under a uniform density on 0..4.
  ASSERT_EQ(DistGraph(&Record(0, 4, -1, 10, 0, uniform)), 0);
  EXPECT_EQ(Xs(*record_), (std::vector<double>{0.5, 1.5, 2.5, 3.5}));
  for (double y : Ys(*record_)) EXPECT_NEAR(y, 0.25, 1e-12);
  ASSERT_EQ(DistGraph(&Record(0, 4, 5, 10, 0, uniform)), 0);  // beside the histogram
  EXPECT_EQ(record_->numGraphPoints, 0);

  int32_t poisson = Dist(31, {300});
  ASSERT_EQ(DistGraph(&Record(0, 1, 0, 2000, 0, poisson)), 0);
  // The domain holds 2001 whole numbers, more than the 500 points allowed, so some are skipped
  // while the rest stay whole.
  EXPECT_LE(record_->numGraphPoints, 500);
  EXPECT_GT(record_->numGraphPoints, 100);
  for (double x : Xs(*record_)) EXPECT_EQ(x, std::floor(x));

  // Far from 0 whole numbers lie more than 1 apart: the points still end.
  ASSERT_EQ(DistGraph(&Record(1, 1, 1e20, 1e20 + 1e5, 0, poisson)), 0);
  // Doubles near 1e16 are 2 apart, so 1e16 + 1 rounds back to 1e16 and a plain step of 1 would not
  // advance.
  ASSERT_EQ(DistGraph(&Record(1, 1, 1e16, 1e16 + 300, 0, poisson)), 0);

  int32_t discrete = Dist(7);
  ASSERT_EQ(DistGraph(&Record(0, 6, 0, 5, 0, discrete)), 0);
  // Each value raises the grid point nearest to it.
  ASSERT_EQ(record_->numGraphPoints, 4);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(record_->points[i].x, i + 1, 5.0 / 499 / 2);
  EXPECT_NEAR(record_->points[0].y, 2.0 / 6, 1e-12);
}

TEST_F(GraphTest, InputCurves) {
  int32_t sample = Input(0, 0, {-2, -1, 0.5, 1, 1.5, 2.5, 3.5, 3.5});
  // The first bar also counts the observations below the domain's first bin.
  ASSERT_EQ(GraphInput(&Record(0, 2, 1.2, 4, sample, 0)), 0);
  // The bar with its middle at 0.5 lies left of 1.2 and is dropped; its observations join 1.5 in
  // the next bar, which gives -2, -1, 0.5, 1 and 1.5, or 5 of 8.
  EXPECT_EQ(Xs(*record_), (std::vector<double>{1.5, 2.5, 3.5}));
  EXPECT_EQ(Ys(*record_), (std::vector<double>{5.0 / 8, 1.0 / 8, 2.0 / 8}));

  ASSERT_EQ(GraphInput(&Record(1, 5, 0, 4, sample, 0)), 0);
  EXPECT_EQ(record_->points[0].x, -2);
  // Only one observation is at or below -2, but the first height already counts both observations
  // below the domain's start at 0.
  EXPECT_EQ(record_->points[0].y, 2.0 / 8);
  EXPECT_EQ(record_->points[record_->numGraphPoints - 1].y, 1.0);

  int32_t counted = Input(0, 1, {1, 2, 2, 3, 5, 5});
  ASSERT_EQ(GraphInput(&Record(1, 1, 0, 6, counted, 0)), 0);
  // The value 3 has a count of 0 in neither list: the pairs are 1 twice, 2 three times and 5 five
  // times, with running totals 2, 5 and 10 of 10.
  EXPECT_EQ(Xs(*record_), (std::vector<double>{1, 2, 5}));
  EXPECT_EQ(Ys(*record_), (std::vector<double>{0.2, 0.5, 1.0}));

  int32_t density = Input(1, 0, {0, 0, 2, 1, 4, 0});
  ASSERT_EQ(GraphInput(&Record(0, 3, 10, 20, density, 0)), 0);
  EXPECT_EQ(record_->numGraphPoints, 0);
  ASSERT_EQ(GraphInput(&Record(1, 7, 0, 4, density, 0)), 0);
  EXPECT_EQ(record_->numGraphPoints, 500);
  EXPECT_DOUBLE_EQ(record_->points[499].y, 1);
  int32_t cumulative = Input(2, 0, {1, 0.2, 2, 0.6, 3, 0.9});
  ASSERT_EQ(GraphInput(&Record(1, 7, 0, 4, cumulative, 0)), 0);
  // The outermost points lie half the domain's width beyond it, at 0 - 2 and 4 + 2; 0.5 and 10/3
  // are where the extended curve meets 0 and 1.
  const std::vector<double> expected = {-2, 0.5, 1, 2, 3, 10.0 / 3, 6};
  ASSERT_EQ(record_->numGraphPoints, 7);
  for (int i = 0; i < 7; ++i) EXPECT_NEAR(record_->points[i].x, expected[static_cast<std::size_t>(i)], 1e-12);
}

TEST_F(GraphTest, DifferencesAndPlots) {
  std::vector<double> values(1000);
  // The values step by 0.006 across -3..3, and the extra term of at most 0.000006 makes the gaps
  // uneven without changing the order.
  for (int i = 0; i < 1000; ++i) values[static_cast<std::size_t>(i)] = -3 + 6 * (i + 0.5) / 1000 + 1e-6 * (i % 7);
  int32_t sample = Input(0, 0, values);
  int32_t normal = Dist(25);

  ASSERT_EQ(GraphPP(&Record(1, 1, 0, 1, sample, normal)), 0);
  // 1000 plotting positions 0.001 apart, thinned to more than 1/499 apart.
  EXPECT_GT(record_->numGraphPoints, 300);
  EXPECT_LT(record_->numGraphPoints, 500);
  for (int i = 1; i < record_->numGraphPoints; ++i) {
    EXPECT_GT(record_->points[i].x - record_->points[i - 1].x, 1.0 / 499);
  }
  const InputDataSet& input = *InputOfHandle(sample);
  const DistObject& dist = *DistributionOfHandle(normal);
  for (double p : {0.01, 0.3, 0.5, 0.77, 0.99}) {
    EXPECT_NEAR(PFitToPInput(input, dist, PInputToPFit(input, dist, p)), p, 1e-12) << p;
  }
  ASSERT_EQ(GraphQQ(&Record(0, 7, -5, 5, sample, normal)), 0);
  EXPECT_EQ(record_->numGraphPoints, 500);
  EXPECT_EQ(GraphQQ_QFitToQInput(sample, normal, 1e6), NotAvailableValue);
  // The k-th of 1000 values is looked up at k/1000, so 0.5005 falls between the 500th and the
  // 501st, the middle of the sample.
  EXPECT_NEAR(GraphQQ_QFitToQInput(sample, normal, 0), InputPtoX(sample, 0.5005), 1e-12);

  int32_t counted = Input(0, 1, {1, 2, 2, 3, 5, 5});
  // The Dist() call inside the arguments leaves its handle last in distributions_, and the next
  // two checks rely on that.
  EXPECT_EQ(GraphQQ(&Record(0, 1, 0, 6, counted, Dist(31, {2}))), TAILRIX_INVALID_INPUT_DATA_TYPE);
  ASSERT_EQ(GraphDifference(&Record(0, 1, 0, 6, counted, distributions_.back())), 0);
  // A difference is the distribution minus the input: the value 1 holds 2 of the 10 counted
  // observations, hence 0.2.
  EXPECT_NEAR(record_->points[1].y, DistXToY(distributions_.back(), 1) - 0.2, 1e-12);

  int32_t small = Input(0, 0, {0.5, 1, 1.5, 2, 3, 3.5});
  int32_t uniform = Dist(36, {0, 4});
  ASSERT_EQ(GraphDifference(&Record(0, 4, 0, 4, small, uniform)), 0);
  EXPECT_EQ(record_->numGraphPoints, 4);
  EXPECT_NEAR(record_->points[0].y, 0.25 - 2.0 / 6, 1e-12);
  ASSERT_EQ(GraphDifference(&Record(1, 7, 0, 4, small, uniform)), 0);
  EXPECT_EQ(record_->numGraphPoints, 500);
  // Point 250 is at 4 * 250 / 499, about 2.004, just past the observation 2, so four of the six
  // are counted.
  EXPECT_NEAR(record_->points[250].y, DistXToP(uniform, record_->points[250].x) - 4.0 / 6, 1e-12);
}

}  // namespace
}  // namespace tailrix
