#include "vexa/win/environment.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "process_identity.h"
#include "vexa/win/temp_files.h"

namespace vexa::win {
namespace {

std::string environmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

constexpr std::size_t kTokenLength = 32;  // hex digits of 128 random bits

bool isToken(const std::string& text) {
  return text.size() == kTokenLength && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// The token of the file, when it is a regular file of this user that no one else may read or change.
std::string readToken(const std::filesystem::path& file) {
  const int fd = open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {};
  struct stat status {};
  char text[kTokenLength + 1] = {};
  const bool private_ = fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
                        status.st_uid == detail::effectiveUserId() && (status.st_mode & 077) == 0;
  const ssize_t length = private_ ? read(fd, text, kTokenLength + 1) : -1;
  close(fd);
  const std::string token(text, length == static_cast<ssize_t>(kTokenLength) ? kTokenLength : 0);
  return isToken(token) ? token : std::string();
}

std::string newToken() {
  unsigned char bytes[kTokenLength / 2];
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) return {};
  std::string token;
  for (unsigned char b : bytes) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", b);
    token += hex;
  }
  return token;
}

// The user's namespace token, kept in the Windows directory; a new one is written there (0600, through a
// temp file) when there is none or the one there could be known to others; each process reads the file
// back, so that all settle on one. Empty when no token can be kept.
std::string userToken() {
  const std::filesystem::path folder = windowsDirectory();
  const std::filesystem::path file = folder / "NAMESPACE";
  if (std::string token = readToken(file); !token.empty()) return token;
  std::error_code ignored;
  if (!std::filesystem::exists(folder, ignored)) {
    std::filesystem::create_directories(folder.parent_path(), ignored);
    mkdir(folder.c_str(), 0700);
  }
  const std::string token = newToken();
  std::string temp = (folder / "NAMESPACE.XXXXXX").string();
  // A token that cannot be kept would give each process a namespace of its own: none then.
  const int fd = token.empty() ? -1 : mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return {};
  const bool written = write(fd, token.data(), token.size()) == static_cast<ssize_t>(token.size());
  close(fd);
  // Linked when there is no file yet, so that of processes starting at once the first one's token stands;
  // renamed over one that others could have read.
  if (written && link(temp.c_str(), file.c_str()) != 0 && readToken(file).empty())
    std::rename(temp.c_str(), file.c_str());
  std::filesystem::remove(temp, ignored);
  return written ? readToken(file) : std::string();
}

}  // namespace

std::string namespaceName() {
  std::string name = environmentValue("VEXA_NAMESPACE");
  if (!name.empty()) return name;
  // Read once per process: every named object of the process lives in the one namespace.
  static const std::string token = [] {
    const std::string t = userToken();
    return t.empty() ? std::to_string(getuid()) : "u" + std::to_string(getuid()) + "_" + t;
  }();
  return token;
}

std::filesystem::path namedObjectDirectory() {
  std::filesystem::path base = "/dev/shm";
  if (const std::string runtime = environmentValue("XDG_RUNTIME_DIR"); !runtime.empty() && runtime.front() == '/') {
    struct stat status {};
    if (stat(runtime.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == detail::effectiveUserId() &&
        (status.st_mode & 077) == 0)
      base = runtime;
  }
  return makePrivateFolder(base / ("vexa-" + std::to_string(detail::effectiveUserId())));
}

std::filesystem::path windowsDirectory() {
  if (std::string windir = environmentValue("VEXA_WINDIR"); !windir.empty()) return windir;
  if (std::string config = environmentValue("XDG_CONFIG_HOME"); !config.empty())
    return std::filesystem::path(config) / "vexa";
  return std::filesystem::path(environmentValue("HOME")) / ".config" / "vexa";
}

}  // namespace vexa::win
