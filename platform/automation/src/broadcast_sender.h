// Broadcasts are sent by libvexa_automation_broadcast.so beside this library, loaded on the first one: it
// links the bus's reference library alone, so that a process that only broadcasts (a simulation that opens
// its book) maps neither Qt nor the rest of the bus side, whose loading cost it ten milliseconds.
#pragma once

#include <cstdint>

namespace vexa::automation {

inline constexpr char BroadcastSenderFile[] = "libvexa_automation_broadcast.so";
// The sender's one export: sends the broadcast and returns once the bus has it; false when nothing was sent.
inline constexpr char BroadcastSenderEntry[] = "VexaBroadcastWindowMessage";
using BroadcastSenderFunction = bool(uint32_t message, uint64_t wParam, int64_t lParam);

}  // namespace vexa::automation
