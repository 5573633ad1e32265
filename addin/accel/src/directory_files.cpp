#include "directory_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>

namespace kestra {
namespace {

// File systems whose files come from other machines: NFS, SMB, CIFS, SMB2, AFS, Ceph, FUSE (sshfs and alike).
constexpr long kSharedFileSystems[] = {0x6969, 0x517B, static_cast<long>(0xFF534D42), static_cast<long>(0xFE534D42),
                                       0x5346414F, 0x00C36400, 0x65735546};

}  // namespace

bool IsOnLocalDisk(const std::string& path) {
  struct statfs info {};
  if (statfs(path.c_str(), &info) != 0) return true;  // judged strictly when unknown
  for (long shared : kSharedFileSystems)
    if (static_cast<long>(info.f_type) == shared) return false;
  return true;
}

DirectoryFile& DirectoryFile::operator=(DirectoryFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

DirectoryFile::~DirectoryFile() {
  if (fd_ >= 0) close(fd_);
}

off_t DirectoryFile::Size() const {
  struct stat info {};
  return fd_ >= 0 && fstat(fd_, &info) == 0 ? info.st_size : -1;
}

FileOpening OpenTrusted(const std::string& path, int flags, DirectoryFile& file) {
  file = DirectoryFile();
  // Non-blocking: a fifo planted under the name must not hold the opener.
  const int fd = open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
  if (fd < 0) {
    if (errno == ENOENT) return FileOpening::Missing;
    // Something other than a regular file under the name (a link, a folder, a fifo) never becomes one.
    struct stat info {};
    if (errno == ELOOP || (lstat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))) return FileOpening::Refused;
    return FileOpening::Busy;
  }
  DirectoryFile opened(fd);
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return FileOpening::Refused;
  const std::string folder = path.substr(0, path.find_last_of('/') + 1);
  if (IsOnLocalDisk(folder.empty() ? "." : folder) && (info.st_uid != geteuid() || (info.st_mode & 022) != 0))
    return FileOpening::Refused;
  file = std::move(opened);
  return FileOpening::Opened;
}

FileOpening OpenExclusive(const std::string& path, int flags, DirectoryFile& file) {
  const FileOpening opening = OpenTrusted(path, flags, file);
  if (opening != FileOpening::Opened || flock(file.Fd(), LOCK_EX | LOCK_NB) == 0) return opening;
  file = DirectoryFile();
  return FileOpening::Busy;
}

bool CreateMarkerFile(const std::string& path) {
  DirectoryFile file;
  // Emptied only once it is known to be ours.
  if (OpenExclusive(path, O_WRONLY | O_CREAT, file) != FileOpening::Opened || ftruncate(file.Fd(), 0) != 0)
    return false;
  file = DirectoryFile();
  return RegularFileExists(path);
}

bool RegularFileExists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::optional<uint32_t> NumberedName(std::string_view name, std::string_view suffix, size_t digits) {
  if (name.size() != digits + suffix.size() || name.substr(digits) != suffix) return std::nullopt;
  uint32_t number = 0;
  for (size_t i = 0; i < digits; ++i) {
    if (name[i] < '0' || name[i] > '9') return std::nullopt;
    number = number * 10 + static_cast<uint32_t>(name[i] - '0');
  }
  return number;
}

}  // namespace kestra
