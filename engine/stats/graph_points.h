// Histogram and cumulative graph points of a sample over [min, max].
#pragma once

#include <cstdint>
#include <span>

namespace vxk::stats {

// graphType of the graph points.
inline constexpr std::int16_t kRelativeFrequencyGraph = 0;  // share of the values in each bin
inline constexpr std::int16_t kCumulativeGraph = 1;         // share of the values up to each bin's right edge
inline constexpr std::int16_t kCumulativeAboveGraph = 2;    // share of the values above it

// Fills out with points + 1 pairs (x, y) from out[0] on: first (min x scale, 0 or the share below min),
// then for each of the points bins its right edge times scale and its share. values are free of markers;
// values above max are dropped, a value equal to max falls in the last bin. out must hold 2 (points + 1)
// doubles. Status 13 when there is no value or none within [min, max], 1 when points is below 1 or out is too short, 12
// when the bin counters cannot be allocated; out is not touched then.
std::int16_t calcGraphPoints(std::span<const double> values, std::int16_t graphType, std::int32_t points, double min,
                             double max, double scale, std::span<double> out);
std::int16_t calcGraphPoints(std::span<const float> values, std::int16_t graphType, std::int32_t points, double min,
                             double max, double scale, std::span<double> out);

}  // namespace vxk::stats
