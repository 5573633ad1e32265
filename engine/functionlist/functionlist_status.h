// Engine error codes of the function list and the substitution (texts in the engine's message table).
#pragma once

#include <cstdint>

namespace vxk::functionlist {

inline constexpr int16_t kStatusOk = 0;
inline constexpr int16_t kStatusParameterError = 1;    // "Parameter error": a text too long for its buffer
inline constexpr int16_t kStatusNoClipboard = 1;       // the clipboard cannot be opened
inline constexpr int16_t kStatusLockFailed = 3;        // "Error locking global memory"
inline constexpr int16_t kStatusOutOfMemory = 12;      // "Out of memory"
inline constexpr int16_t kStatusIndepLast = 16;        // "A VexaIndep(c) or VexaDep(c) is the last function in a cell"
inline constexpr int16_t kStatusDepWithoutIndep = 17;  // "There is a VexaDep with no VexaIndep function"
inline constexpr int16_t kStatusInvalidDep = 18;       // "Invalid VexaDep function"
inline constexpr int16_t kStatusMultipleIndep = 20;    // "Multiple VexaIndep functions with the same ID"
inline constexpr int16_t kStatusCorrmatLast = 40;      // "There is a VexaCorrmat without a following Vexa function"

}  // namespace vxk::functionlist
