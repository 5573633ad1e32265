// Choosing the uniform of each sample, and the input random numbers of a run by overall iteration.
#include "lifecycle/input_uniforms.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
constexpr float kBelowOneFloat = 0x1.fffffep-1f;  // the float before 1
static_assert(kBelowOneFloat < 1.0f && kBelowOneFloat + 0x1p-24f == 1.0f);

double DrawForInput(EngineInstanceState& state, int32_t iteration, int32_t input) {
  double u = NextOpenRandom(state.randomState);
  if (state.samplingMode == kLatinHypercube) {
    if (LatinHypercubeStrata* strata = Strata(state)) u = strata->pick(u, iteration, input);
  }
  return u;
}

// Fresh uniforms of every input of one iteration, drawn in input order, then moved into their Latin
// Hypercube strata when the sampling word is 3: the same numbers as DrawForInput for each input in turn
// (a pick draws nothing); the strata pick the simulation's later iterations ahead.
void DrawIteration(EngineInstanceState& state, int32_t iteration, double* u, std::size_t count) {
  LatinHypercubeStrata* strata = state.samplingMode == kLatinHypercube ? Strata(state) : nullptr;
  if (strata) {
    strata->drawIteration(state.randomState, iteration, state.iterationCount - 1, u, static_cast<int32_t>(count));
    return;
  }
  NextOpenRandoms(state.randomState, u, count);
}

// The run's tables in this process, or null when the process did not start the run.
RunTables* NumberTables(const EngineInstanceState& state) { return RunTablesAt(state, state.inputNumberTable); }

std::size_t InputSlots(const EngineInstanceState& state) {
  return static_cast<std::size_t>(std::max(state.inputCount, 0));
}

// The input random numbers of every overall iteration before `upTo` that has none yet (the caller holds
// the generation mutex).
int16_t GenerateUpTo(EngineInstanceState& state, int32_t upTo) {
  if (upTo <= state.generatedIterations) return 0;
  RunTables* tables = NumberTables(state);
  InputNumberTable* entries = tables ? &tables->inputNumbers : nullptr;
  if (!entries || static_cast<std::size_t>(upTo) > entries->size() || state.iterationCount <= 0 ||
      state.generatedIterations < 0)
    return kParameterError;
  entries->fit(InputSlots(state));
  static std::vector<double> uniforms;  // one iteration's, under the mutex
  for (int32_t k = state.generatedIterations; k < upTo; ++k) {
    const int32_t r = k % state.iterationCount;
    if (r == 0) {
      if (state.fixedSeed) state.randomState = state.savedRandomState;
      if (state.runSamplingMode == kLatinHypercube) {
        if (LatinHypercubeStrata* strata = Strata(state)) strata->reset();
      }
    }
    float* entry = entries->place(static_cast<std::size_t>(k));
    if (!entry) return kOutOfMemory;  // the iterations before k stay generated
    uniforms.resize(InputSlots(state));
    DrawIteration(state, r, uniforms.data(), uniforms.size());
    StoreUniforms(uniforms.data(), entry, uniforms.size());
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

float StoredUniform(double u) {
  const float stored = static_cast<float>(u);
  return stored < 1.0f ? stored : kBelowOneFloat;
}

void StoreUniforms(const double* u, float* out, std::size_t count) {
  std::size_t i = 0;
#if defined(__SSE2__)
  // Four at a time: an iteration start stores every input's draw, and the compiler leaves this loop scalar.
  // The conversion rounds as the scalar one does, and the compare sends 1 (and a NaN) to the float below 1.
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128 belowOne = _mm_set1_ps(kBelowOneFloat);
  for (; i + 4 <= count; i += 4) {
    const __m128 stored = _mm_movelh_ps(_mm_cvtpd_ps(_mm_loadu_pd(u + i)), _mm_cvtpd_ps(_mm_loadu_pd(u + i + 2)));
    const __m128 below = _mm_cmplt_ps(stored, one);
    _mm_storeu_ps(out + i, _mm_or_ps(_mm_and_ps(below, stored), _mm_andnot_ps(below, belowOne)));
  }
#endif
  for (; i < count; ++i) out[i] = StoredUniform(u[i]);
}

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

int16_t TakeIterationNumbers(EngineInstanceState& state, int32_t n) {
  EngineMutexLock lock(EngineMutex::GenerateInputRandomNumbers);
  if (int16_t status = GenerateUpTo(state, n + 1)) return status;
  if (float* uniforms = IterationUniforms(state)) CopyNumbers(state, n, n + 1, uniforms);
  return 0;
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
  if (from >= 0 && to == from + 1)  // an iteration's end
    tables->inputNumbers.drop(static_cast<std::size_t>(from));
  else if (to > from && to > 0)
    tables->inputNumbers.drop(static_cast<std::size_t>(std::max(from, 0)), static_cast<std::size_t>(to));
}
