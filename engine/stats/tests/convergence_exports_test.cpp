// The convergence handshake and test: the simulating process (this test) asks, a results program in
// another process answers with the statistics of the current simulation's outputs so far.
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "convergence.h"
#include "stored_run.h"
#include "vxk/lifecycle.h"
#include "vxk/series_statistics.h"
#include "vxk/value_markers.h"

extern char** environ;

namespace vxk::testing {
namespace {

constexpr int32_t kIterations = 40;
constexpr int32_t kOutputs = 3;
constexpr float kUntouched = 12345.0f;

class ConvergenceExportsTest : public StoredRunTest {
 protected:
  int16_t testState(int16_t setFlag, int16_t value) {
    return ENGINE_EXPORT(VXK4_ConvergenceTestState)(handle_, setFlag, value);
  }

  // Asks for a test after iterationsDone iterations of the run, as the iteration loop does, while the
  // peer answers; the peer's 7 floats per output.
  std::vector<float> requestTest(int32_t iterationsDone) {
    const std::string outFile = (tempFolder_ / "convergence.out").string();
    std::vector<std::string> arguments = {CONVERGENCE_PEER, systemFolder_.string(), std::to_string(handle_),
                                          std::to_string(kOutputs), outFile};
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, CONVERGENCE_PEER, nullptr, nullptr, argv.data(), environ), 0);

    ENGINE_EXPORT(VXK4_SetNumLeadingItersDone)(handle_, iterationsDone);
    EXPECT_EQ(testState(1, 1), 1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (testState(0, 0) != 2 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(testState(0, 0), 2);
    EXPECT_EQ(testState(1, 0), 0);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    std::vector<float> out(7 * kOutputs);
    std::ifstream file(outFile, std::ios::binary);
    file.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size() * sizeof(float)));
    EXPECT_TRUE(file);
    return out;
  }
};

TEST_F(ConvergenceExportsTest, TheWordAndFrequencyStoreOnlyOnFlagOne) {
  EXPECT_EQ(testState(0, 0), 0);
  EXPECT_EQ(testState(1, 1), 1);
  EXPECT_EQ(testState(2, 2), 1);
  EXPECT_EQ(ENGINE_EXPORT(VXK_ConvergenceTestState)(1, 2), 2);
  EXPECT_EQ(state().convergenceTestState, 2);
  EXPECT_EQ(ENGINE_EXPORT(VXK4_ConvergenceTestFreq)(handle_, 1, 250), 250);
  EXPECT_EQ(ENGINE_EXPORT(VXK4_ConvergenceTestFreq)(handle_, 0, 9), 250);
  EXPECT_EQ(ENGINE_EXPORT(VXK_ConvergenceTestFreq)(1, 100), 100);
  ENGINE_EXPORT(VXK4_SetNumLeadingItersDone)(handle_, 450);
  EXPECT_EQ(state().convergenceIterationsDone, 450);
}

TEST_F(ConvergenceExportsTest, AResultsProgramInAnotherProcessAnswersARequestedTest) {
  KnownValues known = knownValues(2, kIterations);
  known.outputs[1][2].assign(kIterations, kErrorFloat);  // an output that cannot be tested
  runSimulations(known.outputs, known.inputs);
  // The second simulation under way, its records fresh from its start.
  ASSERT_EQ(ENGINE_EXPORT(VXK4_SetSimStats)(handle_, 1, kIterations), 0);

  ConvergenceTestRecord records[kOutputs] = {};
  for (int32_t done : {20, 35}) {
    SCOPED_TRACE(done);
    const std::vector<float> out = requestTest(kIterations + done);
    for (int32_t o = 0; o < 2; ++o) {
      const std::span<const float> sample = std::span<const float>(known.outputs[1][o]).first(done);
      ASSERT_EQ(stats::testArrayConvergence(sample, records[o]), 0);
      float expected[7];
      stats::writeConvergenceSummary(records[o], expected);
      for (int k = 0; k < 7; ++k) ExpectSameBits(widenValue(out[7 * o + k]), widenValue(expected[k]));
    }
    for (int k = 0; k < 7; ++k) EXPECT_EQ(out[14 + k], kUntouched);
  }
  EXPECT_NE(records[0].meanChange, 0);  // the second test compared with the first
}

// The results program tests again and again in one process: each test reads only the iterations since the
// one before, yet answers bit for bit what a test of the whole sample so far answers, through a new
// simulation, a simulation started again (its records cleared) and another run of other values.
TEST_F(ConvergenceExportsTest, TestsInOneProcessAnswerAsTestsOfTheWholeSample) {
  KnownValues known = knownValues(2, kIterations);
  known.outputs[1][2].assign(kIterations, kErrorFloat);
  for (int32_t t = 0; t < 6; ++t)
    known.outputs[0][1][static_cast<std::size_t>(t)] = kErrorFloat;  // untestable at first
  struct Pass {
    bool newRun;
    int32_t simulation;
    std::vector<int32_t> done;
  };
  const Pass passes[] = {{true, 0, {1, 2, 5, 6, 7, 13, 20, 21, 33, 40}},
                         {false, 1, {3, 10, 30}},
                         {false, 1, {20, 40}},
                         {false, 0, {5, 10}},
                         {true, 0, {20, 30}}};
  for (const Pass& pass : passes) {
    if (pass.newRun) {
      for (auto& simulation : known.outputs)
        for (auto& output : simulation) std::reverse(output.begin(), output.end());
      runSimulations(known.outputs, known.inputs);
    }
    ASSERT_EQ(ENGINE_EXPORT(VXK4_StartSim)(handle_), 0);  // clears the records
    ASSERT_EQ(ENGINE_EXPORT(VXK4_SetSimStats)(handle_, pass.simulation, kIterations), 0);
    ConvergenceTestRecord records[kOutputs] = {};
    for (const int32_t done : pass.done) {
      SCOPED_TRACE(::testing::Message() << "simulation " << pass.simulation << ", " << done << " done");
      ENGINE_EXPORT(VXK4_SetNumLeadingItersDone)(handle_, pass.simulation * kIterations + done);
      ASSERT_EQ(testState(1, 1), 1);
      std::vector<float> out(7 * kOutputs, kUntouched);
      ENGINE_EXPORT(VXK4_TestConvergence)(handle_, out.data());
      for (int32_t o = 0; o < kOutputs; ++o) {
        const auto sample = std::span<const float>(known.outputs[static_cast<std::size_t>(pass.simulation)][o]);
        float expected[7] = {kUntouched, kUntouched, kUntouched, kUntouched, kUntouched, kUntouched, kUntouched};
        if (stats::testArrayConvergence(sample.first(static_cast<std::size_t>(done)), records[o]) == 0)
          stats::writeConvergenceSummary(records[o], expected);
        for (int k = 0; k < 7; ++k) ExpectSameBits(widenValue(out[7 * o + k]), widenValue(expected[k]));
      }
    }
  }
}

TEST_F(ConvergenceExportsTest, ATestThatIsNeverRequestedGivesUpAfterTenSeconds) {
  KnownValues known = knownValues(1, kIterations);
  runSimulations(known.outputs, known.inputs);
  std::vector<float> out(7 * kOutputs, kUntouched);
  const auto start = std::chrono::steady_clock::now();
  ENGINE_EXPORT(VXK4_TestConvergence)(handle_, out.data());
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::seconds(10));
  EXPECT_LT(waited, std::chrono::seconds(20));
  EXPECT_EQ(out, std::vector<float>(7 * kOutputs, kUntouched));
}

}  // namespace
}  // namespace vxk::testing
