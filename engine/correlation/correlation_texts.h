// Ids of the engine's messages about correlation (texts in the engine's string table, by language).
#pragma once

namespace vxk::correlation {

inline constexpr int kStringCorrmatNotRegistered = 10;  // "Corrmat function call %d not previously registered"
inline constexpr int kStringMatrixInvalid = 11;         // "Your VEXA correlation matrix is invalid."
inline constexpr int kStringMatrixAtInvalid = 12;       // "The correlation matrix at %s is invalid."
inline constexpr int kStringRepairChoice = 13;          // "OK generates a corrected matrix and continues, ..."
inline constexpr int kStringCorrelating = 29;           // "Correlating..."

}  // namespace vxk::correlation
