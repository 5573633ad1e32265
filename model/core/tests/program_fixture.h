// The model program in this test process: its own namespace and Windows folder, message boxes answered
// from a script, initialised with the build's libraries, and shut down at the end.
#pragma once

#include <gtest/gtest.h>

#include <vexa/ui/testing.h>
#include <vexa/win/testing.h>

#include "application.h"
#include "model_program.h"

namespace vxkmodel::testing {

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override { vexa::ui::testing::application(); }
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

}  // namespace vxkmodel::testing
