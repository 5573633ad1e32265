// The statistics worksheet functions' cache: per data source and simulation, the values seen iteration by
// iteration with their sorted copy and running statistics; and where the functions may fill a missing
// record from outside a simulation (the data-source mode).
#pragma once

#include <cstdint>
#include <cstring>

#include "containers.h"
#include "vxk/sample_statistics.h"
#include "vxk/value_markers.h"

namespace kestra {

// A value that stands for no value: all 64 bits set.
inline constexpr double kMissingValue = vxk::kErrorDouble;
inline bool IsMissingValue(double value) { return vxk::isErrorValue(value); }

// The source cell: records compare on these eight bytes as a whole.
struct StatisticsKey {
  uint32_t sheetId;
  uint16_t row;
  uint8_t column;
  uint8_t zero;  // always 0
};
static_assert(sizeof(StatisticsKey) == 8);
inline bool SameKey(const StatisticsKey& a, const StatisticsKey& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The kind of a record's source: DataSourceKind (input, output, cell-reference target) or unidentified.
inline constexpr int16_t kUnidentifiedSource = -1;

struct StatisticsRecord {
  StatisticsKey key;
  int16_t kind;
  int32_t index;  // ignored for an unidentified source
  int32_t simulation;
  int32_t lastIteration;  // -1 when none was added
  SampleStatistics statistics;
  StatsAccumulator accumulator;
  int32_t statisticsIteration;      // -1 when never computed
  GrowableArray valuesByIteration;  // doubles; element i is iteration i + 1, gaps hold kMissingValue
  GrowableArray sortedValues;       // doubles, ascending
  double lastValue;
};

// Where a missing record may be loaded from outside a simulation.
inline constexpr uint16_t kSourceBothStores = 0xFFFF;
inline constexpr uint16_t kSourceEngineOnly = 0;
inline constexpr uint16_t kSourceHiddenSheetOnly = 2;
uint16_t& DataSourceMode();

// The live cache of the statistics functions (a GrowableArray of StatisticsRecord).
GrowableArray& StatisticsCache();
inline StatisticsRecord* CacheRecord(GrowableArray& cache, int32_t i) {
  return static_cast<StatisticsRecord*>(cache.data) + i;
}

void InitStatisticsRecord(StatisticsRecord* record, const StatisticsKey& key, int16_t kind, int32_t index,
                          int32_t simulation);
void FreeStatisticsRecord(StatisticsRecord* record);
// A copy owning copies of the source's arrays.
void CopyStatisticsRecord(StatisticsRecord* target, const StatisticsRecord& source);
StatisticsRecord* AppendStatisticsRecord(GrowableArray& cache, const StatisticsRecord& record);
// Frees every record's arrays and the cache's storage.
void FreeStatisticsCache(GrowableArray& cache);
// Record i of the target becomes a copy of the source's record i; the target's later records stay.
void CopyStatisticsCache(GrowableArray& target, const GrowableArray& source);

StatisticsRecord* FindStatisticsRecord(const StatisticsKey& key, int16_t kind, int32_t index, int32_t simulation);
StatisticsRecord* FindOrAddStatisticsRecord(const StatisticsKey& key, double value, int16_t kind, int32_t index,
                                            int32_t simulation);
// Adds the value of the driver's current iteration once: a second call in the same iteration adds nothing.
void AddIterationValue(StatisticsRecord* record, double value);
// Appends a value of a stored series (iteration by iteration) to the record.
void AppendStoredValue(StatisticsRecord* record, double value);
void UpdateRecordStatistics(StatisticsRecord* record);
// Fills a new record of the cache with the engine's stored values of that series; false when it has none.
bool LoadRecordFromEngine(const StatisticsKey& key, int16_t kind, int32_t index, int32_t simulation);

}  // namespace kestra
