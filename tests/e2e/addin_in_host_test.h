// The start of the whole-system tests: a host with the suite's add-in opened in it through the simulation
// session, as a user's spreadsheet has it, and a probe of the add-in's engine instance.
#pragma once

#include <gtest/gtest.h>

#include <optional>

#include <vexa/host/host.h>
#include <vexa/win/ini.h>
#include <vexa/win/testing.h>
#include <vexa/xll/application.h>

#include "vexa/cli/engine_probe.h"
#include "vexa/cli/simulation_session.h"

namespace vexa::e2e {

class AddinInHostTest : public ::testing::Test {
 protected:
  // The kinds of values the engine stores.
  static constexpr int32_t kInputKind = 0, kOutputKind = 1;

  AddinInHostTest() : application_(host_) {}

  // Opens the add-in from the build's bin folder; a test sets up the host's settings that the add-in reads
  // at its opening first.
  void openAddin() {
    win::writeProfileString("Directories", "System", env_.binDirectory().string(), env_.kestraIni());
    session_.emplace(application_);
    engine_.emplace(session_->instanceId());
  }

  win::testing::TestEnvironment env_;
  win::testing::ScriptedMessageBoxes boxes_;
  host::Host host_;
  xll::Application application_;
  std::optional<cli::SimulationSession> session_;
  std::optional<cli::testing::EngineProbe> engine_;
};

}  // namespace vexa::e2e
