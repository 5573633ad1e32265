/*
 * Feeds chosen values through a complete run of the engine and supplies the helpers that work out
 * and compare expected results. The constructor obtains the instance handle that runSimulations
 * uses for its calls, which must keep the order start run, start simulation, iterations, input
 * samples, end simulation. knownValues makes the data, and widened and validValues turn it into
 * the form a computation expects. Result records are compared by bit pattern, not within a
 * tolerance.
 */
#include "stored_run.h"

#include <bit>
#include <random>

#include "vxk/floating_point_array.h"
#include "vxk/lifecycle.h"
#include "vxk/value_markers.h"

namespace vxk::testing {

StoredRunTest::StoredRunTest() {
  handle_ = engine().init(0);
  EXPECT_NE(handle_, 0);
}

// The sizes come from the first simulation and first series, so `outputs[0][0]` and `inputs[0]`
// must exist and the other series must be at least as long.
void StoredRunTest::runSimulations(const StoredSeries& outputs, const StoredSeries& inputs) {
  const auto simulations = static_cast<int32_t>(outputs.size());
  const auto outputCount = static_cast<int32_t>(outputs[0].size());
  const auto inputCount = static_cast<int32_t>(inputs[0].size());
  const auto iterations = static_cast<int32_t>(outputs[0][0].size());
  ENGINE_EXPORT(VXK4_SetNumInputs)(handle_, inputCount);
  ENGINE_EXPORT(VXK4_SetSeed)(handle_, 7, 1);
  ASSERT_EQ(ENGINE_EXPORT(VXK4_StartRun)(handle_, simulations, iterations, 0, outputCount, 2), 0);
  ASSERT_EQ(state().savedInputCount, inputCount);
  // The output range of one iteration as the spreadsheet lays it out: 1 row, outputCount columns.
  std::vector<unsigned char> range(4 + 8 * static_cast<std::size_t>(outputCount));
  // The two 16-bit sizes fill bytes 0 to 3 and the doubles start at byte 4, an offset not aligned
  // for them, hence the copies with memcpy.
  const uint16_t shape[2] = {1, static_cast<uint16_t>(outputCount)};
  std::memcpy(range.data(), shape, sizeof shape);
  for (int32_t s = 0; s < simulations; ++s) {
    ASSERT_EQ(ENGINE_EXPORT(VXK4_StartSim)(handle_), 0);
    for (int32_t t = 0; t < iterations; ++t) {
      ASSERT_EQ(ENGINE_EXPORT(VXK4_StartIter)(handle_), 0);
      ASSERT_EQ(ENGINE_EXPORT(VXK4_EndIter)(handle_), 0);
      for (int32_t o = 0; o < outputCount; ++o) {
        const float value = outputs[s][o][t];
        // 1e40 is a valid double but lies above the largest float, about 3.4e38.
        const double sent = isErrorValue(value) ? 1e40 : value;
        std::memcpy(range.data() + 4 + 8 * o, &sent, sizeof sent);
      }
      ENGINE_EXPORT(VXK4_StartOutput)(handle_);
      ASSERT_EQ(ENGINE_EXPORT(VXK4_OutputRange)(handle_, reinterpret_cast<FloatingPointArray*>(range.data()), 0), 0);
    }
    // Input samples go in once per simulation, as whole series from iteration 0 to iterations - 1
    // inclusive, before the simulation is ended.
    for (int32_t i = 0; i < inputCount; ++i)
      ASSERT_EQ(ENGINE_EXPORT(VXK4_PutFloatInputOrOutputData)(handle_, 0, s, i, 0, iterations - 1, inputs[s][i].data()),
                0);
    ASSERT_EQ(ENGINE_EXPORT(VXK4_EndSim)(handle_), 0);
  }
}

// The fixed seed gives the same draws on each call. At least 18 iterations are needed, because
// element 17 of a series is written below.
KnownValues knownValues(int32_t simulations, int32_t iterations) {
  std::mt19937 generator(20240611);
  std::normal_distribution<float> normal(10.0f, 3.0f);
  KnownValues known;
  known.outputs.assign(static_cast<std::size_t>(simulations), {});
  known.inputs.assign(static_cast<std::size_t>(simulations), {});
  for (int32_t s = 0; s < simulations; ++s) {
    for (int i = 0; i < 2; ++i) {
      std::vector<float> input(static_cast<std::size_t>(iterations));
      for (float& x : input) x = normal(generator);
      known.inputs[s].push_back(input);
    }
    std::vector<float> sum(static_cast<std::size_t>(iterations)), lumpy(sum.size()), noisy(sum.size());
    for (std::size_t t = 0; t < sum.size(); ++t) {
      sum[t] = known.inputs[s][0][t] + 0.5f * known.inputs[s][1][t];
      noisy[t] = normal(generator);
      // For example 11.7 becomes 11 and then 3; a negative draw keeps its sign, so -2.5 gives -2.
      lumpy[t] = static_cast<float>(static_cast<int>(noisy[t]) % 4);  // few distinct values: ties
    }
    sum[3] = sum[17] = kErrorFloat;
    known.outputs[s] = {sum, noisy, lumpy};
  }
  return known;
}

std::vector<double> widened(std::span<const float> values) {
  std::vector<double> out;
  for (float x : values) out.push_back(widenValue(x));
  return out;
}

// Keeps the order of the remaining values; the result may be shorter than the input or empty.
std::vector<float> validValues(std::span<const float> values) {
  std::vector<float> out;
  for (float x : values)
    if (!isErrorValue(x) && !isFilteredValue(x)) out.push_back(x);
  return out;
}

double Element(const SampleResultArray* record, int i) {
  double value;
  std::memcpy(&value, reinterpret_cast<const unsigned char*>(record) + 4 + 8 * i, sizeof value);
  return value;
}

// Unlike ==, this accepts a NaN with the same bits and tells 0.0 from -0.0.
void ExpectSameBits(double got, double expected) {
  EXPECT_EQ(std::bit_cast<uint64_t>(got), std::bit_cast<uint64_t>(expected)) << got << " against " << expected;
}

// The ASSERT checks leave the function at once, so no element is read from a null record or one of
// another shape.
void ExpectSameResult(const SampleResultArray* got, const SampleResultArray& expected) {
  ASSERT_NE(got, nullptr);
  ASSERT_EQ(got->rows, expected.rows);
  ASSERT_EQ(got->columns, expected.columns);
  for (int i = 0; i < expected.rows * expected.columns; ++i) {
    SCOPED_TRACE(i);
    ExpectSameBits(Element(got, i), Element(&expected, i));
  }
}

}  // namespace vxk::testing
