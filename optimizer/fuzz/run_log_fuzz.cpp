// Build and run (from the repository root):
//   clang++-14 -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -Ioptimizer/include -Ioptimizer/src
//     -Ialloc/src/sub_heap -Iplatform/win/include optimizer/src/*.cpp optimizer/fuzz/run_log_fuzz.cpp
//     -Lbuild/bin -Lbuild/lib -lvexa_win -lcorvmem_sub_heap -Wl,-rpath,$PWD/build/bin -ldl -o /tmp/run_log_fuzz
//   mkdir -p /tmp/run_log_corpus && /tmp/run_log_fuzz -max_len=4096 /tmp/run_log_corpus optimizer/fuzz/regressions
// Inputs it finds go to optimizer/fuzz/regressions, which the tests replay.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gxlib/gxlib32.h>

#include "exercise_run_log.h"

namespace {

// The log readers, linked.
struct LinkedReaders {
  decltype(&::GxLogGetStatus) GxLogGetStatus = ::GxLogGetStatus;
  decltype(&::GxLogGetRecordCounts) GxLogGetRecordCounts = ::GxLogGetRecordCounts;
  decltype(&::GxLogGetHeaderData) GxLogGetHeaderData = ::GxLogGetHeaderData;
  decltype(&::GxLogGetConstraintInfo) GxLogGetConstraintInfo = ::GxLogGetConstraintInfo;
  decltype(&::GxLogGetChromosomeName) GxLogGetChromosomeName = ::GxLogGetChromosomeName;
  decltype(&::GxLogGetGeneName) GxLogGetGeneName = ::GxLogGetGeneName;
  decltype(&::GxLogGetRecord) GxLogGetRecord = ::GxLogGetRecord;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "run-log-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    return std::filesystem::path(pattern);
  }();
  gx::fuzz::ExerciseRunLogBytes(LinkedReaders{}, std::string_view(reinterpret_cast<const char*>(data), size), folder);
  return 0;
}
