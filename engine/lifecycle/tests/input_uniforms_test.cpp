// The uniform of each sample: precedence of NextInputUniform, pre-generated numbers of a run, fixed seeds,
// Latin Hypercube runs and the exchange of numbers through Get and Put.
#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "engine_core_stand_in.h"
#include "lifecycle/input_uniforms.h"
#include "lifecycle/run_services.h"
#include "run_tables.h"
#include "vxk/lifecycle.h"

namespace vxk {

// This test's pair table: the correlation part's uniforms of pending pair records.
std::map<int32_t, std::pair<float, float>> testPairTable;

std::optional<float> PendingPairUniform(EngineInstanceState&, int32_t pair, PairUniform which) {
  auto found = testPairTable.find(pair);
  if (found == testPairTable.end()) return std::nullopt;
  return which == PairUniform::Independent ? found->second.first : found->second.second;
}

namespace testing {
namespace {

using InputUniforms = InProcessEngineTest;

// The uniforms that the inputs of every iteration of a run receive through NextInputUniform.
std::vector<std::vector<double>> RunUniforms(int32_t simulations, int32_t iterations, int32_t inputs) {
  std::vector<std::vector<double>> all;
  for (int32_t s = 0; s < simulations; ++s) {
    VXK4_StartSim(0);
    for (int32_t t = 0; t < iterations; ++t) {
      EXPECT_EQ(VXK4_StartIter(0), 0);
      std::vector<double>& row = all.emplace_back();
      for (int32_t i = 0; i < inputs; ++i) {
        SetCurrentInputNumber(i);
        row.push_back(NextInputUniform(t));
      }
      EXPECT_EQ(VXK4_EndIter(0), 0);
    }
    VXK4_EndSim(0);
  }
  return all;
}

TEST_F(InputUniforms, PrecedenceForcedThenPairThenIterationSlotThenDraw) {
  ASSERT_EQ(startRun(1, 3, 2, 2, 4242), 0);
  VXK4_StartSim(0);
  ASSERT_EQ(VXK4_StartIter(0), 0);
  SetCurrentInputNumber(1);
  const double fixed = NextInputUniform(0);
  EXPECT_EQ(NextInputUniform(0), fixed);  // an input evaluated twice in one iteration keeps its uniform

  SetForcedUniform(0.125);
  testPairTable = {{4, {0.25f, 0.75f}}};
  state().pendingIndepPair = 4;
  state().pendingDepPair = 4;
  EXPECT_EQ(NextInputUniform(0), 0.125);  // the one-shot first, leaving the pair pending
  EXPECT_EQ(state().pendingIndepPair, 4);
  EXPECT_EQ(NextInputUniform(0), 0.25);  // then the independent uniform of the pair
  EXPECT_EQ(state().pendingIndepPair, -1);
  EXPECT_EQ(NextInputUniform(0), 0.75);  // then the dependent one
  EXPECT_EQ(state().pendingDepPair, -1);
  EXPECT_EQ(NextInputUniform(0), fixed);  // then the iteration's own

  // Without the iteration's uniforms (inside a macro) a draw comes straight from the generator.
  VXK4_StartMacro(0);
  EXPECT_NE(NextInputUniform(0), fixed);
  VXK4_EndMacro(0);
  EXPECT_EQ(NextInputUniform(0), fixed);
  testPairTable.clear();
}

// The sampler's read of an input's uniform, with the instance at hand, answers as NextInputUniform in every
// case of its precedence and makes the input the current one.
TEST_F(InputUniforms, TheInputsUniformReadDirectlyFollowsTheSamePrecedence) {
  ASSERT_EQ(startRun(1, 3, 2, 2, 4242), 0);
  VXK4_StartSim(0);
  ASSERT_EQ(VXK4_StartIter(0), 0);
  SetCurrentInputNumber(1);
  const double fixed = NextInputUniform(0);
  testPairTable = {{4, {0.25f, 0.75f}}};
  const struct {
    const char* name;
    int32_t input;
    bool forced, pair, inMacro;
    double expected;
  } cases[] = {
      {"the iteration's own", 1, false, false, false, fixed},
      {"forced", 1, true, false, false, 0.125},
      {"a pending pair", 1, false, true, false, 0.25},
      {"past the inputs: a draw", 2, false, false, false, -1},
      {"inside a macro: a draw", 1, false, false, true, -1},
  };
  for (const auto& c : cases) {
    SetCurrentInputNumber(-1);
    if (c.forced) SetForcedUniform(0.125);
    if (c.pair) state().pendingIndepPair = 4;
    if (c.inMacro) VXK4_StartMacro(0);
    const RandomState before = state().randomState;
    const double u = InputUniform(state(), c.input);
    const bool drew = std::memcmp(&before, &state().randomState, sizeof before) != 0;
    if (c.inMacro) VXK4_EndMacro(0);
    EXPECT_EQ(CurrentInputNumber(), c.input) << c.name;
    if (c.expected >= 0) {
      EXPECT_EQ(u, c.expected) << c.name;
      EXPECT_FALSE(drew) << c.name;
    } else {
      EXPECT_NE(u, fixed) << c.name;
      EXPECT_TRUE(drew) << c.name;
    }
    EXPECT_EQ(state().pendingIndepPair, -1) << c.name;
  }
  testPairTable.clear();
}

// The iteration's table found for each sample is the run's own, also after a run that ended and one that
// started anew (the ended run's tables held apart, so that the new ones lie elsewhere).
TEST_F(InputUniforms, EachRunsSamplesReadThatRunsNumbers) {
  std::vector<std::unique_ptr<RunTables>> heldApart;
  for (int32_t seed : {11, 12}) {
    heldApart.push_back(std::make_unique<RunTables>());
    ASSERT_EQ(startRun(2, 3, 2, 2, seed, 0, false), 0);
    for (int32_t s = 0; s < 2; ++s) {
      VXK4_StartSim(0);
      for (int32_t t = 0; t < 3; ++t) {
        ASSERT_EQ(VXK4_StartIter(0), 0);
        std::vector<float> numbers(2);
        ASSERT_EQ(VXK4_GetInputRandomNumbers(0, s * 3 + t, s * 3 + t + 1, numbers.data()), 0);
        for (int32_t i = 0; i < 2; ++i)
          EXPECT_EQ(InputUniform(state(), i), numbers[i]) << "seed " << seed << ", " << s << "/" << t << "/" << i;
        EXPECT_EQ(VXK4_EndIter(0), 0);
      }
      VXK4_EndSim(0);
    }
    ASSERT_EQ(VXK4_EndRun(0), 0);
  }
}

TEST_F(InputUniforms, UniformsAreStrictlyInsideZeroAndOne) {
  ASSERT_EQ(startRun(1, 2000, 5, 2, 99), 0);
  for (const auto& row : RunUniforms(1, 2000, 5))
    for (double u : row) {
      ASSERT_GT(u, 0.0);
      ASSERT_LT(u, 1.0);
    }
  EXPECT_LT(StoredUniform(0.9999999999), 1.0f);  // a float never rounds up to 1
}

// An iteration's draws stored at once are the floats StoredUniform makes of each, in place: lengths around
// the four stored together, and draws that round to 1 as floats or are 1.
TEST(StoredUniforms, StoredAtOnceAsOneByOne) {
  const double draws[] = {0.5,          0.9999999999, 1e-12,        0.25,         0.99999997,   1.0,
                          0.123456789,  0.99999994,   0.75,         0.9999999702, 0.3333333333, 0.875};
  for (std::size_t count : {0u, 1u, 3u, 4u, 5u, 8u, 11u, 12u}) {
    std::vector<float> stored(count + 1, -1.0f);
    StoreUniforms(draws, stored.data(), count);
    for (std::size_t i = 0; i < count; ++i)
      EXPECT_EQ(std::bit_cast<uint32_t>(stored[i]), std::bit_cast<uint32_t>(StoredUniform(draws[i])))
          << "draw " << i << " of " << count;
    EXPECT_EQ(stored[count], -1.0f) << "written past " << count;
  }
}

TEST_F(InputUniforms, AFixedSeedReplaysEverySimulationAndEveryRun) {
  ASSERT_EQ(startRun(3, 20, 4, 2, 777), 0);
  auto first = RunUniforms(3, 20, 4);
  ASSERT_EQ(VXK4_EndRun(0), 0);
  for (int32_t s = 1; s < 3; ++s)
    for (int32_t t = 0; t < 20; ++t) EXPECT_EQ(first[s * 20 + t], first[t]);

  ASSERT_EQ(startRun(3, 20, 4, 2, 777), 0);
  EXPECT_EQ(RunUniforms(3, 20, 4), first);
  ASSERT_EQ(VXK4_EndRun(0), 0);

  // Not fixed: the simulations differ.
  VXK4_SetNumInputs(0, 4);
  VXK4_SetSeed(0, 777, 0);
  ASSERT_EQ(VXK4_StartRun(0, 2, 20, 0, 1, 0), 0);
  auto loose = RunUniforms(2, 20, 4);
  EXPECT_EQ(loose[0], first[0]);
  EXPECT_NE(loose[20], loose[0]);
}

// Every stratum of every input once per simulation, n not a multiple of the 256-strata block, each uniform as
// a sample reads it strictly inside its stratum: at 20,000 strata a stratum is a thousand floats wide, and the
// float of a draw beside an edge lay on or across it a few times a run.
TEST_F(InputUniforms, LatinHypercubeRunHitsEveryStratumOncePerSimulation) {
  for (int32_t n : {1, 13, 256, 300, 20000}) {
    constexpr int32_t kInputs = 3;
    ASSERT_EQ(startRun(2, n, kInputs, 3, 31337), 0);
    auto uniforms = RunUniforms(2, n, kInputs);
    for (int32_t s = 0; s < 2; ++s) {
      for (int32_t i = 0; i < kInputs; ++i) {
        std::vector<int> hits(n, 0);
        for (int32_t t = 0; t < n; ++t) {
          const double at = uniforms[s * n + t][i] * n;
          ASSERT_NE(at, std::floor(at)) << "n " << n << " input " << i << ": on the edge of stratum " << at;
          hits[static_cast<int32_t>(at)] += 1;
        }
        for (int32_t k = 0; k < n; ++k) ASSERT_EQ(hits[k], 1) << "n " << n << " input " << i << " stratum " << k;
      }
    }
    ASSERT_EQ(VXK4_EndRun(0), 0);
  }
}

// Fewer strata than iterations: each cycle of N iterations covers every stratum once.
TEST_F(InputUniforms, LatinHypercubeCyclesWhenStrataAreFewer) {
  constexpr int32_t kStrata = 10, kIterations = 35, kInputs = 2;
  ASSERT_EQ(startRun(1, kIterations, kInputs, 3, 5, kStrata), 0);
  EXPECT_EQ(state().strataCount, kStrata);
  auto uniforms = RunUniforms(1, kIterations, kInputs);
  for (int32_t i = 0; i < kInputs; ++i) {
    for (int32_t cycle = 0; cycle < kIterations / kStrata; ++cycle) {
      std::vector<int> hits(kStrata, 0);
      for (int32_t t = cycle * kStrata; t < (cycle + 1) * kStrata; ++t)
        hits[static_cast<int32_t>(uniforms[t][i] * kStrata)] += 1;
      for (int hit : hits) EXPECT_EQ(hit, 1) << "cycle " << cycle;
    }
  }
}

TEST_F(InputUniforms, GenerationIsIncrementalAndGetReadsMissingEntriesAsUnset) {
  ASSERT_EQ(startRun(1, 10, 3, 2, 12), 0);
  EXPECT_EQ(VXK4_GenerateInputRandomNumbers(0, 4), 0);
  EXPECT_EQ(state().generatedIterations, 4);
  std::vector<float> before(12);
  ASSERT_EQ(VXK4_GetInputRandomNumbers(0, 0, 4, before.data()), 0);
  EXPECT_EQ(VXK4_GenerateInputRandomNumbers(0, 4), 0);  // nothing new
  std::vector<float> again(12);
  VXK4_GetInputRandomNumbers(0, 0, 4, again.data());
  EXPECT_EQ(again, before);

  VXK4_FreeInputRandomNumbers(0, 1, 2);
  std::vector<float> freed(3);
  VXK4_GetInputRandomNumbers(0, 1, 2, freed.data());
  for (float f : freed) EXPECT_EQ(std::bit_cast<uint32_t>(f), 0xFFFFFFFFu);
}

// A run alone draws each iteration's numbers straight into the iteration's uniforms and holds no table for
// them: a read of the running iteration's numbers still gives them until they are let go of (by a free, or
// at the iteration's end), and a later run's iteration reads its own.
TEST_F(InputUniforms, ARunAlonesIterationNumbersAreReadUntilLetGoOf) {
  ASSERT_EQ(startRun(1, 4, 3, 2, 12), 0);
  VXK4_StartSim(0);
  for (const bool freedEarly : {false, true}) {
    SCOPED_TRACE(freedEarly);
    const int32_t n = state().currentIteration;
    ASSERT_EQ(VXK4_StartIter(0), 0);
    EXPECT_EQ(OwnRunTables(state()).inputNumbers.blocksHeld(), 0u);
    std::vector<float> numbers(3);
    ASSERT_EQ(VXK4_GetInputRandomNumbers(0, n, n + 1, numbers.data()), 0);
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(InputUniform(state(), i), numbers[i]) << i;
    if (freedEarly) VXK4_FreeInputRandomNumbers(0, n, n + 1);
    if (!freedEarly) VXK4_EndIter(0);
    VXK4_GetInputRandomNumbers(0, n, n + 1, numbers.data());
    for (float f : numbers) EXPECT_EQ(std::bit_cast<uint32_t>(f), 0xFFFFFFFFu);
    if (freedEarly) VXK4_EndIter(0);
  }
}

// The master of a run spread over workers keeps an iteration's numbers after its end: a worker may be handed
// the same piece and must be sent all of them. Alone, an iteration's end frees its numbers.
TEST_F(InputUniforms, TheMasterOfARunOverWorkersKeepsAnIterationsNumbersAfterItsEnd) {
  for (const int16_t accelerated : {0, 1}) {
    SCOPED_TRACE(accelerated);
    ASSERT_EQ(startRun(1, 4, 2, 2, 12), 0);
    ASSERT_EQ(VXK4_SetVexaAcceleratorRunning(0, accelerated), 0);
    ASSERT_EQ(VXK4_GenerateInputRandomNumbers(0, 4), 0);
    std::vector<float> generated(2);
    VXK4_GetInputRandomNumbers(0, 0, 1, generated.data());
    VXK4_StartSim(0);
    ASSERT_EQ(VXK4_StartIter(0), 0);
    VXK4_EndIter(0);
    std::vector<float> after(2);
    VXK4_GetInputRandomNumbers(0, 0, 1, after.data());
    if (accelerated)
      EXPECT_EQ(after, generated);
    else
      for (float f : after) EXPECT_EQ(std::bit_cast<uint32_t>(f), 0xFFFFFFFFu);
    VXK4_SetVexaAcceleratorRunning(0, 0);
  }
}

// An accelerator worker installs a master's numbers and generates none of its own for them; after a
// failed installation only the entries really installed count as generated.
TEST_F(InputUniforms, PutInstallsNumbersAndCountsOnlyThoseInstalled) {
  ASSERT_EQ(startRun(1, 4, 2, 2, 12), 0);
  const std::vector<float> master = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 0.15f};
  ASSERT_EQ(VXK4_PutInputRandomNumbers(0, 0, 2, master.data()), 0);
  EXPECT_EQ(state().generatedIterations, 2);
  VXK4_StartSim(0);
  ASSERT_EQ(VXK4_StartIter(0), 0);
  SetCurrentInputNumber(1);
  EXPECT_EQ(NextInputUniform(0), 0.2f);
  VXK4_EndIter(0);
  ASSERT_EQ(VXK4_StartIter(0), 0);
  SetCurrentInputNumber(0);
  EXPECT_EQ(NextInputUniform(1), 0.3f);
  VXK4_EndIter(0);
  ASSERT_EQ(VXK4_StartIter(0), 0);  // iteration 2 was not installed: generated here
  EXPECT_EQ(state().generatedIterations, 3);

