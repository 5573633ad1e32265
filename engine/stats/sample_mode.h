// The mode of an ascending sample free of error markers.
#pragma once

#include <cstdint>
#include <span>

namespace vxk::stats {

class RankedValues;

// With ties (discrete data): the value with the longest run of equal neighbours, the smallest on equal runs.
// Without ties and more than 10 values: the mean of the densest of min(n / 3, 100) windows of neighbouring
// values. Without ties and up to 10 values: the centre of the fullest of 20 equal bins over [min, max].
// An empty sample gives status 13 with mode at the error marker.
std::int16_t calcSampleMode(std::span<const double> sorted, bool ties, double& mode);
std::int16_t calcSampleMode(std::span<const float> sorted, bool ties, double& mode);
std::int16_t calcSampleMode(const RankedValues& sorted, bool ties, double& mode);

}  // namespace vxk::stats
