// The event through which a process that waits for a handshake word of the engine instance (the real-time
// state and interval, the convergence phase and interval, the stop request, the busy flag) learns that one
// changed: the engine signals it whenever one of them is set. The words stay what counts; the event only
// ends a wait at once instead of at the waiter's next look.
#pragma once

#include <string_view>

namespace vxk {

inline constexpr std::string_view kHandshakeEventName = "VXK_Handshake event";

}  // namespace vxk
