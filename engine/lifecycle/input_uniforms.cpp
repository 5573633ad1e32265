// Choosing the uniform of each sample, and the input random numbers of a run by overall iteration.
#include "lifecycle/input_uniforms.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine_mutexes.h"
#include "instance_table.h"
#include "lifecycle/random_generator.h"
#include "lifecycle/run_services.h"
#include "random_seed.h"
#include "run_tables.h"
#include "vxk/lifecycle.h"

namespace vxk {
namespace {

constexpr int16_t kParameterError = 1;
constexpr int16_t kOutOfMemory = 12;
constexpr int16_t kLatinHypercube = 3;

double DrawForInput(EngineInstanceState& state, int32_t iteration, int32_t input) {
  double u = NextOpenRandom(state.randomState);
  if (state.samplingMode == kLatinHypercube) {
    if (LatinHypercubeStrata* strata = Strata(state)) u = strata->pick(u, iteration, input);
  }
  return u;
}

// Fresh uniforms of every input of one iteration, drawn in input order, then moved into their Latin
// Hypercube strata when the sampling word is 3: the same numbers as DrawForInput for each input in turn
// (a pick draws nothing), kept as StoredUniform keeps each; the strata pick the simulation's later
// iterations ahead.
void DrawIteration(EngineInstanceState& state, int32_t iteration, float* stored, std::size_t count) {
  LatinHypercubeStrata* strata = state.samplingMode == kLatinHypercube ? Strata(state) : nullptr;
  if (!strata) {
    NextOpenRandoms(state.randomState, stored, count);
    return;
  }
  strata->drawIteration(state.randomState, iteration, state.iterationCount - 1, stored, static_cast<int32_t>(count));
}

// The run's tables in this process, or null when the process did not start the run.
RunTables* NumberTables(const EngineInstanceState& state) { return RunTablesAt(state, state.inputNumberTable); }

std::size_t InputSlots(const EngineInstanceState& state) {
  return static_cast<std::size_t>(std::max(state.inputCount, 0));
}

// The input random numbers of every overall iteration before `upTo` that has none yet (the caller holds
// the generation mutex); those of the last into `last` instead of the table when it is given.
int16_t GenerateUpTo(EngineInstanceState& state, int32_t upTo, float* last = nullptr) {
  if (upTo <= state.generatedIterations) return 0;
  RunTables* tables = NumberTables(state);
  InputNumberTable* entries = tables ? &tables->inputNumbers : nullptr;
  if (!entries || static_cast<std::size_t>(upTo) > entries->size() || state.iterationCount <= 0 ||
      state.generatedIterations < 0)
    return kParameterError;
  entries->fit(InputSlots(state));
  for (int32_t k = state.generatedIterations; k < upTo; ++k) {
    const int32_t r = k % state.iterationCount;
    if (r == 0) {
      if (state.fixedSeed) state.randomState = state.savedRandomState;
      if (state.runSamplingMode == kLatinHypercube) {
        if (LatinHypercubeStrata* strata = Strata(state)) strata->reset();
      }
    }
    float* entry = last && k + 1 == upTo ? last : entries->place(static_cast<std::size_t>(k));
    if (!entry) return kOutOfMemory;  // the iterations before k stay generated
    DrawIteration(state, r, entry, InputSlots(state));
    state.generatedIterations = k + 1;
  }
  return 0;
}

// The numbers of the overall iterations from to to - 1 into `buffer`, one entry of the input count each.
void CopyNumbers(const EngineInstanceState& state, int32_t from, int32_t to, float* buffer) {
  RunTables* tables = NumberTables(state);
  const std::size_t slots = InputSlots(state);
  const InputNumberTable* entries =
      tables && tables->inputNumbers.slots() == std::max<std::size_t>(slots, 1) ? &tables->inputNumbers : nullptr;
  for (int32_t k = from; k < to; ++k, buffer += slots) {
    const float* present = entries && k >= 0 ? entries->find(static_cast<std::size_t>(k)) : nullptr;
    if (!present && entries && k == tables->straightIteration && tables->iterationUniforms.size() >= slots)
      present = tables->iterationUniforms.data();
    // An iteration without numbers reads as unset slots: its inputs then draw afresh.
    if (present)
      std::memcpy(buffer, present, slots * sizeof(float));
    else
      std::fill(buffer, buffer + slots, UnsetUniform());
  }
}

}  // namespace

void SetCurrentInputNumber(int32_t inputNumber) { inputSampling.currentInputNumber = inputNumber; }
int32_t CurrentInputNumber() { return inputSampling.currentInputNumber; }

void SetForcedUniform(double u) {
  inputSampling.forced = true;
  inputSampling.forcedUniform = u;
}

void DiscardForcedUniform() { inputSampling.forced = false; }

double NextInputUniform(int32_t iteration) {
  if (inputSampling.forced) {
    inputSampling.forced = false;
    return inputSampling.forcedUniform;
  }
  EngineInstanceState* state = AttachedInstance();
  if (!state) {
    // No instance: a generator of this process's own, so that a caller still gets a sound uniform.
    static RandomState own{1, 0, 0, 0, {}};
    return NextOpenRandom(own);
  }
  if (state->pendingIndepPair != -1 || state->pendingDepPair != -1) {
    std::optional<float> pair;
    if (state->pendingIndepPair != -1) {
      pair = PendingPairUniform(*state, state->pendingIndepPair, PairUniform::Independent);
      state->pendingIndepPair = -1;
    } else {
      pair = PendingPairUniform(*state, state->pendingDepPair, PairUniform::Dependent);
      state->pendingDepPair = -1;
    }
    if (pair) return *pair;
  }
  const int32_t input = inputSampling.currentInputNumber;
  float* slot = nullptr;
  if (float* uniforms = IterationUniforms(*state); uniforms && input >= 0 && input < state->inputCount)
    slot = &uniforms[input];
  if (slot && !IsUnsetUniform(*slot)) return *slot;
  double u = DrawForInput(*state, iteration, input);
  if (slot) *slot = StoredUniform(u);
  return u;
}

const float* FindIterationUniforms(const EngineInstanceState& state) {
  RunTables* tables = FindRunTables(state, state.iterationUniforms);
  return tables && !tables->iterationUniforms.empty() ? tables->iterationUniforms.data() : nullptr;
}

bool ConstantParametersInput(const EngineInstanceState& state, int32_t input) {
  const RunTables* tables = RunTablesAt(state, state.iterationUniforms);
  return tables && input >= 0 && static_cast<std::size_t>(input) < tables->constantInputs.size() &&
         tables->constantInputs[static_cast<std::size_t>(input)];
}

int16_t TakeIterationNumbers(EngineInstanceState& state, int32_t n) {
  EngineMutexLock lock(EngineMutex::GenerateInputRandomNumbers);
  // A run alone draws each iteration's numbers as it starts and lets go of them at its end: they go straight
  // into the iteration's uniforms, and the table never holds them.
  RunTables* tables = RunTablesAt(state, state.iterationUniforms);
  if (tables && tables == NumberTables(state) && !state.acceleratorRunning && n == state.generatedIterations &&
      tables->iterationUniforms.size() >= InputSlots(state)) {
    const int16_t status = GenerateUpTo(state, n + 1, tables->iterationUniforms.data());
    if (status == 0) tables->straightIteration = n;
    return status;
  }
  if (int16_t status = GenerateUpTo(state, n + 1)) return status;
  if (float* uniforms = IterationUniforms(state)) CopyNumbers(state, n, n + 1, uniforms);
  return 0;
}

void LetGoOfIterationNumbers(EngineInstanceState& state, int32_t n) {
  RunTables* tables = NumberTables(state);
  if (!tables || n < 0) return;
  if (tables->straightIteration == n) tables->straightIteration = -1;
  if (tables->inputNumbers.find(static_cast<std::size_t>(n)))
    VXK4_FreeInputRandomNumbers(state.instanceHandle, n, n + 1);
}

double NextPregeneratedUniform(int32_t iterationInSimulation, int32_t inputNumber) {
  EngineInstanceState* state = AttachedInstance();
  return state ? DrawForInput(*state, iterationInSimulation, inputNumber) : 0.5;
}

}  // namespace vxk

