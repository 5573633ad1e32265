/*
 * Builds the arrays and the attached engine that the sampling tests share. The constructor must
 * obtain the handle first, as startRun passes it to every export it calls.
 */
#include "sampling_fixture.h"

namespace vxk::testing {

// Two 16-bit counts come first and the doubles follow from byte 4, so a 1x3 array takes 4 + 3 * 8
// = 28 bytes.
ArrayValue::ArrayValue(uint16_t rows, uint16_t columns, std::vector<double> values)
    : bytes_(4 + values.size() * sizeof(double)) {
  std::memcpy(bytes_.data(), &rows, 2);
  std::memcpy(bytes_.data() + 2, &columns, 2);
  std::memcpy(bytes_.data() + 4, values.data(), values.size() * sizeof(double));
}

SamplingTest::SamplingTest() {
  prepareSystemFolder(DensityLibrary::Missing);
  std::filesystem::create_symlink(env_.binDirectory() / "DENSLIB32.so", systemFolder_ / "DENSLIB32.so");
  handle_ = engine().init(0);
  EXPECT_NE(handle_, 0);
}

void SamplingTest::startRun(int32_t simulations, int32_t iterations, int32_t inputs, int16_t mode, int32_t outputs,
                            int16_t saveMode, int32_t seed) {
  ENGINE_EXPORT(VXK4_SetNumInputs)(handle_, inputs);
  setSamplingMode(mode);
  ENGINE_EXPORT(VXK4_SetSeed)(handle_, seed, 1);
  ASSERT_EQ(ENGINE_EXPORT(VXK4_StartRun)(handle_, simulations, iterations, 0, outputs, saveMode), 0);
}

}  // namespace vxk::testing
