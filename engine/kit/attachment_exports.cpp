// Attaching the kit program, the run settings, the small switches and the start word.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine_library.h"
#include "kit_state.h"
#include "shared_blocks.h"
#include "vxk/developer_kit.h"
#include "vxk/lifecycle.h"
#include "vxk/vxklib.h"

using namespace vxk;
using namespace vxk::kit;

namespace {

constexpr int16_t kSaveAllInputSamples = 2;
constexpr int32_t kMostReportedSimulations = 32767;
constexpr std::size_t kSimulationNameLength = sizeof(EngineInstanceState::simulationName) - 1;

// Empties the kit's tables and list; forgets the array buffers, freeing them when they are this process's
// (they are private blocks of the process that made them: a new kit program only forgets those it finds).
void ReleaseKitMemory(EngineInstanceState& state, bool freeArrayBuffers) {
  ClearOutputList(state);
  SetUpKitTables(state, 0);
  for (int i = 0; i < 2; ++i) {
    if (freeArrayBuffers && state.kitArrayBuffer[i] != 0) CorvMem().free(state.kitArrayBuffer[i]);
    state.kitArrayBuffer[i] = 0;
    state.kitArrayCapacity[i] = 0;
  }
}

// Stores (flag != 0) in a byte switch and returns its previous value.
int32_t Switch(uint8_t EngineInstanceState::*field, int32_t flag) {
  EngineInstanceState* state = Instance();
  if (state == nullptr) return 0;
  const int32_t before = state->*field ? 1 : 0;
  state->*field = flag != 0;
  return before;
}

}  // namespace

int16_t VDK_Init(uint32_t* handle) {
  Kit().baseIndex = 1;
  const int32_t attached = VXK4_Init(0);
  if (EngineInstanceState* state = Instance(); attached != 0 && state != nullptr) {
    state->useAtVexaInterface = 1;
    ReleaseKitMemory(*state, false);
    state->updateDisplayFlag = 0;
  }
  if (handle != nullptr) *handle = static_cast<uint32_t>(attached);
  return kOk;
}

int16_t VDK_Free() {
  EngineInstanceState* state = Instance();
  if (state == nullptr) return kParameterError;
  ReleaseKitMemory(*state, true);
  return VXK4_Free(state->instanceHandle);
}

void VDK_Settings(int16_t set, int16_t* samplingType, int16_t* seed, int16_t* simulations, int32_t* iterations,
                  int16_t* collectSamples) {
  EngineInstanceState* state = Instance();
  if (state == nullptr) return;
  const int32_t instance = state->instanceHandle;
  if (set != 0) {
    VXK4_SetSamplingType(instance, static_cast<uint16_t>(*samplingType));
    // -1 is the constant seed 1, not fixed (kit programs rely on it); every other value is fixed.
    VXK4_SetSeed(instance, *seed, *seed != -1);
    state->simulationCount = *simulations;
    state->iterationCount = *iterations == INT32_MIN ? INT32_MAX : std::abs(*iterations);
    state->autoIterations = *iterations < 0;
    state->saveInputSamplesMode = *collectSamples != 0 ? kSaveAllInputSamples : 0;
    return;
  }
  *samplingType = VXK4_GetSamplingType(instance);
  *seed = static_cast<int16_t>(state->seedCopy);
  *simulations = static_cast<int16_t>(std::min(state->simulationCount, kMostReportedSimulations));
  *iterations = state->autoIterations ? -state->iterationCount : state->iterationCount;
  *collectSamples = state->saveInputSamplesMode != 0;
}

int16_t VDK_BaseIndex(int16_t base) {
  if (base >= 0) Kit().baseIndex = base;
  return Kit().baseIndex;
}

int16_t VDK_MaxLabelledFunctions(int16_t n) {
  EngineInstanceState* state = Instance();
  if (state == nullptr) return 0;
  if (n >= 0) state->maxLabelledFunctions = n;
  return static_cast<int16_t>(state->maxLabelledFunctions);
}

int16_t VDK_SimName(char* text, int16_t set) {
  EngineInstanceState* state = Instance();
  if (state == nullptr || text == nullptr) return kOk;
  char* name = state->simulationName;
  if (set != 0) {
    // Documented: a longer name is cut at its 256th character.
    const std::size_t length = strnlen(text, kSimulationNameLength);
    std::memcpy(name, text, length);
    name[length] = '\0';
  } else {
    // The field is shared: its NUL is not taken on trust.
    const std::size_t length = strnlen(name, kSimulationNameLength);
    std::memcpy(text, name, length);
    text[length] = '\0';
  }
  return kOk;
}

int32_t VDK_UseAtVexaInterface(int32_t flag) { return Switch(&EngineInstanceState::useAtVexaInterface, flag); }

int32_t VDK_UpdateDisplay(int32_t flag) { return Switch(&EngineInstanceState::updateDisplayFlag, flag); }

int16_t VDK_IsSimRunning() {
  const EngineInstanceState* state = Instance();
  return state ? state->simulationRunning : 0;
}

int16_t VDK_SimShouldStart(int16_t value) {
  KitProcessValues& kit = Kit();
  if (value >= 0) kit.handshakeCopy = value;
  if (EngineInstanceState* state = Instance()) {
    if (value >= 0) state->kitStartHandshake = value;
    kit.handshakeCopy = state->kitStartHandshake;
  }
  return kit.handshakeCopy;
}

VDK_CAPITALS(VDK_Init, VDK_INIT)
VDK_CAPITALS(VDK_Free, VDK_FREE)
VDK_CAPITALS(VDK_Settings, VDK_SETTINGS)
VDK_CAPITALS(VDK_BaseIndex, VDK_BASEINDEX)
VDK_CAPITALS(VDK_MaxLabelledFunctions, VDK_MAXLABELLEDFUNCTIONS)
VDK_CAPITALS(VDK_SimName, VDK_SIMNAME)
VDK_CAPITALS(VDK_UseAtVexaInterface, VDK_USEATVEXAINTERFACE)
VDK_CAPITALS(VDK_UpdateDisplay, VDK_UPDATEDISPLAY)
VDK_CAPITALS(VDK_IsSimRunning, VDK_ISSIMRUNNING)
VDK_CAPITALS(VDK_SimShouldStart, VDK_SIMSHOULDSTART)
