// The result filters of the attached instance: the filter mode, the range filter records and the iteration
// bitmap live in the shared instance; they change under the results store's mutex, under which the store
// applies them in every process.
#include <algorithm>
#include <cstdint>
#include <span>

#include "engine_mutexes.h"
#include "instance_table.h"
#include "sampling/results_store_operations.h"
#include "sampling/series_reader.h"
#include "shared_blocks.h"
#include "stats/result_filters.h"
#include "stats/stats_status.h"
#include "stored_sample.h"
#include "vxk/series_statistics.h"

using namespace vxk;
using namespace vxk::stats;

namespace {

constexpr std::int16_t kClearFilters = 0;
constexpr std::int16_t kRemoveFilter = -1;

// The span covers what both the count and the block allow: a negative count reads as 0, and a
// count larger than the block's whole 17-byte records is cut to them. Without a block it is empty.
// The caller holds the results store's mutex.
std::span<FilterRecord> rangeFilters(EngineInstanceState& state) {
  auto* records = LockSharedBlock<FilterRecord>(state.filterRecords);
  if (!records) return {};
  const std::size_t room = SharedBlockSize(state.filterRecords) / sizeof(FilterRecord);
  return {records, std::min<std::size_t>(static_cast<std::size_t>(std::max(state.filterRecordCount, 0)), room)};
}

std::int16_t addRangeFilter(EngineInstanceState& state, const FilterRecord& filter) {
  const std::span<FilterRecord> records = rangeFilters(state);
  // With 2 records the block becomes 3 x 17 = 51 bytes and the new record takes index 2.
  const auto bytes = static_cast<std::uint32_t>((records.size() + 1) * sizeof(FilterRecord));
  const CorvMemHandle grown =
      state.filterRecords ? ReAllocateSharedBlock(state.filterRecords, bytes) : AllocateSharedBlock(bytes);
  if (!grown) return kStatusOutOfMemory;
  // The handle is stored before the block is used, since reallocation may have replaced the old
  // one. From here only the size of records counts; its pointer belongs to the block before the
  // change.
  state.filterRecords = grown;
  auto* moved = LockSharedBlock<FilterRecord>(grown);
  if (!moved) return kStatusOutOfMemory;
  moved[records.size()] = filter;
  // Raised last, so a failure above leaves the count without the new record.
  state.filterRecordCount = static_cast<std::int32_t>(records.size() + 1);
  return kStatusOk;
}

// A read that fails leaves no bitmap: an empty one would filter out every iteration.
std::int16_t buildIterationFilterOf(EngineInstanceState& state, std::int32_t sim, std::int32_t index,
                                    std::int32_t flags, double lower, double upper) {
  // The old bitmap goes first, so any failure below leaves the instance with no iteration filter
  // instead of the previous one.
  state.filterIterationBitmap = FreeSharedBlock(state.filterIterationBitmap);
  const std::size_t bytes = iterationFilterBytes(state.iterationCount);
  if (bytes == 0 || bytes > UINT32_MAX) return kStatusParameterError;
  CorvMemHandle bitmap = AllocateSharedBlock(static_cast<std::uint32_t>(bytes));
  auto* bits = LockSharedBlock<std::uint8_t>(bitmap);
  if (!bits) {
    bitmap = FreeSharedBlock(bitmap);
    return kStatusOutOfMemory;
  }
  const SeriesName name = seriesNamed(kOutputSeries, index);
  // Built from the values as stored, whatever filters are active.
  const SeriesValues series(name.kind, sim, name.index, false, false, kNoFilterMask);
  if (series.status() != kStatusOk) {
    bitmap = FreeSharedBlock(bitmap);
    return series.status();
  }
  // Iteration 10, for example, is byte 1, mask 0x20. The handle reaches the shared instance only
  // after the bits are set.
  buildIterationFilter(series.values(), flags, lower, upper, std::span<std::uint8_t>(bits, bytes));
  state.filterIterationBitmap = bitmap;
  return kStatusOk;
}

}  // namespace

// An unknown mode is ignored and the current one stays. Records and bitmap are untouched, so
// filters set earlier apply again once their mode returns.
void VXK4_EnableFilters(int32_t, int16_t mode) {
  EngineInstanceState* state = AttachedInstance();
  if (!state || !isFilterMode(mode)) return;
  EngineMutexLock lock(EngineMutex::ResultsMmf);
  state->filterMode = mode;
}
void VXK_EnableFilters(int16_t mode) { VXK4_EnableFilters(0, mode); }

// Clears, removes or adds a filter without changing the filter mode. The iteration flag is tested
// first, so clearing or removing with it drops just the bitmap and leaves the range records alone.
// Any action other than 0 and -1 sets a filter.
int16_t VXK4_SetFilter(int32_t, int32_t sim, int32_t index, int32_t flags, double lower, double upper, int16_t action) {
  EngineInstanceState* state = AttachedInstance();
  if (!state) return kStatusParameterError;
  EngineMutexLock lock(EngineMutex::ResultsMmf);
  const bool iterationFilter = (flags & kIterationFilterFlag) != 0;
  if (iterationFilter && (action == kClearFilters || action == kRemoveFilter)) {
    state->filterIterationBitmap = FreeSharedBlock(state->filterIterationBitmap);
    return kStatusOk;
  }
  if (action == kClearFilters) {
    state->filterRecords = FreeSharedBlock(state->filterRecords);
    state->filterRecordCount = 0;
    return kStatusOk;
  }
  if (action == kRemoveFilter) {
    // The block keeps its size; the lower count alone retires the last slot. A series without a
    // filter still gives success.
    state->filterRecordCount = static_cast<std::int32_t>(removeRangeFilter(rangeFilters(*state), sim, index));
    return kStatusOk;
  }
  if (iterationFilter) return buildIterationFilterOf(*state, sim, index, flags, lower, upper);
  return addRangeFilter(*state, makeRangeFilter(sim, index, flags, lower, upper));
}

// The 16-bit sim and index widen with their sign, so a negative index, which names an input, keeps
// its meaning.
int16_t VXK_SetFilter(int32_t inst, int16_t sim, int16_t index, int32_t flags, double lower, double upper,
                      int16_t action) {
  return VXK4_SetFilter(inst, sim, index, flags, lower, upper, action);
}
