#include "sensitivity/rank_correlation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <numeric>
#include <vector>

#include "stats/sample_result_fills.h"
#include "stats/sorts.h"
#include "stats/stats_status.h"
#include "vxk/value_markers.h"

namespace vxk::sensitivity {

namespace {

constexpr std::int32_t kMostArrayCoefficients = 1000;

bool usable(float x) { return !isErrorValue(x) && !isFilteredValue(x); }

// Scratch of one computation, taken once so that nothing is allocated per input or per value.
struct CorrelationWork {
  explicit CorrelationWork(std::size_t n)
      : targetStored(n),
        inputStored(n),
        target(n),
        pairedTarget(n),
        pairedInput(n),
        sorted(n),
        order(n),
        targetIterations(n) {}

  std::vector<float> targetStored, inputStored;
  std::vector<float> target;                     // the target's usable values, transformed
  std::vector<float> pairedTarget, pairedInput;  // the values of one pairing, transformed
  std::vector<float> sorted;
  std::vector<std::int32_t> order;
  std::vector<std::int32_t> targetIterations;  // iterations of the target's usable values
};

double plainMean(std::span<const float> values) {
  if (values.empty()) return 0;
  double sum = 0;
  for (const float x : values) sum += x;
  return sum / static_cast<double>(values.size());
}

// Ranks (or keeps) values in place and returns their mean.
double transform(SeriesKind kind, std::span<float> values, CorrelationWork& work) {
  if (kind == SeriesKind::output)
    return averagePositionTransform(values, std::span(work.order).first(values.size()),
                                    std::span(work.sorted).first(values.size()));
  return plainMean(values);
}

double pearson(std::span<const float> x, double meanX, std::span<const float> y, double meanY) {
  double sxy = 0, sxx = 0, syy = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double dx = x[i] - meanX;
    const double dy = y[i] - meanY;
    sxy += dx * dy;
    sxx += dx * dx;
    syy += dy * dy;
  }
  const double product = sxx * syy;
  return product > 0 ? sxy / std::sqrt(product) : 0;
}

// The midranks of whole input series, kept between calls. A sensitivity pass correlates every input with every
// output, and with each output twice (for the regression's choice of inputs and for the correlations shown),
// while an input's ranks do not depend on the output: sorting each input once instead of twice per output
// takes most of the pass's time away. A kept entry serves only values equal to its own bit for bit.
class InputRanks {
 public:
  // The midranks of `values`, the whole series of input `input`, into `ranks`; returns their mean.
  double rank(std::int32_t input, std::span<const float> values, std::span<float> ranks, CorrelationWork& work) {
    const std::size_t bytes = values.size_bytes();
    {
      const std::lock_guard lock(mutex_);
      const auto found = entries_.find(input);
      if (found != entries_.end() && found->second.values.size() == values.size() &&
          std::memcmp(found->second.values.data(), values.data(), bytes) == 0) {
        std::copy(found->second.ranks.begin(), found->second.ranks.end(), ranks.begin());
        return found->second.mean;
      }
    }
    std::copy(values.begin(), values.end(), ranks.begin());
    const double mean = averagePositionTransform(ranks, std::span(work.order).first(values.size()),
                                                 std::span(work.sorted).first(values.size()));
    const std::lock_guard lock(mutex_);
    Entry& entry = entries_[input];
    held_ -= entry.values.size() + entry.ranks.size();
    // Runs of many long series start again rather than hold them all.
    if (held_ + 2 * values.size() > kMostValuesHeld) {
      entries_.clear();
      held_ = 0;
    }
    Entry& kept = entries_[input];
    kept.values.assign(values.begin(), values.end());
    kept.ranks.assign(ranks.begin(), ranks.end());
    kept.mean = mean;
    held_ += 2 * values.size();
    return mean;
  }

 private:
  static constexpr std::size_t kMostValuesHeld = std::size_t{32} << 20;  // 128 MB of floats

