// Statuses of the model-information exports (texts in the engine's string table at 100 + code).
#pragma once

#include <cstdint>

namespace vxk::modelinfo {

inline constexpr int16_t kOk = 0;
inline constexpr int16_t kParameterError = 1;  // "Parameter error"
inline constexpr int16_t kOutOfMemory = 12;    // "Out of memory"
inline constexpr int16_t kWriteError = 24;     // "Error writing to review file"
inline constexpr int16_t kReadError = 25;      // "Error reading from review file"
inline constexpr int16_t kBadSet = 1000;

}  // namespace vxk::modelinfo
