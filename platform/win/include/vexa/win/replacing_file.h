// A file replaced, never rewritten in place: the new content goes to a temporary file created exclusively
// beside the target, is flushed to disk and renamed over the target only when complete. A failed or abandoned
// save leaves the old file as it was and no temporary file; leftovers of saves that a kill cut short are
// removed when the next save of the same file opens. What is not a regular file (a folder, FIFO, device or
// socket) is refused and left as it is. A link in the target's place is replaced by the file, so that a link
// planted among the suite's own files cannot steer a save elsewhere; a document the user saves is written
// through its link instead (the link stays, its regular target gets the content; a link to nothing or to what is
// not a regular file is refused), and a document with other hard links is written into in place once its new
// content is complete, so that every name shows it.
#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "vexa/win/export.h"

namespace vexa::win {

class VEXA_WIN_API ReplacingFile {
 public:
  // A new file is private to the user (0600); a replaced one may keep the permissions it had. A document the
  // user saves is made as the user's umask makes new files, and keeps its permissions when replaced.
  enum class Permissions { Private, OfReplacedFile, OfUsersDocument };
  enum class Links { Replaced, WrittenThrough };

  ReplacingFile() = default;
  ~ReplacingFile();  // an uncommitted file is removed
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // Creates the new file beside `target` (beside its regular target when a link is written through); false
  // (errno set: EINVAL when `target` is not a regular file, ENOENT for a link to nothing) when it cannot be
  // created. A replaced document keeps its owner where the user may give it (root).
  bool open(const std::filesystem::path& target, Permissions permissions = Permissions::Private,
            Links links = Links::Replaced);
  // False on a short or failed write.
  bool write(std::span<const std::byte> bytes);
  bool write(std::string_view text);
  // A stdio stream on the new file, for writers that need one (flushed by commit); null when not open.
  std::FILE* stream();
  // Flushes the new file to disk and renames it over the target (or copies it into a target of several names);
  // false (errno set, the target untouched) on failure.
  bool commit();

  const std::filesystem::path& temporaryPath() const { return temporary_; }

 private:
  bool openTemporary();
  bool copyIntoTarget();
  void discard();

  std::filesystem::path target_;
  std::filesystem::path temporary_;
  int fd_ = -1;
  std::FILE* stream_ = nullptr;
  bool inPlace_ = false;
};

// Replaces `target` by `content` in one step; false (errno set) on failure, the old file untouched.
VEXA_WIN_API bool replaceFileContent(const std::filesystem::path& target, std::string_view content,
                                     ReplacingFile::Permissions permissions = ReplacingFile::Permissions::Private,
                                     ReplacingFile::Links links = ReplacingFile::Links::Replaced);

// The reason of a failed save of `target` for messages: "not a regular file" for EINVAL, the missing file a link
// names, else the error's text.
VEXA_WIN_API std::string replaceFailureReason(const std::filesystem::path& target, int error);

}  // namespace vexa::win
