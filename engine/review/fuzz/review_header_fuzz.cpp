// Build and run (from the repository root):
//   clang++-14 -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -Iengine/review -Iengine/src
//   -Iengine/sampling/include
//     -Iengine/include -Ialloc/include -Iplatform/win/include engine/review/review_header.cpp
//     engine/review/run_layout.cpp engine/review/fuzz/review_header_fuzz.cpp -o /tmp/review_header_fuzz
//   mkdir -p /tmp/review_corpus && /tmp/review_header_fuzz -max_len=1024 /tmp/review_corpus
//   engine/review/fuzz/regressions
// Inputs it finds go to engine/review/fuzz/regressions, which the tests replay.
#include <cstddef>
#include <cstdint>
#include <span>

#include "exercise_review_header.h"
#include "sampling/results_store_operations.h"

// The series moves of the layout are not exercised here; the loader's header checks are.
namespace vxk {
int16_t TransferValues(EngineInstanceState&, Transfer, int32_t, int32_t, int32_t, int32_t, int32_t, float*) {
  return 9;
}
}  // namespace vxk

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vxk::review_fuzz::ExerciseReviewHeaderBytes(std::as_bytes(std::span(data, size)));
  return 0;
}
