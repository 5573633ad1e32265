// The engine's messages about correlation (English texts; ids of the engine's message table).
#pragma once

#include <string_view>

namespace vxk::correlation {

inline constexpr std::string_view kMessageMatrixInvalid = "Your VEXA correlation matrix is invalid.";  // 11
inline constexpr std::string_view kMessageMatrixAtInvalid = "The correlation matrix at %s is invalid.";  // 12
inline constexpr std::string_view kMessageRepairChoice =  // 13
    "OK generates a corrected matrix and continues,\nCancel aborts the simulation";
inline constexpr std::string_view kMessageCorrelating = "Correlating...";  // 29

}  // namespace vxk::correlation
