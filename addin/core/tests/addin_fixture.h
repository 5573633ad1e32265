// A private suite folder per test: the fake engine of the test's choice with the build's allocator and
// density library, a KESTRA.INI naming it, a fake host answering the add-in, scripted message boxes.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <vexa/win/testing.h>

#include "fake_host.h"

namespace kestra::testing {

enum class FakeEngine { Complete, Lacking, None };

class AddinTest : public ::testing::Test {
 protected:
  AddinTest();
  ~AddinTest() override;
  // Puts the engine into the system folder (complete unless a test says otherwise).
  void useEngine(FakeEngine engine);
  // What the fake engine logged of its watched calls.
  std::string engineLog();

  vexa::win::testing::TestEnvironment env_;
  vexa::win::testing::ScriptedMessageBoxes boxes_;
  FakeHost host_;
  std::filesystem::path systemFolder_;
};

}  // namespace kestra::testing
