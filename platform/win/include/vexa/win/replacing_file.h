// A file replaced, never rewritten in place: the new content goes to a temporary file created exclusively
// beside the target, is flushed to disk and renamed over the target only when complete. A failed or abandoned
// save leaves the old file as it was and no temporary file; leftovers of saves that a kill cut short are
// removed when the next save of the same file opens.
#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string_view>

#include "vexa/win/export.h"

namespace vexa::win {

class VEXA_WIN_API ReplacingFile {
 public:
  // A new file is private to the user (0600); a replaced one may keep the permissions it had. A document the
  // user saves is made as the user's umask makes new files, and keeps its permissions when replaced.
  enum class Permissions { Private, OfReplacedFile, OfUsersDocument };

  ReplacingFile() = default;
  ~ReplacingFile();  // an uncommitted file is removed
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // Creates the new file beside `target`; false (errno set) when it cannot be created.
  bool open(const std::filesystem::path& target, Permissions permissions = Permissions::Private);
  // False on a short or failed write.
  bool write(std::span<const std::byte> bytes);
  bool write(std::string_view text);
  // A stdio stream on the new file, for writers that need one (flushed by commit); null when not open.
  std::FILE* stream();
  // Flushes the new file to disk and renames it over the target; false (errno set, the target untouched) on
  // failure.
  bool commit();

  const std::filesystem::path& temporaryPath() const { return temporary_; }

 private:
  void discard();

  std::filesystem::path target_;
  std::filesystem::path temporary_;
  int fd_ = -1;
  std::FILE* stream_ = nullptr;
};

// Replaces `target` by `content` in one step; false (errno set) on failure, the old file untouched.
VEXA_WIN_API bool replaceFileContent(const std::filesystem::path& target, std::string_view content,
                                     ReplacingFile::Permissions permissions = ReplacingFile::Permissions::Private);

}  // namespace vexa::win
