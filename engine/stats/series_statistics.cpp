#include "stats/series_statistics.h"

#include "sample_mode.h"
#include "stats/percentiles.h"
#include "stats/sample_arrays.h"
#include "stats/sample_moments.h"
#include "stats/sorts.h"
#include "stats/stats_status.h"

namespace vxk::stats {

std::size_t prepareSampleForStatistics(std::span<double> values, bool ordered) {
  std::size_t n = removeFilteredValues(values);
  if (ordered) {
    n = removeErrorValues(values.first(n));
    sortDoubleArray(values.first(n));
  }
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
