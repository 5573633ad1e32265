/*
 * Runs small arrays through calcArrayStatistics in its two forms: with a null accumulator the
 * record comes from the given values alone, with a StatsAccumulator it also takes in what earlier
 * calls added. The ordered form and the exports over plain pointers are held to the same kind of
 * record. A figure that cannot be computed is expected as the error marker, which isError
 * recognises, not as 0. The tests share no state, but within the accumulating ones the order of
 * the calls decides what each record shows.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "stats/sample_moments.h"
#include "vxk/value_markers.h"

namespace vxk::stats {
namespace {

bool isError(double x) { return isErrorValue(x); }

TEST(TwoPassStatistics, OnlyErrorValuesCountThemAndComputeNothing) {
  const std::vector<double> values(5, kErrorDouble);
  SampleStatistics s;
  calcArrayStatistics(1, values, nullptr, s);
  EXPECT_EQ(s.count, 0);
  EXPECT_EQ(s.errorCount, 5);
  for (const double x : {s.min, s.max, s.mean, s.stdDev, s.variance, s.skewness, s.kurtosis}) EXPECT_TRUE(isError(x));
}

// The first argument picks the divisor of the variance: 1 divides by n - 1, 0 by n. With the
// single valid value 4.5 the first has 0 to divide by, hence error markers, while the second gives
// 0 / 1 = 0; the skewness stays a marker there because it divides by that zero spread.
TEST(TwoPassStatistics, OneValueHasNoSpreadWithSampleDivisor) {
  const std::vector<double> values = {kErrorDouble, 4.5};
  SampleStatistics s;
  calcArrayStatistics(1, values, nullptr, s);
  EXPECT_EQ(s.count, 1);
  EXPECT_EQ(s.errorCount, 1);
  EXPECT_EQ(s.min, 4.5);
  EXPECT_EQ(s.max, 4.5);
  EXPECT_EQ(s.mean, 4.5);
  for (const double x : {s.stdDev, s.variance, s.skewness, s.kurtosis}) EXPECT_TRUE(isError(x));
  calcArrayStatistics(0, values, nullptr, s);
  EXPECT_EQ(s.variance, 0);
  EXPECT_TRUE(isError(s.skewness));
}

TEST(TwoPassStatistics, EqualValuesHaveZeroSpreadAndNoShape) {
  const std::vector<float> values(4, 2.5f);
  SampleStatistics s;
  calcArrayStatistics(1, values, nullptr, s);
  EXPECT_EQ(s.variance, 0);
  EXPECT_EQ(s.stdDev, 0);
  EXPECT_TRUE(isError(s.skewness));
  EXPECT_TRUE(isError(s.kurtosis));
}

TEST(TwoPassStatistics, FloatErrorMarkerIsCountedAndHugeValuesAreTaken) {
  const std::vector<float> values = {1, kErrorFloat, 3, 2e38f};
  SampleStatistics s;
  calcArrayStatistics(1, values, nullptr, s);
  EXPECT_EQ(s.count, 3);
  EXPECT_EQ(s.errorCount, 1);
  // Compared with the widened float, since the double 2e38 is not the same number as 2e38f.
  EXPECT_EQ(s.max, static_cast<double>(2e38f));
}

// Ordered valid values: the same record, bit for bit, as the two passes over them, whatever their ends hold (zeros
// of either sign in a run, infinities, one value or none).
TEST(TwoPassStatistics, OfOrderedValuesTheSameBitForBit) {
  const double inf = std::numeric_limits<double>::infinity();
  std::mt19937 generator(74);
  std::normal_distribution<double> normal(0, 1e3);
  std::vector<double> random(2000);
  for (double& x : random) x = static_cast<float>(normal(generator));
  std::sort(random.begin(), random.end());
  // Two values of 1e308 sum past the largest double, about 1.8e308, to infinity, and both
  // computations must still end in the same record. Zeros of either sign may stand in any order in
  // a sorted sample, as they compare equal, so the sign of an extreme depends on which zero is
  // picked.
  const std::vector<std::vector<double>> cases = {{},
                                                  {3.5},
                                                  {-0.0, 0.0, 0.0, -0.0},
                                                  {-2, -1, 0.0, -0.0},
                                                  {1, 2, 2, -0.0 + 2},
                                                  {-inf, 1, 2},
                                                  {1, 2, inf, inf},
                                                  {1e308, 1e308},
                                                  {-1e308, -1e308, 0},
                                                  random};
  // Compared as integers because == takes 0.0 and -0.0 for equal and a NaN for unequal to itself.
  const auto bits = [](double x) { return std::bit_cast<std::uint64_t>(x); };
  for (const auto& sorted : cases) {
    for (const std::int16_t divisor : {0, 1}) {
      SampleStatistics expected, got;
      calcArrayStatistics(divisor, sorted, nullptr, expected);
      calcOrderedStatistics(divisor, sorted, got);
      SCOPED_TRACE(::testing::Message() << sorted.size() << " values from " << (sorted.empty() ? 0 : sorted[0]));
      EXPECT_EQ(got.count, expected.count);
      EXPECT_EQ(got.errorCount, expected.errorCount);
      for (auto field :
           {&SampleStatistics::min, &SampleStatistics::max, &SampleStatistics::mean, &SampleStatistics::stdDev,
            &SampleStatistics::variance, &SampleStatistics::skewness, &SampleStatistics::kurtosis})
        EXPECT_EQ(bits(got.*field), bits(expected.*field));
    }
  }
}

TEST(AccumulatingStatistics, MatchTheTwoPassStatisticsOfTheSameValues) {
  std::mt19937 generator(7);
  std::normal_distribution<double> normal(50, 4);
  std::vector<double> values;
  StatsAccumulator acc{};
  SampleStatistics running;
  for (int i = 0; i < 1000; ++i) {
    values.push_back(normal(generator));
    // Each call hands over only the newest value; the earlier ones live on in acc, which starts
    // zeroed, and `running` is rewritten each time.
    calcArrayStatistics(1, std::span<const double>(&values.back(), 1), &acc, running);
  }
  SampleStatistics whole;
  calcArrayStatistics(1, values, nullptr, whole);
  EXPECT_EQ(running.count, 1000);
  EXPECT_EQ(running.min, whole.min);
  EXPECT_EQ(running.max, whole.max);
  EXPECT_NEAR(running.mean, whole.mean, 1e-12 * whole.mean);
  EXPECT_NEAR(running.variance, whole.variance, 1e-6 * whole.variance);
  // Raw power sums lose digits to cancellation around a mean of 50: shape agrees loosely.
  EXPECT_NEAR(running.skewness, whole.skewness, 1e-2);
  EXPECT_NEAR(running.kurtosis, whole.kurtosis, 1e-2);
}

TEST(AccumulatingStatistics, RecordAfterAnErrorShowsOnlyTheErrorsAndAfterAValueOnlyTheValues) {
  StatsAccumulator acc{};
  SampleStatistics s;
  const double inputs[] = {2.0, kErrorDouble, 1e80, 4.0};
  calcArrayStatistics(1, std::span<const double>(&inputs[0], 1), &acc, s);
  // The 2.0 stays in acc although this record hides it: the mean after the last call is (2.0 +
  // 4.0) / 2 = 3.0.
  calcArrayStatistics(1, std::span<const double>(&inputs[1], 1), &acc, s);
  EXPECT_EQ(s.count, 0);
  EXPECT_EQ(s.errorCount, 1);
  EXPECT_TRUE(isError(s.mean));
  // Beyond 1e75 a value counts as an error when accumulated (the two-pass form takes it).
  calcArrayStatistics(1, std::span<const double>(&inputs[2], 1), &acc, s);
  EXPECT_EQ(s.count, 0);
  EXPECT_EQ(s.errorCount, 2);
  calcArrayStatistics(1, std::span<const double>(&inputs[3], 1), &acc, s);
  // The errors are gone from the record and both values are back: the variance is (1 + 1) / (2 -
  // 1) = 2.
  EXPECT_EQ(s.count, 2);
  EXPECT_EQ(s.errorCount, 0);
  EXPECT_EQ(s.mean, 3.0);
  EXPECT_EQ(s.min, 2.0);
  EXPECT_EQ(s.variance, 2.0);
  SampleStatistics twoPass;
  calcArrayStatistics(1, std::span<const double>(&inputs[2], 1), nullptr, twoPass);
  EXPECT_EQ(twoPass.count, 1);
}

TEST(ArrayStatisticsExports, NegativeCountOrMissingArrayGiveAnEmptyRecord) {
  SampleStatistics s;
  // A count the call would not give, so that a record left unwritten shows.
  s.count = 99;
  VXK4_CalcDoubleArrayStats(1, -3, nullptr, nullptr, &s);
  EXPECT_EQ(s.count, 0);
  EXPECT_EQ(s.errorCount, 0);
  EXPECT_TRUE(isError(s.min));
  VXK4_CalcFloatArrayStats(1, 2, nullptr, nullptr, nullptr);  // no record: nothing to write
}

}  // namespace
}  // namespace vxk::stats