  struct Entry {
    std::vector<float> values, ranks;
    double mean = 0;
  };
  std::mutex mutex_;
  std::map<std::int32_t, Entry> entries_;
  std::size_t held_ = 0;
};

InputRanks& KeptInputRanks() {
  static InputRanks ranks;
  return ranks;
}

// The coefficient of input `input`, read into work.inputStored, against the target read before.
double correlateInput(SeriesKind kind, std::int32_t input, std::span<const float> target, double targetMean,
                      CorrelationWork& work) {
  const std::span<const std::int32_t> iterations(work.targetIterations.data(), target.size());
  const bool alignedWithTarget =
      std::all_of(iterations.begin(), iterations.end(), [&](std::int32_t i) { return usable(work.inputStored[i]); });
  if (alignedWithTarget) {
    const std::span<float> x(work.pairedInput.data(), target.size());
    // Every iteration of the target usable: the pairs are the input's whole series, whose ranks may be kept.
    if (kind == SeriesKind::output && target.size() == work.inputStored.size()) {
      const double meanX = KeptInputRanks().rank(input, work.inputStored, x, work);
      return pearson(x, meanX, target, targetMean);
    }
    for (std::size_t k = 0; k < x.size(); ++k) x[k] = work.inputStored[iterations[k]];
    const double meanX = transform(kind, x, work);
    return pearson(x, meanX, target, targetMean);
  }
  // The input lacks values where the target has them: pair the common iterations and rank both anew.
  std::size_t m = 0;
  for (const std::int32_t i : iterations) {
    if (!usable(work.inputStored[i])) continue;
    work.pairedInput[m] = work.inputStored[i];
    work.pairedTarget[m] = work.targetStored[i];
    ++m;
  }
  const std::span<float> x(work.pairedInput.data(), m);
  const std::span<float> y(work.pairedTarget.data(), m);
  const double meanX = transform(kind, x, work);
  const double meanY = transform(kind, y, work);
  return pearson(x, meanX, y, meanY);
}

}  // namespace

double averagePositionTransform(std::span<float> values, std::span<std::int32_t> order, std::span<float> sorted) {
  const std::size_t n = values.size();
  if (n == 0) return 0;
  std::copy(values.begin(), values.end(), sorted.begin());
  std::iota(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(n), 0);
  stats::sortFloatArray(sorted.first(n), order.first(n));
  double sum = 0;
  for (std::size_t i = 0; i < n;) {
    std::size_t j = i + 1;
    while (j < n && sorted[j] == sorted[i]) ++j;
    const auto rank = static_cast<float>(static_cast<double>(i + j - 1) / 2);
    for (std::size_t k = i; k < j; ++k) values[static_cast<std::size_t>(order[k])] = rank;
    sum += static_cast<double>(rank) * static_cast<double>(j - i);
    i = j;
  }
  return sum / static_cast<double>(n);
}

std::int16_t calcCorrelationCoefficients(const SimulationSeries& series, SeriesKind kind, std::int32_t index,
                                         std::span<const std::int32_t> inputs, std::span<double> coefficients) {
  if (kind != SeriesKind::input && kind != SeriesKind::output) return stats::kStatusParameterError;
  const auto n = static_cast<std::size_t>(std::max(series.length(), 0));
  try {
    CorrelationWork work(n);
    if (const std::int16_t status = series.read(kind, index, work.targetStored); status != stats::kStatusOk)
      return status;
    std::size_t count = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (!usable(work.targetStored[i])) continue;
      work.targetIterations[count] = static_cast<std::int32_t>(i);
      work.target[count] = work.targetStored[i];
      ++count;
    }
    const std::span<float> target(work.target.data(), count);
    const double targetMean = transform(kind, target, work);

    for (std::size_t k = 0; k < inputs.size(); ++k) {
      if (const std::int16_t status = series.read(SeriesKind::input, inputs[k], work.inputStored);
          status != stats::kStatusOk)
        return status;
      coefficients[k] = correlateInput(kind, inputs[k], target, targetMean, work);
    }
  } catch (const std::bad_alloc&) {
    return stats::kStatusOutOfMemory;
  }
  return stats::kStatusOk;
}

void fillSampleOutputCorrResult(const SimulationSeries& series, std::int16_t target, std::int16_t firstInput,
                                std::int16_t lastInput, SampleResultArray& out) {
  const std::int32_t count = std::clamp<std::int32_t>(lastInput - firstInput + 1, 0, kMostArrayCoefficients);
  std::vector<std::int32_t> inputs(static_cast<std::size_t>(count));
  std::iota(inputs.begin(), inputs.end(), std::int32_t{firstInput});
  stats::ResultElements elements{};
  const auto coefficients = std::span(elements).subspan(2, static_cast<std::size_t>(count));
  const std::int16_t status =
      target >= 0 ? calcCorrelationCoefficients(series, SeriesKind::output, target, inputs, coefficients)
                  : calcCorrelationCoefficients(series, SeriesKind::input, -(target + 1), inputs, coefficients);
  elements[0] = status;
  elements[1] = count;
  stats::storeResult(out, static_cast<std::uint16_t>(count + 2), 1, elements);
}

}  // namespace vxk::sensitivity
