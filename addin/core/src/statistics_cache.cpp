/*
 * Keeps one process-wide array of records, each holding the values of one source in one
 * simulation. During a run FindOrAddStatisticsRecord finds or appends the record and adds the
 * current iteration's value, and UpdateRecordStatistics then takes that value into the running
 * sums. Outside a run LoadRecordFromEngine appends a whole stored series, and the statistics come
 * from the sorted copy in one pass. A record owns two arrays, so it is copied and freed through
 * the functions here, not by plain assignment.
 */
#include "statistics_cache.h"

#include <vector>

#include "addin_state.h"
#include "engine_binding.h"
#include "run_state.h"
#include "vxk/lifecycle.h"
#include "vxk/results_store.h"

namespace kestra {
namespace {

constexpr int16_t kReadMode = 1;
constexpr int16_t kNoFilter = 0;

GrowableArray cache{};

void CopyArray(GrowableArray* target, const GrowableArray& source) {
  // After the plain assignment in CopyStatisticsRecord the target still points at the source's
  // storage, which must be neither written nor released through it.
  InitArray(target);
  for (int32_t i = 0; i < source.count; ++i)
    *static_cast<double*>(ArrayElementAt(target, i, sizeof(double))) = static_cast<const double*>(source.data)[i];
}

// The index counts only for an identified source: two records of kind -1 for the same cell and
// simulation match even with index 0 and index 5.
bool SameRecord(const StatisticsRecord& r, const StatisticsKey& key, int16_t kind, int32_t index, int32_t simulation) {
  return SameKey(r.key, key) && r.kind == kind && (kind == kUnidentifiedSource || r.index == index) &&
         r.simulation == simulation;
}

}  // namespace

uint16_t& DataSourceMode() {
  static uint16_t mode = kSourceBothStores;
  return mode;
}

GrowableArray& StatisticsCache() { return cache; }

void InitStatisticsRecord(StatisticsRecord* record, const StatisticsKey& key, int16_t kind, int32_t index,
                          int32_t simulation) {
  std::memset(record, 0, sizeof *record);
  record->key = key;
  // SameKey compares all eight bytes, so a stray value here would keep equal cells from matching.
  record->key.zero = 0;
  record->kind = kind;
  record->index = index;
  record->simulation = simulation;
  // Iterations count from 0, so -1 keeps iteration 0 from being taken as already added or
  // computed.
  record->lastIteration = -1;
  record->statisticsIteration = -1;
}

void FreeStatisticsRecord(StatisticsRecord* record) {
  FreeArray(&record->valuesByIteration);
  FreeArray(&record->sortedValues);
}

void CopyStatisticsRecord(StatisticsRecord* target, const StatisticsRecord& source) {
  *target = source;
  CopyArray(&target->valuesByIteration, source.valuesByIteration);
  CopyArray(&target->sortedValues, source.sortedValues);
}

// The record is copied with its arrays, so the caller still frees its own. The returned pointer
// lies inside the array's storage, which a later append can move.
StatisticsRecord* AppendStatisticsRecord(GrowableArray& target, const StatisticsRecord& record) {
  const int32_t at = target.count;
  auto* slot = static_cast<StatisticsRecord*>(ArrayElementAt(&target, at, sizeof(StatisticsRecord)));
  if (!ArrayHasStorage(&target) || target.capacity <= at) {
    target.count = at;  // no room: the cache stays as it was
    return nullptr;
  }
  CopyStatisticsRecord(slot, record);
  return slot;
}

void FreeStatisticsCache(GrowableArray& target) {
  for (int32_t i = 0; i < target.count; ++i) FreeStatisticsRecord(CacheRecord(target, i));
  FreeArray(&target);
}

void CopyStatisticsCache(GrowableArray& target, const GrowableArray& source) {
  for (int32_t i = 0; i < source.count; ++i) {
    // Must be read before ArrayElementAt extends the array: an old slot owns arrays to free, a new
    // one holds no record yet.
    const bool existed = i < target.count;
    auto* slot = static_cast<StatisticsRecord*>(ArrayElementAt(&target, i, sizeof(StatisticsRecord)));
    if (!ArrayHasStorage(&target) || target.capacity <= i) return;
    if (existed) FreeStatisticsRecord(slot);
    CopyStatisticsRecord(slot, *CacheRecord(const_cast<GrowableArray&>(source), i));
  }
}

StatisticsRecord* FindStatisticsRecord(const StatisticsKey& key, int16_t kind, int32_t index, int32_t simulation) {
  for (int32_t i = 0; i < cache.count; ++i) {
    StatisticsRecord* record = CacheRecord(cache, i);
    if (SameRecord(*record, key, kind, index, simulation)) return record;
  }
  return nullptr;
}

StatisticsRecord* FindOrAddStatisticsRecord(const StatisticsKey& key, double value, int16_t kind, int32_t index,
                                            int32_t simulation) {
  StatisticsRecord* record = FindStatisticsRecord(key, kind, index, simulation);
  if (record == nullptr) {
    StatisticsRecord fresh;
    InitStatisticsRecord(&fresh, key, kind, index, simulation);
    record = AppendStatisticsRecord(cache, fresh);
    if (record == nullptr) return nullptr;
  }
  AddIterationValue(record, value);
  return record;
}

void AddIterationValue(StatisticsRecord* record, double value) {
  const int32_t iteration = Run().driverIteration;
  if (record->lastIteration == iteration) return;
  record->lastIteration = iteration;
  record->lastValue = value;
  InsertSortedDouble(&record->sortedValues, value);
  // Skipped iterations are filled so that the position keeps telling the iteration: with 2
  // elements and iteration 4, elements 2 and 3 become kMissingValue and the value goes to element
  // 4. The sorted copy gets no such gaps.
  for (int32_t i = record->valuesByIteration.count; i < iteration; ++i)
    *static_cast<double*>(ArrayElementAt(&record->valuesByIteration, i, sizeof(double))) = kMissingValue;
  *static_cast<double*>(ArrayElementAt(&record->valuesByIteration, iteration, sizeof(double))) = value;
}

void AppendStoredValue(StatisticsRecord* record, double value) {
  *static_cast<double*>(ArrayElementAt(&record->valuesByIteration, record->valuesByIteration.count, sizeof(double))) =
      value;
  InsertSortedDouble(&record->sortedValues, value);
}

void UpdateRecordStatistics(StatisticsRecord* record) {
  const RunState& run = Run();
  const bool active = run.runInProgress;
  if (active && record->simulation != run.driverSimulation) return;
  // Without this check a second formula on the same source would put lastValue into the
  // accumulator twice in one iteration.
  if (record->statisticsIteration == run.driverIteration) return;
  if (active) {
    // One value more in the running sums: the cost per iteration stays the same as the run grows.
    ENGINE(VXK4_CalcDoubleArrayStats)(1, 1, &record->lastValue, &record->accumulator, &record->statistics);
  } else {
    ENGINE(VXK4_CalcDoubleArrayStats)
    (1, record->sortedValues.count, static_cast<const double*>(record->sortedValues.data), nullptr,
     &record->statistics);
  }
  record->statisticsIteration = run.driverIteration;
}

// Appends without looking for an existing record, so the caller searches first, as FindRecord
// does; a duplicate would stay hidden behind the first match.
bool LoadRecordFromEngine(const StatisticsKey& key, int16_t kind, int32_t index, int32_t simulation) {
  const int32_t handle = Addin().engineHandle;
  int32_t simulations = 0, current = 0, iterations = 0, iteration = 0, strata = 0;
  if (ENGINE(VXK4_SetGetSimulationParameters)(handle, kReadMode, &simulations, &current, &iterations, &iteration,
                                              &strata) != 0 ||
      simulations <= 0 || iterations <= 0)
    return false;
  std::vector<float> values(static_cast<std::size_t>(iterations));
  if (ENGINE(VXK4_GetFloatInputOrOutputData)(handle, kind, simulation, index, 0, iterations - 1, values.data(),
                                             kNoFilter) != 0)
    return false;
  StatisticsRecord fresh;
  InitStatisticsRecord(&fresh, key, kind, index, simulation);
  for (float value : values) AppendStoredValue(&fresh, vxk::widenValue(value));
  const bool appended = AppendStatisticsRecord(cache, fresh) != nullptr;
  // The cache has its own copy by now, or none; either way these arrays still belong to fresh.
  FreeStatisticsRecord(&fresh);
  return appended;
}

}  // namespace kestra
