// The engine's subtractive generator: every caller owns its 58-word state.
#pragma once

#include <cstddef>

#include "instance_state.h"

namespace vxk {

// The next number of the stream in [0, 1), a multiple of 1e-9; builds the table from the seed first when
// the state asks for it (a seed below 1 is replaced by a fresh one and kept).
double NextRandom(RandomState& state);
// The next number of the stream strictly between 0 and 1 (the numbers 0 are passed over).
double NextOpenRandom(RandomState& state);
// The next `count` numbers of NextOpenRandom, drawn in one go.
void NextOpenRandoms(RandomState& state, double* u, std::size_t count);
// The same kept as StoredUniform keeps each (lifecycle/stored_uniform.h), stored as they are drawn.
void NextOpenRandoms(RandomState& state, float* stored, std::size_t count);

// Restarts `state` from `seed` at its next draw.
void SeedRandomState(RandomState& state, int32_t seed);

}  // namespace vxk
