// The uniforms that sampling starts from. The sampling dispatcher sets the input being sampled and asks
// NextInputUniform for its uniform; the correlation functions leave one-shot uniforms for the next
// sample. All of it acts on this process's attached instance, on the caller's one thread.
#pragma once

#include <cstdint>

namespace vxk {

struct EngineInstanceState;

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
// The same for `input` of `state`, the attached instance, in its current iteration, made the current
// input: the uniform fixed for the iteration is read straight from the iteration's table.
double InputUniform(EngineInstanceState& state, int32_t input);

// A fresh uniform for input `inputNumber` in `iterationInSimulation`, moved into a Latin Hypercube stratum
// when the sampling word is 3: the pre-generation of a run's input random numbers.
double NextPregeneratedUniform(int32_t iterationInSimulation, int32_t inputNumber);

// The uniform as the float kept in the tables: never rounded up to 1.
float StoredUniform(double u);

}  // namespace vxk
