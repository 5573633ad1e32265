/*
 * Builds the result records of the older exports from a series that has been read. Each fill
 * starts from a zeroed element array, puts the status in element 0 and its figures behind it, then
 * hands the array to one routine that writes the shape and copies the elements out. A failed read
 * passes its own status through, and no figures are computed. The percentile, mode and target
 * fills need their values ascending.
 */
#include "stats/sample_result_fills.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "graph_points.h"
#include "sample_mode.h"
#include "stats/percentiles.h"
#include "stats/sample_arrays.h"
#include "stats/stats_status.h"
#include "vxk/value_markers.h"

namespace vxk::stats {

namespace {

constexpr std::int16_t kMostOlderGraphPoints = 200;

std::int16_t sampleStatus(std::int16_t readStatus, std::size_t count) {
  if (readStatus != kStatusOk) return readStatus;
  return count == 0 ? kStatusNoValidData : kStatusOk;
}

// min, max, mean, stdDev, variance, skewness, kurtosis into v[1..7]; what cannot be computed stays 0.
void olderStatistics(std::span<const float> values, ResultElements& v) {
  const auto n = static_cast<double>(values.size());
  // values[0] is read unguarded: the caller comes here only once sampleStatus has ruled out an
  // empty span.
  double min = values[0], max = values[0], sum = 0;
  for (const float x : values) {
    min = std::min<double>(min, x);
    max = std::max<double>(max, x);
    sum += x;
  }
  const double mean = sum / n;
  double s2 = 0, s3 = 0, s4 = 0;
  for (const float x : values) {
    const double d = x - mean;
    const double d2 = d * d;
    s2 += d2;
    s3 += d2 * d;
    s4 += d2 * d2;
  }
  const double variance = values.size() > 1 ? s2 / (n - 1) : kErrorDouble;
  v[1] = min;
  v[2] = max;
  v[3] = mean;
  v[5] = variance;
  if (variance > 0) {
    const double stdDev = std::sqrt(variance);
    v[4] = stdDev;
    v[6] = s3 / (n * variance * stdDev);
    v[7] = s4 / (n * variance * variance);
  }
}

}  // namespace

void storeResult(SampleResultArray& out, std::uint16_t rows, std::uint16_t columns, const ResultElements& elements) {
  out.rows = rows;
  out.columns = columns;
  // The count comes from the shape, capped by what elements holds: 9 rows of 1 copy 72 bytes, and
  // whatever the record held beyond them stays.
  std::memcpy(reinterpret_cast<unsigned char*>(&out) + offsetof(SampleResultArray, values), elements.data(),
              std::min<std::size_t>(std::size_t{rows} * columns, elements.size()) * sizeof(double));
}

void fillStatisticsResult(std::int16_t readStatus, std::span<const float> values, std::int32_t errorCount,
                          SampleResultArray& out) {
  ResultElements v{};
  v[0] = sampleStatus(readStatus, values.size());
  if (v[0] == kStatusOk) {
    olderStatistics(values, v);
    v[8] = errorCount;
  }
  storeResult(out, 9, 1, v);
}

void fillPercentilesResult(std::int16_t readStatus, std::span<const float> sorted, SampleResultArray& out) {
  ResultElements v{};
  // Each figure starts as its own index, so after a failed read element 10 is 10, not 0. The loop
  // below stops at the first failure and leaves the later ones so.
  for (int k = 1; k < 20; ++k) v[k] = k;
  std::int16_t status = sampleStatus(readStatus, sorted.size());
  const bool ties = hasAdjacentEqualFloatBits(sorted);
  for (int k = 1; k < 20 && status == kStatusOk; ++k)
    status = valueAtProbability(sorted, ties, k * 0.05, TieRule::plain, v[k]);
  v[0] = status;
  storeResult(out, 20, 1, v);
}

void fillModeResult(std::int16_t readStatus, std::span<const float> sorted, SampleResultArray& out) {
  ResultElements v{};
  // An empty sample needs no check here: calcSampleMode answers it with kStatusNoValidData and the
  // error marker in v[1].
  v[0] = readStatus != kStatusOk ? readStatus : calcSampleMode(sorted, isDiscreteSample(sorted), v[1]);
  storeResult(out, 2, 1, v);
}

void fillTargetResult(std::int16_t readStatus, std::span<const float> sorted, std::int16_t direction, double target,
                      SampleResultArray& out) {
  ResultElements v{};
  v[0] = sampleStatus(readStatus, sorted.size());
  if (v[0] == kStatusOk)
    v[0] = calcFloatArrayTargetValue(sorted, hasAdjacentEqualFloatBits(sorted), direction, target, v[1]);
  storeResult(out, 2, 1, v);
}

void fillGraphPointsResult(std::int16_t readStatus, std::span<const float> values, std::int16_t graphType,
                           std::int16_t points, double min, double max, double scale, SampleResultArray& out) {
  ResultElements v{};
  // At the cap of 200, 2 * (200 + 1) = 402 elements follow the first two, which fills the 202 rows
  // of 2 exactly.
  v[0] = readStatus != kStatusOk ? readStatus
                                 : calcGraphPoints(values, graphType, std::min(points, kMostOlderGraphPoints), min, max,
                                                   scale, std::span<double>(v).subspan(2, 404));
  storeResult(out, 202, 2, v);
}

std::int32_t lastCellDataIteration(std::int32_t firstIteration, std::int32_t lastIteration) {
  // Added in 64 bits, as a first iteration near the int32 limit would overflow; the minimum fits
  // again because it cannot exceed lastIteration.
  return static_cast<std::int32_t>(
      std::min<std::int64_t>(lastIteration, std::int64_t{firstIteration} + kMostCellDataValues - 1));
}

void fillCellDataResult(std::int16_t readStatus, std::span<const float> values, SampleResultArray& out) {
  // A failed read counts as zero values, so the record is just the status and a 0, in two rows.
  const std::size_t m =
      readStatus != kStatusOk ? 0 : std::min(values.size(), static_cast<std::size_t>(kMostCellDataValues));
  ResultElements v{};
  v[0] = readStatus;
  v[1] = static_cast<double>(m);
  widenFloatArray(values.first(m), std::span<double>(v).subspan(2, m));
  storeResult(out, static_cast<std::uint16_t>(m + 2), 1, v);
}

}  // namespace vxk::stats
