#include "temp_files.h"

#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>

#include <vexa/win/clock.h>
#include <vexa/win/ini.h>
#include <vexa/win/temp_files.h>

#include "engine_library.h"
#include "instance_state.h"

namespace vxk {

std::string SetUpTempDirectory() {
  std::string directory = vexa::win::getProfileString("DIRECTORIES", "TEMP", "", kIniFile);
  if (directory.empty() || directory.size() >= kTempDirectoryLength - 1) {
    try {
      directory = vexa::win::privateTempDirectory().string();
    } catch (const std::system_error&) {
      // Its name taken by someone else: a fresh private folder keeps the runs going.
      try {
        directory = vexa::win::createPrivateFolder(vexa::win::tempDirectory(), "vexa-").string();
      } catch (const std::system_error&) {
        return {};
      }
    }
  }
  if (directory.back() != '/') directory += '/';
  return directory;
}

std::string MakeTempFileName(const std::string& directory) {
  if (directory.empty()) return {};
  // 32768 names exist; an exclusive create settles which are free. Tries are bounded so that a full or
  // unwritable directory ends the search.
  constexpr int kTries = 4 * 32768;
  std::minstd_rand generator(vexa::win::tickCount() & 0x7FFF);
  std::uniform_int_distribution<unsigned> number(0, 32767);
  for (int attempt = 0; attempt < kTries; ++attempt) {
    char name[16];
    std::snprintf(name, sizeof name, "~VXK%4.4X.TMP", number(generator));
    std::string path = directory + name;
    if (path.size() >= kTempFileNameLength) return {};
    try {
      if (vexa::win::createNewFile(path)) return path;
    } catch (const std::system_error&) {
      return {};
    }
  }
  return {};
}

bool FileExists(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

}  // namespace vxk
