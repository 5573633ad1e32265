/*
 * Formats a line, writes it to standard output and appends it to the user's log file while debug
 * flag 8 is set. A flag in the shared section decides whether the file is started anew.
 */
#include "trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "library.h"
#include "own_file.h"

namespace gx {
namespace {

// Each user has a trace file of their own in the temp directory.
std::string TracePath() { return Process().tempDirectory + "/GXLIB-" + std::to_string(::geteuid()) + ".LOG"; }

}  // namespace

void Trace(const char* format, ...) {
  if (!DebugFlag(8)) return;
  char line[2200];
  va_list arguments;
  va_start(arguments, format);
  int length = std::vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  if (length < 0) return;
  // vsnprintf answers the full length even when it cuts the text, so a 5000-character line is
  // written as 2199 bytes.
  std::size_t bytes = std::min<std::size_t>(static_cast<std::size_t>(length), sizeof line - 1);
  std::fwrite(line, 1, bytes, stdout);
  std::fflush(stdout);
  GxSharedSection& shared = Shared();
  int file = OpenOwnFile(TracePath(), O_WRONLY | O_APPEND,
                         shared.traceFileFresh != 0 ? OwnFile::Fresh : OwnFile::ExistingOrNew);
  if (file < 0) return;
  // Cleared after a successful open, so a failed one leaves the fresh start to a later call.
  shared.traceFileFresh = 0;
  [[maybe_unused]] ssize_t written = ::write(file, line, bytes);
  ::close(file);
}

}  // namespace gx
