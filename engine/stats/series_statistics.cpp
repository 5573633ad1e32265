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
// The samples kept: one per series that a pass over the results asks for in turn (each output and input of a
// live update), within a bound on the values kept.
constexpr std::size_t kKeptSamples = 64;
constexpr std::size_t kMostKeptValues = std::size_t{4} << 20;

// A large sample ordered, as given and as ordered: the statistics, each percentile and each target of a
// series are asked for one call at a time, each reading the same sample afresh; and while a run goes on, a
// series read again has grown by the iterations since: only those are ordered and merged in.
struct OrderedSample {
  std::vector<double> given;
  std::vector<double> ordered;
  std::uint64_t lastUse = 0;

  // Whether `values` begin with the sample as given (NaNs and -0 compared by their bits too).
  bool begins(std::span<const double> values) const {
    return !given.empty() && given.size() <= values.size() &&
           std::memcmp(given.data(), values.data(), given.size() * sizeof(double)) == 0;
  }
  std::size_t size() const { return given.size() + ordered.size(); }
};

struct OrderedSamples {
  std::mutex mutex;  // a thread that finds it taken orders its sample without it
  std::vector<OrderedSample> kept;
  std::uint64_t uses = 0;
};

std::size_t orderValidValues(std::span<double> values) {
  const std::size_t n = removeErrorValues(values);
  sortDoubleArray(values.first(n));
  return n;
}

// The kept sample that `values` begin with, the longest such; null when none.
OrderedSample* keptStart(OrderedSamples& samples, std::span<const double> values) {
  OrderedSample* found = nullptr;
  for (OrderedSample& sample : samples.kept)
    if ((!found || sample.given.size() > found->given.size()) && sample.begins(values)) found = &sample;
  return found;
}

// A place for a new kept sample of `n` values: a free one, else the least recently used; the others least
// recently used give way while the values kept would pass the bound. Null when it cannot be kept.
OrderedSample* placeFor(OrderedSamples& samples, std::size_t n) {
  if (2 * n > kMostKeptValues) return nullptr;
  auto leastRecent = [&] {
    return std::min_element(samples.kept.begin(), samples.kept.end(),
                            [](const OrderedSample& a, const OrderedSample& b) { return a.lastUse < b.lastUse; });
  };
  std::size_t total = 2 * n;
  for (const OrderedSample& sample : samples.kept) total += sample.size();
  while (total > kMostKeptValues && !samples.kept.empty()) {
    const auto dropped = leastRecent();
    total -= dropped->size();
    samples.kept.erase(dropped);
  }
  try {
    if (samples.kept.size() < kKeptSamples) return &samples.kept.emplace_back();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return &*leastRecent();
}

// `from` copied into `into`; false without the memory for it.
bool copyInto(std::vector<double>& into, std::span<const double> from) {
  try {
    into.assign(from.begin(), from.end());
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// The sample as given and as ordered into `kept`: `values` (n of them) begin with what `kept` holds, so only
// the values after it are ordered and merged with the kept order. False without the memory for it.
bool extend(OrderedSample& kept, std::span<const double> values) {
  try {
    std::vector<double> added(values.begin() + static_cast<std::ptrdiff_t>(kept.given.size()), values.end());
    added.resize(orderValidValues(added));
    std::vector<double> given(values.begin(), values.end());
    mergeSortedValues(kept.ordered, added);
    kept.given = std::move(given);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace

std::size_t prepareSampleForStatistics(std::span<double> values, bool ordered) {
  std::size_t n = removeFilteredValues(values);
  if (!ordered) return n;
  static OrderedSamples samples;
  std::unique_lock lock(samples.mutex, std::defer_lock);
  if (n < kSmallestKeptSample || !lock.try_lock()) return orderValidValues(values.first(n));
  OrderedSample* kept = keptStart(samples, values.first(n));
  if (kept && kept->given.size() < n && !extend(*kept, values.first(n))) kept = nullptr;
  if (!kept) {
    // A sample met for the first time (each series once at a run's end) is ordered where it lies, then kept.
    // Without the memory to keep it, it is only ordered.
    kept = placeFor(samples, n);
    if (kept && !copyInto(kept->given, values.first(n))) {
      *kept = OrderedSample{};
      kept = nullptr;
    }
    const std::size_t valid = orderValidValues(values.first(n));
    if (kept && copyInto(kept->ordered, values.first(valid)))
      kept->lastUse = ++samples.uses;
    else if (kept)
      *kept = OrderedSample{};
    return valid;
  }
  kept->lastUse = ++samples.uses;
  std::copy(kept->ordered.begin(), kept->ordered.end(), values.begin());
  return kept->ordered.size();
}

bool StatisticsRequest::asksAnything() const {
  return stats != nullptr || mode != nullptr || !targetValues.empty() || !targetProbabilities.empty();
}

namespace {

// The targets of request from the ordered valid values: an ascending span, or a growing sample's ranked values.
template <class Values>
std::int16_t answerTargets(const Values& sorted, bool ties, const StatisticsRequest& request) {
  for (std::size_t i = 0; i < request.targetValues.size(); ++i)
    request.probabilities[i] = probabilityOfValue(sorted, ties, request.targetValues[i]);
  for (std::size_t i = 0; i < request.targetProbabilities.size(); ++i) {
    const std::int16_t status =
        valueAtProbability(sorted, ties, request.targetProbabilities[i], TieRule::wholePercent, request.values[i]);
    if (status != kStatusOk) return status;
  }
  return kStatusOk;
}

}  // namespace

std::int16_t calcAllStatistics(std::span<double> sample, const StatisticsRequest& request) {
  if (request.stats != nullptr && request.moments) {
    calcArrayStatistics(1, sample, nullptr, *request.stats);
  } else if (request.stats != nullptr) {
    SampleFirstPass first;
    first.add(sample);
    calcSampleFirstStatistics(first, *request.stats);
  }
  if (request.mode == nullptr && request.targetValues.empty() && request.targetProbabilities.empty()) return kStatusOk;
  const std::span<const double> sorted = sample.first(prepareSampleForStatistics(sample, true));
  const bool ties = hasAdjacentEqualValues(sorted);
  if (request.mode != nullptr) calcSampleMode(sorted, isDiscreteSample(sorted), *request.mode);
  return answerTargets(sorted, ties, request);
}

std::int16_t calcGrowingSampleStatistics(const GrowingSample& sample, const StatisticsRequest& request, bool running,
                                         std::span<const double> given) {
  if (request.stats != nullptr && request.moments && running) {
    const SampleFirstPass& first = sample.firstPass();
    sample.moments().statistics(1, first.min, first.max, *request.stats);
    request.stats->errorCount = first.errorCount;
  } else if (request.stats != nullptr && request.moments) {
    calcSampleStatistics(1, sample.firstPass(), given, *request.stats);
  } else if (request.stats != nullptr)
    calcSampleFirstStatistics(sample.firstPass(), *request.stats);
  if (request.mode != nullptr) sample.mode(*request.mode);
  return answerTargets(sample.ordered(), sample.ties(), request);
}

}  // namespace vxk::stats
