// The two forms of a review: the plain file (with its samples file) and the stream "VXKLIB Data" of a
// compound file. Each saves the attached instance's run or loads one into it (statuses: vxk/review_files.h).
#pragma once

#include <cstdint>
#include <filesystem>

#include <vexa/compound/corvcompf.h>

#include "instance_state.h"

namespace vxk {

inline constexpr char kReviewStreamName[] = CORVCOMPF_REVIEW_STREAM;  // "VXKLIB Data"
inline constexpr int32_t kReviewStreamVersion = 400;

// The samples file beside a plain review file: extension ".QLS" for ".QLD" (in any letter case), else ".SMP".
std::filesystem::path SamplesFilePath(const std::filesystem::path& reviewFile);

int16_t SavePlainReview(EngineInstanceState& state, const std::filesystem::path& path);
int16_t LoadPlainReview(EngineInstanceState& state, const std::filesystem::path& path);

// inst is handed on to the model-information exports.
int16_t SaveCompoundReview(int32_t inst, EngineInstanceState& state, const std::filesystem::path& path);
int16_t LoadCompoundReview(int32_t inst, EngineInstanceState& state, const std::filesystem::path& path);

}  // namespace vxk
