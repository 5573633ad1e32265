// Build and run (from the repository root):
//   clang++-14 -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -Ifitting/include -Ifitting/core
//     -Ifitting/data -Ifitting/fit -Iplatform/density/include -Iengine/include -Iplatform/win/include
//     fitting/core/{binary_file,dist_object,handles,numerics,fit_errors,library_binding}.cpp
//     fitting/data/{input_file,input_statistics,input_lookups}.cpp
//     fitting/fit/{fit_result,gof_tests,curve_fit,critical_tables}.cpp fitting/fuzz/fitting_files_fuzz.cpp
//     -Lbuild/bin -lvexa_win -Wl,-rpath,$PWD/build/bin -ldl -o /tmp/fitting_files_fuzz
//   mkdir -p /tmp/fitting_corpus && /tmp/fitting_files_fuzz -max_len=4096 /tmp/fitting_corpus fitting/fuzz/regressions
// Inputs it finds go to fitting/fuzz/regressions, which the tests replay.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "exercise_fitting_files.h"
#include "fit_driver.h"

// Fitting itself is not exercised here; the files' readers are.
namespace tailrix {
int16_t GetCurveFitStart(int16_t, const InputDataSet&, DistObject&, DistObject&) { return 0; }
}  // namespace tailrix

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tailrix::fuzz::ExerciseFittingFileBytes(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
