#include "trace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "library.h"

namespace gx {
namespace {

// Each user has a trace file of their own in the temp directory, and never writes into a file of another
// user or through a link: a fresh trace replaces only the user's own file and is created exclusively.
std::string TracePath() { return Process().tempDirectory + "/GXLIB-" + std::to_string(::geteuid()) + ".LOG"; }

int OpenOwnFile(const std::string& path, bool fresh) {
  constexpr int kCreate = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  struct stat status;
  if (fresh && ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid())
    ::unlink(path.c_str());
  int file = ::open(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
  if (file < 0) return ::open(path.c_str(), kCreate, 0600);
  if (::fstat(file, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid() || status.st_nlink != 1) {
    ::close(file);
    return -1;
  }
  return file;
}

}  // namespace

void Trace(const char* format, ...) {
  if (!DebugFlag(8)) return;
  char line[2200];
  va_list arguments;
  va_start(arguments, format);
  int length = std::vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  if (length < 0) return;
  std::size_t bytes = std::min<std::size_t>(static_cast<std::size_t>(length), sizeof line - 1);
  std::fwrite(line, 1, bytes, stdout);
  std::fflush(stdout);
  GxSharedSection& shared = Shared();
  int file = OpenOwnFile(TracePath(), shared.traceFileFresh != 0);
  if (file < 0) return;
  shared.traceFileFresh = 0;
  [[maybe_unused]] ssize_t written = ::write(file, line, bytes);
  ::close(file);
}

}  // namespace gx
