#include "vexa/win/environment.h"

#include <unistd.h>

#include <cstdlib>

namespace vexa::win {
namespace {

std::string environmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

std::string namespaceName() {
  std::string name = environmentValue("VEXA_NAMESPACE");
  return name.empty() ? std::to_string(getuid()) : name;
}

std::filesystem::path windowsDirectory() {
  if (std::string windir = environmentValue("VEXA_WINDIR"); !windir.empty()) return windir;
  if (std::string config = environmentValue("XDG_CONFIG_HOME"); !config.empty()) return std::filesystem::path(config) / "vexa";
  return std::filesystem::path(environmentValue("HOME")) / ".config" / "vexa";
}

}  // namespace vexa::win
