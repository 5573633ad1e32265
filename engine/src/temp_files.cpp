#include "temp_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <cstdint>
#include <system_error>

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

namespace {

// "~VXK" + the random digits + ".TMP". Sixteen digits (64 random bits): in a folder that others may write
// in, nobody can take every name beforehand.
constexpr std::size_t kRandomDigits = 16;

bool IsTempFileName(const std::string& name) {
  return name.size() == 8 + kRandomDigits && name.starts_with("~VXK") && name.ends_with(".TMP") &&
         std::all_of(name.begin() + 4, name.begin() + 4 + kRandomDigits,
                     [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

}  // namespace

void ReclaimTempFiles(const std::string& directory) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
    if (!IsTempFileName(entry.path().filename().string())) continue;
    const int fd = open(entry.path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat status {};
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == geteuid() &&
        flock(fd, LOCK_EX | LOCK_NB) == 0)
      unlink(entry.path().c_str());
    close(fd);
  }
}

TempFileHold::TempFileHold(const std::string& path) {
  fd_ = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd_ >= 0) flock(fd_, LOCK_SH);
}

TempFileHold::~TempFileHold() {
  if (fd_ >= 0) close(fd_);
}

std::string MakeTempFileName(const std::string& directory) {
  if (directory.empty()) return {};
  ReclaimTempFiles(directory);
  // An exclusive create settles whether a name is free; with 64 random bits a taken one is chance, so a few
  // tries suffice and a full or unwritable directory ends the search at once.
  constexpr int kTries = 16;
  bool madeAgain = false;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    std::uint64_t number = 0;
    if (getrandom(&number, sizeof number, 0) != static_cast<ssize_t>(sizeof number)) return {};
    char name[32];
    std::snprintf(name, sizeof name, "~VXK%016llX.TMP", static_cast<unsigned long long>(number));
    std::string path = directory + name;
    if (path.size() >= kTempFileNameLength) return {};
    try {
      if (vexa::win::createNewFile(path)) return path;
    } catch (const std::system_error& error) {
      // The private folder goes when a program of the suite ends with it empty: made again, once. A folder the
      // settings name is the user's to make.
      if (error.code() != std::errc::no_such_file_or_directory || madeAgain) return {};
      try {
        madeAgain = true;
        if (vexa::win::privateTempDirectory() / "" != std::filesystem::path(directory)) return {};
      } catch (const std::system_error&) {
        return {};
      }
    }
  }
  return {};
}

bool FileExists(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

}  // namespace vxk
