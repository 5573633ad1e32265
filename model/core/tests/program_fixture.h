// The model program in this test process: its own namespace and Windows folder, message boxes answered
// from a script, initialised with the build's libraries, and shut down at the end; and the same program
// serving its classes beside a real host (`vexa serve`, a process of its own), as the host's add-in workbook
// creates it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include <vexa/automation/errors.h>
#include <vexa/automation/objects.h>
#include <vexa/automation/server.h>
#include <vexa/ui/testing.h>
#include <vexa/ui/windows.h>
#include <vexa/win/ini.h>
#include <vexa/win/testing.h>

#include "application.h"
#include "model_program.h"
#include "server.h"

namespace vxkmodel::testing {

// The user's files (the toolbar layout, the defaults file) go to the test's own folder, not beside the tests.
inline void KeepUserFilesApart(const vexa::win::testing::TestEnvironment& environment) {
  vexa::win::writeProfileString("DIRECTORIES", "VEXA4PERSONAL", environment.windowsDirectory().string(),
                                environment.kestraIni());
}

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vexa::ui::testing::application();
    KeepUserFilesApart(environment_);
  }
  void TearDown() override {
    if (program_.application) ShutDown(program_, false);
  }

  Application& initialised() {
    EXPECT_EQ(Initialize(program_), 0);
    return *program_.application;
  }

  vexa::win::testing::TestEnvironment environment_;
  vexa::win::testing::ScriptedMessageBoxes boxes_;
  ModelProgram program_;
};

#ifdef VEXA_PROGRAM
class ProgramOverHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vexa::ui::testing::application();
    KeepUserFilesApart(environment_);
    vexa::automation::registerServerProgram("Excel.Application", VEXA_PROGRAM, {"serve"});
    ASSERT_TRUE(ServeModelClasses(program_));
    excel_ = vexa::automation::createObject("Excel.Application");
  }

  void TearDown() override {
    if (program_.application) ShutDown(program_, false);
    try {
      if (excel_) vexa::automation::call(*excel_, "Quit");
    } catch (const vexa::automation::AutomationError&) {
    }
    excel_.reset();
    StopServingModelClasses();
    vexa::ui::lockWindowUpdate(nullptr);
  }

  std::filesystem::path folder() const { return environment_.windowsDirectory(); }

  vexa::win::testing::TestEnvironment environment_;
  vexa::win::testing::ScriptedMessageBoxes boxes_;
  ModelProgram program_;
  std::shared_ptr<vexa::automation::Dispatch> excel_;
};
#endif

}  // namespace vxkmodel::testing
