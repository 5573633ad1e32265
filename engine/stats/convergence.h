// Convergence of an output's statistics while a simulation runs: each test recomputes the statistics and
// percentiles of the values so far and their relative change since the previous test of the record.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "stats/ranked_values.h"
#include "stats/sample_moments.h"
#include "vxk/sample_statistics.h"

namespace vxk::stats {

// Convergence handshake word.
inline constexpr std::int16_t kConvergenceIdle = 0;
inline constexpr std::int16_t kConvergenceTestRequested = 1;
inline constexpr std::int16_t kConvergenceTestDone = 2;

// Relative change from previous to current as a fraction: 99 when previous is -1e300 (minus infinity of
// the statistics), 0 when equal, else (current - previous) / max(|previous|, |current|). The error marker
// when either could not be computed.
double relativeChange(double previous, double current);

// One test of record on a sample in any order (error values are skipped). Status 13 when no valid value
// remains (record unchanged), 12 when a working copy cannot be allocated.
std::int16_t testArrayConvergence(std::span<const double> values, ConvergenceTestRecord& record);
std::int16_t testArrayConvergence(std::span<const float> values, ConvergenceTestRecord& record);

// One test of record on the valid values of a sample in ascending order; status 13 when there are none. With
// ties, whether two of them are equal as the caller knows it.
std::int16_t testSortedConvergence(std::span<const double> sorted, ConvergenceTestRecord& record);
std::int16_t testSortedConvergence(std::span<const double> sorted, bool ties, ConvergenceTestRecord& record);

// An output's values as the tests of a simulation read them: each test reads the iterations since the one
// before and adds their valid values (widened to doubles, error values left out) to those kept in ascending
// order, and to the running sums of their statistics, so that a test costs the values it adds and not the
// whole sample.
struct OrderedOutput {
  std::int32_t read = 0;       // iterations read
  std::int32_t testsDone = 0;  // the record's count after the test that read them
  RankedValues sorted;
  RunningMoments moments;
  bool ties = false;  // two of them are equal

  void extend(std::span<const float> added);
};

// One test of record on the values kept; status 13 when there are none.
std::int16_t testOrderedConvergence(const OrderedOutput& ordered, ConvergenceTestRecord& record);

// Iterations of the current simulation done when a test was requested after iterationsDone iterations of
// the whole run.
std::int32_t convergenceSampleLength(std::int32_t iterationsDone, std::int32_t iterationCount);

// The seven floats the results program reads per output: min, max, mean, standard deviation, and the
// changes of mean, standard deviation and percentiles.
void writeConvergenceSummary(const ConvergenceTestRecord& record, std::span<float, 7> out);

}  // namespace vxk::stats
