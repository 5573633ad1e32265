// Build and run (from the repository root, after a build in build/):
//   clang++-14 -std=c++20 -g -O1 -fsanitize=fuzzer -DASMJIT_STATIC -Iplatform/host/include
//     -Iplatform/host/files/include -Iplatform/host/src platform/host/fuzz/roads_fuzz.cpp
//     platform/host/src/native_chain.cpp -Lbuild/bin -Wl,-rpath,$PWD/build/bin -lvexa_host -lasmjit
//     -o /tmp/roads_fuzz
//   mkdir -p /tmp/roads_corpus && /tmp/roads_fuzz -max_len=600 -timeout=10 /tmp/roads_corpus
//     platform/host/fuzz/regressions
// Inputs it finds go to platform/host/fuzz/regressions, which the tests replay.
#include <cstddef>
#include <cstdint>

#include "exercise_roads.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vexa::host::fuzz::ExerciseRoads(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
