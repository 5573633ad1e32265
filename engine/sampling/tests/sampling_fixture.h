// The engine loaded from a private suite folder with the real density library, attached to slot 0, and
// its exports bound by name as a caller binds them.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "engine_fixture.h"
#include "vxk/distributions.h"
#include "vxk/lifecycle.h"
#include "vxk/results_store.h"
#include "vxk/vary_tables.h"

namespace vxk::testing {

// Binds the export of the same name from the loaded engine.
#define ENGINE_EXPORT(name) engine().library.bind<decltype(::name)>(#name)

// A floating-point array built as the spreadsheet lays it out.
class ArrayValue {
 public:
  ArrayValue(uint16_t rows, uint16_t columns, std::vector<double> values);
  const FloatingPointArray* get() const { return reinterpret_cast<const FloatingPointArray*>(bytes_.data()); }

 private:
  std::vector<unsigned char> bytes_;
};

class SamplingTest : public EngineTest {
 protected:
  SamplingTest();

  // The attached instance as every process sees it.
  EngineInstanceState& state() { return *record(0); }
  void setSamplingMode(int16_t mode) { ENGINE_EXPORT(VXK4_SetSamplingType)(handle_, static_cast<uint16_t>(mode)); }
  // Starts a run of `inputs` inputs (saveMode 2: all their samples kept), with a fixed seed.
  void startRun(int32_t simulations, int32_t iterations, int32_t inputs, int16_t mode, int32_t outputs = 0,
                int16_t saveMode = 2, int32_t seed = 20240601);

  int32_t handle_ = 0;
};

// Element i of a result record.
inline double Element(const SampleResultArray* record, int i) {
  double value;
  std::memcpy(&value, reinterpret_cast<const unsigned char*>(record) + 4 + 8 * i, sizeof value);
  return value;
}

}  // namespace vxk::testing
