// A small simulation run through the loaded engine library whose stored values the test knows: the
// outputs go in through the iteration loop's output ranges, the kept inputs' samples through the put
// export. The tests then compare each export with the computation on the same values.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "engine_fixture.h"
#include "vxk/results_store.h"
#include "vxk/sample_result_array.h"

namespace vxk::testing {

// Binds the export of the same name from the loaded engine.
#define ENGINE_EXPORT(name) engine().library.bind<decltype(::name)>(#name)

// The stored floats of a run: values[sim][series][iteration].
using StoredSeries = std::vector<std::vector<std::vector<float>>>;

class StoredRunTest : public EngineTest {
 protected:
  StoredRunTest();

  // Runs `simulations` simulations of `iterations` iterations storing outputs[sim][o] and inputs[sim][i];
  // an error marker among the outputs is sent as a value of 1e40, which the store keeps as the marker.
  void runSimulations(const StoredSeries& outputs, const StoredSeries& inputs);

  EngineInstanceState& state() { return *record(0); }

  int32_t handle_ = 0;
};

// Outputs and inputs of a run with a few error values and, in output 2, ties.
struct KnownValues {
  StoredSeries outputs;
  StoredSeries inputs;
};
KnownValues knownValues(int32_t simulations, int32_t iterations);

// The values as doubles (the float error marker becoming the double one).
std::vector<double> widened(std::span<const float> values);
// The values left when the error and filtered markers are removed.
std::vector<float> validValues(std::span<const float> values);

// Element i of a result record, and the two records compared element by element (bit patterns).
double Element(const SampleResultArray* record, int i);
void ExpectSameResult(const SampleResultArray* got, const SampleResultArray& expected);
void ExpectSameBits(double got, double expected);

}  // namespace vxk::testing
