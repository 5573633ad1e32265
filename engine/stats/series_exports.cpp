// The statistics exports over stored series: each reads the series from the results store of the attached
// instance and hands it to one computation.
#include "vxk/series_statistics.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <vector>

#include "graph_points.h"
#include "instance_table.h"
#include "sampling/result_record.h"
#include "sampling/results_store_operations.h"
#include "sampling/series_reader.h"
#include "stats/percentiles.h"
#include "stats/sample_arrays.h"
#include "stats/sample_moments.h"
#include "stats/sample_result_fills.h"
#include "stats/series_statistics.h"
#include "stats/stats_status.h"
#include "stored_sample.h"
#include "summary_graph.h"
#include "vxk/results_store.h"

using namespace vxk;
using namespace vxk::stats;

namespace {

constexpr bool kSorted = true;
constexpr bool kUnsorted = false;
constexpr bool kRemoveInvalid = true;

// A caller's array of n items as a span; a missing array with n > 0 is refused (null).
template <class T>
std::optional<std::span<T>> callerArray(T* items, std::int32_t n) {
  // A count of zero or less gives an empty span whatever the pointer, so null is accepted for a
  // list that is not asked for; only null with a positive count yields nullopt.
  if (n <= 0) return std::span<T>();
  if (items == nullptr) return std::nullopt;
  return std::span<T>(items, static_cast<std::size_t>(n));
}

// An older export's series (they read with every active filter applied): index < 0 names input -index-1,
// otherwise series `kind` index.
SeriesValues olderSeries(std::int32_t kind, std::int16_t sim, std::int16_t index, bool sorted) {
  // Index -3 names input 2 even when kind is kOutputSeries, while 3 stays series 3 of the given
  // kind. The mode and target exports rely on this to reach inputs.
  const SeriesName name = seriesNamed(kind, index);
  return SeriesValues(name.kind, sim, name.index, sorted, kRemoveInvalid, kAnyFilterMask);
}

// Fills the older statistics record and updates the instance's points count. A failed or empty
// read sets the count to 0 only with zeroOnFailure; otherwise the count of an earlier call stays.
// The pointer returned is to the record of ProcessResultRecord(), not to memory the caller owns.
SampleResultArray* olderStatistics(std::int32_t kind, std::int16_t sim, std::int16_t index, bool zeroOnFailure) {
  SampleResultArray& record = ProcessResultRecord();
  const SeriesValues series(kind, sim, index, kUnsorted, kRemoveInvalid, kAnyFilterMask);
  fillStatisticsResult(series.status(), series.values(), series.errors(), record);
  const bool computed = series.status() == kStatusOk && !series.values().empty();
  if (EngineInstanceState* state = AttachedInstance(); state && (computed || zeroOnFailure))
    state->numStatsPoints = computed ? static_cast<std::int32_t>(series.values().size()) : 0;
  return &record;
}

SampleResultArray* olderPercentiles(std::int32_t kind, std::int16_t sim, std::int16_t index) {
  const SeriesValues series(kind, sim, index, kSorted, kRemoveInvalid, kAnyFilterMask);
  fillPercentilesResult(series.status(), series.values(), ProcessResultRecord());
  return &ProcessResultRecord();
}

SampleResultArray* olderGraphPoints(std::int32_t kind, std::int16_t sim, std::int16_t index, std::int16_t graphType,
                                    std::int16_t points, double min, double max, double scale) {
  const SeriesValues series(kind, sim, index, kUnsorted, kRemoveInvalid, kAnyFilterMask);
  // There is no early return on a failed read: the fill puts the status into the record, which is
  // how the older exports report it.
  fillGraphPointsResult(series.status(), series.values(), graphType, points, min, max, scale, ProcessResultRecord());
  return &ProcessResultRecord();
}

}  // namespace

