/*
 * Measures how far a sample's statistics and percentiles have moved since the previous test on the
 * same record. The array tests first bring the valid values into ascending order, while a running
 * simulation keeps them ordered in an OrderedOutput that grows through extend. Both ways end in
 * recordTest, which takes the old figures out of the record before writing the new ones. A sample
 * without valid values leaves the record as it was.
 */
#include "convergence.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "stats/percentiles.h"
#include "stats/sample_arrays.h"
#include "stats/sample_moments.h"
#include "stats/sorts.h"
#include "stats/stats_status.h"
#include "vxk/value_markers.h"

namespace vxk::stats {

namespace {

// Tied to the 0.05 step and to the factor 0.05263157894736842 (1/19) in recordTest: a change to
// one needs the others.
constexpr int kPercentileCount = 19;
constexpr double kMinusInfinityStatistic = -1e300;
constexpr double kUnchangedBeyondMeasure = 99;

// The sample's valid values in ascending order: the array itself when it already is, else a sorted copy.
template <class T>
std::span<const double> sortedValidValues(std::span<const T> values, std::vector<double>& work) {
  if constexpr (std::is_same_v<T, double>) {
    // Order alone is not enough: a not-a-number compares false both ways, so 1, NaN, 2 would pass
    // as sorted.
    const bool usable = std::none_of(values.begin(), values.end(), [](double x) { return isErrorValue(x); }) &&
                        std::is_sorted(values.begin(), values.end());
    if (usable) return values;
  }
  work.clear();
  work.reserve(values.size());
  for (const T x : values)
    if (!isErrorValue(x)) work.push_back(x);
  sortDoubleArray(work);
  return work;
}

template <class T>
std::int16_t testConvergence(std::span<const T> values, ConvergenceTestRecord& record) {
  // The span may point into this vector, so it has to live until the test has finished.
  std::vector<double> work;
  std::span<const double> sorted;
  try {
    sorted = sortedValidValues(values, work);
  } catch (const std::bad_alloc&) {
    return kStatusOutOfMemory;
  }
  return testSortedConvergence(sorted, record);
}

}  // namespace

std::int16_t testSortedConvergence(std::span<const double> sorted, ConvergenceTestRecord& record) {
  // In ascending order equal values are neighbours, so comparing adjacent pairs finds every tie.
  return testSortedConvergence(sorted, hasAdjacentEqualValues(sorted), record);
}

namespace {

// The record's test once the statistics of the sample are known, the percentiles read from its ascending
// values.
template <class Values>
void recordTest(const SampleStatistics& stats, const Values& sorted, bool ties, ConvergenceTestRecord& record) {
  double previousPercentiles[kPercentileCount];
  for (int k = 0; k < kPercentileCount; ++k) previousPercentiles[k] = record.percentiles[k];
  const double previousMean = record.stats.mean;
  const double previousStdDev = record.stats.stdDev;
  record.stats = stats;
  // A first test has nothing to compare with, so its three changes become the error marker.
  const bool compared = record.testsDone > 0;
  record.meanChange = compared ? relativeChange(previousMean, record.stats.mean) : kErrorDouble;
  record.stdDevChange = compared ? relativeChange(previousStdDev, record.stats.stdDev) : kErrorDouble;
  double changeSum = 0;
  for (int k = 0; k < kPercentileCount; ++k) {
    double value;
    // k = 0 reads the 5% point, k = 9 the median and k = 18 the 95% point.
    valueAtProbability(sorted, ties, (k + 1) * 0.05, TieRule::wholePercent, value);
    record.percentiles[k] = value;
    changeSum += relativeChange(previousPercentiles[k], value);
  }
  // A change that could not be measured (the error marker) leaves the sum not a number.
  record.percentileChange = compared && !std::isnan(changeSum) ? changeSum * 0.05263157894736842 : kErrorDouble;
  ++record.testsDone;
}

}  // namespace

std::int16_t testSortedConvergence(std::span<const double> sorted, bool ties, ConvergenceTestRecord& record) {
  if (sorted.empty()) return kStatusNoValidData;
  SampleStatistics stats;
  calcOrderedStatistics(1, sorted, stats);
  recordTest(stats, sorted, ties, record);
  return kStatusOk;
}

// Takes the statistics from the running sums and the tie flag from extend, so neither is worked
// out again from the whole sample.
std::int16_t testOrderedConvergence(const OrderedOutput& ordered, ConvergenceTestRecord& record) {
  if (ordered.sorted.empty()) return kStatusNoValidData;
  SampleStatistics stats;
  ordered.moments.statistics(1, ordered.sorted[0], ordered.sorted.firstOfLargest(), stats);
  recordTest(stats, ordered.sorted, ordered.ties, record);
  return kStatusOk;
}

// The insert stands left of the || so that it runs even when ties is already true; the other way
// round, the new values would be dropped. The counters read and testsDone are left to the caller.
void OrderedOutput::extend(std::span<const float> added) {
  std::vector<double> valid;
  valid.reserve(added.size());
  for (const float x : added)
    if (!isErrorValue(x)) valid.push_back(x);
  moments.add(valid);
  // Values only join: once two are equal they stay so, and a new tie has an added value in it.
  ties = sorted.insert(valid) || ties;
}

double relativeChange(double previous, double current) {
  if (isErrorValue(previous) || isErrorValue(current)) return kErrorDouble;
  // Comes before the equality test, so -1e300 followed by -1e300 gives 99 and not 0.
  if (previous == kMinusInfinityStatistic) return kUnchangedBeyondMeasure;
  // Also keeps 0 to 0 from dividing by zero; past this line at least one value is non-zero.
  if (previous == current) return 0;
  // The sign shows the direction: 8 to 10 gives 0.2, 10 to 8 gives -0.2, and -5 to 5 gives 2.
  return (current - previous) / std::max(std::fabs(previous), std::fabs(current));
}

std::int16_t testArrayConvergence(std::span<const double> values, ConvergenceTestRecord& record) {
  return testConvergence(values, record);
}

std::int16_t testArrayConvergence(std::span<const float> values, ConvergenceTestRecord& record) {
  return testConvergence(values, record);
}

std::int32_t convergenceSampleLength(std::int32_t iterationsDone, std::int32_t iterationCount) {
  if (iterationsDone <= 0 || iterationCount <= 0) return 0;
  // Shifting by one keeps a finished simulation at its full length: with 100 iterations each, 200
  // done gives 100 and not 0, and 201 gives 1.
  return (iterationsDone - 1) % iterationCount + 1;
}

void writeConvergenceSummary(const ConvergenceTestRecord& record, std::span<float, 7> out) {
  // The position is the meaning for the reader, so the order must stay.
  const double items[7] = {record.stats.min,  record.stats.max,    record.stats.mean,      record.stats.stdDev,
                           record.meanChange, record.stdDevChange, record.percentileChange};
  std::transform(items, items + 7, out.begin(), [](double x) { return narrowValue(x); });
}

}  // namespace vxk::stats
