// The data section every process that loads the library shares: the heap's tables, the population table,
// the counters and the scratch slots.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gx {

inline constexpr int kHeapArrayLimit = 256;
inline constexpr int kPopulationLimit = 1000;
inline constexpr int kTempSlotCount = 16;
inline constexpr int kTempSlotBytes = 16;

#pragma pack(push, 1)
struct HeapArrayEntry {
  uint32_t capacity;  // bytes of the mapping as created
  uint32_t used;      // data bytes of the blocks handed out from it
};

struct PopulationTableEntry {
  uint32_t handle;  // the population handle
  uint32_t record;  // heap handle of its record; 0 marks a free entry
};

struct GxSharedSection {
  uint8_t firstAttach;  // 1 until the first process resets the heap tables
  uint32_t heapNameStamp;
  int16_t heapArrayCount;  // slots ever used
  HeapArrayEntry heapArrays[kHeapArrayLimit];
  uint32_t nextPopulationHandle;  // 0 is read as 1
  PopulationTableEntry populations[kPopulationLimit];
  int16_t highWaterMark;  // one more than the highest entry in use
  double globalChangeCount;
  int32_t attachedProcesses;
  uint8_t tempSlots[kTempSlotCount][kTempSlotBytes];
  uint8_t traceFileFresh;  // 1 until the first trace line starts the trace file anew
};
#pragma pack(pop)

static_assert(offsetof(GxSharedSection, heapArrays) == 7);
static_assert(offsetof(GxSharedSection, populations) == 7 + 256 * 8 + 4);
static_assert(sizeof(GxSharedSection) == 2059 + 8000 + 2 + 8 + 4 + 256 + 1);

}  // namespace gx
