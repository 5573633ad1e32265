// Reading a fit tab's data from a text file: one grid row per line, fields separated by TAB, ";" or the
// user's list separator; the first field goes to column 1 and, for a grid of two columns, the second to
// column 2. Sizes are bounded before anything is read into memory: a file that is too large, a line that is
// too long or a file that is not text is refused with a message naming the file.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "error_codes.h"

namespace vxkmodel {

inline constexpr std::uintmax_t kLargestImportFile = 64u << 20;
inline constexpr std::size_t kLongestImportLine = 64u << 10;
inline constexpr int32_t kMostImportLines = 100000;

struct ImportedText {
  // Per line its first and second field (the second empty for a one-column grid).
  std::vector<std::array<std::string, 2>> rows;
  // The file had more lines than the grid takes; only the first were read.
  bool cutShort = false;
  // Why the file was refused (status -4205 or -4203); empty when it was read.
  std::string refusal;
};

// `progress` is called every 100 lines with the line number and answers false to cancel (-4003).
ErrorCode ReadImportFile(const std::filesystem::path& path, int columns, const std::string& listSeparator,
                         ImportedText& out, const std::function<bool(int32_t line)>& progress);

}  // namespace vxkmodel
