// Build and run (from the repository root; the engine and the layers under it built with clang's
// instrumentation into a folder of their own, the sanitizers' runtime shared between them and the harness):
//   rt=$(dirname $(clang++-14 -print-file-name=libclang_rt.asan-x86_64.so))
//   cmake -S . -B /tmp/engine-fuzz -G Ninja -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14
//     "-DCMAKE_C_FLAGS=-g -O1 -fsanitize=fuzzer-no-link,address,undefined"
//     "-DCMAKE_CXX_FLAGS=-g -O1 -fsanitize=fuzzer-no-link,address,undefined"
//     "-DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=address,undefined -shared-libsan -Wl,-rpath,$rt"
//     "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined -shared-libsan -Wl,-rpath,$rt"
//   cmake --build /tmp/engine-fuzz --target vxklib32 corvmem denslib32 vexa_win_testing -j3
//   clang++-14 -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -shared-libsan -Iengine/include
//     -Iplatform/win/include -Iplatform/compound/include engine/review/fuzz/review_stream_fuzz.cpp
//     /tmp/engine-fuzz/lib/libvexa_win_testing.a -L/tmp/engine-fuzz/bin -lvexa_win -lvexa_compound
//     -Wl,-rpath,/tmp/engine-fuzz/bin,-rpath,$rt -o /tmp/review_stream_fuzz
//   mkdir -p /tmp/review_stream_corpus /dev/shm/review-fuzz && chmod 700 /dev/shm/review-fuzz
//   TMPDIR=/dev/shm/review-fuzz VEXA_BIN_DIR=/tmp/engine-fuzz/bin LD_PRELOAD=$rt/libclang_rt.asan-x86_64.so
//     UBSAN_OPTIONS=halt_on_error=1
//     /tmp/review_stream_fuzz -max_len=16384 -close_fd_mask=2 -jobs=3 -workers=3 -runs=350000
//     /tmp/review_stream_corpus engine/review/fuzz/stream_regressions
// The sanitizers' runtime is preloaded to come first; the process's Windows folder and the engine's results
// stores are on tmpfs, where the project files' synced saves cost nothing; the engine reports some damage in
// message boxes, which go to stderr without a display.
// Inputs it finds go to engine/review/fuzz/stream_regressions, which the tests replay. Last full run:
// 1,050,000 executions (three jobs of 350,000), nothing found after the fixes of what it found before.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include <vexa/win/library.h>
#include <vexa/win/testing.h>

#include "exercise_review_stream.h"
#include "vxk/vxklib.h"

namespace {

// The engine of this process, loaded from the build's folder as callers load it, in a namespace and
// Windows folder of the process's own, with one attached instance for every input.
struct FuzzedEngine {
  FuzzedEngine()
      : library(vexa::win::Library::load(environment.binDirectory(), "VXKLIB32.DLL")),
        exports{library.bind<decltype(::VXK4_LoadReview)>("VXK4_LoadReview"),
                library.bind<decltype(::VXK4_SaveReview)>("VXK4_SaveReview")},
        handle(library.bind<decltype(::VXK4_Init)>("VXK4_Init")(0)),
        folder(environment.windowsDirectory() / "reviews") {
    if (handle == 0) std::abort();
    std::filesystem::create_directory(folder);
  }

  vexa::win::testing::TestEnvironment environment;
  vexa::win::Library library;
  vxk::review_fuzz::ReviewExports exports;
  int32_t handle;
  std::filesystem::path folder;
};

FuzzedEngine& Engine() {
  static FuzzedEngine engine;
  return engine;
}

}  // namespace

// Loaded before the first input, so that the engine's coverage counts from it.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Engine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedEngine& engine = Engine();
  vxk::review_fuzz::ExerciseReviewStreamBytes(std::string_view(reinterpret_cast<const char*>(data), size),
                                              engine.exports, engine.handle, engine.folder);
  return 0;
}
