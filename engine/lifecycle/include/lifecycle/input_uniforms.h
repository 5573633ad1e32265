// The uniforms that sampling starts from. The sampling dispatcher sets the input being sampled and asks
// NextInputUniform for its uniform; the correlation functions leave one-shot uniforms for the next
// sample. All of it acts on this process's attached instance, on the caller's one thread.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "instance_state.h"
#include "lifecycle/stored_uniform.h"

namespace vxk {

// A float slot that holds no uniform yet: all 32 bits set.
inline constexpr uint32_t kUnsetUniformBits = 0xFFFFFFFFu;
inline bool IsUnsetUniform(float value) { return std::bit_cast<uint32_t>(value) == kUnsetUniformBits; }
inline float UnsetUniform() { return std::bit_cast<float>(kUnsetUniformBits); }

// The input being sampled and a forced uniform of this process's one sampling thread. Visible here so that
// a sample's common road (InputUniform) reads them without a call.
struct InputSampling {
  int32_t currentInputNumber = -1;
  bool forced = false;
  double forcedUniform = 0.0;
};
inline InputSampling inputSampling;

// The input being sampled (its call number, from 0); -1 when none.
void SetCurrentInputNumber(int32_t inputNumber);
int32_t CurrentInputNumber();

// A uniform that the next NextInputUniform returns as it stands (once).
void SetForcedUniform(double u);
// Drops a forced uniform that no sample took.
void DiscardForcedUniform();

// The uniform, strictly between 0 and 1, for the current input in `iteration` (within the simulation),
// first rule that applies: a forced uniform; the uniform of a pending correlation pair; the input's
// uniform already fixed for this iteration; a fresh draw of the instance's generator, moved into a Latin
// Hypercube stratum when the sampling word is 3, and kept as the input's uniform for the iteration.
double NextInputUniform(int32_t iteration);

struct RunTables;
// The run tables last found for a record and index (run_tables.h), with their iteration's uniforms (null
// when there are none), so that a sample reads the uniforms without a call. Forgotten whenever the uniforms'
// table is made or emptied.
struct LastFoundRunTables {
  const EngineInstanceState* record = nullptr;
  int32_t index = 0;
  RunTables* tables = nullptr;
  const float* iterationUniforms = nullptr;
};
inline LastFoundRunTables lastFoundRunTables;

// The current iteration's uniforms of `state` in this process, found through the record's index.
const float* FindIterationUniforms(const EngineInstanceState& state);
// Whether the model gives `input` of `state`'s run in this process the same parameters at every iteration
// (its call's arguments are constants): the same answer in every process of the run.
bool ConstantParametersInput(const EngineInstanceState& state, int32_t input);
// The current iteration's uniforms of `state` when the record names them for this process (null outside a
// run and while a macro runs).
inline const float* FixedIterationUniforms(const EngineInstanceState& state) {
  const LastFoundRunTables& last = lastFoundRunTables;
  if (last.record != &state || last.index != state.iterationUniforms) return FindIterationUniforms(state);
  return last.iterationUniforms;
}

// The same for `input` of `state`, the attached instance, in its current iteration, made the current
// input: the uniform fixed for the iteration is read straight from the iteration's table.
inline double InputUniform(EngineInstanceState& state, int32_t input) {
  inputSampling.currentInputNumber = input;
  if (!inputSampling.forced && state.pendingIndepPair == -1 && state.pendingDepPair == -1 && input >= 0 &&
      input < state.inputCount) {
    if (const float* uniforms = FixedIterationUniforms(state); uniforms && !IsUnsetUniform(uniforms[input]))
      return uniforms[input];
  }
  return NextInputUniform(state.currentIteration);
}

// A fresh uniform for input `inputNumber` in `iterationInSimulation`, moved into a Latin Hypercube stratum
// when the sampling word is 3: the pre-generation of a run's input random numbers.
double NextPregeneratedUniform(int32_t iterationInSimulation, int32_t inputNumber);

// Iteration start: the input random numbers of overall iteration `n` of `state` generated when they are not
// yet, and copied into the iteration's uniforms (drawn straight into them when the run is not spread over
// workers and `n` is the next to draw), under one hold of the generation mutex (the numbers are this
// process's own: another process never reads them). 0, or the status of the generation.
int16_t TakeIterationNumbers(EngineInstanceState& state, int32_t n);
// Iteration end of a run alone: the table's numbers of overall iteration `n`, when it holds them, let go of
// under the mutex that guards that (a run alone whose iteration took its numbers straight holds none).
void LetGoOfIterationNumbers(EngineInstanceState& state, int32_t n);

}  // namespace vxk
