// Frees what the function list and the clipboard collection of an instance hold, at the instance's release.
#pragma once

#include "instance_state.h"

namespace vxk::functionlist {

void ReleaseFunctionListData(EngineInstanceState& state);

}  // namespace vxk::functionlist
