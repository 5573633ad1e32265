// Each population's own subtractive random generator, and the duplicate test of the generation step.
#pragma once

#include <cstdint>

#include "records.h"

namespace gx {

struct Population;

// Seed 0 is replaced by a time-based seed, a negative seed by the calendar time; the seed field keeps the
// seed really used, so that it repeats the run.
void SeedRandom(SubtractiveGenerator& generator, int32_t seed);
// [0, 1) in steps of 1e-9.
double RandomUniform(SubtractiveGenerator& generator);
// 0 .. n - 1 for n > 0.
int32_t RandomInteger(SubtractiveGenerator& generator, int32_t n);

// False when duplicates are not allowed and the organism to evaluate equals one of the population.
bool EvalOrganismIsNew(const Population& pop);

}  // namespace gx
