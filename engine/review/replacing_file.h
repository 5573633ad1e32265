// A file written beside its target and put in the target's place only when complete: a failed save leaves
// the old file as it was. The new file is created exclusively and private to the user (0600).
#pragma once

#include <cstddef>
#include <filesystem>
#include <span>

namespace vxk {

class ReplacingFile {
 public:
  ReplacingFile() = default;
  ~ReplacingFile();  // an uncommitted file is removed
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // Creates the new file beside target; false when it cannot be created.
  bool open(const std::filesystem::path& target);
  // False on a short or failed write.
  bool write(std::span<const std::byte> bytes);
  // Flushes the new file to disk and renames it over the target; false (and the target untouched) on
  // failure.
  bool commit();

 private:
  void discard();

  std::filesystem::path target_;
  std::filesystem::path temporary_;
  int fd_ = -1;
};

}  // namespace vxk
