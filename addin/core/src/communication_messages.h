// The window messages the add-in broadcasts to the suite's other programs, registered by name.
#pragma once

#include <cstdint>
#include <string_view>

namespace kestra {

// The names, by product index.
inline constexpr std::string_view kCommunicationMessageNames[3] = {"Vexa communication", "Quillon communication",
                                                                   "VexaOptimizer communication"};

// Registers the three messages and keeps their numbers in the add-in's state.
void RegisterCommunicationMessages();

// Broadcasts the current product's message with `code` as first parameter; false when it could not be sent.
bool BroadcastCommunicationMessage(uint32_t code, int32_t secondParameter);

}  // namespace kestra
