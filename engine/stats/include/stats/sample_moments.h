// Count, extremes, mean, spread and shape of a sample.
#pragma once

#include <cstdint>
#include <span>

#include "vxk/sample_statistics.h"

namespace vxk::stats {

// With one value and an accumulator, the value joins the accumulator's running sums and out describes all
// values accumulated so far; otherwise out describes the given values (two passes: mean, then central
// sums). Error markers are counted, not taken. sampleDivisor nonzero divides the sum of squares by
// count - 1, zero by count. Runs without allocating; the float form widens each value as it reads it.
void calcArrayStatistics(std::int16_t sampleDivisor, std::span<const double> values, StatsAccumulator* accumulator,
                         SampleStatistics& out);
void calcArrayStatistics(std::int16_t sampleDivisor, std::span<const float> values, StatsAccumulator* accumulator,
                         SampleStatistics& out);

// The first of those two passes, which can be carried on over the values that follow the ones it has seen (a
// series that grows): the values and error markers counted, the sum in order and the extremes.
struct SampleFirstPass {
  std::int32_t count = 0;
  std::int32_t errorCount = 0;
  double sum = 0;
  double min = 1e308;
  double max = -1e308;

  void add(std::span<const double> values);
  void add(std::span<const float> values);
};
// calcArrayStatistics of values without an accumulator, whose first pass is given: bit for bit the same.
void calcSampleStatistics(std::int16_t sampleDivisor, const SampleFirstPass& first, std::span<const double> values,
                          SampleStatistics& out);
// calcArrayStatistics of valid values in ascending order (no error marker) without an accumulator, bit for bit
// the same, the passes doing only the arithmetic.
void calcOrderedStatistics(std::int16_t sampleDivisor, std::span<const double> sorted, SampleStatistics& out);
// Of those statistics only what the first pass gives (counts, extremes and mean, bit for bit the same); the
// spread and shape keep the error marker.
void calcSampleFirstStatistics(const SampleFirstPass& first, SampleStatistics& out);

// The statistics of a sample that grows, without a pass over the values taken before: the sums of the powers
// of the values' distances from an origin near their mean (the mean of the first values taken), kept in
// extended precision, give the central sums about the mean with less rounding than the two passes make.
class RunningMoments {
 public:
  // Valid values only (no error marker).
  void add(std::span<const double> values);
  std::int32_t count() const { return count_; }
  // What calcArrayStatistics reports of the values taken (no error counted), with the given extremes.
  void statistics(std::int16_t sampleDivisor, double min, double max, SampleStatistics& out) const;

 private:
  std::int32_t count_ = 0;
  double origin_ = 0;
  long double sums_[4] = {};  // of d, d^2, d^3, d^4 with d = value - origin
};

}  // namespace vxk::stats