using namespace vxk;

int16_t VXK4_GenerateInputRandomNumbers(int32_t, int32_t upTo) {
  EngineInstanceState* state = AttachedInstance();
  if (!state) return kParameterError;
  EngineMutexLock lock(EngineMutex::GenerateInputRandomNumbers);
  return GenerateUpTo(*state, upTo);
}

int16_t VXK4_GetInputRandomNumbers(int32_t, int32_t from, int32_t to, float* buffer) {
  EngineInstanceState* state = AttachedInstance();
  if (!state) return kParameterError;
  EngineMutexLock lock(EngineMutex::GetInputRandomNumbers);
  if (from >= to || !buffer) return 0;
  CopyNumbers(*state, from, to, buffer);
  return 0;
}

int16_t VXK4_PutInputRandomNumbers(int32_t, int32_t from, int32_t to, const float* buffer) {
  EngineInstanceState* state = AttachedInstance();
  if (!state) return kParameterError;
  EngineMutexLock lock(EngineMutex::PutInputRandomNumbers);
  if (from >= to) return 0;
  if (!buffer || from < 0) return kParameterError;
  RunTables* tables = NumberTables(*state);
  InputNumberTable* entries = tables ? &tables->inputNumbers : nullptr;
  const std::size_t slots = InputSlots(*state);
  if (entries) entries->fit(slots);
  for (int32_t k = from; k < to; ++k, buffer += slots) {
    float* entry = entries ? entries->place(static_cast<std::size_t>(k)) : nullptr;
    if (!entry) {
      // Only the entries installed count as generated.
      state->generatedIterations = k;
      return entries && static_cast<std::size_t>(k) < entries->size() ? kOutOfMemory : kParameterError;
    }
    std::memcpy(entry, buffer, slots * sizeof(float));
  }
  state->generatedIterations = to;
  return 0;
}

void VXK4_FreeInputRandomNumbers(int32_t, int32_t from, int32_t to) {
  EngineInstanceState* state = AttachedInstance();
  if (!state) return;
  EngineMutexLock lock(EngineMutex::FreeInputRandomNumbers);
  RunTables* tables = NumberTables(*state);
  if (!tables) return;
  if (tables->straightIteration >= from && tables->straightIteration < to) tables->straightIteration = -1;
  if (from >= 0 && to == from + 1)  // an iteration's end
    tables->inputNumbers.drop(static_cast<std::size_t>(from));
  else if (to > from && to > 0)
    tables->inputNumbers.drop(static_cast<std::size_t>(std::max(from, 0)), static_cast<std::size_t>(to));
}
