// Build and run (from the repository root):
//   clang++-14 -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -Iplatform/host/files/include
//     -Iplatform/host/files/src -Iplatform/win/include platform/win/src/windows1252.cpp
//     $(ls platform/host/files/src/*.cpp | grep -v -e xlsx_writer -e file_output)
//     platform/host/files/fuzz/workbook_fuzz.cpp -lminizip -lisal -lpugixml -o /tmp/workbook_fuzz
//   mkdir -p /tmp/workbook_corpus && /tmp/workbook_fuzz -max_len=4096 -timeout=20 -rss_limit_mb=4096
//     /tmp/workbook_corpus platform/host/files/fuzz/regressions
// Inputs it finds go to platform/host/files/fuzz/regressions, which the tests replay.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "exercise_workbook.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "workbook-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    return std::filesystem::path(pattern);
  }();
  vexa::files::fuzz::ExerciseWorkbookBytes(std::string_view(reinterpret_cast<const char*>(data), size), folder);
  return 0;
}
