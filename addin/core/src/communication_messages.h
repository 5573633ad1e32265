// The window messages the add-in broadcasts to the suite's other programs, registered by name.
#pragma once

#include <cstdint>
#include <string_view>

namespace kestra {

// The names, by product index.
inline constexpr std::string_view kCommunicationMessageNames[3] = {
    "Vexa communication", "Quillon communication", "VexaOptimizer communication"};

// The number of a registered message: the same name (compared without case) gives the same number,
// from 0xC000 up, as registered window messages have.
uint32_t RegisterCommunicationMessage(std::string_view name);

}  // namespace kestra