// Statistics of one stored series with the n - 1 divisor, chosen by the 1 passed below. The first
// parameter is ignored, as the instance is the attached one. A failed read leaves *out untouched;
// a successful read of nothing but error markers gives count 0 and figures at the error marker.
int16_t VXK4_CalcInputOrOutputStatistics(int32_t, int32_t kind, int32_t sim, int32_t index, SampleStatistics* out) {
  const EngineInstanceState* state = AttachedInstance();
  if (!state || !out) return kStatusParameterError;
  const StoredSample sample(*state, seriesNamed(kind, index), sim, false);
  if (sample.status() == kStatusOk) calcArrayStatistics(1, sample.values(), nullptr, *out);
  return sample.status();
}

int16_t VXK4_CalcInputOrOutputMode(int32_t, int32_t kind, int32_t sim, int32_t index, double* mode) {
  const EngineInstanceState* state = AttachedInstance();
  if (!state || !mode) return kStatusParameterError;
  const StoredSample sample(*state, seriesNamed(kind, index), sim, false);
  if (sample.status() != kStatusOk) return sample.status();
  StatisticsRequest request;
  // Only the mode is asked for, so calcAllStatistics skips the moments and orders the sample in
  // place; the read above therefore need not sort.
  request.mode = mode;
  return calcAllStatistics(sample.values(), request);
}

int16_t VXK4_CalcInputOrOutputTarget(int32_t, int32_t kind, int32_t sim, int32_t index, int32_t direction,
                                     double target, double* result) {
  const EngineInstanceState* state = AttachedInstance();
  if (!state || !result) return kStatusParameterError;
  // During a run a target is asked again at each live update: the kept sample answers without ordering the series.
  if (state->simulationActive != 0 && state->runComplete == 0)
    if (const GrownSample grown = grownSample(*state, seriesNamed(kind, index), sim); grown.sample)
      return calcArrayTarget(grown.sample->ordered(), grown.sample->ties(), static_cast<std::int16_t>(direction), target,
                             *result);
  // Read in order, unlike the samples for calcAllStatistics: calcArrayTarget gets a const span and
  // so cannot sort it in place.
  const StoredSample sample(*state, seriesNamed(kind, index), sim, true);
  if (sample.status() != kStatusOk) return sample.status();
  return calcArrayTarget(std::span<const double>(sample.values()), static_cast<std::int16_t>(direction), target,
                         *result);
}

namespace {

// Checks the arguments, turns them into one request and answers it from a growing sample if there
// is one, otherwise from a full read of the series. Each count covers two arrays, one read and one
// written: nValueTargets = 3 needs three targetValues and room for three probabilities.
std::int16_t allSeriesStatistics(int32_t kind, int32_t sim, int32_t index, SampleStatistics* stats, double* mode,
                                 int32_t nValueTargets, const double* targetValues, double* probabilities,
                                 int32_t nProbabilityTargets, const double* targetProbabilities, double* values,
                                 bool moments) {
  const auto valueTargets = callerArray(targetValues, nValueTargets);
  const auto probabilityOut = callerArray(probabilities, nValueTargets);
  const auto probabilityTargets = callerArray(targetProbabilities, nProbabilityTargets);
  const auto valueOut = callerArray(values, nProbabilityTargets);
  if (!valueTargets || !probabilityOut || !probabilityTargets || !valueOut) return kStatusParameterError;
  // The output arrays go in as bare pointers; answerTargets indexes them by the size of the
  // matching target span, so one count has to hold for both.
  const StatisticsRequest request{.stats = stats,
                                  .mode = mode,
                                  .targetValues = *valueTargets,
                                  .probabilities = probabilities,
                                  .targetProbabilities = *probabilityTargets,
                                  .values = values,
                                  .moments = moments};
  // Tested before the instance is looked up: a call with null outputs and no targets succeeds even
  // with no instance attached.
  if (!request.asksAnything()) return kStatusOk;
  const EngineInstanceState* state = AttachedInstance();
  if (!state) return kStatusParameterError;
  // During a run the series is asked again and again, a few iterations longer each time; once its last
  // simulation is over the figures are those of the two passes, the same whether it was asked during the run or not.
  const bool running = state->simulationActive != 0 && state->runComplete == 0;
  if (const GrownSample grown = grownSample(*state, seriesNamed(kind, index), sim); grown.sample) {
    // Only the two passes read the stored values, so these cases hand over an empty span. During a
    // run the moments come from sums kept with the sample; without moments, its first pass already
    // has the count, extremes and mean.
    if (running || request.stats == nullptr || !request.moments)
      return calcGrowingSampleStatistics(*grown.sample, request, running, {});
    // The two passes over the values as stored, which the grown sample does not keep: once, at the run's end.
    const StoredSample given(*state, seriesNamed(kind, index), sim, false);
    if (given.status() != kStatusOk) return given.status();
    // The mean comes from the grown sample's first pass and the deviations from given, so both
    // must cover the same values: for 1, 2, 3 the mean 2 gives a sum of squares of 2.
    return calcGrowingSampleStatistics(*grown.sample, request, false, given.values());
  }
  // Left unsorted because calcAllStatistics takes the moments from the values as stored, before it
  // orders the same buffer in place.
  const StoredSample sample(*state, seriesNamed(kind, index), sim, false);
  if (sample.status() != kStatusOk) return sample.status();
  return calcAllStatistics(sample.values(), request);
}

}  // namespace

