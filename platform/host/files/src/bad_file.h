// What the format readers and the writer throw: a description of the fault without the file name,
// which readWorkbookFile and writeXlsx add when they turn it into a FileError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace vexa::files {

class BadFile : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Bounds on what a file may ask for: Excel's grid, and a cap on cells so that repeat counts in a
// small file cannot make us allocate without limit.
inline constexpr uint32_t kMaxRows = 1048576;
inline constexpr uint32_t kMaxColumns = 16384;
inline constexpr size_t kMaxCells = 20'000'000;
inline constexpr uint64_t kMaxPartBytes = 1ull << 30;

}  // namespace vexa::files
