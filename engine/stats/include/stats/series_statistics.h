// Statistics, mode and targets of one stored series, as read from the results store (doubles, filters
// applied). The engine's per-series exports read the series and hand it to these functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "stats/growing_sample.h"
#include "vxk/sample_statistics.h"

namespace vxk::stats {

// Removes the filtered values (order kept); with ordered also the error values, then sorts ascending.
// Returns the length of the sample left at the front of values.
std::size_t prepareSampleForStatistics(std::span<double> values, bool ordered);

// What one call of the all-statistics export asks for; null pointers and empty spans ask nothing.
struct StatisticsRequest {
  SampleStatistics* stats = nullptr;
  double* mode = nullptr;
  std::span<const double> targetValues;         // probability of each value...
  double* probabilities = nullptr;              // ...written here, one per target value
  std::span<const double> targetProbabilities;  // value at each probability...
  double* values = nullptr;                     // ...written here, one per target probability
  bool moments = true;  // false: of the statistics only counts, extremes and mean (the rest the error marker)

  bool asksAnything() const;
};

// Fills what request asks from sample (filtered values removed, errors still in place unless ordered):
// statistics with sample divisor 1, then the mode and the targets from the ordered sample, which this
// orders in place. Returns the first nonzero status of the targets, else 0; an empty sample leaves the
// mode at the error marker without a status.
std::int16_t calcAllStatistics(std::span<double> sample, const StatisticsRequest& request);
// The same answers from a sample kept as it grew, bit for bit, the mean, spread and shape from the two passes
// over `given`, the sample's values as given to it (only they need them); running (a run still lengthens the
// sample): from the sample's running sums instead, equal but for the last bits, without a pass over the values.
std::int16_t calcGrowingSampleStatistics(const GrowingSample& sample, const StatisticsRequest& request, bool running,
                                         std::span<const double> given);

}  // namespace vxk::stats
