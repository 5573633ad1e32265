#include "stats/sample_moments.h"

#include <cmath>

#include "vxk/value_markers.h"

namespace vxk::stats {

namespace {

// Values beyond this magnitude count as errors when accumulated: their fourth powers would overflow the sums.
constexpr double kLargestAccumulatedMagnitude = 1e75;

void resetStatistics(SampleStatistics& out) {
  out.count = 0;
  out.errorCount = 0;
  out.min = out.max = out.mean = out.stdDev = out.variance = out.skewness = out.kurtosis = kErrorDouble;
}

struct CentralSums {
  double s2;
  double s3;
  double s4;
};

// Writes what count, extremes, mean and the central sums allow; the rest keeps the error marker.
void writeStatistics(std::int16_t sampleDivisor, std::int32_t count, std::int32_t errorCount, double min, double max,
                     double mean, const CentralSums& sums, SampleStatistics& out) {
  out.count = count;
  out.errorCount = errorCount;
  out.min = min;
  out.max = max;
  out.mean = mean;
  const std::int32_t divisor = sampleDivisor != 0 ? count - 1 : count;
  if (divisor <= 0) return;
  const double variance = sums.s2 / divisor;
  const double stdDev = std::sqrt(variance);
  out.variance = variance;
  out.stdDev = stdDev;
  if (!(variance > 0)) return;
  out.skewness = sums.s3 / (stdDev * variance * count);
  out.kurtosis = sums.s4 / (variance * variance * count);
}

template <class T>
void firstPass(std::span<const T> values, SampleFirstPass& first) {
  for (const T value : values) {
    if (isErrorValue(value)) {
      ++first.errorCount;
      continue;
    }
    const double x = value;
    ++first.count;
    first.sum += x;
    if (x < first.min) first.min = x;
    if (x > first.max) first.max = x;
  }
}

// withErrors false: values known to hold no error marker, which the pass then does not look for.
template <class T, bool withErrors = true>
void secondPass(std::int16_t sampleDivisor, const SampleFirstPass& first, std::span<const T> values,
                SampleStatistics& out) {
  if (first.count == 0) {
    out.errorCount = first.errorCount;
    return;
  }
  const double mean = first.sum / first.count;
  CentralSums sums{0, 0, 0};
  for (const T value : values) {
    if (withErrors && isErrorValue(value)) continue;
    const double d = static_cast<double>(value) - mean;
    const double d2 = d * d;
    sums.s2 += d2;
    sums.s3 += d2 * d;
    sums.s4 += d2 * d2;
  }
  writeStatistics(sampleDivisor, first.count, first.errorCount, first.min, first.max, mean, sums, out);
}

template <class T>
void twoPassStatistics(std::int16_t sampleDivisor, std::span<const T> values, SampleStatistics& out) {
  SampleFirstPass first;
  firstPass(values, first);
  secondPass(sampleDivisor, first, values, out);
}

void accumulateValue(std::int16_t sampleDivisor, double x, StatsAccumulator& acc, SampleStatistics& out) {
  if (!isErrorValue(x) && std::fabs(x) > kLargestAccumulatedMagnitude) x = kErrorDouble;
  if (isErrorValue(x)) {
    ++acc.errorCount;
    out.errorCount = acc.errorCount;
    return;
  }
  if (++acc.count == 1) {
    acc.min = acc.max = x;
    acc.sum = acc.sumSquares = acc.sumCubes = acc.sumFourthPowers = 0;
  }
  if (x < acc.min) acc.min = x;
  if (x > acc.max) acc.max = x;
  const double x2 = x * x;
  acc.sum += x;
  acc.sumSquares += x2;
  acc.sumCubes += x2 * x;
  acc.sumFourthPowers += x2 * x2;
  // Central sums rebuilt from the raw power sums.
  const double n = acc.count;
  const double m = acc.sum / n;
  const double m2 = m * m;
  CentralSums sums;
  sums.s2 = std::fmax(0.0, acc.sumSquares - n * m2);
  sums.s3 = acc.sumCubes - 3 * m * acc.sumSquares + 2 * n * m2 * m;
  sums.s4 = acc.sumFourthPowers - 4 * m * acc.sumCubes + 6 * m2 * acc.sumSquares - 4 * m2 * m * acc.sum + n * m2 * m2;
  writeStatistics(sampleDivisor, acc.count, 0, acc.min, acc.max, m, sums, out);
}

template <class T>
void calcStatistics(std::int16_t sampleDivisor, std::span<const T> values, StatsAccumulator* accumulator,
                    SampleStatistics& out) {
  resetStatistics(out);
  if (values.size() == 1 && accumulator != nullptr)
    accumulateValue(sampleDivisor, widenValue(values[0]), *accumulator, out);
  else
    twoPassStatistics(sampleDivisor, values, out);
}

}  // namespace

void SampleFirstPass::add(std::span<const double> values) { firstPass(values, *this); }
void SampleFirstPass::add(std::span<const float> values) { firstPass(values, *this); }

void calcSampleStatistics(std::int16_t sampleDivisor, const SampleFirstPass& first, std::span<const double> values,
                          SampleStatistics& out) {
  resetStatistics(out);
  secondPass(sampleDivisor, first, values, out);
}

void calcOrderedStatistics(std::int16_t sampleDivisor, std::span<const double> sorted, SampleStatistics& out) {
  resetStatistics(out);
  SampleFirstPass first;
  if (sorted.empty() || !(sorted.front() < first.min) || !(sorted.back() > first.max)) {
    first.add(sorted);
  } else {
    // What the scan finds: the first value below the start is the first one, the largest is the first of the
    // last run of equal values (a value that is only equal replaces neither), and the sum in the same order.
    first.count = static_cast<std::int32_t>(sorted.size());
    first.min = sorted.front();
    std::size_t top = sorted.size() - 1;
    while (top > 0 && sorted[top - 1] == sorted.back()) --top;
    first.max = sorted[top];
    for (const double x : sorted) first.sum += x;
  }
  secondPass<double, false>(sampleDivisor, first, sorted, out);
}

void calcSampleFirstStatistics(const SampleFirstPass& first, SampleStatistics& out) {
  resetStatistics(out);
  out.errorCount = first.errorCount;
  if (first.count == 0) return;
  out.count = first.count;
  out.min = first.min;
  out.max = first.max;
  out.mean = first.sum / first.count;
}

void calcArrayStatistics(std::int16_t sampleDivisor, std::span<const double> values, StatsAccumulator* accumulator,
                         SampleStatistics& out) {
  calcStatistics(sampleDivisor, values, accumulator, out);
}

void calcArrayStatistics(std::int16_t sampleDivisor, std::span<const float> values, StatsAccumulator* accumulator,
                         SampleStatistics& out) {
  calcStatistics(sampleDivisor, values, accumulator, out);
}

void RunningMoments::add(std::span<const double> values) {
  if (values.empty()) return;
  if (count_ == 0) {
    double sum = 0;
    for (const double x : values) sum += x;
    // An infinite value has no distance to measure from: the origin stays 0.
    if (std::isfinite(sum)) origin_ = sum / static_cast<double>(values.size());
  }
  for (const double x : values) {
    const long double d = static_cast<long double>(x) - origin_, d2 = d * d;
    sums_[0] += d;
    sums_[1] += d2;
    sums_[2] += d2 * d;
    sums_[3] += d2 * d2;
  }
  count_ += static_cast<std::int32_t>(values.size());
}

void RunningMoments::statistics(std::int16_t sampleDivisor, double min, double max, SampleStatistics& out) const {
  resetStatistics(out);
  if (count_ == 0) return;
  const long double n = count_;
  const double mean = static_cast<double>(n * origin_ + sums_[0]) / count_;
  // The sums about the mean from those about the origin, e the mean's distance from it.
  const long double e = static_cast<long double>(mean) - origin_, e2 = e * e;
  const auto& [s1, s2, s3, s4] = sums_;
  const long double c2 = s2 - 2 * e * s1 + n * e2;
  const long double c3 = s3 - 3 * e * s2 + 3 * e2 * s1 - n * e2 * e;
  const long double c4 = s4 - 4 * e * s3 + 6 * e2 * s2 - 4 * e2 * e * s1 + n * e2 * e2;
  // Rounding may leave the sum of squares just below 0; a sum that is not a number (an infinite value) stays so.
  const double squares = static_cast<double>(c2);
  const CentralSums sums{squares < 0 ? 0.0 : squares, static_cast<double>(c3), static_cast<double>(c4)};
  writeStatistics(sampleDivisor, count_, 0, min, max, mean, sums, out);
}

}  // namespace vxk::stats
