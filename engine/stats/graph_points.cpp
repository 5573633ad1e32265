/*
 * Turns a sample into histogram or cumulative points: one pass counts the values in equal-width
 * bins and those below min, then a loop over the bins turns the counts into shares at their edges.
 * Both overloads run the same template, which compares in double. Every failure returns before the
 * first write to out.
 */
#include "graph_points.h"

#include <cmath>
#include <new>
#include <vector>

#include "stats/stats_status.h"

namespace vxk::stats {

namespace {

template <class T>
std::int16_t graphPoints(std::span<const T> values, std::int16_t graphType, std::int32_t points, double min, double max,
                         double scale, std::span<double> out) {
  if (points < 1 || out.size() < 2 * (static_cast<std::size_t>(points) + 1)) return kStatusParameterError;
  if (values.empty()) return kStatusNoValidData;
  std::vector<std::int64_t> counts;
  try {
    counts.assign(static_cast<std::size_t>(points), 0);
  } catch (const std::bad_alloc&) {
    return kStatusOutOfMemory;
  }
  const double width = (max - min) / points;
  std::int64_t below = 0;
  std::int64_t within = 0;
  for (const T value : values) {
    const double x = value;
    if (x < min) {
      ++below;
    } else if (x <= max) {
      ++within;
      // A value at max (also when min equals max and the width is 0) belongs to the last bin.
      const double bin = x < max ? std::trunc((x - min) / width) : points;
      // For min 0, max 10 and 5 points the width is 2, so 3 gives 1.5 and bin 1. The clamp also
      // catches a quotient that rounding lifts to points.
      ++counts[bin < points ? static_cast<std::size_t>(bin) : static_cast<std::size_t>(points - 1)];
    }
  }
  if (within == 0) return kStatusNoValidData;
  // Values outside [min, max] count too: -1, 1, 3, 12 over [0, 4] in 2 bins give cumulative shares
  // 0.25, 0.5, 0.75.
  const auto total = static_cast<double>(values.size());
  const bool cumulative = graphType != kRelativeFrequencyGraph;
  out[0] = min * scale;
  out[1] = cumulative ? below / total : 0;
  std::int64_t upToEdge = below;
  for (std::int32_t k = 1; k <= points; ++k) {
    const std::int64_t count = counts[static_cast<std::size_t>(k - 1)];
    upToEdge += count;
    out[2 * k] = (min + k * width) * scale;
    out[2 * k + 1] = (cumulative ? upToEdge : count) / total;
  }
  // The first pair is complemented as well: that example becomes 0.75, 0.5, 0.25.
  if (graphType == kCumulativeAboveGraph)
    for (std::int32_t k = 0; k <= points; ++k) out[2 * k + 1] = 1 - out[2 * k + 1];
  return kStatusOk;
}

}  // namespace

std::int16_t calcGraphPoints(std::span<const double> values, std::int16_t graphType, std::int32_t points, double min,
                             double max, double scale, std::span<double> out) {
  return graphPoints(values, graphType, points, min, max, scale, out);
}

std::int16_t calcGraphPoints(std::span<const float> values, std::int16_t graphType, std::int32_t points, double min,
                             double max, double scale, std::span<double> out) {
  return graphPoints(values, graphType, points, min, max, scale, out);
}

}  // namespace vxk::stats
