// Zip archives over zlib: reading the parts of a package, and building one in memory. Only what packages
// use: one disk, stored or deflated parts, Zip64 records; encrypted parts are refused.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vexa::files {

class ZipReader {
 public:
  explicit ZipReader(const std::filesystem::path& path);  // reads the central directory; throws BadFile
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;

  bool contains(std::string_view name) const;  // part names compare without case, as in a package
  // The whole part, checked against kMaxPartBytes and its CRC; nullopt when absent. Throws BadFile.
  // `watch`, when given, sees the part expanded so far after each piece, and may throw to stop the read there.
  using Watch = std::function<void(std::string_view expandedSoFar)>;
  std::optional<std::string> tryRead(std::string_view name, const Watch& watch = {}) const;
  std::string read(std::string_view name, const Watch& watch = {}) const;  // throws BadFile when absent

 private:
  struct Entry {
    std::string name;
    uint16_t flags = 0;
    uint16_t method = 0;
    uint32_t crc = 0;
    uint64_t compressedSize = 0;
    uint64_t size = 0;
    uint64_t localHeader = 0;  // its offset in the file
  };
  const Entry* find(std::string_view name) const;
  std::string readAt(uint64_t offset, uint64_t count) const;  // fewer bytes when the file ends first

  mutable std::ifstream file_;
  uint64_t fileSize_ = 0;
  std::vector<Entry> entries_;
};

// Builds a deflated zip archive from (name, content) pairs, in the order given.
std::string buildZip(const std::vector<std::pair<std::string, std::string>>& parts);

}  // namespace vexa::files