int16_t VXK4_CalcAllInputOrOutputStatistics(int32_t, int32_t kind, int32_t sim, int32_t index, SampleStatistics* stats,
                                            double* mode, int32_t nValueTargets, const double* targetValues,
                                            double* probabilities, int32_t nProbabilityTargets,
                                            const double* targetProbabilities, double* values) {
  return allSeriesStatistics(kind, sim, index, stats, mode, nValueTargets, targetValues, probabilities,
                             nProbabilityTargets, targetProbabilities, values, true);
}

int16_t VXK4_CalcAllInputOrOutputStatisticsNoMoments(int32_t, int32_t kind, int32_t sim, int32_t index,
                                                     SampleStatistics* stats, double* mode, int32_t nValueTargets,
                                                     const double* targetValues, double* probabilities,
                                                     int32_t nProbabilityTargets, const double* targetProbabilities,
                                                     double* values) {
  // With moments false, variance, standard deviation, skewness and kurtosis stay at the error
  // marker, and the second pass over the values is saved.
  return allSeriesStatistics(kind, sim, index, stats, mode, nValueTargets, targetValues, probabilities,
                             nProbabilityTargets, targetProbabilities, values, false);
}

// The count left by the last older statistics call that set it; the VXK4 statistics exports here
// do not change it. Without an attached instance it is 0.
int32_t VXK4_GetNumStatsPoints(int32_t) {
  const EngineInstanceState* state = AttachedInstance();
  return state ? state->numStatsPoints : 0;
}
int32_t VXK_GetNumStatsPoints() { return VXK4_GetNumStatsPoints(0); }

SampleResultArray* VXK_CalcSampleStats(int32_t, int16_t sim, int16_t input) {
  return olderStatistics(kInputSeries, sim, input, false);
}
SampleResultArray* VXK_CalcStats(int32_t, int16_t sim, int16_t output) {
  // A failed or empty output read resets the points count to 0, whereas the input export above
  // keeps the previous one.
  return olderStatistics(kOutputSeries, sim, output, true);
}
SampleResultArray* VXK_CalcSamplePercentiles(int32_t, int16_t sim, int16_t input) {
  return olderPercentiles(kInputSeries, sim, input);
}
SampleResultArray* VXK_CalcPercentiles(int32_t, int16_t sim, int16_t output) {
  return olderPercentiles(kOutputSeries, sim, output);
}

SampleResultArray* VXK_CalcMode(int32_t, int16_t sim, int16_t index) {
  const SeriesValues series = olderSeries(kOutputSeries, sim, index, kSorted);
  fillModeResult(series.status(), series.values(), ProcessResultRecord());
  return &ProcessResultRecord();
}

