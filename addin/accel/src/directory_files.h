// Files of a communication directory that other processes (on other machines too) write: opened without
// following links, as regular files only, and where the directory is on this machine's own disks, only when
// they are this user's and nobody else may write them. A shared network folder cannot be judged by owner.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestra {

// Whether `path` lies on a file system of this machine (not a network share), where owners can be judged.
bool IsOnLocalDisk(const std::string& path);

// An open file of the directory; closes at the end.
class DirectoryFile {
 public:
  DirectoryFile() = default;
  explicit DirectoryFile(int fd) : fd_(fd) {}
  DirectoryFile(DirectoryFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  DirectoryFile& operator=(DirectoryFile&& other) noexcept;
  ~DirectoryFile();
  bool Open() const { return fd_ >= 0; }
  int Fd() const { return fd_; }
  // The file's size, or -1.
  off_t Size() const;

 private:
  int fd_ = -1;
};

enum class FileOpening { Opened, Missing, Busy, Refused };

// Opens `path` with `flags` (O_CREAT makes it with mode 0600). Refused: a link, not a regular file, or on this
// machine's disks another user's or writable by others.
FileOpening OpenTrusted(const std::string& path, int flags, DirectoryFile& file);

// Opens `path` with `flags` (O_CREAT makes it with mode 0600), holding it exclusively (no other process that
// honours the lock reads or writes it meanwhile). Refused: a link, not a regular file, or on this machine's
// disks another user's or writable by others.
FileOpening OpenExclusive(const std::string& path, int flags, DirectoryFile& file);

// Makes (or empties) a marker file and says whether it is there.
bool CreateMarkerFile(const std::string& path);
// The path names a regular file (not a link, not a folder).
bool RegularFileExists(const std::string& path);

// The number in a name made of exactly `digits` decimal digits followed by `suffix`; none otherwise.
std::optional<uint32_t> NumberedName(std::string_view name, std::string_view suffix, size_t digits = 8);

}  // namespace kestra
