// Where the results program keeps its files in a test: its folders under the test's Windows folder.
#pragma once

#include <filesystem>

#include <vexa/win/ini.h>
#include <vexa/win/testing.h>

namespace vxkrslts::testing {

// The program's folders as the suite's INI file names them, under the test's Windows folder: the one work
// folder for temporary and personal files, which is given back, and the spreadsheet's in the build.
inline std::filesystem::path InstallProgramFolders(const vexa::win::testing::TestEnvironment& environment) {
  const std::filesystem::path folder = environment.windowsDirectory() / "work";
  std::filesystem::create_directories(folder);
  const auto ini = environment.kestraIni();
  vexa::win::writeProfileString("DIRECTORIES", "Temp", folder.string(), ini);
  vexa::win::writeProfileString("DIRECTORIES", "VEXA4PERSONAL", folder.string(), ini);
  vexa::win::writeProfileString("EXCEL", "Excel32", environment.binDirectory().string(), ini);
  return folder;
}

}  // namespace vxkrslts::testing