SampleResultArray* VXK_Target(int32_t, int16_t sim, int16_t index, int16_t direction, double target) {
  const SeriesValues series = olderSeries(kOutputSeries, sim, index, kSorted);
  fillTargetResult(series.status(), series.values(), direction, target, ProcessResultRecord());
  return &ProcessResultRecord();
}

SampleResultArray* VXK_SummaryGraph(int32_t, int16_t sim, int16_t firstOutput, int16_t lastOutput, double low,
                                    double high, int16_t points, double scale, double minValue, double maxValue) {
  const SummaryGraphRequest request{firstOutput, lastOutput, low, high, points, scale, minValue, maxValue};
  // The series is gone once the lambda returns, so its values are copied into the vector that
  // fillSummaryGraph supplies. The status goes back with them, even when the copy is empty.
  const auto readSorted = [sim](std::int32_t output, std::vector<float>& sorted) {
    const SeriesValues series(kOutputSeries, sim, output, kSorted, kRemoveInvalid, kAnyFilterMask);
    sorted.assign(series.values().begin(), series.values().end());
    return series.status();
  };
  fillSummaryGraph(request, readSorted, ProcessResultRecord());
  return &ProcessResultRecord();
}

SampleResultArray* VXK_CalcGraphPoints(int32_t, int16_t sim, int16_t output, int16_t graphType, int16_t points,
                                       double min, double max, double scale) {
  return olderGraphPoints(kOutputSeries, sim, output, graphType, points, min, max, scale);
}

SampleResultArray* VXK_CalcSampleGraphPoints(int32_t, int16_t sim, int16_t input, int16_t graphType, int16_t points,
                                             double min, double max, double scale) {
  return olderGraphPoints(kInputSeries, sim, input, graphType, points, min, max, scale);
}

int16_t VXK4_CalcInputOrOutputGraphPoints(int32_t, int32_t kind, int32_t sim, int32_t index, int16_t graphType,
                                          int32_t points, double min, double max, double scale, double* out) {
  const EngineInstanceState* state = AttachedInstance();
  // points sizes the output span below, so it must be at least 1, and out must hold 2 * (points +
  // 1) doubles: 102 for 50 points. The older exports' cap of 200 does not apply here.
  if (!state || !out || points < 1) return kStatusParameterError;
  const StoredSample sample(*state, seriesNamed(kind, index), sim, false);
  if (sample.status() != kStatusOk) return sample.status();
  // removeErrorValues gathers the valid values at the front of the sample's own buffer and returns
  // their count, so only that prefix is passed on.
  const std::span<const double> values = sample.values().first(removeErrorValues(sample.values()));
  return calcGraphPoints(values, graphType, points, min, max, scale,
                         std::span<double>(out, 2 * (static_cast<std::size_t>(points) + 1)));
}

SampleResultArray* VXK_GetCellData(int32_t inst, int16_t sim, int16_t output, int32_t firstIteration,
                                   int32_t lastIteration) {
  // The range is cut before the read, so that it asks for no more values than the fixed array
  // below can hold.
  const std::int32_t last = lastCellDataIteration(firstIteration, lastIteration);
  std::array<float, kMostCellDataValues> values;
  // Counted in 64 bits and clamped: iterations 5 to 9 give 5 values, while a reversed range such
  // as 9 to 5 gives -3, taken as 0.
  const auto m = static_cast<std::size_t>(
      std::clamp<std::int64_t>(std::int64_t{last} - firstIteration + 1, 0, static_cast<std::int64_t>(values.size())));
  const std::int16_t status =
      VXK4_GetFloatInputOrOutputData(inst, kOutputSeries, sim, output, firstIteration, last, values.data(), 1);
  // The array starts uninitialised; after a failed read fillCellDataResult takes zero values from
  // the span, so none of it is read.
  fillCellDataResult(status, std::span<const float>(values).first(m), ProcessResultRecord());
  return &ProcessResultRecord();
}
