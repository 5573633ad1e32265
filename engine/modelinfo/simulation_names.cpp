#include "modelinfo/simulation_names.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string>

#include "instance_table.h"
#include "modelinfo/model_info_blocks.h"
#include "shared_blocks.h"
#include "stored_texts.h"
#include "text_lists.h"

namespace vxk::modelinfo {
namespace {

// The name slots the array has room for; its size, not the run's simulation count, says how many.
std::span<CorvMemHandle> NameSlots(const EngineInstanceState& state) {
  auto* slots = LockSharedBlock<CorvMemHandle>(state.simulationNames);
  if (!slots) return {};
  return {slots, SharedBlockSize(state.simulationNames) / sizeof(CorvMemHandle)};
}

// Makes room for `needed` names, keeping those already given; false when the array cannot grow.
bool MakeRoom(EngineInstanceState& state, int32_t needed) {
  std::span<CorvMemHandle> slots = NameSlots(state);
  if (slots.size() >= static_cast<std::size_t>(needed)) return true;
  std::optional<CorvMemHandle> bigger = NewHandleArray(needed);
  if (!bigger) return false;
  std::copy(slots.begin(), slots.end(), LockSharedBlock<CorvMemHandle>(*bigger));
  FreeBlock(state.simulationNames);
  state.simulationNames = *bigger;
  return true;
}

}  // namespace

void FreeSimulationNames(EngineInstanceState& state) {
  for (CorvMemHandle& name : NameSlots(state)) name = FreeSharedBlock(name);
  state.simulationNames = FreeBlock(state.simulationNames);
}

}  // namespace vxk::modelinfo

using namespace vxk;
using namespace vxk::modelinfo;

VXK_API int16_t VXK4_SetCurrentSimName(int32_t, const char* name) {
  EngineInstanceState* state = AttachedInstance();
  if (!state || !name || !state->simulationRunning || state->currentSimulation < 0 || !TextFits(name)) return 0;
  int32_t sim = state->currentSimulation;
  // A later run may have more simulations than the array was made for: it grows.
  if (!MakeRoom(*state, std::max(state->simulationCount, sim + 1))) return 0;
  CorvMemHandle& slot = NameSlots(*state)[static_cast<std::size_t>(sim)];
  if (slot == 0) slot = WriteTextBlock(name);  // the first name given for a simulation is kept
  return 0;
}

VXK_API int16_t VXK4_GetSimName(int32_t, int32_t sim, char* buffer) {
  if (!buffer) return 0;
  buffer[0] = '\0';
  const EngineInstanceState* state = AttachedInstance();
  if (!state || sim < 0 || sim >= state->simulationCount) return 0;
  std::span<CorvMemHandle> slots = NameSlots(*state);
  if (static_cast<std::size_t>(sim) >= slots.size()) return 0;
  if (std::optional<std::string> name = ReadTextBlock(slots[static_cast<std::size_t>(sim)])) CopyOut(*name, buffer);
  return 0;
}
