#include "own_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace gx {

int OpenOwnFile(const std::string& path, int flags, OwnFile how) {
  constexpr int kCreate = O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  struct stat status;
  if (how == OwnFile::Fresh) {
    if (::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid())
      ::unlink(path.c_str());
    return ::open(path.c_str(), flags | kCreate, 0600);
  }
  // Opened without waiting (a FIFO or a device in the file's place would hold the open) and looked at first.
  int file = ::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (file < 0)
    return errno == ENOENT && how == OwnFile::ExistingOrNew ? ::open(path.c_str(), flags | kCreate, 0600) : -1;
  if (::fstat(file, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid() || status.st_nlink != 1 ||
      ::fcntl(file, F_SETFL, ::fcntl(file, F_GETFL) & ~O_NONBLOCK) != 0) {
    ::close(file);
    return -1;
  }
  return file;
}

}  // namespace gx
