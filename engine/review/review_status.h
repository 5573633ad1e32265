// The engine error codes that saving and loading reviews return (texts in the engine's table).
#pragma once

#include <cstdint>

namespace vxk {

inline constexpr int16_t kReviewOk = 0;
inline constexpr int16_t kReviewParameterError = 1;
inline constexpr int16_t kReviewOutOfDiskSpace = 11;
inline constexpr int16_t kReviewOutOfMemory = 12;
inline constexpr int16_t kReviewOpenError = 22;   // "Error opening review file"
inline constexpr int16_t kReviewWriteError = 24;  // "Error writing to review file"
inline constexpr int16_t kReviewReadError = 25;   // "Error reading from review file"
inline constexpr int16_t kSamplesOpenError = 39;  // "Error opening samples file"
inline constexpr int16_t kSamplesMismatch = 15;   // the samples file is not the one saved with the review

}  // namespace vxk
