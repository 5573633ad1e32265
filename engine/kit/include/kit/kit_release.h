// Frees what the kit's containers hold, at the instance's release.
#pragma once

#include "instance_state.h"

namespace vxk::kit {

// Empties the output list and the three name tables (a kit program that ended without VDK_Free). The array
// buffers are private blocks of the kit program's process and are not this process's to free.
void ReleaseKitData(EngineInstanceState& state);

}  // namespace vxk::kit
