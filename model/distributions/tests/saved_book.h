// The bytes of a workbook saved by the host, but for the time of saving that each entry of its zip file
// carries: two saves of an unchanged book give the same text.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace vxkmodel::testing {

inline std::string BookBytesWithoutSaveTimes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string bytes(std::istreambuf_iterator<char>(in), {});
  for (std::size_t at = 0; (at = bytes.find("PK", at)) != std::string::npos && at + 16 <= bytes.size(); at += 2) {
    if (bytes.compare(at + 2, 2, "\x03\x04") == 0) bytes.replace(at + 10, 4, 4, '\0');  // a local entry's header
    if (bytes.compare(at + 2, 2, "\x01\x02") == 0) bytes.replace(at + 12, 4, 4, '\0');  // its central directory entry
  }
  return bytes;
}

}  // namespace vxkmodel::testing
