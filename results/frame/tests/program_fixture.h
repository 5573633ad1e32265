// A results program in the test's process with its Server, set up as the suite's INI file describes it: its
// folders under the test's Windows folder, message boxes answered by script.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>

#include <filesystem>
#include <memory>
#include <string>

#include <vexa/ui/testing.h>
#include <vexa/ui/windows.h>
#include <vexa/win/ini.h>
#include <vexa/win/testing.h>

#include "program_folders.h"
#include "results_program.h"
#include "server.h"

namespace vxkrslts::testing {

class ProgramFixture : public ::testing::Test {
 protected:
  ProgramFixture() {
    folder = InstallProgramFolders(environment);
    program.endAtOnce = [this] { ++endedAtOnce; };
    program.endProgram = [this] { ++ended; };
  }
  ~ProgramFixture() override { vexa::ui::lockWindowUpdate(nullptr); }

  void setIni(const char* section, const char* key, const std::string& value) {
    vexa::win::writeProfileString(section, key, value, environment.kestraIni());
  }

  QApplication& application = vexa::ui::testing::application();
  vexa::win::testing::TestEnvironment environment;
  vexa::win::testing::ScriptedMessageBoxes boxes;
  std::filesystem::path folder;
  ResultsProgram program;
  std::shared_ptr<Server> server = std::make_shared<Server>(program);
  int endedAtOnce = 0;
  int ended = 0;
};

}  // namespace vxkrslts::testing
