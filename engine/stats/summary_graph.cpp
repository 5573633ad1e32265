/*
 * Reduces each output's sorted values to a band, then resamples the row of bands onto the
 * requested number of points and stores the rows as a result array. The reader callback supplies
 * one output at a time, and the rows are built only after every output has been read. A failure
 * therefore leaves nothing but its status in the elements.
 */
#include "summary_graph.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>

#include "stats/percentiles.h"
#include "stats/sample_arrays.h"
#include "stats/sample_result_fills.h"
#include "stats/stats_status.h"

namespace vxk::stats {

namespace {

constexpr std::int32_t kMostSummaryPoints = 200;
constexpr std::uint16_t kSummaryColumns = 3;

// The sign turns a negative bound outward: with mean 10 and deviation 3, a bound of -2 gives 4 for
// the low side (sign 1) and 16 for the high side (sign -1), before clamping. The sample must not
// be empty, since its ends are the limits.
double bandBound(std::span<const float> sorted, bool ties, double bound, double mean, double deviation,
                 double deviationSign) {
  double value = mean + deviationSign * bound * deviation;
  if (bound >= 0) calcFloatArrayTargetValue(sorted, ties, kValueAtProbability, bound, value);
  return std::clamp<double>(value, sorted.front(), sorted.back());
}

bool validBound(double bound) { return bound <= 1; }  // false for not-a-number too

// Unlike std::clamp, this stays defined when minValue exceeds maxValue. A not-a-number passes
// through unchanged.
double clampToRange(double x, double minValue, double maxValue) {
  return x < minValue ? minValue : x > maxValue ? maxValue : x;
}

// Builds rows 1..points into elements (3 per row, row 0 left for the status).
void interpolateBands(const std::vector<SummaryBand>& bands, const SummaryGraphRequest& request,
                      std::span<double> elements) {
  const auto last = static_cast<std::ptrdiff_t>(bands.size()) - 1;
  // One point shows the first output: there is no spacing between points to divide by.
  const double step = request.points > 1 ? static_cast<double>(last) / (request.points - 1) : 0;
  for (std::int32_t r = 1; r <= request.points; ++r) {
    // Position among the bands: 3 outputs on 5 points give a step of 0.5, so r = 2 lies halfway
    // between bands 0 and 1 and r = 5 on band 2. The min calls below keep a product rounded above
    // last from indexing past the end.
    const double x = (r - 1) * step;
    const auto lo = std::min(static_cast<std::ptrdiff_t>(std::floor(x)), last);
    const auto hi = std::min(static_cast<std::ptrdiff_t>(std::ceil(x)), last);
    const double f = x - std::floor(x);
    const SummaryBand& a = bands[static_cast<std::size_t>(lo)];
    const SummaryBand& b = bands[static_cast<std::size_t>(hi)];
    const double row[kSummaryColumns] = {a.low * (1 - f) + b.low * f, a.mean * (1 - f) + b.mean * f,
                                         a.high * (1 - f) + b.high * f};
    // The limits apply before the scale: with maxValue 10 and scale 2, a value of 12 becomes 20.
    for (std::size_t c = 0; c < kSummaryColumns; ++c)
      elements[r * kSummaryColumns + c] = clampToRange(row[c], request.minValue, request.maxValue) * request.scale;
  }
}

std::int16_t summaryGraph(const SummaryGraphRequest& request, const SortedOutputReader& readSorted,
                          std::span<double> elements) {
  // Refusing an empty range also guarantees interpolateBands at least one band. Zero points pass
  // and give the status row alone.
  if (request.points > kMostSummaryPoints || request.points < 0 || request.lastOutput < request.firstOutput ||
      !validBound(request.low) || !validBound(request.high))
    return kStatusParameterError;
  std::vector<SummaryBand> bands;
  std::vector<float> sorted;
  try {
    bands.reserve(static_cast<std::size_t>(request.lastOutput - request.firstOutput) + 1);
    for (std::int32_t o = request.firstOutput; o <= request.lastOutput; ++o) {
      sorted.clear();
      if (const std::int16_t status = readSorted(o, sorted); status != kStatusOk) return status;
      bands.push_back(summaryBandOf(sorted, request.low, request.high));
    }
  } catch (const std::bad_alloc&) {
    return kStatusOutOfMemory;
  }
  interpolateBands(bands, request, elements);
  return kStatusOk;
}

}  // namespace

SummaryBand summaryBandOf(std::span<const float> sorted, double low, double high) {
  if (sorted.empty()) return {0, 0, 0};
  const auto n = static_cast<double>(sorted.size());
  double sum = 0;
  for (const float x : sorted) sum += x;
  const double mean = sum / n;
  double deviation = 0;
  // Needed only when a bound counts deviations. The squares are divided by n, not n - 1: values 1
  // and 3 give a deviation of 1.
  if (low < 0 || high < 0) {
    double s2 = 0;
    for (const float x : sorted) s2 += (x - mean) * (x - mean);
    deviation = std::sqrt(s2 / n);
  }
  const bool ties = hasAdjacentEqualFloatBits(sorted);
  return {bandBound(sorted, ties, low, mean, deviation, 1), mean, bandBound(sorted, ties, high, mean, deviation, -1)};
}

void fillSummaryGraph(const SummaryGraphRequest& request, const SortedOutputReader& readSorted,
                      SampleResultArray& out) {
  ResultElements elements{};
  elements[0] = summaryGraph(request, readSorted, elements);
  // A refused count still gets a bounded shape: 500 points store 201 rows, -5 stores 1.
  const std::int32_t rows = std::clamp(request.points + 1, 1, kMostSummaryPoints + 1);
  storeResult(out, static_cast<std::uint16_t>(rows), kSummaryColumns, elements);
}

}  // namespace vxk::stats
