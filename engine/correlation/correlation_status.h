// Engine error codes returned by the correlation functions (texts in the engine's message table).
#pragma once

#include <cstdint>

namespace vxk::correlation {

inline constexpr int16_t kStatusOk = 0;
inline constexpr int16_t kStatusParameterError = 1;        // "Parameter error"
inline constexpr int16_t kStatusNoConvergence = 2;         // "No convergence"
inline constexpr int16_t kStatusOutOfMemory = 12;          // "Out of memory"
inline constexpr int16_t kStatusNotInList = 46;            // "Function or output not in list"
inline constexpr int16_t kStatusListFull = 47;             // "Function or output list full"

}  // namespace vxk::correlation
