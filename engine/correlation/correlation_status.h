// Engine error codes returned by the correlation functions (texts in the engine's message table).
#pragma once

#include <cstdint>

namespace vxk::correlation {

inline constexpr int16_t kStatusOk = 0;
inline constexpr int16_t kStatusParameterError = 1;      // "Parameter error"
inline constexpr int16_t kStatusNoConvergence = 2;       // "No convergence"
inline constexpr int16_t kStatusLockError = 3;           // "Error locking global memory"
inline constexpr int16_t kStatusOutOfMemory = 12;        // "Out of memory"
inline constexpr int16_t kStatusDepWithoutIndep = 17;    // "There is a VexaDep with no VexaIndep function"
inline constexpr int16_t kStatusInvalidDep = 18;         // "Invalid VexaDep function"
inline constexpr int16_t kStatusMultipleIndep = 20;      // "Multiple VexaIndep functions with the same ID"
inline constexpr int16_t kStatusNotSquare = 34;          // "The correlation matrix is not square"
inline constexpr int16_t kStatusInvalidColumn = 35;      // "Invalid column number"
inline constexpr int16_t kStatusNotInList = 46;          // "Function or output not in list"
inline constexpr int16_t kStatusListFull = 47;           // "Function or output list full"
inline constexpr int16_t kStatusCorrmatNotDefined = 49;  // "CORRMAT referenced but not defined"

}  // namespace vxk::correlation
