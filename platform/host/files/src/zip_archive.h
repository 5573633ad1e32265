// Zip archives through minizip, zlib's zip library (deflated parts expanded by ISA-L): reading parts of a
// package, and building one in memory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vexa::files {

class ZipReader {
 public:
  explicit ZipReader(const std::filesystem::path& path);  // throws BadFile (also for a part name there twice)
  ~ZipReader();
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;

  bool contains(std::string_view name) const;  // part names compare without case, as in a package
  // The whole part, checked against kMaxPartBytes and its CRC; nullopt when absent. Throws BadFile.
  // `watch`, when given, sees the part expanded so far after each piece, and may throw to stop the read there.
  using Watch = std::function<void(std::string_view expandedSoFar)>;
  std::optional<std::string> tryRead(std::string_view name, const Watch& watch = {}) const;
  std::string read(std::string_view name, const Watch& watch = {}) const;  // throws BadFile when absent
  // The part's expanded size as the archive records it; 0 when absent or unknown.
  uint64_t recordedSize(std::string_view name) const;

 private:
  // A part as the archive's directory records it.
  struct Part {
    uint64_t directoryOffset = 0, number = 0;  // where its directory entry is, for the library to go back to
    uint64_t size = 0;
    uint32_t crc = 0;
    uint16_t method = 0;
    bool encrypted = false;
  };
  const Part* find(std::string_view name) const;

  void* archive_ = nullptr;
  std::map<std::string, Part, std::less<>> parts_;  // by the name in lower case
};

// Builds a deflated zip archive from (name, content) pairs, in the order given.
std::string buildZip(const std::vector<std::pair<std::string, std::string>>& parts);

}  // namespace vexa::files
