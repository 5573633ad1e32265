/*
 * Checks how input sets are built, measured, looked up, filtered, bounded and binned. The helpers
 * pass data to InputDefine and keep the handles of the sets that were accepted, which the
 * destructor frees. Tests then read results through the handle-based calls, or look straight into
 * the InputDataSet behind a handle where no call shows the detail. A filter or a bin definition
 * changes the set behind its handle, so the order of the calls within a test matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numeric>
#include <sstream>
#include <vector>

#include "fit_status.h"
#include "handles.h"
#include "input_data_set.h"
#include "tailrix.h"
#include "test_support.h"

namespace tailrix {
namespace {

using testing::BoundLibraries;
using testing::ReadFixture;
using testing::RelativelyNear;
using testing::SplitNumbers;
using testing::StatFlag;
using testing::StatValue;

class InputDataTest : public ::testing::Test {
 protected:
  ~InputDataTest() override {
    for (int32_t handle : handles_) InputFree(handle);
  }
  int16_t Define(int16_t kind, int16_t discrete, int16_t normalize, std::vector<double> data, int32_t& handle) {
    int32_t count =
        kind == SampledValues && !discrete ? static_cast<int32_t>(data.size()) : static_cast<int32_t>(data.size() / 2);
    int16_t code = InputDefine(kind, discrete, normalize, count, data.data(), &handle);
    // A refused set has no handle to free, so only successful ones are recorded.
    if (code == 0) handles_.push_back(handle);
    // InputDefine works on the caller's array and may reorder it, so the copy is taken after the
    // call to show what the caller is left with.
    lastData_ = data;
    return code;
  }
  int32_t Sample(std::vector<double> values) {
    int32_t handle = 0;
    EXPECT_EQ(Define(SampledValues, 0, 0, std::move(values), handle), 0);
    return handle;
  }
  int32_t Counted(std::vector<double> pairs) {
    int32_t handle = 0;
    EXPECT_EQ(Define(SampledValues, 1, 0, std::move(pairs), handle), 0);
    return handle;
  }
  // Curves are normalised unless a test says otherwise, so the heights given need not enclose an
  // area of 1.
  int32_t Curve(int16_t kind, std::vector<double> points, int16_t normalize = 1) {
    int32_t handle = 0;
    EXPECT_EQ(Define(kind, 0, normalize, std::move(points), handle), 0);
    return handle;
  }
  DistStatsRecord Stats(int32_t handle) {
    DistStatsRecord record;
    EXPECT_EQ(InputGetStats(handle, &record), 0);
    return record;
  }

  BoundLibraries libraries_;
  std::vector<int32_t> handles_;
  std::vector<double> lastData_;
};

TEST_F(InputDataTest, BuildersRefuseWhatTheyCannotHold) {
  struct Case {
    const char* name;
    int16_t kind, discrete, normalize;
    std::vector<double> data;
    int16_t code;
  };
  // The values are also all equal, so the code expected below shows that the count is tested
  // before the spread.
  std::vector<double> tooMany(100001, 1.0);
  // Pairs are counted by their total: {1, 2, 2, 2} is 2 + 2 = 4 observations, one short of five. A
  // density of zero everywhere gets a different code depending on whether it is to be normalised,
  // and a cumulative curve that stays at 0.5 has too few distinct levels.
  const Case cases[] = {
      {"4 values", 0, 0, 0, {1, 2, 3, 4}, TAILRIX_INSUFFICIENT_DATA},
      {"100001 values", 0, 0, 0, tooMany, TAILRIX_TOO_MANY_SAMPLE_POINTS},
      {"five equal values", 0, 0, 0, {2, 2, 2, 2, 2}, TAILRIX_DEGENERATE_DISTRIBUTION},
      {"a value too large", 0, 0, 0, {1, 2, 3, 4, 2e37}, TAILRIX_VALUE_TOO_LARGE},
      {"a value too small", 0, 0, 0, {-2e37, 2, 3, 4, 5}, TAILRIX_VALUE_TOO_SMALL},
      {"not a number", 0, 0, 0, {1, 2, std::nan(""), 4, 5}, TAILRIX_INVALID_VALUE},
      {"total count 4", 0, 1, 0, {1, 2, 2, 2}, TAILRIX_INSUFFICIENT_DATA},
      {"fractional count", 0, 1, 0, {1, 2.5, 2, 4}, TAILRIX_INVALID_COUNT},
      {"negative count", 0, 1, 0, {1, -1, 2, 9}, TAILRIX_INVALID_COUNT},
      {"fractional value", 0, 1, 0, {1.5, 2, 2, 4}, TAILRIX_NON_INTEGRAL_DISCRETE},
      {"one pair", 0, 1, 0, {1, 9}, TAILRIX_INSUFFICIENT_DATA},
      {"discrete curve", 1, 1, 0, {0, 0, 1, 1, 2, 0}, TAILRIX_CURVE_DISCRETE},
      {"2 curve points", 1, 0, 0, {0, 0, 1, 1}, TAILRIX_INSUFFICIENT_DATA},
      {"zero density, normalised", 1, 0, 1, {0, 0, 1, 0, 2, 0}, TAILRIX_NEGATIVE_Y_VALUE},
      {"zero density", 1, 0, 0, {0, 0, 1, 0, 2, 0}, TAILRIX_DEGENERATE_DISTRIBUTION},
      {"negative density", 1, 0, 0, {0, 0, 1, -1, 2, 3}, TAILRIX_NEGATIVE_Y_VALUE},
      {"repeated x", 1, 0, 0, {0, 0, 1, 1, 1, 2}, TAILRIX_SAME_X_VALUE},
      {"p above 1", 2, 0, 0, {0, 0, 1, 0.5, 2, 1.2}, TAILRIX_CUMULATIVE_OUT_OF_RANGE},
      {"descending p", 2, 0, 0, {0, 0, 1, 0.6, 2, 0.5}, TAILRIX_DESCENDING_P_VALUE},
      {"no second level", 2, 0, 0, {0, 0.5, 1, 0.5, 2, 0.5}, TAILRIX_INSUFFICIENT_DATA},
      {"another kind", 3, 0, 0, {0, 0.5, 1, 0.5, 2, 0.5}, TAILRIX_INVALID_INPUT_DATA_TYPE},
  };
  for (const Case& c : cases) {
    // The handle starts at 99 so that the 0 expected afterwards can only come from the failing
    // call.
    int32_t handle = 99;
    EXPECT_EQ(Define(c.kind, c.discrete, c.normalize, c.data, handle), c.code) << c.name;
    EXPECT_EQ(handle, 0) << c.name;
  }
  int32_t handle = 0;
  EXPECT_EQ(InputDefine(0, 0, 0, 5, nullptr, &handle), TAILRIX_INVALID_POINTER);
  // Five observations are enough, and they need not arrive in order.
  EXPECT_EQ(Define(SampledValues, 0, 0, {5, 4, 3, 2, 1}, handle), 0);
}

TEST_F(InputDataTest, DiscretePairsAreSortedAndMerged) {
  // The two pairs for 3 merge into one with 2 + 1 = 3 observations; with the four at 1 that makes
  // 7, and the number of data points counts observations rather than distinct values.
  int32_t set = Counted({3, 2, 1, 4, 3, 1});
  EXPECT_EQ(lastData_, (std::vector<double>{1, 4, 3, 2, 3, 1}));  // the caller's pairs, sorted by value
  const InputDataSet& s = *InputOfHandle(set);
  EXPECT_EQ(s.values, (std::vector<double>{1, 3}));
  EXPECT_EQ(s.counts, (std::vector<double>{4, 3}));
  EXPECT_EQ(s.numSamples, 7);
  EXPECT_EQ(InputGetNumDataPoints(set, 0), 7);

  // A leading value with a count of 0 is dropped, while the trailing one below stays and still
  // sets the maximum to 4.
  EXPECT_EQ(InputOfHandle(Counted({1, 0, 2, 5, 4, 3}))->values, (std::vector<double>{2, 4}));
  const InputDataSet& trailing = *InputOfHandle(Counted({1, 5, 2, 3, 4, 0}));
  EXPECT_EQ(trailing.values, (std::vector<double>{1, 2, 4}));
  EXPECT_EQ(trailing.dataMax, 4);
}

TEST_F(InputDataTest, SampleStatisticsAndLookUpsMatchTheReferenceValues) {
  // One case per data set and filter: the rows of the table that share them.
  std::map<std::string, std::vector<std::vector<std::string>>> cases;
  // The first three columns give the case, its data and its filter; the fourth names a statistic
  // and the fifth holds its expected value.
  for (const auto& row : ReadFixture("sample_stats.tsv")) cases[row[0] + " " + row[1] + " " + row[2]].push_back(row);
  // Pinning the number of cases keeps an empty or shortened table from passing without checking
  // anything.
  ASSERT_EQ(cases.size(), 5u);
  for (const auto& [key, rows] : cases) {
    SCOPED_TRACE(key);
    std::vector<double> data;
    const std::string& text = rows[0][1];
    // A star marks counted data: an item such as 3*2 stands for the value 3 seen twice and is
    // passed on as the pair 3, 2.
    bool counted = text.find('*') != std::string::npos;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');) {
      // Without a star, find gives npos and substr then takes the whole item.
      std::size_t star = item.find('*');
      data.push_back(std::stod(item.substr(0, star)));
      if (counted) data.push_back(std::stod(item.substr(star + 1)));
    }
    int32_t set = counted ? Counted(data) : Sample(data);
    if (rows[0][2] != "-") {
      // A filter is written as its lower and upper limit with a semicolon between them.
      std::vector<double> kept = SplitNumbers(rows[0][2], ';');
      ASSERT_EQ(InputFilterApply(set, 0, kept[0], kept[1], 0), 0);
    }
    DistStatsRecord r = Stats(set);
    const InputDataSet& s = *InputOfHandle(set);
    const std::map<std::string, double> actual = {
        {"mean", StatValue(r, 0)},      {"variance", StatValue(r, 1)}, {"sd", s.stdDev},
        {"sample_sd", StatValue(r, 7)}, {"skewness", StatValue(r, 2)}, {"kurtosis", StatValue(r, 3)},
        {"median", StatValue(r, 5)}};
    for (const auto& row : rows) {
      const std::string& statistic = row[3];
      double expected = std::stod(row[4]);
      double value = 0;
      if (statistic.rfind("q@", 0) == 0)
        value = InputPtoX(set, std::stod(statistic.substr(2)));
      else if (statistic.rfind("cdf@", 0) == 0)
        value = InputXtoP(set, std::stod(statistic.substr(4)), 0);
      else
        value = actual.at(statistic);
      EXPECT_TRUE(RelativelyNear(value, expected, 1e-12)) << statistic;
    }
    // Entry 6 is the mean rounded to a whole number with halves going up: 2.5 gives 3 and -2.5
    // gives -2.
    EXPECT_EQ(StatValue(r, 6), std::floor(actual.at("mean") + 0.5));
  }
}

TEST_F(InputDataTest, ModesOfSamples) {
  // Discrete: the lowest of the values with the highest count, flagged when another shares the count.
  EXPECT_EQ(StatValue(Stats(Counted({1, 2, 2, 5, 3, 5})), 4), 2);
  EXPECT_EQ(StatFlag(Stats(Counted({1, 2, 2, 5, 3, 5})), 4), kFlagNoUniqueValue);
  EXPECT_EQ(StatFlag(Stats(Counted({1, 2, 2, 5, 3, 4})), 4), 0);
  // Continuous: the engine's estimate, always flagged as one.
  DistStatsRecord r = Stats(Sample({1, 2, 2.1, 2.2, 2.3, 5, 9}));
  EXPECT_EQ(StatFlag(r, 4), kFlagEstimated);
  EXPECT_NE(StatValue(r, 4), NotAvailableValue);
}

TEST_F(InputDataTest, MediansAndLookUpsOfSamples) {
  // With 5 of 10 observations at 1, the half is reached exactly there and the median lies midway
  // to the next value. One more observation at 2 moves the half to 5.5 of 11, which falls on 2
  // itself.
  EXPECT_EQ(StatValue(Stats(Counted({1, 5, 2, 5})), 5), 1.5);
  EXPECT_EQ(StatValue(Stats(Counted({1, 5, 2, 6})), 5), 2);

  int32_t set = Sample({10, 9, 8, 7, 6, 5, 4, 3, 2, 1});
  EXPECT_EQ(StatValue(Stats(set), 5), 5.5);
  // The quantile look-up differs from the median above: the value 5 already reaches 5 of 10, so it
  // is returned without averaging it with 6.
  EXPECT_EQ(InputPtoX(set, 0.5), 5);
  EXPECT_EQ(InputPtoX(set, 0), 1);
  EXPECT_EQ(InputPtoX(set, 1), 10);
  EXPECT_EQ(InputPtoX(set, 1.5), NotAvailableValue);
  EXPECT_EQ(InputXtoP(set, 5.5, 0), 0.5);
  // The last argument asks for interpolation: 5.5 lies halfway between 5 at 0.5 and 6 at 0.6.
  // Without it the probability stays at the step of 0.5.
  EXPECT_DOUBLE_EQ(InputXtoP(set, 5.5, 1), 0.55);
  EXPECT_EQ(InputXtoP(set, 0.5, 0), 0);
  EXPECT_EQ(InputXtoP(set, 10, 0), 1);
  EXPECT_EQ(InputXtoP(set, NotAvailableValue, 0), NotAvailableValue);

  // Ties: counts at or below a value take every equal value.
  const InputDataSet& ties = *InputOfHandle(Sample({1, 2, 2, 2, 3, 4, 5, 6, 6, 7}));
  EXPECT_EQ(CountAtOrBelow(ties, 2), 4);
  EXPECT_EQ(CountAtOrBelow(ties, 1), 1);
  EXPECT_EQ(CountAtOrBelow(ties, 6.5), 9);
  EXPECT_EQ(CountAtOrBelow(ties, 0), 0);
  // Position 4, counted from 0, holds the 3, the first value above 2.5 after the four smaller
  // ones.
  EXPECT_EQ(FindPointIndex(ties, 2.5), 4);
  EXPECT_EQ(FindPointIndex(ties, 8), kXAboveAllData);
  EXPECT_EQ(DiscreteQuantileIndex(ties, 1.2), kIllegalPValue);

  int32_t discrete = Counted({1, 5, 3, 3, 4, 2});
  // For discrete data the height is the count itself and not a share of the total; a value between
  // the data points, whole or not, has height 0.
  EXPECT_EQ(InputXtoY(discrete, 1, nullptr), 5);
  EXPECT_EQ(InputXtoY(discrete, 2.5, nullptr), 0);
  EXPECT_EQ(InputXtoY(discrete, 2, nullptr), 0);
  EXPECT_EQ(InputPtoX(discrete, 0.5), 1);  // 5 of 10 reach one half at 1
  // A probability of 0.55 needs 5.5 of the 10 observations; the value 1 gives only 5, while 3
  // brings the total to 8.
  EXPECT_EQ(InputPtoX(discrete, 0.55), 3);
  EXPECT_EQ(InputXtoP(discrete, 3.5, 0), 0.8);

  // Histogram heights: a bin holds the values above its lower edge up to its upper edge, and the first
  // bin also the one observation on its lower edge.
  int32_t histogram = Sample({0, 1, 1.5, 2.5, 3, 3.5, 4, 4});
  HistogramRange range{0, 4, 4};
  EXPECT_DOUBLE_EQ(InputXtoY(histogram, 0.5, &range), 2.0 / 8);  // 0, 1
  EXPECT_DOUBLE_EQ(InputXtoY(histogram, 1.2, &range), 1.0 / 8);  // 1.5
  EXPECT_DOUBLE_EQ(InputXtoY(histogram, 4, &range), 3.0 / 8);    // 3.5, 4, 4
  EXPECT_EQ(InputXtoY(histogram, 5, &range), 0);
  // A single bin is not accepted, and as the look-up returns a height and no code, the refusal
  // shows as NotAvailableValue.
  HistogramRange bad{0, 4, 1};
  EXPECT_EQ(InputXtoY(histogram, 1, &bad), NotAvailableValue);
}

TEST_F(InputDataTest, DensityCurves) {
  // The triangle has a base of 4 and a height of 1, so its area is 2 and normalising halves the
  // heights.
  int32_t set = Curve(DensityCurve, {0, 0, 2, 1, 4, 0});
  const InputDataSet& s = *InputOfHandle(set);
  EXPECT_EQ(s.curve[1].y, 0.5);
  EXPECT_EQ(s.densityScale, 0.5);
  EXPECT_EQ(s.dataMin, 0);
  EXPECT_EQ(s.dataMax, 4);
  DistStatsRecord r = Stats(set);
  EXPECT_DOUBLE_EQ(StatValue(r, 0), 2);
  // A symmetric triangle of width 4 has the variance 4 * 4 / 24 = 2/3.
  EXPECT_DOUBLE_EQ(StatValue(r, 1), 2.0 / 3);
  EXPECT_EQ(StatValue(r, 4), 2);
  // Up to 1 the scaled density rises from 0 to 0.25, which encloses 1 * 0.25 / 2 = 0.125.
  EXPECT_DOUBLE_EQ(InputXtoP(set, 1, 0), 0.125);
  EXPECT_DOUBLE_EQ(InputXtoP(set, 2, 0), 0.5);
  EXPECT_DOUBLE_EQ(InputPtoX(set, 0.125), 1);
  EXPECT_DOUBLE_EQ(InputXtoY(set, 1, nullptr), 0.25);
  EXPECT_DOUBLE_EQ(StatValue(r, 5), 2);

  // Zero ends widen the range only to the last point next to a positive density.
  const InputDataSet& padded = *InputOfHandle(Curve(DensityCurve, {-5, 0, -1, 0, 0, 1, 1, 1, 3, 0, 4, 0}));
  EXPECT_EQ(padded.dataMin, -1);
  EXPECT_EQ(padded.dataMax, 3);
  // The density is equally high at 0 and at 1, so no single point is the mode.
  EXPECT_EQ(padded.modeFlags, kFlagNoUniqueValue);
}

TEST_F(InputDataTest, CumulativeCurves) {
  int32_t set = Curve(CumulativeCurve, {1, 0.2, 2, 0.6, 3, 0.9});
  const InputDataSet& s = *InputOfHandle(set);
  // The outer segments are extended in a straight line: 0.2 at a slope of 0.4 per unit reaches 0
  // half a unit before 1, and the missing 0.1 at a slope of 0.3 ends a third of a unit after 3.
  EXPECT_DOUBLE_EQ(s.dataMin, 0.5);
  EXPECT_DOUBLE_EQ(s.dataMax, 10.0 / 3);
  DistStatsRecord r = Stats(set);
  // Entry 4 is left out because the mode carries a flag of its own, checked on the next line.
  for (int entry : {0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 11}) EXPECT_EQ(StatFlag(r, entry), kFlagEstimated) << entry;
  EXPECT_EQ(StatFlag(r, 4), kFlagNoUniqueValue);
  EXPECT_DOUBLE_EQ(InputXtoP(set, 0.75, 0), 0.1);
  EXPECT_DOUBLE_EQ(InputXtoY(set, 2.5, nullptr), 0.3);
  EXPECT_DOUBLE_EQ(InputPtoX(set, 0.1), 0.75);
  // From 1 to 2 the curve climbs from 0.2 to 0.6, so 0.4 is reached halfway.
  EXPECT_DOUBLE_EQ(InputPtoX(set, 0.4), 1.5);

  int32_t uniform = Curve(CumulativeCurve, {1, 0, 2, 0.5, 3, 1, 4, 1});
  const InputDataSet& u = *InputOfHandle(uniform);
  EXPECT_EQ(u.dataMin, 1);
  // The curve already reaches 1 at 3, so the further point at 4 does not widen the range.
  EXPECT_EQ(u.dataMax, 3);
  EXPECT_DOUBLE_EQ(u.mean, 2);
  // A straight rise from 1 to 3 is a uniform distribution, with variance 2 * 2 / 12 = 1/3 and
  // kurtosis 1.8.
  EXPECT_NEAR(u.variance, 1.0 / 3, 1e-14);
  EXPECT_NEAR(u.skewness, 0, 1e-12);
  EXPECT_NEAR(u.kurtosis, 1.8, 1e-12);
}

TEST_F(InputDataTest, Filters) {
  int32_t set = Sample({1, 2, 2, 2, 3, 4, 5, 6, 6, 7});
  // A range filter with equal limits is refused, although 2 itself occurs in the data; the filter
  // by standard deviations is refused for a width of 0.
  EXPECT_EQ(InputFilterApply(set, 0, 2, 2, 0), TAILRIX_INVALID_FILTER);
  EXPECT_EQ(InputFilterApply(set, 1, 0, 0, 0), TAILRIX_INVALID_FILTER);
  EXPECT_EQ(InputFilterApply(set, 0, 8, 9, 0), TAILRIX_FILTER_LEAVES_TOO_LITTLE);
  EXPECT_EQ(InputFilterApply(set, 0, 5, 7, 0), TAILRIX_FILTER_LEAVES_TOO_LITTLE);  // 4 left
  // The refused filters have left the set as it was, with its 10 observations.
  EXPECT_EQ(InputGetNumDataPoints(set, 0), 10);
  // Both limits are inclusive: the values 2 and 6 stay, and only 1 and 7 go.
  ASSERT_EQ(InputFilterApply(set, 0, 2, 6, 0), 0);
  EXPECT_EQ(InputOfHandle(set)->values, (std::vector<double>{2, 2, 2, 3, 4, 5, 6, 6}));
  EXPECT_EQ(InputGetNumDataPoints(set, 0), 8);
  // With 1 as the second argument the count is that of the data before filtering.
  EXPECT_EQ(InputGetNumDataPoints(set, 1), 10);
  int32_t removed = 0;
  double minimum = 0, maximum = 0;
  EXPECT_EQ(InputFilterGetStats(set, &removed, &minimum, &maximum), 0);
  EXPECT_EQ(removed, 2);
  EXPECT_EQ(minimum, 2);
  EXPECT_EQ(maximum, 6);
  EXPECT_DOUBLE_EQ(StatValue(Stats(set), 0), 30.0 / 8);

  std::vector<double> twenty(20);
  std::iota(twenty.begin(), twenty.end(), 1);
  int32_t wide = Sample(twenty);
  ASSERT_EQ(InputFilterApply(wide, 0, 0, 17, 0), 0);
  EXPECT_EQ(InputGetNumDataPoints(wide, 0), 17);
  EXPECT_EQ(InputGetNumDataPoints(wide, 1), 20);
  int32_t spread = Sample({1, 10, 10, 10, 11, 11, 12, 12, 13, 50});
  // Mean 14, sample standard deviation 13.08: one deviation keeps 0.92 .. 27.08.
  ASSERT_EQ(InputFilterApply(spread, 1, 0, 0, 1), 0);
  EXPECT_EQ(InputOfHandle(spread)->numFiltered, 1);
  // The squared deviations from 14 add up to 1540, and the sample variance divides them by 10 - 1
  // = 9. Only 50 lies outside the limits; 1 is just above the lower one.
  EXPECT_NEAR(InputOfHandle(spread)->filterMax, 14 + std::sqrt(1540.0 / 9), 1e-12);

  int32_t discrete = Counted({1, 2, 2, 3, 3, 4, 9, 1});
  ASSERT_EQ(InputFilterApply(discrete, 0, 1.5, 3, 0), 0);
  // The running totals are rebuilt from what is left: three observations at 2, then four at 3. The
  // unfiltered total stays 2 + 3 + 4 + 1 = 10.
  EXPECT_EQ(InputOfHandle(discrete)->cumulative, (std::vector<double>{3, 7}));
  EXPECT_EQ(InputGetNumDataPoints(discrete, 1), 10);

  int32_t cumulative = Curve(CumulativeCurve, {1, 0, 2, 0.25, 3, 0.5, 4, 0.75, 5, 1});
  ASSERT_EQ(InputFilterApply(cumulative, 0, 1.5, 3.5, 0), 0);
  const auto& points = InputOfHandle(cumulative)->curve;
  ASSERT_EQ(points.size(), 4u);  // the first point, 2, 3, then the end at (5, 1)
  EXPECT_EQ(points[0].x, 1);
  EXPECT_EQ(points[3].x, 5);
  EXPECT_EQ(points[3].y, 1);
}

TEST_F(InputDataTest, Bounds) {
  int32_t discrete = Counted({1, 2, 2, 5});
  EXPECT_EQ(InputSetBounds(discrete, 0, 0, 0, 0), TAILRIX_BOUNDS_FOR_DISCRETE);
  int32_t set = Sample({2, 3, 4, 5, 6});
  // A fixed bound may lie exactly on the smallest observation; only one inside the data is
  // refused.
  EXPECT_EQ(InputSetBounds(set, Fixed, 2, Open, 0), 0);
  EXPECT_EQ(InputSetBounds(set, Fixed, 2.5, Open, 0), TAILRIX_MIN_BELOW_FIXED_BOUND);
  EXPECT_EQ(InputSetBounds(set, Open, 0, Fixed, 5), TAILRIX_MAX_ABOVE_FIXED_BOUND);
  // The two refused calls have not touched the bound set by the first.
  EXPECT_EQ(InputOfHandle(set)->lowerBound, 2);
  EXPECT_EQ(InputSetBounds(0, 0, 0, 0, 0), TAILRIX_INVALID_POINTER);
}

// The way a null handle is reported depends on the return type: calls that return a value give 0
// or NotAvailableValue, calls that return a code give TAILRIX_INVALID_POINTER, and InputFree
// accepts it as nothing to do.
TEST_F(InputDataTest, NullHandles) {
  EXPECT_EQ(InputGetDataType(0), 0);
  EXPECT_EQ(InputIsDiscrete(0), 0);
  EXPECT_EQ(InputGetNumDataPoints(0, 1), 0);
  EXPECT_EQ(InputPtoX(0, 0.5), NotAvailableValue);
  EXPECT_EQ(InputXtoP(0, 0.5, 0), NotAvailableValue);
  EXPECT_EQ(InputXtoY(0, 0.5, nullptr), NotAvailableValue);
  EXPECT_EQ(InputFree(0), 0);
  DistStatsRecord record;
  EXPECT_EQ(InputGetStats(0, &record), TAILRIX_INVALID_POINTER);
  double a, b;
  EXPECT_EQ(InputGetDataRange(0, &a, &b), TAILRIX_INVALID_POINTER);
  EXPECT_EQ(InputFilterApply(0, 0, 1, 2, 0), TAILRIX_INVALID_POINTER);
}

TEST_F(InputDataTest, ChiSquareBins) {
  struct Count {
    int n;
    int16_t bins;
  };
  for (Count c : {Count{5, 2}, {35, 7}, {36, 7}, {50, 8}, {100, 11}, {1000, 29}}) {
    std::vector<double> values(static_cast<std::size_t>(c.n));
    std::iota(values.begin(), values.end(), 0);
    EXPECT_EQ(InputOfHandle(Sample(values))->numBins, c.bins) << c.n;
  }
  int32_t discrete = Counted({1, 20, 2, 20, 3, 20, 4, 20, 5, 20});
  // The set holds 100 observations, for which the continuous sample above gets 11 bins, but only
  // five distinct values, and it gets 5.
  EXPECT_EQ(InputOfHandle(discrete)->numBins, 5);
  ASSERT_EQ(InputDefineChiSqBins(discrete, EqualIntervals, 5, 1, 0, 0, 0, 0, nullptr), 0);
  // Edges for whole numbers are placed halfway between them, so no value falls on an edge.
  EXPECT_EQ(InputOfHandle(discrete)->binEdges, (std::vector<double>{0.5, 1.5, 2.5, 3.5, 4.5, 5.5}));
  // The last two flags open the outer bins: the end edges become infinite and the inner ones stay
  // where they were.
  ASSERT_EQ(InputDefineChiSqBins(discrete, EqualIntervals, 5, 1, 0, 0, 1, 1, nullptr), 0);
  EXPECT_EQ(InputOfHandle(discrete)->binEdges,
            (std::vector<double>{MinusInfinityValue, 1.5, 2.5, 3.5, 4.5, PlusInfinityValue}));

  std::vector<double> values(11);
  std::iota(values.begin(), values.end(), 0);
  int32_t set = Sample(values);
  ASSERT_EQ(InputDefineChiSqBins(set, EqualIntervals, 5, 1, 0, 0, 0, 0, nullptr), 0);
  EXPECT_EQ(InputOfHandle(set)->binEdges, (std::vector<double>{0, 2, 4, 6, 8, 10}));
  EXPECT_EQ(InputOfHandle(set)->numBinIntervals, 5);
  ASSERT_EQ(InputDefineChiSqBins(set, EqualIntervals, 5, 1, 0, 0, 1, 0, nullptr), 0);
  // With only the lower end open, the first bin runs up to the 1/5 quantile, and the other four
  // share the stretch from there to 10 equally.
  double q = InputPtoX(set, 0.2);
  EXPECT_EQ(InputOfHandle(set)->binEdges,
            (std::vector<double>{MinusInfinityValue, q, q + (10 - q) / 4, q + (10 - q) / 2, q + 3 * (10 - q) / 4, 10}));
  EXPECT_EQ(InputDefineChiSqBins(set, EqualIntervals, 1, 0, 0, 10, 0, 0, nullptr), TAILRIX_INVALID_NUMBER_OF_BINS);
  EXPECT_EQ(InputDefineChiSqBins(set, EqualIntervals, 1001, 0, 0, 10, 0, 0, nullptr), TAILRIX_INVALID_NUMBER_OF_BINS);
  EXPECT_EQ(InputDefineChiSqBins(set, 3, 5, 0, 0, 10, 0, 0, nullptr), TAILRIX_INVALID_BIN_STYLE);
  // Two bins need three edges, and these must rise strictly; the repeated 2 breaks that.
  const double edges[] = {1, 2, 2};
  EXPECT_EQ(InputDefineChiSqBins(set, Custom, 2, 0, 0, 0, 0, 0, edges), TAILRIX_INVALID_BIN_DOMAIN);
  // Two bins open at both ends need just the one edge at 5 between them, so an empty range will
  // do. A third bin would need a width.
  EXPECT_EQ(InputDefineChiSqBins(set, EqualIntervals, 2, 0, 5, 5, 1, 1, nullptr), 0);
  EXPECT_EQ(InputDefineChiSqBins(set, EqualIntervals, 3, 0, 5, 5, 1, 1, nullptr), TAILRIX_INVALID_BIN_DOMAIN);
  ASSERT_EQ(InputDefineChiSqBins(set, EqualProbabilities, -1, 0, 0, 0, 0, 0, nullptr), 0);
  EXPECT_TRUE(InputOfHandle(set)->binEdges.empty());
  EXPECT_EQ(InputOfHandle(set)->numBinIntervals, 0);
  // A curve has no observations that could be counted into bins.
  int32_t curve = Curve(DensityCurve, {0, 0, 2, 1, 4, 0});
  EXPECT_EQ(InputDefineChiSqBins(curve, EqualProbabilities, 5, 0, 0, 0, 0, 0, nullptr),
            TAILRIX_INVALID_INPUT_DATA_TYPE);
}

}  // namespace
}  // namespace tailrix
