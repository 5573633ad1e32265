#include "vb_util.h"

#include <system_error>

#include <vexa/win/ini.h>

namespace vxkmodel {
namespace {

int& SuppressionCounter() {
  static int counter = 0;
  return counter;
}

}  // namespace

bool ReadIniString(const std::filesystem::path& file, std::string_view section, std::string_view key,
                   std::string& value, bool stripTrailingBackslash) {
  value = vexa::win::getProfileString(section, key, "", file);
  if (value.empty()) return false;
  if (stripTrailingBackslash && (value.back() == '\\' || value.back() == '/')) value.pop_back();
  return true;
}

std::filesystem::path GetProgramDirectory() {
  std::error_code error;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : program.parent_path();
}

bool SuppressControlEvents() { return SuppressionCounter() > 0; }

bool SuppressControlEvents(bool change) {
  SuppressionCounter() += change ? 1 : -1;
  return SuppressControlEvents();
}

}  // namespace vxkmodel
