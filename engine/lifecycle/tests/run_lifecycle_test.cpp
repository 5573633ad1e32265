// The run, simulation, iteration and macro brackets: what each sets, allocates and frees.
#include <sys/resource.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <vexa/win/ini.h>

#include "engine_core_stand_in.h"
#include "vxk/lifecycle.h"
#include "vxk/model_info.h"

namespace vxk::testing {
namespace {

using RunLifecycle = InProcessEngineTest;

// Covers three things: which value ends up stored for a given seed, how zero is replaced, and how
// the two fixed flags follow the argument. Setting a seed leaves initPending at 1, so the
// generator's table is still to be filled when the call returns.
TEST_F(RunLifecycle, SeedRules) {
  struct Case {
    int32_t seed;
    uint16_t fixed;
    int32_t stored;  // 0: a fresh seed
    uint8_t fixedStored;
  };
  // A negative seed is stored by its magnitude, so -17 becomes 17. INT32_MIN has no positive int32
  // counterpart and is expected as 2147483647. The last two rows show that the fixed flag is kept
  // as given even when the seed of 0 is replaced.
  const Case cases[] = {{-17, 0, 17, 0}, {17, 1, 17, 1}, {INT32_MIN, 1, INT32_MAX, 1}, {0, 1, 0, 1}, {0, 0, 0, 0}};
  for (const Case& c : cases) {
    ASSERT_EQ(VXK4_SetSeed(0, c.seed, c.fixed), 0);
    // A fresh seed can't be predicted, so for those rows the test checks its sign and, below, that
    // the copies agree with it.
    if (c.stored)
      EXPECT_EQ(state().runSeed, c.stored) << c.seed;
    else
      EXPECT_GT(state().runSeed, 0);
    EXPECT_EQ(state().randomState.seed, state().runSeed);
    EXPECT_EQ(state().seedCopy, state().runSeed);
    EXPECT_EQ(state().randomState.initPending, 1);
    EXPECT_EQ(state().fixedSeed, c.fixedStored);
    EXPECT_EQ(state().runSeedFixed, c.fixedStored);
  }
  // The older call has no argument for the fixed flag; the sign of the seed carries it. -17 gives
  // seed 17 not fixed, and 17 gives the same seed fixed.
  VXK_SetSeed(0, -17);
  EXPECT_EQ(state().runSeed, 17);
  EXPECT_EQ(state().fixedSeed, 0);
  VXK_SetSeed(0, 17);
  EXPECT_EQ(state().fixedSeed, 1);
}

TEST_F(RunLifecycle, StartRunSetsCountsStrataAndSaveMode) {
  struct Case {
    int32_t strata;
    int16_t saveMode;
    int32_t collect;
    int32_t expectedStrata;
    int32_t expectedSaveMode;
    int32_t expectedSaved;
  };
  // A strata count of 0 takes the iteration count, 40, while 500 is kept although it exceeds the
  // iterations. Save mode 2 keeps all 6 inputs; mode 1 with 2 collected inputs keeps those 2.
  const Case cases[] = {
      {0, 0, 0, 40, 0, 0},
      {500, 2, 0, 500, 2, 6},
      {0, 1, 0, 40, 2, 6},  // no Collect input and no model information: every input is kept
      {0, 1, 2, 40, 1, 2},
  };
  for (const Case& c : cases) {
    // Written straight into the state before the start, because the run start takes
    // collectInputCount from it.
    state().functionListCollectCount = c.collect;
    VXK4_SetNumInputs(0, 6);
    VXK4_SetSamplingType(0, 2);
    ASSERT_EQ(VXK4_StartRun(0, 2, 40, c.strata, 3, c.saveMode), 0);
    EXPECT_EQ(state().strataCount, c.expectedStrata);
    EXPECT_EQ(state().saveInputSamplesMode, c.expectedSaveMode);
    EXPECT_EQ(state().savedInputCount, c.expectedSaved);
    EXPECT_EQ(state().inputCount, 6);
    EXPECT_EQ(state().collectInputCount, c.collect);
    EXPECT_EQ(state().runSamplingMode, 2);
    EXPECT_EQ(state().simulationActive, 1);
    EXPECT_EQ(state().realTimeResultsState, 1);
    EXPECT_NE(state().iterationUniforms, 0);
    EXPECT_NE(state().inputNumberTable, 0);
    EXPECT_NE(state().convergenceRecords, 0u);
    EXPECT_EQ(std::filesystem::path(state().corrmatFileName).filename(), "CORRMAT.MTX");
    // Ending the run inside the loop lets the next row start with the previous row's tables
    // released.
    ASSERT_EQ(VXK4_EndRun(0), 0);
  }
}

// Plants a leftover matrix file and a profile setting first, then compares the state after the
// start with the state after the end.
TEST_F(RunLifecycle, EndRunFreesThePerRunState) {
  std::filesystem::path corrmat = std::string(state().tempDirectory) + "CORRMAT.MTX";
  std::ofstream(corrmat) << "old";
  // The profile holds 5 but the state must show 1: the setting is kept as a flag, not as the
  // number read.
  vexa::win::writeProfileString("VEXA DEFAULTS", "KeepOldRandomNumbers", "5", env_.kestraIni());
  ASSERT_EQ(startRun(1, 10, 2, 3, 1), 0);
  EXPECT_FALSE(std::filesystem::exists(corrmat));  // a run starts without the last run's matrices
  EXPECT_EQ(state().keepOldRandomNumbers, 1);
  EXPECT_GT(state().stratumBitmapBytes, 0);
  EXPECT_NE(state().stratumBitmaps, 0);
  EXPECT_EQ(VXK4_EndRun(0), 0);
  EXPECT_EQ(state().simulationActive, 0);
  EXPECT_EQ(state().realTimeResultsState, 0);
  EXPECT_EQ(state().iterationUniforms, 0);
  EXPECT_EQ(state().inputNumberTable, 0);
  EXPECT_EQ(state().stratumBitmaps, 0);
  EXPECT_EQ(state().convergenceRecords, 0u);
  // Equality is allowed because so short a run can start and end on the same clock reading.
  EXPECT_GE(state().runEndTime, state().runStartTime);
}

// currentIteration restarts with each simulation while generatedIterations runs on through the
// run: the last pass, s = 2 and t = 3, expects 2 * 4 + 3 + 1 = 12.
TEST_F(RunLifecycle, SimulationsAndIterationsCount) {
  ASSERT_EQ(startRun(3, 4, 1, 2, 9), 0);
  for (int32_t s = 0; s < 3; ++s) {
    EXPECT_EQ(VXK4_StartSim(0), 0);
    EXPECT_EQ(state().currentIteration, 0);
    EXPECT_EQ(state().varyMultiResetPending, 1);
    for (int32_t t = 0; t < 4; ++t) {
      ASSERT_EQ(VXK4_StartIter(0), 0);
      EXPECT_EQ(state().generatedIterations, s * 4 + t + 1);
      ASSERT_EQ(VXK4_EndIter(0), 0);
    }
    // Checked before EndSim, also in the third pass, so it is the EndSim of the last simulation
    // that must set runComplete, not its last iteration.
    EXPECT_EQ(state().runComplete, 0);
    EXPECT_EQ(VXK4_EndSim(0), 0);
  }
  EXPECT_EQ(state().runComplete, 1);
  EXPECT_EQ(state().currentSimulation, 3);

  state().correlationError = 1;  // a bad matrix: the iteration counts all the same
  VXK4_StartIter(0);
  EXPECT_EQ(VXK4_EndIter(0), 37);
  // The third simulation ended at iteration 4, so 5 shows that the failing iteration was counted.
  EXPECT_EQ(state().currentIteration, 5);
}

// In this test sampling type 3 is Latin Hypercube and 2 is Monte Carlo. The outermost StartMacro
// puts the run's sampling type, uniforms, save mode and active flag aside, and the matching
// EndMacro brings them back.
TEST_F(RunLifecycle, OnlyTheOutermostMacroSwitchesLatinHypercubeToMonteCarlo) {
  ASSERT_EQ(startRun(1, 5, 1, 3, 9, 0), 0);
  state().saveInputSamplesMode = 2;
  // Remembered to prove that the same table handle comes back later, not a newly allocated one.
  const int32_t uniforms = state().iterationUniforms;
  VXK4_StartMacro(0);
  EXPECT_EQ(state().samplingMode, 2);
  EXPECT_EQ(state().iterationUniforms, 0);
  EXPECT_EQ(state().saveInputSamplesMode, 0);
  EXPECT_EQ(state().simulationActive, 0);
  VXK4_SetSamplingType(0, 3);  // changed inside: the inner bracket leaves it alone
  VXK4_StartMacro(0);
  EXPECT_EQ(state().samplingMode, 3);
  // Within a macro, argument 0 brings the run's active flag and uniforms back for a recalculation,
  // and argument 1 takes them away again. The macro depth is not closed by either.
  VXK4_MacroRecalc(0);
  EXPECT_EQ(state().simulationActive, 1);
  EXPECT_EQ(state().iterationUniforms, uniforms);
  VXK4_MacroRecalc(1);
  EXPECT_EQ(state().simulationActive, 0);
  EXPECT_EQ(state().iterationUniforms, 0);
  VXK4_EndMacro(0);
  EXPECT_EQ(state().macroDepth, 1);
  // Set to 2 just before the outermost end, so the 3 expected next can come only from the value
  // saved at the first StartMacro.
  VXK4_SetSamplingType(0, 2);
  VXK4_EndMacro(0);
  EXPECT_EQ(state().samplingMode, 3);
  EXPECT_EQ(state().saveInputSamplesMode, 2);
  EXPECT_EQ(state().iterationUniforms, uniforms);
  EXPECT_EQ(state().simulationActive, 1);
  VXK4_EndMacro(0);  // unmatched: nothing happens
  EXPECT_EQ(state().macroDepth, 0);
  EXPECT_EQ(state().samplingMode, 3);
}

// The fields are filled by hand, so the test needs no real correlation input. The two counts go to
// 0 but pendingDepPair goes to -1; a reset that clears all three to 0 would fail here.
TEST_F(RunLifecycle, StartRecalcStopsTheRunsCorrelationAndSampling) {
  ASSERT_EQ(startRun(1, 5, 1, 2, 9), 0);
  state().correlationPairCount = 4;
  state().correlationGroupCount = 2;
  state().pendingDepPair = 1;
  VXK4_StartRecalc(0);
  EXPECT_EQ(state().correlationPairCount, 0);
  EXPECT_EQ(state().correlationGroupCount, 0);
  EXPECT_EQ(state().pendingDepPair, -1);
  EXPECT_EQ(state().simulationActive, 0);
}

TEST_F(RunLifecycle, ARunWhoseTablesCannotBeHadFailsWithOutOfMemory) {
  VXK4_SetNumInputs(0, 1);
  // A simulation count of -1 must give 12, the out-of-memory code, and leave no uniforms behind.
  // EndRun still returns 0 after such a failed start, so a caller may call it without checking.
  EXPECT_EQ(VXK4_StartRun(0, -1, 10, 0, 1, 0), 12);
  EXPECT_EQ(state().iterationUniforms, 0);
  EXPECT_EQ(VXK4_EndRun(0), 0);
}

// Exits with the status of a run start made where an allocation of the run's tables would fail.
void StartRunWithin1GB(int32_t simulations, int32_t iterations, int32_t outputs) {
  // Both the soft and the hard limit are 1 GiB of address space. The limit stays on the process
  // that sets it, so this function must run in the child of an exit test and not in the test
  // process itself.
  const rlimit small{1ul << 30, 1ul << 30};
  setrlimit(RLIMIT_AS, &small);
  // The engine's return code leaves the child as its exit status. A status keeps 8 bits, which is
  // enough for 12.
  std::exit(VXK4_StartRun(0, simulations, iterations, 0, outputs, 0));
}

// Refused from the counts alone: the iteration table of the largest count would take 8 GB before any check.
TEST_F(RunLifecycle, ARunPastTheResultsStoreLimitIsRefusedBeforeAnythingIsAllocated) {
  VXK4_SetNumInputs(0, 1);
  struct Case {
    int32_t simulations, iterations, outputs;
  };
  // The rows exceed the limit in different ways: by iterations, by outputs, by simulations times
  // iterations (600,000,000), and by a product of 10,000,000,000 that does not fit in 32 bits,
  // even with no outputs.
  const Case cases[] = {{1, INT32_MAX, 1}, {1, 10, INT32_MAX}, {2, 300'000'000, 1}, {100'000, 100'000, 0}};
  for (const Case& c : cases) {
    EXPECT_EXIT(StartRunWithin1GB(c.simulations, c.iterations, c.outputs), ::testing::ExitedWithCode(12), "")
        << c.simulations << " x " << c.iterations << " x " << c.outputs;
  }
  EXPECT_EQ(state().iterationUniforms, 0);
  // An ordinary run must still be accepted, so a check that refuses everything would not pass.
  EXPECT_EQ(VXK4_StartRun(0, 1, 1000, 0, 2, 0), 0);
  EXPECT_EQ(VXK4_EndRun(0), 0);
}

TEST_F(RunLifecycle, TheOlderStartRunTakesItsArgumentsInItsOwnOrder) {
  VXK4_SetNumInputs(0, 1);
  // Here the outputs (4) come before the strata (7), while VXK4_StartRun takes strata before
  // outputs. Different numbers in each place make a swap visible. The final 99 must not reach the
  // save mode, which stays 0.
  ASSERT_EQ(VXK_StartRun(0, 2, 30, 4, 7, 99), 0);
  EXPECT_EQ(state().simulationCount, 2);
  EXPECT_EQ(state().iterationCount, 30);
  EXPECT_EQ(state().outputCount, 4);
  EXPECT_EQ(state().strataCount, 7);
  EXPECT_EQ(state().saveInputSamplesMode, 0);
}

TEST_F(RunLifecycle, ANewRunNamesItsSimulationsAfresh) {
  char name[4109];
  // The second pass is the real check: a name kept across EndRun and StartRun would show up as
  // "First run" where an empty name is expected.
  for (const char* given : {"First run", "Second run"}) {
    ASSERT_EQ(startRun(1, 10, 1, 2, 0), 0);
    VXK4_SetSimRunning(0, 1);
    ASSERT_EQ(VXK4_GetSimName(0, 0, name), 0);
    EXPECT_STREQ(name, "");  // nothing kept from the run before
    ASSERT_EQ(VXK4_SetCurrentSimName(0, given), 0);
    ASSERT_EQ(VXK4_GetSimName(0, 0, name), 0);
    EXPECT_STREQ(name, given);
    VXK4_SetSimRunning(0, 0);
    ASSERT_EQ(VXK4_EndRun(0), 0);
  }
}

}  // namespace
}  // namespace vxk::testing
