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

}  // namespace vxk::stats
