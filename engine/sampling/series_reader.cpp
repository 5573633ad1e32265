/*
 * Copies one stored series into a private block, marks the values that the active filters remove,
 * counts error and filtered markers, and on request drops both and sorts the rest. These steps run
 * in that order on the private copy, so the results store itself is unchanged. On success the
 * block passes to the caller; SeriesValues is the owner that frees it in its destructor.
 */
#include "sampling/series_reader.h"

#include <algorithm>
#include <cstdint>

#include "engine_library.h"
#include "engine_mutexes.h"
#include "instance_table.h"
#include "sampling/results_store_operations.h"
#include "sampling_status.h"
#include "shared_blocks.h"
#include "stats/result_filters.h"
#include "stats/sample_arrays.h"
#include "stats/sorts.h"
#include "vxk/value_markers.h"

namespace vxk {
namespace {

inline constexpr uint32_t kPrivateBlockFlags = 2;

}  // namespace

void ApplyResultFilters(const EngineInstanceState& state, int32_t kind, int32_t sim, int32_t index, int32_t from,
                        std::span<float> values) {
  // Under the store's mutex: the results program changes the filters under it.
  EngineMutexLock lock(EngineMutex::ResultsMmf);
  if (!stats::isFilterMode(state.filterMode) || state.filterMode == stats::kNoFiltering || values.empty() || from < 0)
    return;
  const auto* records = LockSharedBlock<const stats::FilterRecord>(state.filterRecords);
  // The count is cut to what the block can hold, so a negative or too large count cannot read past
  // it: 5 records announced with room for 3 give 3.
  const std::size_t recordRoom = SharedBlockSize(state.filterRecords) / sizeof(stats::FilterRecord);
  std::span<const stats::FilterRecord> recordSpan(
      records, records ? std::min<std::size_t>(std::max(state.filterRecordCount, 0), recordRoom) : 0);
  const auto* bitmap = LockSharedBlock<const uint8_t>(state.filterIterationBitmap);
  std::span<const uint8_t> bitmapSpan(bitmap, bitmap ? SharedBlockSize(state.filterIterationBitmap) : 0);
  stats::applyFilters(state.filterMode, recordSpan, bitmapSpan, sim, kind, index, static_cast<std::size_t>(from),
                      values);
}

// Handle 0 means no block. The lock taken by GetSeriesValues is released before the block is
// freed.
void FreeSeriesBlock(CorvMemHandle block) {
  if (block == 0) return;
  CorvMem().unlock(block);
  CorvMem().free(block);
}

int16_t GetSeriesValues(int32_t kind, int32_t sim, int32_t index, int32_t* count, CorvMemHandle* block, float** values,
                        bool sort, int32_t* errors, bool removeInvalid, int32_t* filtered, int16_t filterMask) {
  EngineInstanceState* state = AttachedInstance();
  if (!state || !block || !values) return kStatusParameterError;
  const int32_t n = std::max(SeriesLength(*state, sim), 0);
  // Counted in 64 bits because four bytes per value can exceed the allocator's 32-bit size:
  // 1073741824 values need 4294967296 bytes and are refused. An empty series still asks for one
  // byte, so it too yields a block to free.
  const uint64_t bytes = std::max<uint64_t>(uint64_t{4} * static_cast<uint32_t>(n), 1);
  if (bytes > UINT32_MAX) return kStatusOutOfMemory;
  const CorvMemHandle handle = CorvMem().alloc(kPrivateBlockFlags, static_cast<uint32_t>(bytes));
  auto* data = handle ? static_cast<float*>(CorvMem().lock(handle)) : nullptr;
  if (!data) {
    if (handle) CorvMem().free(handle);
    return kStatusOutOfMemory;
  }
  const int16_t status = TransferValues(*state, Transfer::Get, kind, sim, 0, n, index, data);
  if (status != kStatusOk) {
    FreeSeriesBlock(handle);
    return status;
  }
  std::span<float> series(data, static_cast<std::size_t>(n));
  if (state->filterMode & filterMask) ApplyResultFilters(*state, kind, sim, index, 0, series);
  // Both counts are taken before removal, so the caller learns how much was dropped: 1000 values
  // with 3 errors and 100 filtered leave a count of 897.
  const auto errorCount = std::count_if(series.begin(), series.end(), [](float x) { return isErrorValue(x); });
  const auto filteredCount = std::count_if(series.begin(), series.end(), [](float x) { return isFilteredValue(x); });
  // The remaining values sit at the front; the block keeps its size and only the span shrinks.
  if (removeInvalid && (errorCount > 0 || filteredCount > 0)) series = series.first(stats::removeInvalidValues(series));
  if (sort) stats::sortFloatArray(series);
  // Outputs are set only now, after the last step that can return a failure.
  if (count) *count = static_cast<int32_t>(series.size());
  if (errors) *errors = static_cast<int32_t>(errorCount);
  if (filtered) *filtered = static_cast<int32_t>(filteredCount);
  *block = handle;
  *values = data;
  return kStatusOk;
}

SeriesValues::SeriesValues(int32_t kind, int32_t sim, int32_t index, bool sort, bool removeInvalid,
                           int16_t filterMask) {
  int32_t count = 0;
  float* values = nullptr;
  status_ = GetSeriesValues(kind, sim, index, &count, &block_, &values, sort, &errors_, removeInvalid, &filtered_,
                            filterMask);
  // On failure GetSeriesValues has set neither count nor values, so no span is built from them.
  if (status_ == kStatusOk) values_ = std::span<float>(values, static_cast<std::size_t>(count));
}

SeriesValues::~SeriesValues() { FreeSeriesBlock(block_); }

int16_t GetInputSeriesValues(int32_t sim, int32_t index, int32_t* count, CorvMemHandle* block, float** values,
                             bool sort, int32_t* errors, bool removeInvalid, int32_t* filtered, int16_t filterMask) {
  return GetSeriesValues(kInputSeries, sim, index, count, block, values, sort, errors, removeInvalid, filtered,
                         filterMask);
}

int16_t GetOutputSeriesValues(int32_t sim, int32_t index, int32_t* count, CorvMemHandle* block, float** values,
                              bool sort, int32_t* errors, bool removeInvalid, int32_t* filtered, int16_t filterMask) {
  return GetSeriesValues(kOutputSeries, sim, index, count, block, values, sort, errors, removeInvalid, filtered,
                         filterMask);
}

}  // namespace vxk
