/*
 * Works out from a run's counts which stored floats a review keeps, and moves one series of one
 * simulation at a time between a caller's buffer and the results store. A layout read from a file
 * has to pass isConsistent first, because the kept counts and buffer lengths rely on the ranges it
 * checks. One buffer from MakeSeriesBuffer can then serve series after series.
 */
#include "run_layout.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>
#include <new>
#include <string_view>
#include <system_error>

#include "sampling/results_store_operations.h"
#include "vxk/value_markers.h"

namespace vxk {

RunLayout RunLayout::Of(const EngineInstanceState& state) {
  return {state.simulationCount, state.currentSimulation, state.iterationCount,    state.currentIteration,
          state.savedInputCount, state.outputCount,       state.cellRefTargetCount};
}

// currentSimulation may equal simulationCount, so the smaller value keeps this a valid index: 3
// simulations with currentSimulation 3 give 2. No simulations give -1, and then nothing is kept.
int32_t RunLayout::lastSimulation() const { return std::min(simulationCount - 1, currentSimulation); }

int32_t RunLayout::keptIterations(int32_t sim) const {
  const int32_t last = lastSimulation();
  if (sim < last) return iterationCount;
  return sim == last ? currentIteration : 0;
}

int64_t RunLayout::keptValuesPerSeries() const {
  const int32_t last = lastSimulation();
  if (last < 0) return 0;
  // Widened before the multiplication. With last 1, 30 iterations and 12 done, a series keeps 1 *
  // 30 + 12 = 42 values.
  return int64_t{last} * iterationCount + currentIteration;
}

int32_t RunLayout::seriesCount(int32_t kind) const {
  switch (kind) {
    case kInputSeries: return savedInputCount;
    case kOutputSeries: return outputCount;
    case kCellRefTargetSeries: return cellRefTargetCount;
    default: return 0;
  }
}

int32_t RunLayout::seriesBufferLength() const {
  const bool stores = simulationCount > 0 && (savedInputCount > 0 || outputCount > 0 || cellRefTargetCount > 0);
  return stores ? std::max(iterationCount, 0) : 0;
}

bool RunLayout::isConsistent() const {
  if (simulationCount < 0 || iterationCount < 0 || savedInputCount < 0 || outputCount < 0 || cellRefTargetCount < 0)
    return false;
  if (currentIteration < 0 || currentIteration > iterationCount) return false;
  if (currentSimulation < 0 || currentSimulation > simulationCount) return false;
  const double series = static_cast<double>(savedInputCount) + outputCount + cellRefTargetCount;
  // series is a double, so the whole product is computed in floating point and huge counts cannot
  // overflow an integer before the comparison.
  return series * iterationCount * sizeof(float) * simulationCount <= std::numeric_limits<int32_t>::max();
}

bool MakeSeriesBuffer(const RunLayout& layout, std::vector<float>& buffer) {
  try {
    buffer.assign(static_cast<std::size_t>(layout.seriesBufferLength()), kErrorFloat);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

int16_t ReadKeptSeries(EngineInstanceState& state, const RunLayout& layout, int32_t kind, int32_t sim, int32_t index,
                       std::span<float> buffer) {
  const int32_t kept = layout.keptIterations(sim);
  // Needs kept to be no larger than the buffer. Marking the tail also clears what an earlier
  // series left in a reused buffer.
  std::fill(buffer.begin() + kept, buffer.end(), kErrorFloat);
  if (kept == 0) return 0;
  return TransferValues(state, Transfer::Get, kind, sim, 0, kept, index, buffer.data());
}

int16_t PutSeries(EngineInstanceState& state, int32_t kind, int32_t sim, int32_t index, std::span<float> buffer) {
  if (buffer.empty()) return 0;
  return TransferValues(state, Transfer::Put, kind, sim, 0, static_cast<int32_t>(buffer.size()), index, buffer.data());
}

void DiscardResultsFile(const EngineInstanceState& state) {
  // The bounded length allows for a name that fills its field without a terminator.
  const std::string_view name(state.tempFileName, strnlen(state.tempFileName, kTempFileNameLength));
  std::error_code ignored;  // a file that is already gone is what is wanted
  if (!name.empty()) std::filesystem::remove(name, ignored);
}

}  // namespace vxk
