// The event through which a process that waits for a handshake word of the engine instance (the real-time
// state and interval, the convergence phase and interval, the stop request, the busy flag) learns that one
// changed: the engine signals it whenever one of them is set. The words stay what counts; the event only
// ends a wait at once instead of at the waiter's next look.
#pragma once

#include <cstdint>
#include <string_view>

namespace vxk {

inline constexpr std::string_view kHandshakeEventName = "VXK_Handshake event";

// The real-time state while the simulating process waits for the user's answer to a question ("Halt
// simulation?"): the run stands, and the results program leaves that time out of the run's time as it leaves
// out a pause. The simulating process sets the state back to up to date after the answer.
inline constexpr int16_t kRealTimeHeldByQuestion = 4;

}  // namespace vxk
