#include "stored_sample.h"

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <new>

#include "sampling/series_reader.h"
#include "stats/result_filters.h"
#include "stats/sample_arrays.h"
#include "stats/series_statistics.h"
#include "stats/stats_status.h"
#include "vxk/results_store.h"
#include "vxk/value_markers.h"

namespace vxk::stats {

SeriesName seriesNamed(std::int32_t kind, std::int32_t index) {
  return index < 0 ? SeriesName{0, -(index + 1)} : SeriesName{kind, index};
}

StoredSample::StoredSample(const EngineInstanceState& state, SeriesName series, std::int32_t sim, bool ordered) {
  const std::int32_t n = std::max(SeriesLength(state, sim), 0);
  try {
    values_ = std::make_unique_for_overwrite<double[]>(std::max<std::size_t>(static_cast<std::size_t>(n), 1));
  } catch (const std::bad_alloc&) {
    status_ = kStatusOutOfMemory;
    return;
  }
  status_ =
      VXK4_GetDoubleInputOrOutputData(state.instanceHandle, series.kind, sim, series.index, 0, n - 1, values_.get(), 1);
  if (status_ == kStatusOk)
    size_ = prepareSampleForStatistics(std::span<double>(values_.get(), static_cast<std::size_t>(n)), ordered);
}

namespace {

StoreIdentity identityOf(const EngineInstanceState& state) {
  return {state.instanceHandle, state.iterationCount,     state.simulationCount,           state.savedInputCount,
          state.outputCount,    state.cellRefTargetCount, state.resultsBytesPerSimulation, state.resultsVersion};
}

// The values the kept series may hold together: a quarter of the machine's memory at the most each takes in its
// ordered block (the block half full), so that the series on show of as long a run as the store holds are each
// read only by the iterations added.
std::size_t mostKeptValues() {
  const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return std::size_t{16} << 20;
  return static_cast<std::size_t>(pages) / 4 * static_cast<std::size_t>(pageSize) / (2 * sizeof(double));
}

}  // namespace

GrownSample grownSample(const EngineInstanceState& state, SeriesName series, std::int32_t sim) {
  if (isFilterMode(state.filterMode) && state.filterMode != kNoFiltering) return {};
  const std::int32_t n = SeriesLength(state, sim);
  if (n <= 0) return {};
  static KeptSeries kept(mostKeptValues());
  const auto read = [&](std::int32_t from, std::span<float> values) {
    const auto last = from + static_cast<std::int32_t>(values.size()) - 1;
    return VXK4_GetFloatInputOrOutputData(state.instanceHandle, series.kind, sim, series.index, from, last,
                                          values.data(), 0) == kStatusOk;
  };
  return kept.grown({identityOf(state), series.kind, series.index, sim}, n, state.simulationActive != 0, read);
}

}  // namespace vxk::stats
