#include "stored_sample.h"

#include <algorithm>
#include <new>

#include "sampling/series_reader.h"
#include "stats/sample_arrays.h"
#include "stats/series_statistics.h"
#include "stats/stats_status.h"
#include "vxk/results_store.h"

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

}  // namespace vxk::stats
