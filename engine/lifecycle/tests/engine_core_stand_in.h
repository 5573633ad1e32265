// Runs the run-lifecycle code in the test's own process: the engine core's attachment is replaced by a
// record of the test, shared blocks come from CorvMem.so loaded from the build, and the named objects live
// in the test's own namespace.
#pragma once

#include <corvmem/corvmem.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include <vexa/win/library.h>
#include <vexa/win/testing.h>

#include "instance_state.h"

namespace vxk::testing {

class InProcessEngineTest : public ::testing::Test {
 protected:
  InProcessEngineTest();
  ~InProcessEngineTest() override;

  EngineInstanceState& state() { return *state_; }
  // Sets up a run as the driver does: inputs, sampling type, seed, then StartRun.
  int16_t startRun(int32_t simulations, int32_t iterations, int32_t inputs, int16_t samplingMode, int32_t seed,
                   int32_t strata = 0, int32_t outputs = 1);

  vexa::win::testing::TestEnvironment env_;
  std::optional<vexa::win::Library> corvMem_;
  std::unique_ptr<EngineInstanceState> state_;
};

}  // namespace vxk::testing
