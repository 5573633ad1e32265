#include "vexa/win/replacing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <system_error>

#include "vexa/win/temp_files.h"

namespace vexa::win {
namespace {

std::filesystem::path folderOf(const std::filesystem::path& target) {
  return target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
}

// The process's umask, read without changing it (setting it to read it would race other threads' new files).
mode_t UserFileMask() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("Umask:")) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
  return 022;
}

}  // namespace

ReplacingFile::~ReplacingFile() { discard(); }

bool ReplacingFile::open(const std::filesystem::path& named, Permissions permissions, Links links) {
  discard();
  std::filesystem::path target = named;
  struct stat status {};
  bool exists = ::lstat(named.c_str(), &status) == 0;
  if (!exists && errno != ENOENT) return false;
  if (exists && S_ISLNK(status.st_mode) && links == Links::WrittenThrough) {
    // The link stays and its target gets the new content. A link to nothing is refused rather than replaced by
    // a file or made to create one where it points.
    std::error_code error;
    target = std::filesystem::canonical(named, error);
    if (error || ::stat(target.c_str(), &status) != 0) {
      errno = error.value() == ENOENT || errno == ENOENT ? ENOENT : EINVAL;
      return false;
    }
  }
  if (target.filename().empty() || (exists && !S_ISREG(status.st_mode) && !S_ISLNK(status.st_mode))) {
    errno = EINVAL;
    return false;
  }
  // A file of several names keeps them all: the content goes into the file itself at the commit, where a rename
  // would part the name saved from the others.
  inPlace_ = exists && S_ISREG(status.st_mode) && status.st_nlink > 1 && links == Links::WrittenThrough;
  target_ = target;
  if (!openTemporary()) return false;
  struct stat replaced {};
  const bool replacing = ::stat(target.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode);
  // A document root saves over another user's stays that user's (before the mode: a new owner clears set-id bits).
  // The suite's own files are not given away to whoever owned what stood in their place.
  if (replacing && links == Links::WrittenThrough && (replaced.st_uid != ::geteuid() || replaced.st_gid != ::getegid()))
    (void)!::fchown(fd_, replaced.st_uid, replaced.st_gid);
  if (permissions != Permissions::Private && replacing)
    ::fchmod(fd_, replaced.st_mode & 07777);
  else if (permissions == Permissions::OfUsersDocument)
    ::fchmod(fd_, 0666 & ~UserFileMask());
  return true;
}

bool ReplacingFile::openTemporary() {
  const std::filesystem::path folder = folderOf(target_);
  const std::string prefix = "." + target_.filename().string() + ".";
  removeStaleTempFiles(folder, prefix, ".tmp");
  // Another save of the same file may take the new file for a leftover between its creation and its hold, and
  // remove it: a file no longer there under its name is made again.
  for (int attempt = 0; attempt < 100; ++attempt) {
    try {
      temporary_ = createTempFile(folder, prefix, ".tmp");
    } catch (const std::system_error& failure) {
      errno = failure.code().value();
      return false;
    }
    fd_ = ::open(temporary_.c_str(), O_RDWR | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
    if (fd_ < 0 && errno != ENOENT) {
      const int error = errno;
      discard();
      errno = error;
      return false;
    }
    if (fd_ < 0) continue;
    holdFile(fd_);
    struct stat opened {};
    struct stat named {};
    if (::fstat(fd_, &opened) == 0 && ::lstat(temporary_.c_str(), &named) == 0 && opened.st_ino == named.st_ino &&
        opened.st_dev == named.st_dev)
      return true;
    ::close(fd_);
    fd_ = -1;
  }
  discard();
  errno = EAGAIN;
  return false;
}

bool ReplacingFile::write(std::span<const std::byte> bytes) {
  if (fd_ < 0) return false;
  if (stream_ && std::fflush(stream_) != 0) return false;
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return true;
}

bool ReplacingFile::write(std::string_view text) { return write(std::as_bytes(std::span(text.data(), text.size()))); }

std::FILE* ReplacingFile::stream() {
  if (fd_ < 0) return nullptr;
  if (!stream_) {
    // Close-on-exec as the descriptor itself: a program started meanwhile must not hold the file.
    const int copy = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return nullptr;
    stream_ = ::fdopen(copy, "w+b");
    if (!stream_) ::close(copy);
  }
  return stream_;
}

bool ReplacingFile::commit() {
  if (fd_ < 0) return false;
  bool complete = true;
  if (stream_) {
    complete = std::fflush(stream_) == 0 && !std::ferror(stream_);
    complete = std::fclose(stream_) == 0 && complete;
    stream_ = nullptr;
  }
  complete = complete && ::fsync(fd_) == 0;
  if (inPlace_) {
    complete = complete && copyIntoTarget();
    const int error = errno;
    discard();
    errno = error;
    return complete;
  }
  // Renamed while it is still open and held: closed first, it would be free for another save of the same file to
  // take for a leftover and remove.
  if (!complete || ::rename(temporary_.c_str(), target_.c_str()) != 0) {
    const int error = errno;
    discard();
    errno = error;
    return false;
  }
  temporary_.clear();
  ::close(fd_);  // flushed to disk already
  fd_ = -1;
  // Makes the rename itself durable; a failure here leaves a complete file either way.
  const int folder = ::open(folderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return true;
}

bool ReplacingFile::copyIntoTarget() {
  struct stat complete {};
  if (::fstat(fd_, &complete) != 0) return false;
  const int target = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (target < 0) return false;
  struct stat status {};
  bool done = ::fstat(target, &status) == 0 && S_ISREG(status.st_mode);
  if (!done) errno = EINVAL;
  // The room for the new content is had before the old is touched: a full disk fails the save, the file whole.
  if (done && complete.st_size > 0) {
    const int error = ::posix_fallocate(target, 0, complete.st_size);
    if (error != 0 && error != EOPNOTSUPP && error != EINVAL) {
      errno = error;
      done = false;
    }
  }
  char buffer[65536];
  for (off_t at = 0; done && at < complete.st_size;) {
    const ssize_t n = ::pread(fd_, buffer, sizeof buffer, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      done = false;
      break;
    }
    for (ssize_t written = 0; done && written < n;) {
      const ssize_t w = ::pwrite(target, buffer + written, static_cast<std::size_t>(n - written), at + written);
      if (w < 0 && errno == EINTR) continue;
      done = w > 0;
      if (done) written += w;
    }
    at += n;
  }
  done = done && ::ftruncate(target, complete.st_size) == 0 && ::fsync(target) == 0;
  const int error = errno;
  done = ::close(target) == 0 && done;
  if (!done) errno = error;
  return done;
}

void ReplacingFile::discard() {
  if (stream_) std::fclose(stream_);
  stream_ = nullptr;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

std::string replaceFailureReason(const std::filesystem::path& target, int error) {
  if (error == EINVAL) return "not a regular file";
  std::error_code unread;
  if (error == ENOENT && std::filesystem::is_symlink(target, unread)) {
    std::filesystem::path pointed = std::filesystem::read_symlink(target, unread);
    if (pointed.is_relative()) pointed = folderOf(target) / pointed;
    return "a link to " + pointed.lexically_normal().string() + ", which does not exist";
  }
  return std::generic_category().message(error);
}

bool replaceFileContent(const std::filesystem::path& target, std::string_view content,
                        ReplacingFile::Permissions permissions, ReplacingFile::Links links) {
  ReplacingFile file;
  return file.open(target, permissions, links) && file.write(content) && file.commit();
}

}  // namespace vexa::win
