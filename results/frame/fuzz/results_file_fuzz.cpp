// Build and run (from the repository root, after scripts/build; the program's header brings in Qt's):
//   clang++-14 -std=c++20 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined $(pkg-config --cflags Qt6Widgets)
//     -Iresults/frame/src -Iresults/frame/include -Iengine/include -Iplatform/win/include
//     -Iplatform/automation/include -Iplatform/ui/include -Iplatform/charts/include -Iresults/stats/include
//     -Iresults/graphs/include
//     results/frame/src/results_file.cpp results/frame/fuzz/results_file_fuzz.cpp
//     -Lbuild/bin -lvexa_win $(pkg-config --libs Qt6Core) -Wl,-rpath,$PWD/build/bin -o /tmp/results_file_fuzz
//   mkdir -p /tmp/results_corpus && UBSAN_OPTIONS=halt_on_error=1 /tmp/results_file_fuzz -max_len=8192
//     -jobs=3 -workers=3 -runs=350000 /tmp/results_corpus results/frame/fuzz/regressions
// Inputs it finds go to results/frame/fuzz/regressions, which the tests replay. Last full run: 1,050,000
// executions (three jobs of 350,000), nothing found after the fixes of what it found before.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "exercise_results_file.h"

// The program's windows and engine are not exercised here, only the file's reader and writer.
namespace vxkrslts {
class MainWindow {};
ResultsProgram::ResultsProgram() = default;
ResultsProgram::~ResultsProgram() = default;
}  // namespace vxkrslts

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vxkrslts::fuzz::ExerciseResultsFileBytes(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
