// The sensitivity exports as callers reach them: through the loaded engine library.
#include <gtest/gtest.h>

#include <vexa/win/ini.h>

#include "engine_fixture.h"
#include "vxk/sensitivity.h"

namespace vxk::testing {
namespace {

TEST_F(EngineTest, InputsUsedByTheRegressionFollowTheAttachedInstance) {
  auto numInputsUsed = engine().bind<::VXK4_SensitivitiesGetNumInputsUsed>("VXK4_SensitivitiesGetNumInputsUsed");
  EXPECT_EQ(numInputsUsed(0, -1), 0);  // not attached
  const int32_t handle = engine().init(-1);
  EngineInstanceState* state = record(1);
  ASSERT_NE(state, nullptr);
  state->savedInputCount = 250;
  // Max -1 selects the default limit, so 250 saved inputs are cut to 200.
  EXPECT_EQ(numInputsUsed(handle, -1), 200);
  EXPECT_EQ(numInputsUsed(handle, 30), 30);
  // The limit is looked up again on the next call, so the new setting applies to the instance
  // already attached.
  vexa::win::writeProfileString("Vexa Defaults", "MaxRegressionVars", "40", env_.kestraIni());
  EXPECT_EQ(numInputsUsed(handle, -1), 40);
  // With fewer saved inputs than the max of 5, the saved count decides.
  state->savedInputCount = 3;
  EXPECT_EQ(numInputsUsed(handle, 5), 3);
  engine().free(handle);
}

}  // namespace
}  // namespace vxk::testing
