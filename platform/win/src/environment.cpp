#include "vexa/win/environment.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "process_identity.h"
#include "user_folder.h"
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

// The token of the file, when it is a file of this user that no one else may change.
std::string readToken(const std::filesystem::path& file) {
  std::string token = detail::readOwnFile(file, kTokenLength);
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
  const std::filesystem::path file = detail::madeWindowsDirectory() / "NAMESPACE";
  if (std::string token = readToken(file); !token.empty()) return token;
  const std::string token = newToken();
  // A token that cannot be kept would give each process a namespace of its own: none then.
  if (token.empty()) return {};
  return isToken(detail::settleOwnFile(file, token, kTokenLength, isToken)) ? readToken(file) : std::string();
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

std::string detail::namedObjectFolder() {
  std::string base = "/dev/shm";
  if (std::string runtime = environmentValue("XDG_RUNTIME_DIR"); !runtime.empty() && runtime.front() == '/') {
    struct stat status {};
    if (stat(runtime.c_str(), &status) == 0 && detail::privateFolderOfUser(status)) base = std::move(runtime);
  }
  return detail::userFolderTextIn(base, "OBJECTS.DIR");
}

std::filesystem::path namedObjectDirectory() { return detail::namedObjectFolder(); }

std::filesystem::path windowsDirectory() {
  if (std::string windir = environmentValue("VEXA_WINDIR"); !windir.empty()) return windir;
  if (std::string config = environmentValue("XDG_CONFIG_HOME"); !config.empty())
    return std::filesystem::path(config) / "vexa";
  return std::filesystem::path(environmentValue("HOME")) / ".config" / "vexa";
}

}  // namespace vexa::win
