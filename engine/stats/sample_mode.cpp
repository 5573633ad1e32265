/*
 * Picks one mode value from an ascending sample by one of three methods, chosen by whether the
 * data has ties and by its size. Each overload passes its own container to the shared template,
 * which needs only size(), empty() and indexing, so spans and ranked values run the same code. The
 * three methods read elements without checking for any, so an empty sample is turned away before
 * they are reached.
 */
#include "sample_mode.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "stats/ranked_values.h"
#include "stats/stats_status.h"
#include "vxk/value_markers.h"

namespace vxk::stats {

namespace {

constexpr std::ptrdiff_t kMostWindows = 100;
constexpr std::ptrdiff_t kLargestHistogramSample = 10;
constexpr int kHistogramBins = 20;

// v: an ascending span, or the ranked values of a growing sample.
template <class Values>
double longestRunValue(const Values& v) {
  std::size_t bestStart = 0, bestLength = 0;
  for (std::size_t start = 0; start < v.size();) {
    std::size_t end = start + 1;
    while (end < v.size() && v[end] == v[start]) ++end;
    // Strictly longer, so the earlier run wins a tie: 1 1 2 2 gives 1.
    if (end - start > bestLength) {
      bestLength = end - start;
      bestStart = start;
    }
    start = end;
  }
  return v[bestStart];
}

template <class Values>
double densestWindowMean(const Values& v) {
  const auto n = static_cast<std::ptrdiff_t>(v.size());
  const std::ptrdiff_t windows = std::min(n / 3, kMostWindows);
  std::ptrdiff_t bestLo = 0, bestHi = 0;
  double bestSpread = 0;
  for (std::ptrdiff_t w = 0; w < windows; ++w) {
    // Integer bounds split all n values without gaps: n = 11 makes 3 windows, 0..2, 3..6 and
    // 7..10. Sizes may differ by one, so the spread is divided by the count.
    const std::ptrdiff_t lo = w * n / windows;
    const std::ptrdiff_t hi = (w + 1) * n / windows - 1;
    const double spread = (static_cast<double>(v[hi]) - v[lo]) / static_cast<double>(hi - lo + 1);
    if (w == 0 || spread < bestSpread) {
      bestSpread = spread;
      bestLo = lo;
      bestHi = hi;
    }
  }
  double sum = 0;
  for (std::ptrdiff_t i = bestLo; i <= bestHi; ++i) sum += v[i];
  return sum / static_cast<double>(bestHi - bestLo + 1);
}

template <class Values>
double fullestBinCentre(const Values& v) {
  const double min = v[0];
  const double width = (static_cast<double>(v[v.size() - 1]) - min) * 0.05;
  // One distinct value has no spread to divide: it is its own mode.
  if (!(width > 0)) return min;
  std::array<int, kHistogramBins> counts{};
  for (std::size_t i = 0; i < v.size(); ++i) {
    const auto x = v[i];
    const double bin = std::trunc((x - min) / width);
    // The maximum falls at about 20 and is clamped to bin 19: with min 0 and max 10 the width is
    // 0.5, and 10 / 0.5 = 20.
    ++counts[bin > 0 ? static_cast<std::size_t>(std::min(bin, kHistogramBins - 1.0)) : 0];
  }
  const auto fullest = std::max_element(counts.begin(), counts.end()) - counts.begin();
  return min + static_cast<double>(fullest) * width + width / 2;
}

template <class Values>
std::int16_t modeOf(const Values& v, bool ties, double& mode) {
  mode = kErrorDouble;
  if (v.empty()) return kStatusNoValidData;
  if (ties)
    mode = longestRunValue(v);
  else if (static_cast<std::ptrdiff_t>(v.size()) > kLargestHistogramSample)
    mode = densestWindowMean(v);
  else
    mode = fullestBinCentre(v);
  return kStatusOk;
}

}  // namespace

std::int16_t calcSampleMode(std::span<const double> sorted, bool ties, double& mode) {
  return modeOf(sorted, ties, mode);
}

std::int16_t calcSampleMode(std::span<const float> sorted, bool ties, double& mode) {
  return modeOf(sorted, ties, mode);
}

std::int16_t calcSampleMode(const RankedValues& sorted, bool ties, double& mode) { return modeOf(sorted, ties, mode); }

}  // namespace vxk::stats
