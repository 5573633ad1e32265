#include "stats/series_statistics.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "sample_mode.h"
#include "stats/percentiles.h"
#include "stats/sample_arrays.h"
#include "stats/sample_moments.h"
#include "stats/sorts.h"
#include "stats/stats_status.h"

namespace vxk::stats {

namespace {

// Below this many values a sort costs less than keeping it.
constexpr std::size_t kSmallestKeptSample = 1024;

// The last large sample ordered, as given and as ordered: the statistics, each percentile and each target
// of a series are asked for one call at a time, each reading the same sample afresh.
struct OrderedSample {
  std::mutex mutex;  // a thread that finds it taken orders its sample without it
  std::vector<double> given;
  std::vector<double> ordered;

  bool holds(std::span<const double> values) const {
    return given.size() == values.size() &&
           std::memcmp(given.data(), values.data(), values.size() * sizeof(double)) == 0;  // NaNs and -0 too
  }
};

// Without memory to spare the sample is simply not kept.
bool keepCopy(std::vector<double>& copy, std::span<const double> values) {
  try {
    copy.assign(values.begin(), values.end());
    return true;
  } catch (const std::bad_alloc&) {
    copy = {};
    return false;
  }
}

std::size_t orderValidValues(std::span<double> values) {
  const std::size_t n = removeErrorValues(values);
  sortDoubleArray(values.first(n));
  return n;
}

}  // namespace

std::size_t prepareSampleForStatistics(std::span<double> values, bool ordered) {
  std::size_t n = removeFilteredValues(values);
  if (!ordered) return n;
  static OrderedSample last;
  std::unique_lock lock(last.mutex, std::defer_lock);
  if (n < kSmallestKeptSample || !lock.try_lock()) return orderValidValues(values.first(n));
  if (last.holds(values.first(n))) {
    std::copy(last.ordered.begin(), last.ordered.end(), values.begin());
    return last.ordered.size();
  }
  const bool keep = keepCopy(last.given, values.first(n));
  n = orderValidValues(values.first(n));
  if (keep && !keepCopy(last.ordered, values.first(n))) last.given.clear();
  return n;
}

bool StatisticsRequest::asksAnything() const {
  return stats != nullptr || mode != nullptr || !targetValues.empty() || !targetProbabilities.empty();
}

std::int16_t calcAllStatistics(std::span<double> sample, const StatisticsRequest& request) {
  if (request.stats != nullptr) calcArrayStatistics(1, sample, nullptr, *request.stats);
  if (request.mode == nullptr && request.targetValues.empty() && request.targetProbabilities.empty()) return kStatusOk;
  const std::span<const double> sorted = sample.first(prepareSampleForStatistics(sample, true));
  const bool ties = hasAdjacentEqualValues(sorted);
  if (request.mode != nullptr) calcSampleMode(sorted, isDiscreteSample(sorted), *request.mode);
  for (std::size_t i = 0; i < request.targetValues.size(); ++i)
    request.probabilities[i] = probabilityOfValue(sorted, ties, request.targetValues[i]);
  for (std::size_t i = 0; i < request.targetProbabilities.size(); ++i) {
    const std::int16_t status =
        valueAtProbability(sorted, ties, request.targetProbabilities[i], TieRule::wholePercent, request.values[i]);
    if (status != kStatusOk) return status;
  }
  return kStatusOk;
}

}  // namespace vxk::stats
