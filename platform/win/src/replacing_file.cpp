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
      errno = EINVAL;
      return false;
    }
  }
  if (target.filename().empty() || (exists && !S_ISREG(status.st_mode) && !S_ISLNK(status.st_mode))) {
    errno = EINVAL;
    return false;
  }
  const std::filesystem::path folder = folderOf(target);
  const std::string prefix = "." + target.filename().string() + ".";
  removeStaleTempFiles(folder, prefix, ".tmp");
  try {
    temporary_ = createTempFile(folder, prefix, ".tmp");
  } catch (const std::system_error& failure) {
    errno = failure.code().value();
    return false;
  }
  target_ = target;
  fd_ = ::open(temporary_.c_str(), O_RDWR | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
  if (fd_ < 0) {
    const int error = errno;
    discard();
    errno = error;
    return false;
  }
  holdFile(fd_);
  struct stat replaced {};
  if (permissions != Permissions::Private && ::stat(target.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode))
    ::fchmod(fd_, replaced.st_mode & 07777);
  else if (permissions == Permissions::OfUsersDocument)
    ::fchmod(fd_, 0666 & ~UserFileMask());
  return true;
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
  complete = ::close(fd_) == 0 && complete;
  fd_ = -1;
  if (!complete || ::rename(temporary_.c_str(), target_.c_str()) != 0) {
    const int error = errno;
    discard();
    errno = error;
    return false;
  }
  temporary_.clear();
  // Makes the rename itself durable; a failure here leaves a complete file either way.
  const int folder = ::open(folderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return true;
}

void ReplacingFile::discard() {
  if (stream_) std::fclose(stream_);
  stream_ = nullptr;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

std::string replaceFailureReason(int error) {
  return error == EINVAL ? "not a regular file" : std::generic_category().message(error);
}

bool replaceFileContent(const std::filesystem::path& target, std::string_view content,
                        ReplacingFile::Permissions permissions, ReplacingFile::Links links) {
  ReplacingFile file;
  return file.open(target, permissions, links) && file.write(content) && file.commit();
}

}  // namespace vexa::win
