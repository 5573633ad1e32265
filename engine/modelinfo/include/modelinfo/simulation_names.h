// The names of the simulations of a run: an array of handles in a shared block, one name block each.
#pragma once

#include "instance_state.h"

namespace vxk::modelinfo {

// Frees every name and the array. For the start of a run, so that a new run names its simulations afresh.
void FreeSimulationNames(EngineInstanceState& state);

}  // namespace vxk::modelinfo
