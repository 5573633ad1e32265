// Status codes returned by the statistics functions (texts in the engine's message table).
#pragma once

#include <cstdint>

namespace vxk::stats {

inline constexpr std::int16_t kStatusOk = 0;
inline constexpr std::int16_t kStatusParameterError = 1;  // "Parameter error"
inline constexpr std::int16_t kStatusOutOfMemory = 12;    // "Out of memory"
inline constexpr std::int16_t kStatusNoValidData = 13;    // "No valid data"

}  // namespace vxk::stats
