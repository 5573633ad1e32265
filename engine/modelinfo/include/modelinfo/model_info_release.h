// Frees what the model information, the function lists and the simulation names hold in an instance.
#pragma once

#include "instance_state.h"

namespace vxk::modelinfo {

// Called when the last attachment of an instance goes: both sets, all four lists and the names.
void ReleaseModelInformation(EngineInstanceState& state);

}  // namespace vxk::modelinfo
