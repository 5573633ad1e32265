/*
 * Checks the convergence computations by direct calls, with a ConvergenceTestRecord as the state
 * that links one test to the next. Each successful call replaces the record's statistics and
 * derives the change fields from what the previous call left there, so a record has to start
 * zeroed and see its samples in order. The whole-sample path, testArrayConvergence, serves as the
 * reference for the piecewise one, in which OrderedOutput::extend takes each new stretch of values
 * once and testOrderedConvergence then reports on everything read so far.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <span>
#include <vector>

#include "convergence.h"
#include "stats/sample_arrays.h"
#include "vxk/sample_statistics.h"
#include "vxk/value_markers.h"

namespace vxk::stats {
namespace {

// The fixed seed makes a failure repeatable: equal n and seed draw the same values again.
std::vector<double> sampleOf(int n, unsigned seed) {
  std::mt19937 generator(seed);
  std::normal_distribution<double> normal(100, 15);
  std::vector<double> values(n);
  for (double& x : values) x = normal(generator);
  return values;
}

// The cases fit |second - first| / |second|: 4 to 5 gives 1/5 = 0.2 and -5 to 5 gives 10/5 = 2.
// Equal values give 0, a huge ratio is capped at 99, and an error value on either side makes the
// change an error value.
TEST(RelativeChange, RulesOfTheChange) {
  EXPECT_EQ(relativeChange(0, 5), 1);
  EXPECT_EQ(relativeChange(4, 5), 0.2);
  EXPECT_EQ(relativeChange(-5, 5), 2);
  EXPECT_EQ(relativeChange(3, 3), 0);
  EXPECT_EQ(relativeChange(-1e300, 7), 99);
  EXPECT_TRUE(isErrorValue(relativeChange(kErrorDouble, 7)));
  EXPECT_TRUE(isErrorValue(relativeChange(7, kErrorDouble)));
}

// A first test has no predecessor, so its three changes are error values rather than 0, which
// would read as converged.
TEST(ConvergenceTest, FirstTestFillsTheRecordWithoutChangesAndASecondOnTheSameDataChangesNothing) {
  ConvergenceTestRecord record{};
  const auto values = sampleOf(400, 3);
  ASSERT_EQ(testArrayConvergence(values, record), 0);
  EXPECT_EQ(record.testsDone, 1);
  EXPECT_EQ(record.stats.count, 400);
  EXPECT_TRUE(isErrorValue(record.meanChange));
  EXPECT_TRUE(isErrorValue(record.stdDevChange));
  EXPECT_TRUE(isErrorValue(record.percentileChange));
  std::vector<double> sorted = values;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(record.percentiles[9], sorted[199]);  // 0.5 x 400 = 200: the 200th smallest, not interpolated
  // The same values in another order: the exact zeros below also check that the moments do not
  // depend on the order of the input.
  ASSERT_EQ(testArrayConvergence(sorted, record), 0);
  EXPECT_EQ(record.testsDone, 2);
  EXPECT_EQ(record.meanChange, 0);
  EXPECT_EQ(record.stdDevChange, 0);
  EXPECT_EQ(record.percentileChange, 0);
}

TEST(ConvergenceTest, ChangesBetweenTwoSamplesAndErrorsSkipped) {
  ConvergenceTestRecord record{};
  const std::vector<double> first = {0, 0, 0, 0};
  std::vector<double> second = {10, kErrorDouble, 10, 10, 10};
  ASSERT_EQ(testArrayConvergence(first, record), 0);
  ASSERT_EQ(testArrayConvergence(second, record), 0);
  EXPECT_EQ(record.stats.count, 4);
  EXPECT_EQ(record.stats.errorCount, 0);  // the test takes the valid values only
  // The mean goes from 0 to 10, a change of 10/10 = 1. Both samples are constant, so the deviation
  // stays 0 and 0 to 0 counts as no change. Each of the 19 percentiles also changes by 1 and
  // enters the sum with a weight of 1/19.
  EXPECT_EQ(record.meanChange, 1);
  EXPECT_EQ(record.stdDevChange, 0);
  EXPECT_EQ(record.percentileChange, 19 * 0.05263157894736842);
}

TEST(ConvergenceTest, FloatsGiveTheSameRecordAsTheirDoubles) {
  const auto doubles = sampleOf(300, 5);
  std::vector<float> floats(doubles.begin(), doubles.end());
  floats[17] = kErrorFloat;
  // Widening the narrowed floats, not reusing the original doubles, gives both calls exactly equal
  // values. The marker is set by hand because a plain conversion is not relied on to turn the
  // float marker into the double one.
  std::vector<double> widened(floats.begin(), floats.end());
  widened[17] = kErrorDouble;
  ConvergenceTestRecord a{}, b{};
  ASSERT_EQ(VXK4_TestFloatArrayConvergence(300, floats.data(), &a), 0);
  ASSERT_EQ(VXK4_TestDoubleArrayConvergence(300, widened.data(), &b), 0);
  EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
}

// The values a simulation's tests read, piece by piece: in order and knowing their ties as a test of the whole
// sample so far finds them.
TEST(ConvergenceTest, OrderedOutputKeepsTheOrderAndTiesOfTheWholeSample) {
  // There are 5001 possible values in steps of a quarter, which float holds exactly, so equal
  // draws are ties as floats and as doubles.
  std::mt19937 generator(74);
  std::uniform_int_distribution<int> digit(0, 5000);
  std::vector<float> values(3000);
  for (std::size_t i = 0; i < values.size(); ++i)
    values[i] = i % 37 == 3 ? kErrorFloat : static_cast<float>(digit(generator)) / 4;  // ties come after a while
  OrderedOutput ordered;
  std::size_t read = 0;
  // Up to several blocks of the ranked values.
  for (const std::size_t end : {1, 2, 5, 10, 11, 40, 41, 120, 399, 400, 1100, 2999, 3000}) {
    // Only the values from read up to end are passed, since extend adds to what it already holds.
    // The step from 40 to 41 hands over index 40 alone, an error value (40 % 37 = 3), so a piece
    // without valid values is covered too.
    ordered.extend(std::span<const float>(values).subspan(read, end - read));
    read = end;
    std::vector<double> whole;
    for (std::size_t i = 0; i < end; ++i)
      if (!isErrorValue(values[i])) whole.push_back(values[i]);
    std::sort(whole.begin(), whole.end());
    EXPECT_EQ(ordered.sorted.values(), whole) << end;
    EXPECT_EQ(ordered.ties, hasAdjacentEqualValues(whole)) << end;
  }
  // Makes sure the loop met the tied case and did not merely compare false with false.
  EXPECT_TRUE(ordered.ties);
}

TEST(ConvergenceTest, NoValidValueLeavesTheRecordAlone) {
  ConvergenceTestRecord record{};
  // A count other than 0 shows whether a refused test touches the record.
  record.testsDone = 4;
  const std::vector<float> errors(3, kErrorFloat);
  EXPECT_EQ(testArrayConvergence(errors, record), 13);
  EXPECT_EQ(VXK4_TestDoubleArrayConvergence(0, nullptr, &record), 13);
  EXPECT_EQ(record.testsDone, 4);
}

// The result behaves like (done - 1) mod n + 1: 300 of 300 is a full simulation, not an empty one,
// and 301 is the first iteration of the next. Zero iterations per simulation gives 0 instead of a
// division by zero.
TEST(ConvergenceTest, SampleLengthIsTheCurrentSimulationsShare) {
  EXPECT_EQ(convergenceSampleLength(450, 300), 150);
  EXPECT_EQ(convergenceSampleLength(300, 300), 300);
  EXPECT_EQ(convergenceSampleLength(301, 300), 1);
  EXPECT_EQ(convergenceSampleLength(0, 300), 0);
  EXPECT_EQ(convergenceSampleLength(10, 0), 0);
}

TEST(ConvergenceTest, SummaryFloatsKeepTheErrorMarker) {
  ConvergenceTestRecord record{};
  const std::vector<double> values = {1, 2, 3};
  ASSERT_EQ(testArrayConvergence(values, record), 0);
  float out[7];
  writeConvergenceSummary(record, out);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[1], 3);
  EXPECT_EQ(out[2], 2);
  EXPECT_EQ(out[3], 1);
  // The changes of a first test are error values, and narrowing to float has to keep them
  // recognizable.
  for (int i = 4; i < 7; ++i) EXPECT_TRUE(isErrorValue(out[i]));
}

}  // namespace
}  // namespace vxk::stats

namespace vxk::stats {
namespace {

struct RunningCase {
  const char* name;
  std::function<float(std::mt19937&)> draw;
};

// The tests of a simulation, read piece by piece as the engine reads them, against a test of the whole sample
// so far: the same order statistics and extremes bit for bit, the moments as the two passes give them up to
// their rounding.
TEST(ConvergenceTest, RunningTestsReportWhatTestsOfTheWholeSampleReport) {
  const std::vector<RunningCase> cases = {
      {"far from zero", [](std::mt19937& g) { return static_cast<float>(std::normal_distribution<>(1e6, 10)(g)); }},
      {"heavy tail", [](std::mt19937& g) { return static_cast<float>(std::lognormal_distribution<>(0, 2)(g)); }},
      {"ties, signed zeros and errors",
       [](std::mt19937& g) {
         // Of 16 equally likely draws, 12 becomes an error, -3 a negative zero, -2 to 0 a positive
         // zero and 1 to 11 themselves, so both zeros and many ties reach the ordering.
         const int k = std::uniform_int_distribution<>(-3, 12)(g);
         return k == 12 ? kErrorFloat : k == -3 ? -0.0f : static_cast<float>(k < 0 ? 0 : k);
       }},
      {"an infinite value",
       [](std::mt19937& g) {
         // About 1 draw in 5001 is infinite, some six in 30000 values.
         return std::uniform_int_distribution<>(0, 5000)(g) == 0 ? std::numeric_limits<float>::infinity()
                                                                 : static_cast<float>(std::normal_distribution<>(5, 1)(g));
       }},
  };
  for (const RunningCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 generator(2024);
    std::vector<float> values(30000);
    for (float& x : values) x = c.draw(generator);
    OrderedOutput running;
    // Both records live through all 300 tests, so the changes between tests are compared as well
    // as the statistics.
    ConvergenceTestRecord a{}, b{};
    for (std::size_t end = 100; end <= values.size(); end += 100) {
      running.extend(std::span<const float>(values).subspan(end - 100, 100));
      ASSERT_EQ(testOrderedConvergence(running, a), 0);
      ASSERT_EQ(testArrayConvergence(std::span<const float>(values).first(end), b), 0);
      // Comparing bytes tells -0.0 from 0.0, which == would not.
      ASSERT_EQ(std::memcmp(a.percentiles, b.percentiles, sizeof a.percentiles), 0) << end;
      float x[7], y[7];
      writeConvergenceSummary(a, x);
      writeConvergenceSummary(b, y);
      for (int k = 0; k < 7; ++k) {
        // Bit-equal floats skip the tolerance check, which would fail on equal markers or
        // infinities whose difference is not a number.
        if (std::memcmp(&x[k], &y[k], sizeof(float)) == 0) continue;
        // A change of a moment between two tests is small beside the moments: their rounding shows in it.
        EXPECT_NEAR(x[k], y[k], 1e-6 * std::fabs(y[k]) + 1e-12) << end << " " << k;
      }
      EXPECT_EQ(a.stats.count, b.stats.count);
    }
  }
}

}  // namespace
}  // namespace vxk::stats
