// Build and run (from the repository root):
//   clang++-14 -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -Iplatform/compound/include
//     $(pkg-config --cflags libgsf-1) platform/compound/src/*.cpp engine/review/fuzz/compound_review_fuzz.cpp
//     $(pkg-config --libs libgsf-1) -o /tmp/compound_review_fuzz
//   mkdir -p /tmp/compound_corpus && /tmp/compound_review_fuzz -max_len=8192 -detect_leaks=0 -close_fd_mask=2
//     /tmp/compound_corpus engine/review/fuzz/compound_regressions
// (libgsf leaks a few bytes of its own for some damaged files and logs its complaints to stderr.)
// Inputs it finds go to engine/review/fuzz/compound_regressions, which the tests replay.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "exercise_compound_review.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "compound-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    return std::filesystem::path(pattern);
  }();
  vxk::review_fuzz::ExerciseCompoundReviewBytes(std::string_view(reinterpret_cast<const char*>(data), size), folder);
  return 0;
}
