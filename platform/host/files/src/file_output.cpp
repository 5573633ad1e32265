#include "file_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <vexa/win/temp_files.h>

#include "bad_file.h"

namespace vexa::files {

namespace {

std::string systemError(const std::string& what) { return what + " (" + std::strerror(errno) + ")"; }

}  // namespace

void replaceFile(const std::filesystem::path& target, std::string_view bytes) {
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  const std::string prefix = "." + target.filename().string() + ".";
  vexa::win::removeStaleTempFiles(folder, prefix, "");  // of earlier saves that a kill cut short
  std::string temporary = (folder / (prefix + "XXXXXX")).string();
  int fd = mkstemp(temporary.data());
  if (fd < 0) throw BadFile(systemError("cannot create a temporary file in " + folder.string()));
  vexa::win::holdFile(fd);
  auto fail = [&](const std::string& what) {
    std::string text = systemError(what);
    close(fd);
    unlink(temporary.c_str());
    throw BadFile(text);
  };
  struct stat existing;
  if (stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) &&
      fchmod(fd, existing.st_mode & 07777) != 0)
    fail("cannot set the permissions of " + temporary);
  for (size_t done = 0; done < bytes.size();) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail("cannot write " + temporary);
    done += size_t(n);
  }
  if (fsync(fd) != 0) fail("cannot flush " + temporary);
  if (close(fd) != 0) {
    std::string text = systemError("cannot write " + temporary);
    unlink(temporary.c_str());
    throw BadFile(text);
  }
  if (rename(temporary.c_str(), target.c_str()) != 0) {
    std::string text = systemError("cannot replace the file");
    unlink(temporary.c_str());
    throw BadFile(text);
  }
  // Make the rename itself durable; a failure here no longer endangers any data.
  int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
}

}  // namespace vexa::files
