// The instance table shared by every process that loads the engine, and the one instance this process is
// attached to.
#pragma once

#include <cstdint>

#include "instance_state.h"

namespace vxk {

inline constexpr int kInstanceSlots = 256;
inline constexpr uint32_t kHandleBit = 0x80000000u;

#pragma pack(push, 1)
// The engine's shared data section.
struct EngineSharedSection {
  char hostFileName[1032];
  char fitCellData[2][1032];
  CorvMemHandle instanceTable[kInstanceSlots];
  uint32_t firstExcelProcessId;
};
#pragma pack(pop)

// Made and dropped by the library's load and unload.
bool OpenSharedSection();
void CloseSharedSection();

// The section, or null when the engine did not load.
EngineSharedSection* SharedSection();

// The record this process is attached to, or null. Every export except VXK4_Init and VXK4_Free acts on
// it; callers refuse with a status (or a neutral result) when it is null.
EngineInstanceState* AttachedInstance();
// Where AttachedInstance's answer is kept, for the process's life: a sample's common road reads it there.
EngineInstanceState* const* AttachedInstancePlace();

}  // namespace vxk
