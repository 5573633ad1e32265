// The engine error codes that the sampling and results-store code returns (texts in the engine's table).
#pragma once

#include <cstdint>

namespace vxk {

inline constexpr int16_t kStatusOk = 0;
inline constexpr int16_t kStatusParameterError = 1;
inline constexpr int16_t kStatusXPDisagree = 4;  // "x & p disagree"
inline constexpr int16_t kStatusArraySizeError = 5;
inline constexpr int16_t kStatusOpenTempFile = 6;   // "Error opening temporary file"
inline constexpr int16_t kStatusWriteTempFile = 8;  // "Error writing to temporary file"
inline constexpr int16_t kStatusReadTempFile = 9;   // "Error reading from temporary file"
inline constexpr int16_t kStatusOutOfDiskSpace = 11;  // "Out of disk space"
inline constexpr int16_t kStatusOutOfMemory = 12;
inline constexpr int16_t kStatusNoValidData = 13;
inline constexpr int16_t kStatusNoResultsView = 70;  // more than 10 processes use the results store

}  // namespace vxk
