/*
 * Measures how far each input's median shifts when only the iterations with the output in a given
 * range are kept. The output is read once and reduced to membership bits; its buffer then takes
 * the inputs one after another, so the bits must be complete before the first input is read. Each
 * input is sorted as a whole for its median and deviation, then scanned again in iteration order
 * for each scenario.
 */
#include "significance_search.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "stats/percentiles.h"
#include "stats/sample_arrays.h"
#include "stats/sorts.h"
#include "stats/stats_status.h"
#include "vxk/value_markers.h"

namespace vxk::sensitivity {

namespace {

bool usable(float x) { return !isErrorValue(x) && !isFilteredValue(x); }

// The engine's float median (value at probability 0.5) of an ascending sample.
double medianOf(std::span<const float> sorted, bool ties) {
  // Starting from the marker means that a calculation which leaves the variable untouched is
  // reported as not computed.
  double median = kNotComputed;
  stats::calcFloatArrayTargetValue(sorted, ties, stats::kValueAtProbability, 0.5, median);
  return median;
}

// Divides by n - 1, so at least two values are required; findSignificance checks this first. The
// values 1, 2, 3 have mean 2 and squares summing to 2, which gives 1.
double sampleStandardDeviation(std::span<const float> values) {
  double sum = 0;
  for (const float x : values) sum += x;
  const double mean = sum / static_cast<double>(values.size());
  double squares = 0;
  for (const float x : values) squares += (x - mean) * (x - mean);
  return std::sqrt(squares / static_cast<double>(values.size() - 1));
}

// One bit per iteration and scenario: whether the iteration's output value falls in the scenario.
class ScenarioMembership {
 public:
  // Rounding up gives each scenario whole bytes of its own: 10 iterations take 2.
  // bytesPerScenario_ must stay declared before bits_, whose size is computed from it.
  ScenarioMembership(std::size_t scenarios, std::size_t iterations)
      : bytesPerScenario_((iterations + 7) / 8), bits_(scenarios * bytesPerScenario_) {}

  void set(std::size_t scenario, std::size_t iteration) {
    // Iteration 10 is bit 0x20 of the scenario's second byte (10 / 8 = 1, 0x80 >> 2).
    bits_[scenario * bytesPerScenario_ + iteration / 8] |= static_cast<std::uint8_t>(0x80u >> (iteration % 8));
  }
  bool contains(std::size_t scenario, std::size_t iteration) const {
    return bits_[scenario * bytesPerScenario_ + iteration / 8] & (0x80u >> (iteration % 8));
  }

 private:
  std::size_t bytesPerScenario_;
  std::vector<std::uint8_t> bits_;
};

}  // namespace

std::int16_t findSignificance(const SimulationSeries& series, std::int32_t output, std::int32_t savedInputCount,
                              std::span<const double> lows, std::span<const double> highs,
                              std::span<double> significance, std::span<double> medians,
                              std::span<double> percentiles) {
  const std::size_t k = lows.size();
  const auto n = static_cast<std::size_t>(std::max(series.length(), 0));
  try {
    ScenarioMembership membership(k, n);
    std::vector<float> stored(n), sorted(n), scenarioValues(n);
    if (const std::int16_t status = series.read(SeriesKind::output, output, stored); status != stats::kStatusOk)
      return status;
    for (std::size_t i = 0; i < n; ++i) {
      if (!usable(stored[i])) continue;
      // Ranges may overlap, so one value can belong to several scenarios; a range with low above
      // high stays empty.
      const double v = stored[i];
      for (std::size_t r = 0; r < k; ++r)
        if (lows[r] <= v && v <= highs[r]) membership.set(r, i);
    }

    for (std::int32_t j = 0; j < savedInputCount; ++j) {
      if (const std::int16_t status = series.read(SeriesKind::input, j, stored); status != stats::kStatusOk)
        return status;
      // Only the copy gets sorted. stored must keep its iteration order, because the membership
      // bits are looked up by iteration.
      const auto valid =
          static_cast<std::size_t>(std::copy_if(stored.begin(), stored.end(), sorted.begin(), usable) - sorted.begin());
      const std::span<float> input(sorted.data(), valid);
      stats::sortFloatArray(input);
      // Found once on the whole input and passed on for the scenario samples too, even where a
      // scenario's own values all differ.
      const bool ties = stats::hasAdjacentEqualFloatBits(input);
      double median = kNotComputed, deviation = kNotComputed;
      if (valid > 1) {
        median = medianOf(input, ties);
        deviation = sampleStandardDeviation(input);
      }

      for (std::size_t r = 0; r < k; ++r) {
        std::size_t count = 0;
        // Membership says only that the output was usable in this iteration; the input may still
        // hold a marker there.
        for (std::size_t i = 0; i < n; ++i)
          if (membership.contains(r, i) && usable(stored[i])) scenarioValues[count++] = stored[i];
        double scenarioMedian = kNotComputed;
        if (count > 0) {
          const std::span<float> scenario(scenarioValues.data(), count);
          stats::sortFloatArray(scenario);
          scenarioMedian = medianOf(scenario, ties);
        }
        double percentile = kNotComputed;
        // The scenario median is looked up in the whole input's distribution; the marker itself
        // must not be looked up as if it were a value.
        if (scenarioMedian != kNotComputed)
          stats::calcFloatArrayTargetValue(input, ties, stats::kProbabilityOfValue, scenarioMedian, percentile);
        // A constant input has deviation 0 and would cause a division by zero. Otherwise a
        // scenario median of 12 against 10 overall, with deviation 4, gives 0.5.
        const bool computable =
            median != kNotComputed && scenarioMedian != kNotComputed && deviation != kNotComputed && deviation != 0;
        const std::size_t at = static_cast<std::size_t>(j) * k + r;
        significance[at] = computable ? (scenarioMedian - median) / deviation : kNotComputed;
        medians[at] = scenarioMedian;
        percentiles[at] = percentile;
      }
    }
  } catch (const std::bad_alloc&) {
    return stats::kStatusOutOfMemory;
  }
  return stats::kStatusOk;
}

}  // namespace vxk::sensitivity
