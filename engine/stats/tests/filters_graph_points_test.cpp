/*
 * Checks the value markers, result filters, graph points and cell data on small arrays whose
 * results can be worked out by hand. Filters come first in the path: makeRangeFilter or
 * buildIterationFilter prepares a condition, and applyFilters overwrites rejected values in place
 * with the filtered marker, keeping the array's length. The fill functions then put values or
 * graph points behind status rows in a SampleResultArray, which the tests read back through
 * resultElements.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

#include "graph_points.h"
#include "result_elements.h"
#include "stats/result_filters.h"
#include "stats/sample_result_fills.h"
#include "vxk/value_markers.h"

namespace vxk::stats {
namespace {

// A marker has to be told from an ordinary NaN, which == cannot do because NaN compares unequal
// even to itself. Negative infinity is the filtered marker, so a computed negative infinity counts
// as filtered too.
TEST(ValueMarkers, TestedByBitPatternNotByComparison) {
  EXPECT_EQ(VXK4_DoubleIsError(kErrorDouble), 1);
  EXPECT_EQ(VXK4_DoubleIsError(std::nan("")), 0);
  EXPECT_EQ(VXK4_FloatIsError(kErrorFloat), 1);
  EXPECT_EQ(VXK4_FloatIsError(std::nanf("")), 0);
  EXPECT_EQ(VXK4_FloatIsError(std::bit_cast<float>(0x7FFFFFFFu)), 0);  // all but the sign bit
  EXPECT_EQ(VXK4_FloatIsFiltered(-INFINITY), 1);
  EXPECT_EQ(VXK4_FloatIsFiltered(INFINITY), 0);
  EXPECT_EQ(VXK4_DoubleIsFiltered(-INFINITY), 1);
  EXPECT_EQ(VXK4_DoubleIsFiltered(-1e308), 0);
  // widenValue and narrowValue carry a marker over to the marker of the other width.
  EXPECT_TRUE(isErrorValue(widenValue(kErrorFloat)));
  EXPECT_TRUE(isFilteredValue(widenValue(kFilteredFloat)));
  EXPECT_TRUE(isErrorValue(narrowValue(kErrorDouble)));
}

TEST(RangeFilters, ModesAndTheFilterTest) {
  EXPECT_TRUE(isFilterMode(2));
  EXPECT_FALSE(isFilterMode(3));
  EXPECT_FALSE(isFilterMode(-1));
  // The first record names another simulation and series and must not match. The second is
  // inverted, so it removes what lies inside [0, 10], both bounds included: 5 and 10 go, 11 and -1
  // stay.
  std::vector<FilterRecord> records = {makeRangeFilter(0, 4, 0, 1, 2), makeRangeFilter(1, 2, kFilterInvertFlag, 0, 10)};
  std::vector<float> values = {5, 10, 11, kErrorFloat, -1};
  applyFilters(kRangeFiltering, records, {}, 1, 1, 2, 0, values);
  EXPECT_TRUE(isFilteredValue(values[0]));
  EXPECT_TRUE(isFilteredValue(values[1]));
  EXPECT_EQ(values[2], 11);
  EXPECT_TRUE(isErrorValue(values[3]));  // errors stay errors
  EXPECT_EQ(values[4], -1);
}

TEST(RangeFilters, InputsUseMinusIndexMinusOneAndOnlyTheFirstRecordApplies) {
  // Input 2 is stored as -2 - 1 = -3. The second record would let 50 through, so its removal shows
  // that the first match decides.
  std::vector<FilterRecord> records = {makeRangeFilter(0, -3, 0, 0, 1), makeRangeFilter(0, -3, 0, 0, 100)};
  std::vector<float> input = {0.5f, 50};
  applyFilters(kRangeFiltering, records, {}, 0, 0, 2, 0, input);  // input number 2
  EXPECT_EQ(input[0], 0.5f);
  EXPECT_TRUE(isFilteredValue(input[1]));
  std::vector<float> output = {0.5f, 50};
  applyFilters(kRangeFiltering, records, {}, 0, 1, 2, 0, output);   // output 2 has no filter
  // The series number equals the stored -3, yet it does not match: for a cell reference the number
  // is no input key.
  applyFilters(kRangeFiltering, records, {}, 0, 2, -3, 0, output);  // nor has a cell-reference target
  applyFilters(kNoFiltering, records, {}, 0, 0, 2, 0, output);
  EXPECT_EQ(output, (std::vector<float>{0.5f, 50}));
}

// Stored outputs are floats, so the bounds are narrowed as well. Against the double 0.3, the float
// 0.3f (about 0.300000012) would fall outside its own limit.
TEST(RangeFilters, BoundsAreRoundedToFloat) {
  const FilterRecord f = makeRangeFilter(0, 0, 0, 0.1, 0.3);
  EXPECT_EQ(f.lower, 0.1f);
  std::vector<float> values = {0.3f};  // above 0.3 as a double, equal to the float bound
  applyFilters(kRangeFiltering, std::span<const FilterRecord>(&f, 1), {}, 0, 1, 0, 0, values);
  EXPECT_EQ(values[0], 0.3f);
}

TEST(RangeFilters, RemovingMovesTheLastRecordAndAMissingOneChangesNothing) {
  std::vector<FilterRecord> records = {makeRangeFilter(0, 1, 0, 0, 1), makeRangeFilter(0, 2, 0, 0, 1),
                                       makeRangeFilter(0, 3, 0, 0, 1)};
  EXPECT_EQ(removeRangeFilter(records, 0, 9), 3u);
  // The return value is the number of records still in use; the vector keeps its size. The record
  // of series 3 moves into slot 0, so the order of the records is not preserved.
  EXPECT_EQ(removeRangeFilter(records, 0, 1), 2u);
  EXPECT_EQ(records[0].series, 3);
  EXPECT_EQ(records[1].series, 2);
}

TEST(IterationFilter, NineIterationsUseTwoBytesAndIterationEightIsTheTopBitOfTheSecond) {
  ASSERT_EQ(iterationFilterBytes(9), 2u);
  EXPECT_EQ(iterationFilterBytes(0), 0u);
  std::vector<float> series = {1, 9, 2, 9, 3, 9, 4, 9, 5};
  std::vector<std::uint8_t> bitmap(2, 0);
  // Iteration i uses bit 7 - i % 8 of byte i / 8. Values in [0, 5] stand at the even positions,
  // giving 10101010, and the ninth value, 5, lies on the upper bound and sets the top bit of the
  // next byte.
  buildIterationFilter(series, 0, 0, 5, bitmap);
  EXPECT_EQ(bitmap[0], 0b10101010);
  EXPECT_EQ(bitmap[1], 0x80);
  std::vector<float> other = {10, 11, 12, 13, 14, 15, 16, 17, 18, kErrorFloat};
  // Kind 2, a cell reference, is filtered here although range filters pass it by: the bitmap
  // depends on the iteration, not on the series.
  applyFilters(kIterationFiltering, {}, bitmap, 0, 2, 0, 0, other);
  EXPECT_EQ(other[0], 10);
  EXPECT_TRUE(isFilteredValue(other[1]));
  EXPECT_EQ(other[8], 18);
  EXPECT_TRUE(isFilteredValue(other[9]));       // beyond the bitmap
  std::vector<float> fromSeven = {17, 18, 19};  // iterations 7, 8 and 9
  // Element 0 is iteration 7, whose bit is clear; iteration 8 is set and iteration 9 has no bit,
  // which counts as rejected.
  applyFilters(kIterationFiltering, {}, bitmap, 0, 1, 0, 7, fromSeven);
  EXPECT_TRUE(isFilteredValue(fromSeven[0]));
  EXPECT_EQ(fromSeven[1], 18);
  EXPECT_TRUE(isFilteredValue(fromSeven[2]));
  std::vector<float> untouched = {1, 2};
  applyFilters(kIterationFiltering, {}, {}, 0, 1, 0, 0, untouched);  // mode 2 without a bitmap
  EXPECT_EQ(untouched, (std::vector<float>{1, 2}));
}

TEST(GraphPoints, TenValuesInFiveBinsValueAtMaxInTheLastBin) {
  std::vector<double> values(10);
  std::iota(values.begin(), values.end(), 1.0);  // 1 .. 10
  std::vector<double> out(12);
  // Five bins need six x,y pairs. The edges 0, 2, ... 10 are multiplied by the factor 2, and each
  // y is the share of values in the bin ending at that x. A value on an inner edge belongs to the
  // bin above it, so 2 and 3 share the second bin, while 10 joins 8 and 9 in the last for 0.3.
  ASSERT_EQ(calcGraphPoints(values, kRelativeFrequencyGraph, 5, 0, 10, 2, out), 0);
  const std::vector<double> expected = {0, 0, 4, 0.1, 8, 0.2, 12, 0.2, 16, 0.2, 20, 0.3};
  for (std::size_t i = 0; i < out.size(); ++i) EXPECT_DOUBLE_EQ(out[i], expected[i]) << i;
}

TEST(GraphPoints, CumulativeStartsWithTheShareBelowAndTypeTwoGivesComplements) {
  const std::vector<float> values = {-5, 1, 2, 3, 50};
  std::vector<double> up(6), above(6);
  ASSERT_EQ(calcGraphPoints(values, kCumulativeGraph, 2, 0, 4, 1, up), 0);
  ASSERT_EQ(calcGraphPoints(values, kCumulativeAboveGraph, 2, 0, 4, 1, above), 0);
  // The value -5 lies below the range and gives the starting 0.2; 1 adds 0.2, then 2 and 3 add
  // 0.4. The value 50 is in no bin but still counts in the divisor, so the curve ends at 0.8.
  const std::vector<double> expectedUp = {0, 0.2, 2, 0.4, 4, 0.8};
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_DOUBLE_EQ(up[i], expectedUp[i]) << i;
    EXPECT_DOUBLE_EQ(above[i], i % 2 ? 1 - expectedUp[i] : expectedUp[i]) << i;
  }
}

TEST(GraphPoints, FailuresLeaveTheOutputAlone) {
  const std::vector<double> values = {5, 6};
  // The -1 values reveal any write made before a failure is noticed.
  std::vector<double> out(4, -1);
  EXPECT_EQ(calcGraphPoints(std::span<const double>(), 0, 1, 0, 1, 1, out), 13);
  EXPECT_EQ(calcGraphPoints(values, 0, 1, 0, 1, 1, out), 13);  // none within [min, max]
  EXPECT_EQ(calcGraphPoints(values, 0, 0, 0, 10, 1, out), 1);  // no bins
  EXPECT_EQ(calcGraphPoints(values, 0, 2, 0, 10, 1, out), 1);  // room for 1 point only
  EXPECT_EQ(out, std::vector<double>(4, -1));
  // min equal to max: the values there fill the one bin.
  EXPECT_EQ(calcGraphPoints(std::vector<double>{5, 5, 7}, 0, 1, 5, 5, 1, out), 0);
  // Two of the three values equal 5; the 7 outside the range stays in the divisor.
  EXPECT_DOUBLE_EQ(out[3], 2.0 / 3);
}

TEST(GraphPoints, OlderFormCapsAtTwoHundredPointsBehindAStatusRow) {
  const std::vector<float> values = {1, 2, 3};
  SampleResultArray result;
  fillGraphPointsResult(0, values, 0, 500, 0, 3, 1, result);
  const auto v = resultElements(result);
  // 500 bins are cut to 200, which makes 201 points plus the status row: 202 rows of 2 columns.
  // Point 200 is therefore row 201.
  ASSERT_EQ(v.size(), 404u);
  EXPECT_EQ(v[0], 0);
  EXPECT_DOUBLE_EQ(v[2 * 201], 3);  // the right edge of bin 200
  EXPECT_DOUBLE_EQ(v[2 * 201 + 1], 1.0 / 3);
  // A failure status passed in lands in the first element.
  fillGraphPointsResult(9, values, 0, 5, 0, 3, 1, result);
  EXPECT_EQ(resultElements(result)[0], 9);
}

TEST(CellData, AtMostOneThousandValuesWithMarkersKept) {
  // The last iteration is limited to first + 999, so a read covers at most 1000 values.
  EXPECT_EQ(lastCellDataIteration(0, 1999), 999);
  EXPECT_EQ(lastCellDataIteration(5, 7), 7);
  std::vector<float> values(1500, 2.5f);
  values[1] = kErrorFloat;
  values[2] = kFilteredFloat;
  SampleResultArray result;
  fillCellDataResult(0, values, result);
  const auto v = resultElements(result);
  // Two leading rows, the status and the number of values, precede the 1000 values kept out of
  // 1500.
  ASSERT_EQ(result.rows, 1002);
  EXPECT_EQ(v[1], 1000);
  EXPECT_EQ(v[2], 2.5);
  EXPECT_TRUE(isErrorValue(v[3]));
  EXPECT_TRUE(isFilteredValue(v[4]));
  fillCellDataResult(0, {}, result);
  // An empty input still yields both leading rows, with a count of 0.
  EXPECT_EQ(result.rows, 2);
  EXPECT_EQ(resultElements(result)[1], 0);
}

}  // namespace
}  // namespace vxk::stats
