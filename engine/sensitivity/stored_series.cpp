/*
 * Copies one simulation's stored series into the caller's buffer, with the length taken once at
 * construction.
 */
#include "sensitivity/stored_series.h"

#include <algorithm>

#include "instance_table.h"
#include "sampling/series_reader.h"
#include "stats/stats_status.h"
#include "vxk/value_markers.h"

namespace vxk::sensitivity {

StoredSimulationSeries::StoredSimulationSeries(std::int32_t sim) : sim_(sim), length_(0) {
  // Stays 0 with no attached instance; a negative stored length also becomes 0.
  if (const EngineInstanceState* state = AttachedInstance()) length_ = std::max(SeriesLength(*state, sim), 0);
}

std::int16_t StoredSimulationSeries::read(SeriesKind kind, std::int32_t index, std::span<float> out) const {
  const SeriesValues series(static_cast<std::int32_t>(kind), sim_, index, false, false, kIterationFilterMask);
  if (series.status() != stats::kStatusOk) return series.status();
  const std::size_t n = std::min(out.size(), series.values().size());
  std::copy_n(series.values().begin(), n, out.begin());
  // A short series is padded: 3 values in a buffer of 5 leave two kErrorFloat at the end.
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(n), out.end(), kErrorFloat);
  return stats::kStatusOk;
}

}  // namespace vxk::sensitivity
