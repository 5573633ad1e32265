#include "vexa/win/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>

namespace vexa::win {

namespace {

// A std::system_error whose text is the refusal alone: system_error's own text would repeat the error's
// text after it ("…: No such file or directory: No such file or directory").
class FileRefusal : public std::system_error {
 public:
  FileRefusal(int error, std::string text)
      : std::system_error(error, std::generic_category()), text_(std::move(text)) {}
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  std::string text_;
};

}  // namespace

int openRegularFile(const std::filesystem::path& path, std::uintmax_t maxSize) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat status {};
  int error = 0;
  if (fstat(fd, &status) != 0)
    error = errno;
  else if (!S_ISREG(status.st_mode))
    error = EINVAL;
  else if (static_cast<std::uintmax_t>(status.st_size) > maxSize)
    error = EFBIG;
  else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
    error = errno;
  if (error == 0) return fd;
  ::close(fd);
  errno = error;
  return -1;
}

std::FILE* openRegularStream(const std::filesystem::path& path, std::uintmax_t maxSize) {
  const int fd = openRegularFile(path, maxSize);
  if (fd < 0) return nullptr;
  std::FILE* stream = fdopen(fd, "rb");
  if (stream == nullptr) {
    const int error = errno;
    ::close(fd);
    errno = error;
  }
  return stream;
}

std::string regularFileRefusal(const std::filesystem::path& path, int error, std::uintmax_t maxSize) {
  if (error == EINVAL) return path.string() + " is not a regular file";
  if (error == EFBIG) return path.string() + " is larger than " + std::to_string(maxSize) + " bytes";
  return path.string() + ": " + std::strerror(error);
}

std::string readRegularFile(const std::filesystem::path& path, std::uintmax_t maxSize) {
  const int fd = openRegularFile(path, maxSize);
  if (fd < 0) {
    const int error = errno;
    throw FileRefusal(error, regularFileRefusal(path, error, maxSize));
  }
  std::string content;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    // A file that grows while it is read is cut at the limit: a reader never holds more than its format allows.
    if (got < 0 || content.size() + static_cast<std::size_t>(got) > maxSize) {
      const int error = got < 0 ? errno : EFBIG;
      ::close(fd);
      throw FileRefusal(error, regularFileRefusal(path, error, maxSize));
    }
    if (got == 0) break;
    content.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return content;
}

}  // namespace vexa::win
