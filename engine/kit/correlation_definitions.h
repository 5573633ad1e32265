// The correlation definition of a labelled function, applied just before each of its samples.
#pragma once

#include <cstdint>

#include "instance_state.h"

namespace vxk::kit {

// When the function is marked correlated, calls the engine's correlation entry point of its definition
// (matrix column, independent or dependent of a pair) with its ordinal as the input number, leaving the
// correlated uniform for the distribution entry point called next.
void ApplyCorrelation(EngineInstanceState& state, const char* name, int32_t ordinal);

}  // namespace vxk::kit