  // Entries 4 and 5 do not exist in a run of 4 iterations: 3 is installed, the count stops there.
  EXPECT_NE(VXK4_PutInputRandomNumbers(0, 3, 6, master.data()), 0);
  EXPECT_EQ(state().generatedIterations, 4);
  std::vector<float> installed(2);
  VXK4_GetInputRandomNumbers(0, 3, 4, installed.data());
  EXPECT_EQ(installed, std::vector<float>(master.begin(), master.begin() + 2));
}

// A worker of a long run installs the master's numbers of its pieces only: its table takes memory for those
// iterations alone, its samples are the master's, and the iterations outside its pieces read as unset.
TEST_F(InputUniforms, AWorkerHoldsOnlyItsPiecesNumbersAndSamplesThemAsTheMaster) {
  constexpr int32_t kIterations = 1000000, kInputs = 3, kFirst = 600000, kEnd = 600010;
  ASSERT_EQ(startRun(1, kIterations, kInputs, 2, 77), 0);
  ASSERT_EQ(VXK4_SetVexaAcceleratorRunning(0, 1), 0);
  ASSERT_EQ(VXK4_GenerateInputRandomNumbers(0, kEnd), 0);
  std::vector<float> master((kEnd - kFirst) * kInputs);
  ASSERT_EQ(VXK4_GetInputRandomNumbers(0, kFirst, kEnd, master.data()), 0);
  VXK4_SetVexaAcceleratorRunning(0, 0);
  VXK4_EndRun(0);

  ASSERT_EQ(startRun(1, kIterations, kInputs, 2, 5), 0);  // another seed: every number must be the master's
  RunTables& tables = OwnRunTables(state());
  EXPECT_EQ(tables.inputNumbers.blocksHeld(), 0u);
  ASSERT_EQ(VXK4_PutInputRandomNumbers(0, kFirst, kEnd, master.data()), 0);
  EXPECT_EQ(tables.inputNumbers.blocksHeld(), 1u);
  std::vector<float> outside(kInputs);
  VXK4_GetInputRandomNumbers(0, kFirst - 1, kFirst, outside.data());
  for (float f : outside) EXPECT_EQ(std::bit_cast<uint32_t>(f), 0xFFFFFFFFu);

  VXK4_StartSim(0);
  state().currentIteration = kFirst;
  for (int32_t n = kFirst; n < kEnd; ++n) {
    ASSERT_EQ(VXK4_StartIter(0), 0);
    for (int32_t i = 0; i < kInputs; ++i) {
      SetCurrentInputNumber(i);
      EXPECT_EQ(NextInputUniform(n), master[(n - kFirst) * kInputs + i]) << n << " " << i;
    }
    VXK4_EndIter(0);
  }
  EXPECT_EQ(state().generatedIterations, kEnd);     // nothing drawn by the worker itself
  EXPECT_EQ(tables.inputNumbers.blocksHeld(), 0u);  // each iteration's numbers freed at its end
}

// A run alone holds at most one block of numbers at a time however long it is (it draws each iteration's
// straight into the iteration's uniforms), and draws the same numbers as a run that keeps them.
TEST_F(InputUniforms, ARunAloneHoldsOneBlockOfNumbersAcrossItsIterations) {
  constexpr int32_t kIterations = 70000, kInputs = 2;
  ASSERT_EQ(startRun(1, kIterations, kInputs, 2, 31), 0);
  ASSERT_EQ(VXK4_SetVexaAcceleratorRunning(0, 1), 0);
  ASSERT_EQ(VXK4_GenerateInputRandomNumbers(0, kIterations), 0);
  std::vector<float> kept(kIterations * kInputs);
  ASSERT_EQ(VXK4_GetInputRandomNumbers(0, 0, kIterations, kept.data()), 0);
  EXPECT_GT(OwnRunTables(state()).inputNumbers.blocksHeld(), 1u);
  VXK4_SetVexaAcceleratorRunning(0, 0);
  VXK4_EndRun(0);

  ASSERT_EQ(startRun(1, kIterations, kInputs, 2, 31), 0);
  const std::vector<std::vector<double>> drawn = RunUniforms(1, kIterations, kInputs);
  EXPECT_LE(OwnRunTables(state()).inputNumbers.blocksHeld(), 1u);
  std::vector<float> alone;
  for (const auto& row : drawn)
    for (double u : row) alone.push_back(static_cast<float>(u));
  EXPECT_EQ(alone, kept);
}

}  // namespace
}  // namespace testing
}  // namespace vxk
