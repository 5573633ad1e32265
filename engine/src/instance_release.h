// Frees what an instance record owns when its last attachment goes.
#pragma once

#include "instance_state.h"

namespace vxk {

// Frees the shared blocks that hang off the record (not the record, its correlation tables or its temp
// file) and clears their handles. Parts that add owned blocks free them here.
void ReleaseInstanceData(EngineInstanceState& state);

}  // namespace vxk
