/*
 * Drives a small run through the engine's exports and reads back what the store holds, so that
 * tests can compare an instance before a save with one after a load. The run feeds samples and
 * outputs, simulation by simulation, from a generator with a fixed seed. Reading builds up in
 * steps: whole series, then the iterations that were run, then statistics and a text dump of
 * everything. These steps share the current handle and slot, which attaching a fresh instance
 * replaces.
 */
#include "review_fixture.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

#include "vxk/value_markers.h"

namespace vxk::testing {

ReviewTest::ReviewTest() : folder_(env_.windowsDirectory() / "reviews") { std::filesystem::create_directory(folder_); }

// Built at the first call, and the same object is returned from then on.
ModelInfoApi& ReviewTest::modelInfo() {
  if (!modelInfo_) modelInfo_.emplace(engine().library);
  return *modelInfo_;
}

// A failed ASSERT leaves only this function, or only the lambda when it fails in there; the
// calling test goes on.
void ReviewTest::run(const RunShape& shape) {
  ASSERT_EQ(WriteSampleModel(modelInfo(), 1), 0);
  int32_t targets = 2;
  ASSERT_EQ(modelInfo().setGetNumTargets(handle_, 1, 0, &targets), 0);
  char first[] = "[Book1.xlsx]Sheet1!$B$4";
  char second[] = "[Book1.xlsx]Sheet1!$C$9";
  ASSERT_EQ(modelInfo().setGetTarget(handle_, 1, 0, 0, first), 0);
  ASSERT_EQ(modelInfo().setGetTarget(handle_, 1, 0, 1, second), 0);

  startRun(shape.simulationCount, shape.iterationCount, shape.inputCount, 2, shape.outputCount);
  std::mt19937 generator(7);
  std::normal_distribution<double> draw(100.0, 15.0);
  // One iteration in the order used here: start it, put one sample per input, end it, then hand
  // over all outputs as one array.
  auto iterate = [&](int32_t sim, int32_t iteration) {
    ASSERT_EQ(ENGINE_EXPORT(VXK4_StartIter)(handle_), 0);
    for (int32_t input = 0; input < shape.inputCount; ++input) {
      const float sample = static_cast<float>(draw(generator));
      ASSERT_EQ(ENGINE_EXPORT(VXK4_PutFloatInputOrOutputData)(handle_, 0, sim, input, iteration, iteration, &sample),
                0);
    }
    ENGINE_EXPORT(VXK4_EndIter)(handle_);
    std::vector<double> outputs;
    // Output 1 gets 1e40 at iterations 3, 10, 17 and 24; that is beyond a float's range. The other
    // values are scaled by position, so output 2 lies around 300.
    for (int32_t output = 0; output < shape.outputCount; ++output)
      outputs.push_back(output == 1 && iteration % 7 == 3 ? 1e40 : draw(generator) * (output + 1));  // some errors
    ArrayValue values(1, static_cast<uint16_t>(outputs.size()), outputs);
    ENGINE_EXPORT(VXK4_StartOutput)(handle_);
    ASSERT_EQ(ENGINE_EXPORT(VXK4_OutputRange)(handle_, const_cast<FloatingPointArray*>(values.get()), 0), 0);
  };
  // With 3 simulations and 2 done, simulations 0 and 1 run whole and simulation 2 runs
  // iterationsDone iterations without EndSim. When all are done, the second condition ends the
  // loop.
  for (int32_t sim = 0; sim <= shape.simulationsDone && sim < shape.simulationCount; ++sim) {
    ENGINE_EXPORT(VXK4_StartSim)(handle_);
    const int32_t iterations = sim < shape.simulationsDone ? shape.iterationCount : shape.iterationsDone;
    for (int32_t iteration = 0; iteration < iterations; ++iteration) iterate(sim, iteration);
    if (sim < shape.simulationsDone) ENGINE_EXPORT(VXK4_EndSim)(handle_);
  }
  ASSERT_EQ(ENGINE_EXPORT(VXK4_EndRun)(handle_), 0);
}

// References taken from instance() before this call no longer name the current instance.
void ReviewTest::attachFreshInstance() {
  ASSERT_EQ(engine().free(handle_), 0);
  slot_ = 9;
  handle_ = engine().init(slot_);
  ASSERT_NE(handle_, 0);
  ASSERT_NE(record(slot_), nullptr);
}

// The last iteration is passed inclusively, hence the size less one.
std::vector<float> ReviewTest::series(int32_t kind, int32_t sim, int32_t index) {
  std::vector<float> values(static_cast<std::size_t>(instance().iterationCount));
  const int16_t status = ENGINE_EXPORT(VXK4_GetFloatInputOrOutputData)(
      handle_, kind, sim, index, 0, static_cast<int32_t>(values.size()) - 1, values.data(), 0);
  EXPECT_EQ(status, 0);
  return values;
}

std::vector<float> ReviewTest::keptValues(int32_t kind, int32_t sim, int32_t index) {
  const EngineInstanceState& state = instance();
  // A complete run leaves currentSimulation at simulationCount, so it is limited to the last
  // index. For 2 simulations that is 1, whose currentIteration is the full count.
  const int32_t last = std::min(state.simulationCount - 1, state.currentSimulation);
  const int32_t kept = sim < last ? state.iterationCount : sim == last ? state.currentIteration : 0;
  std::vector<float> values = series(kind, sim, index);
  values.resize(static_cast<std::size_t>(kept));
  return values;
}

SampleStatistics ReviewTest::statistics(int32_t kind, int32_t sim, int32_t index) {
  std::vector<float> values = keptValues(kind, sim, index);
  // Error markers are dropped first, so the count is that of the valid values.
  std::erase_if(values, [](float x) { return isErrorValue(x); });
  SampleStatistics stats{};
  ENGINE_EXPORT(VXK4_CalcFloatArrayStats)(1, static_cast<int32_t>(values.size()), values.data(), nullptr, &stats);
  return stats;
}

std::string ReviewTest::dumpStore() {
  std::ostringstream out;
  const EngineInstanceState& state = instance();
  const int32_t counts[] = {state.savedInputCount, state.outputCount, state.cellRefTargetCount};
  for (int32_t kind = 0; kind < 3; ++kind) {
    for (int32_t index = 0; index < counts[kind]; ++index) {
      for (int32_t sim = 0; sim < state.simulationCount; ++sim) {
        const SampleStatistics stats = statistics(kind, sim, index);
        out << kind << '/' << index << '/' << sim << " n=" << stats.count << " mean=" << stats.mean
            << " sd=" << stats.stdDev << " min=" << stats.min << " max=" << stats.max << ':';
        // Back to decimal after each value, or the next line's indexes would print in hexadecimal.
        for (float value : keptValues(kind, sim, index))
          out << ' ' << std::hex << std::bit_cast<uint32_t>(value) << std::dec;
        out << '\n';
      }
    }
  }
  return out.str();
}

std::vector<uint32_t> Bits(const std::vector<float>& values) {
  std::vector<uint32_t> bits;
  for (float value : values) bits.push_back(std::bit_cast<uint32_t>(value));
  return bits;
}

// A file that cannot be opened gives an empty string.
std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace vxk::testing
