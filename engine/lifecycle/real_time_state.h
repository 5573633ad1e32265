// The real-time update handshake word, exchanged between the add-in and the results program under its
// named mutex.
#pragma once

#include <cstdint>

#include "instance_state.h"

namespace vxk {

// Stores `value` when it is 0 or more (a pause, 2, only while the state is 1) and returns the state.
int16_t SetRealTimeResultsState(EngineInstanceState& state, int16_t value);

}  // namespace vxk
