// The correlation functions in the test's own process, over the real run lifecycle, sampling dispatcher
// and density library: the engine core's attachment is replaced by a record of the test, CorvMem.so and
// DENSLIB32.so come from the build, and named objects live in the test's own namespace.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include <vexa/win/library.h>
#include <vexa/win/testing.h>

#include "instance_state.h"
#include "vxk/floating_point_array.h"
#include "vxk/sample_result_array.h"

namespace vxk::testing {

// The sampling types a run is set up with.
inline constexpr int16_t kMonteCarlo = 2;
inline constexpr int16_t kLatinHypercube = 3;

class EngineRunTest : public ::testing::Test {
 protected:
  EngineRunTest();
  ~EngineRunTest() override;

  EngineInstanceState& state() { return *state_; }
  int32_t handle() const { return state_->instanceHandle; }
  // Sets up a run as the driver does: inputs, sampling type (2 Monte Carlo, 3 Latin Hypercube), seed, then
  // StartRun (all input samples kept).
  int16_t startRun(int32_t simulations, int32_t iterations, int32_t inputs, int16_t samplingMode, int32_t seed,
                   int32_t strata = 0, bool fixedSeed = true);
  void endRun();

  vexa::win::testing::TestEnvironment env_;
  vexa::win::testing::ScriptedMessageBoxes boxes_;
  std::optional<vexa::win::Library> corvMem_;
  std::optional<vexa::win::Library> density_;
  std::unique_ptr<EngineInstanceState> state_;
};

// A floating-point array as the spreadsheet lays it out.
class MatrixArgument {
 public:
  MatrixArgument(uint16_t rows, uint16_t columns, const std::vector<double>& values);
  const FloatingPointArray* get() const { return reinterpret_cast<const FloatingPointArray*>(bytes_.data()); }

 private:
  std::vector<unsigned char> bytes_;
};

inline double Status(const SampleResultArray* record) { return record->values[0]; }
inline double Value(const SampleResultArray* record) { return record->values[1]; }

// Spearman's coefficient of two samples without ties.
double Spearman(const std::vector<double>& x, const std::vector<double>& y);
// Whether the m uniforms fall one into each of the m strata of (0, 1).
bool OnePerStratum(const std::vector<double>& uniforms);
double NormalCdf(double x);

}  // namespace vxk::testing
