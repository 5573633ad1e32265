// The results store: its file layout, reads of the running simulation, text, output ranges, sample
// values, the ten-process view table, and values passed between real processes.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "sampling_fixture.h"
#include "vxk/value_markers.h"

extern char** environ;

namespace vxk::testing {
namespace {

class ResultsStoreTest : public SamplingTest {
 protected:
  int16_t put(int32_t kind, int32_t sim, int32_t index, int32_t from, const std::vector<float>& values) {
    return ENGINE_EXPORT(VXK4_PutFloatInputOrOutputData)(handle_, kind, sim, index, from,
                                                         from + static_cast<int32_t>(values.size()) - 1, values.data());
  }
  std::vector<float> get(int32_t kind, int32_t sim, int32_t index, int32_t from, int32_t to,
                         int16_t* status = nullptr) {
    std::vector<float> values(static_cast<std::size_t>(to - from + 1));
    const int16_t result =
        ENGINE_EXPORT(VXK4_GetFloatInputOrOutputData)(handle_, kind, sim, index, from, to, values.data(), 0);
    if (status)
      *status = result;
    else
      EXPECT_EQ(result, 0);
    return values;
  }
  // Runs iterations of the current simulation with nothing sampled.
  void iterate(int32_t iterations) {
    for (int32_t t = 0; t < iterations; ++t) {
      ENGINE_EXPORT(VXK4_StartIter)(handle_);
      ENGINE_EXPORT(VXK4_EndIter)(handle_);
    }
  }
  // The exit code of the peer program run with these arguments.
  int runPeer(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {RESULTS_STORE_PEER, systemFolder_.string(), std::to_string(handle_)});
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, RESULTS_STORE_PEER, nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  int usedViewEntries() {
    int used = 0;
    for (const ResultsViewEntry& entry : state().resultsViews) used += entry.processId != 0;
    return used;
  }
};

TEST_F(ResultsStoreTest, TheFileHoldsEachSimulationsSeriesBackToBack) {
  startRun(2, 100, 0, 2, 3, 0);
  const std::string file = state().tempFileName;
  EXPECT_EQ(std::filesystem::file_size(file), 2400u);
  EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  ASSERT_EQ(put(1, 1, 1, 0, {7.5f}), 0);
  std::ifstream bytes(file, std::ios::binary);
  bytes.seekg(400 * sizeof(float));
  float stored = 0;
  bytes.read(reinterpret_cast<char*>(&stored), sizeof stored);
  EXPECT_EQ(stored, 7.5f);

  // Outside the store: no targets, no such output or simulation, iterations past the end.
  EXPECT_EQ(put(2, 0, 0, 0, {1}), 8);
  EXPECT_EQ(put(1, 0, 3, 0, {1}), 8);
  EXPECT_EQ(put(1, 2, 0, 0, {1}), 8);
  EXPECT_EQ(put(1, 0, -1, 0, {1}), 8);
  EXPECT_EQ(put(1, 0, 0, 100, {1}), 8);
  int16_t status = 0;
  get(1, 0, 0, 100, 100, &status);
  EXPECT_EQ(status, 9);
  ENGINE_EXPORT(VXK4_EndRun)(handle_);
  EXPECT_TRUE(std::filesystem::exists(file));  // kept for the other processes after the run
}

// The file is reopened by its name: one that is not the user's own is not used.
TEST_F(ResultsStoreTest, AFileOfAnotherUserUnderTheStoresNameIsNotUsed) {
  if (geteuid() != 0) GTEST_SKIP() << "making a file of another user needs root";
  const std::string file = state().tempFileName;
  ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
  ENGINE_EXPORT(VXK4_SetNumInputs)(handle_, 0);
  EXPECT_EQ(ENGINE_EXPORT(VXK4_StartRun)(handle_, 1, 10, 0, 1, 0), 6);
  EXPECT_EQ(std::filesystem::file_size(file), 0u);  // not sized for the run
}

TEST_F(ResultsStoreTest, TheRunningSimulationReadsOnlyItsComputedIterations) {
  startRun(2, 100, 0, 2, 1, 0);
  std::vector<float> values(100);
  for (int i = 0; i < 100; ++i) values[i] = static_cast<float>(i);
  ASSERT_EQ(put(1, 0, 0, 0, values), 0);
  ASSERT_EQ(put(1, 1, 0, 0, values), 0);
  state().currentIteration = 10;
  const std::vector<float> running = get(1, 0, 0, 0, 99);
  for (int i = 0; i <= 10; ++i) EXPECT_EQ(running[i], i);
  for (int i = 11; i < 100; ++i) EXPECT_TRUE(isErrorValue(running[i])) << i;
  EXPECT_EQ(get(1, 1, 0, 0, 99), values);  // another simulation reads whole

  std::vector<double> wide(100);
  ASSERT_EQ(ENGINE_EXPORT(VXK4_GetDoubleInputOrOutputData)(handle_, 1, 0, 0, 5, 20, wide.data(), 0), 0);
  EXPECT_EQ(wide[0], 5);
  EXPECT_EQ(wide[5], 10);
  EXPECT_TRUE(isErrorValue(wide[6]));
}

TEST_F(ResultsStoreTest, ValuesAsTextWithTheUsersDecimalSeparator) {
  startRun(2, 10, 0, 2, 1, 0);
  state().decimalSeparator = ',';
  ASSERT_EQ(put(1, 1, 0, 0, {3, 2.5f, 1.5e9f, kErrorFloat, 2.5e10f}), 0);
  char text[64];
  int32_t length = 0;
  ASSERT_EQ(ENGINE_EXPORT(VXK4_GetStringInputOrOutputData)(handle_, 1, 1, 0, 0, 4, text, sizeof text, &length), 0);
  const std::string expected = "3\r2,50000\r1500000000\rError\r2,5E+10\r";
  EXPECT_EQ(std::string(text), expected);
  EXPECT_EQ(length, static_cast<int32_t>(expected.size()));
  EXPECT_EQ(ENGINE_EXPORT(VXK4_GetStringInputOrOutputData)(handle_, 1, 1, 0, 0, 4, text,
                                                           static_cast<int32_t>(expected.size()), &length),
            5);
}

TEST_F(ResultsStoreTest, OutputRangesFillTheOutputsOfTheIterationJustEnded) {
  startRun(1, 3, 0, 2, 3, 0);
  ENGINE_EXPORT(VXK4_StartSim)(handle_);
  iterate(1);
  ENGINE_EXPORT(VXK4_StartOutput)(handle_);
  const ArrayValue pair(1, 2, {1e40, 5});
  ASSERT_EQ(ENGINE_EXPORT(VXK4_OutputRange)(handle_, const_cast<FloatingPointArray*>(pair.get()), 0), 0);
  const ArrayValue second(2, 1, {9, 8});
  auto* secondArray = const_cast<FloatingPointArray*>(second.get());
  ASSERT_EQ(ENGINE_EXPORT(VXK_OutputRange)(handle_, secondArray, 2), 0);
  EXPECT_EQ(secondArray->rows, 1);
  EXPECT_EQ(secondArray->columns, 1);
  ASSERT_EQ(ENGINE_EXPORT(VXK4_OutputRange)(handle_, secondArray, 0), 0);  // beyond the outputs: dropped
  EXPECT_EQ(ENGINE_EXPORT(VXK4_EndOutput)(handle_), 0);
  EXPECT_TRUE(isErrorValue(get(1, 0, 0, 0, 0)[0]));
  EXPECT_EQ(get(1, 0, 1, 0, 0)[0], 5);
  EXPECT_EQ(get(1, 0, 2, 0, 0)[0], 8);

  // The next iteration's values read as errors until its outputs come.
  ENGINE_EXPORT(VXK4_StartIter)(handle_);
  EXPECT_TRUE(isErrorValue(get(1, 0, 1, 1, 1)[0]));
}

// An iteration's outputs in one call land where single-value puts would put them, and a call that runs
// past the store keeps the values before the end, as that many single puts would.
TEST_F(ResultsStoreTest, AnIterationsValuesGoInWithOneCall) {
  startRun(2, 10, 0, 2, 3, 0);
  auto putIteration = [this](int32_t kind, int32_t sim, int32_t index, int32_t iteration,
                             const std::vector<float>& values) {
    return ENGINE_EXPORT(VXK4_PutFloatIterationData)(handle_, kind, sim, index, static_cast<int32_t>(values.size()),
                                                     iteration, values.data());
  };
  ASSERT_EQ(put(1, 1, 0, 0, std::vector<float>(10, -1)), 0);
  ASSERT_EQ(putIteration(1, 1, 0, 4, {1, 2, 3}), 0);
  EXPECT_EQ(get(1, 1, 0, 0, 9), std::vector<float>({-1, -1, -1, -1, 1, -1, -1, -1, -1, -1}));
  EXPECT_EQ(get(1, 1, 1, 4, 4)[0], 2);
  EXPECT_EQ(get(1, 1, 2, 4, 4)[0], 3);

  ASSERT_EQ(putIteration(1, 1, 1, 7, {5, 6, 7}), 8);  // output 3 does not exist
  EXPECT_EQ(get(1, 1, 1, 7, 7)[0], 5);
  EXPECT_EQ(get(1, 1, 2, 7, 7)[0], 6);

  struct Refused {
    const char* what;
    int32_t kind, sim, index, iteration, count;
    int16_t status;
  };
  const float value = 1;
  const Refused refused[] = {
      {"no targets", 2, 0, 0, 0, 1, 8},        {"no such simulation", 1, 2, 0, 0, 1, 8},
      {"a negative index", 1, 0, -1, 0, 1, 8}, {"past the last iteration", 1, 0, 0, 10, 1, 8},
      {"a negative count", 1, 0, 0, 0, -1, 1},
  };
  for (const Refused& r : refused)
    EXPECT_EQ(ENGINE_EXPORT(VXK4_PutFloatIterationData)(handle_, r.kind, r.sim, r.index, r.count, r.iteration, &value),
              r.status)
        << r.what;
  EXPECT_EQ(ENGINE_EXPORT(VXK4_PutFloatIterationData)(handle_, 1, 0, 0, 0, 0, nullptr), 0);  // nothing to put

  // Another process, which holds no view of its own, writes them through the file.
  EXPECT_EQ(runPeer({"put-iteration", "1", "1", "1", "8", "20.5"}), 0);
  EXPECT_EQ(get(1, 1, 1, 8, 8)[0], 20.5f);
  EXPECT_EQ(get(1, 1, 2, 8, 8)[0], 21.5f);
  EXPECT_EQ(runPeer({"put-iteration", "1", "1", "2", "8", "1"}), 10 + 8);
  EXPECT_EQ(get(1, 1, 2, 8, 8)[0], 1);
}

TEST_F(ResultsStoreTest, SampleValuesAreCappedAtAThousand) {
  startRun(1, 2500, 1, 2, 0, 2);
  std::vector<float> values(2500);
  for (int i = 0; i < 2500; ++i) values[i] = static_cast<float>(i) / 4;
  ASSERT_EQ(put(0, 0, 0, 0, values), 0);
  ENGINE_EXPORT(VXK4_EndSim)(handle_);  // simulation 0 complete
  auto sampleValue = ENGINE_EXPORT(VXK_GetSampleValue);
  const SampleResultArray* result = sampleValue(handle_, 0, 0, 0, 1999);
  EXPECT_EQ(Element(result, 0), 0);
  EXPECT_EQ(Element(result, 1), 1000);
  EXPECT_EQ(result->rows, 1002);
  EXPECT_EQ(Element(result, 2 + 999), 999.0 / 4);
  result = sampleValue(handle_, 0, 0, 2400, 2600);
  EXPECT_EQ(Element(result, 1), 100);
  EXPECT_EQ(Element(result, 2), 600);
  result = sampleValue(handle_, 0, 1, 0, 10);  // no such input
  EXPECT_EQ(Element(result, 0), 9);
}

TEST_F(ResultsStoreTest, AtMostTenProcessesHoldViewsAndEndedOnesLeaveTheirPlace) {
  startRun(1, 10, 0, 2, 1, 0);
  ENGINE_EXPORT(VXK4_EndRun)(handle_);
  EXPECT_EQ(usedViewEntries(), 0);
  get(1, 0, 0, 0, 9);
  EXPECT_EQ(usedViewEntries(), 0);  // a view made for one call goes with it

  // Ten living processes (init stands for them) hold views: an eleventh gets 70.
  for (ResultsViewEntry& entry : state().resultsViews) entry = ResultsViewEntry{-1, 1, 1, 1};
  int16_t status = 0;
  get(1, 0, 0, 0, 9, &status);
  EXPECT_EQ(status, 70);

  // A process that ended without closing its view leaves its place to the next one.
  const pid_t ended = fork();
  if (ended == 0) _exit(0);
  waitpid(ended, nullptr, 0);
  state().resultsViews[4].processId = static_cast<uint32_t>(ended);
  get(1, 0, 0, 0, 9, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(state().resultsViews[4].processId, 0u);
}

// A process that reads through the file (the results program during a run) keeps it open from one read to the
// next, and opens it again once the store is another: made anew (its file replaced) or the run over.
TEST_F(ResultsStoreTest, AReaderDuringARunKeepsTheFileOpenUntilTheStoreIsAnother) {
  startRun(1, 4, 0, 2, 1, 0);
  ASSERT_EQ(put(1, 0, 0, 0, {1, 2, 3, 4}), 0);
  ENGINE_EXPORT(VXK4_EndSim)(handle_);
  ENGINE_EXPORT(VXK4_EndRun)(handle_);  // this process holds no view any more: it reads as a reader does
  state().simulationActive = 1;         // as if the run still went on in another process
  EXPECT_EQ(get(1, 0, 0, 0, 3), (std::vector<float>{1, 2, 3, 4}));
  EXPECT_EQ(usedViewEntries(), 0);

  // The file replaced by a store of other values: the open file still reads the old ones...
  const std::string file = state().tempFileName;
  std::filesystem::remove(file);
  {
    std::ofstream replaced(file, std::ios::binary);
    const float values[] = {5, 6, 7, 8};
    replaced.write(reinterpret_cast<const char*>(values), sizeof values);
  }
  std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(get(1, 0, 0, 0, 3), (std::vector<float>{1, 2, 3, 4}));
  // ...until the store's version says it is another.
  state().resultsVersion += 1;
  EXPECT_EQ(get(1, 0, 0, 0, 3), (std::vector<float>{5, 6, 7, 8}));
  // Outside a run every read opens the file for itself.
  state().simulationActive = 0;
  std::filesystem::remove(file);
  int16_t status = 0;
  get(1, 0, 0, 0, 3, &status);
  EXPECT_NE(status, 0);
}

TEST_F(ResultsStoreTest, TheIterationFilterMarksTheIterationsItRemovesWhereverAReadStarts) {
  startRun(2, 20, 1, 2, 1, 2);
  std::vector<float> values(20);
  for (int i = 0; i < 20; ++i) values[i] = static_cast<float>(i);
  ASSERT_EQ(put(1, 1, 0, 0, values), 0);
  ASSERT_EQ(put(0, 1, 0, 0, values), 0);
  // Every iteration passes but 5 and 12 (bit i: byte i / 8, mask 0x80 >> i % 8).
  auto corvMem = vexa::win::Library::load(systemFolder_, "CorvMem.DLL");
  const CorvMemHandle bitmap = corvMem.bind<decltype(::CorvMemAlloc)>("CorvMemAlloc")(0x2042, 3);
  auto* bits = static_cast<uint8_t*>(corvMem.bind<decltype(::CorvMemLock)>("CorvMemLock")(bitmap));
  bits[0] = 0xFF & ~(0x80 >> 5);
  bits[1] = 0xFF & ~(0x80 >> 4);
  bits[2] = 0xFF;
  state().filterIterationBitmap = bitmap;
  state().filterMode = 2;

  std::vector<float> filtered(10);
  ASSERT_EQ(ENGINE_EXPORT(VXK4_GetFloatInputOrOutputData)(handle_, 1, 1, 0, 4, 13, filtered.data(), 1), 0);
  for (int i = 4; i <= 13; ++i) {
    if (i == 5 || i == 12)
      EXPECT_TRUE(isFilteredValue(filtered[i - 4])) << i;
    else
      EXPECT_EQ(filtered[i - 4], i);
  }
  EXPECT_EQ(get(1, 1, 0, 4, 13)[1], 5);  // without filters

  // Sample values read the input series with the filters on, in place.
  const SampleResultArray* samples = ENGINE_EXPORT(VXK_GetSampleValue)(handle_, 1, 0, 4, 6);
  ASSERT_EQ(Element(samples, 1), 3);
  EXPECT_EQ(Element(samples, 2), 4);
  EXPECT_TRUE(isFilteredValue(Element(samples, 3)));
  EXPECT_EQ(Element(samples, 4), 6);
}

TEST_F(ResultsStoreTest, AValueStoredByOneProcessIsReadByAnother) {
  startRun(2, 10, 0, 2, 2, 0);
  ENGINE_EXPORT(VXK4_StartSim)(handle_);
  iterate(10);
  ENGINE_EXPORT(VXK4_EndSim)(handle_);  // simulation 0 complete, the run goes on
  ASSERT_EQ(put(1, 0, 1, 3, {42.5f}), 0);
  EXPECT_EQ(runPeer({"get", "1", "0", "1", "3", "42.5"}), 0);
  EXPECT_EQ(runPeer({"get", "1", "0", "1", "3", "41"}), 1);
  EXPECT_EQ(runPeer({"put", "1", "0", "0", "4", "-7.25"}), 0);
  EXPECT_EQ(get(1, 0, 0, 4, 4)[0], -7.25f);
  EXPECT_EQ(runPeer({"put", "1", "0", "2", "4", "1"}), 10 + 8);

  // After the run the file stays and the peer still reads it.
  ENGINE_EXPORT(VXK4_EndRun)(handle_);
  EXPECT_EQ(runPeer({"get", "1", "0", "0", "4", "-7.25"}), 0);
  EXPECT_EQ(usedViewEntries(), 0);
}

TEST_F(ResultsStoreTest, AnIterationsInputSamplesAreReadInProcessAtOnceAndByOthersOnceItEnds) {
  startRun(1, 2, 1, 2);
  ENGINE_EXPORT(VXK4_StartSim)(handle_);
  ENGINE_EXPORT(VXK4_StartIter)(handle_);
  const auto sample = static_cast<float>(Element(ENGINE_EXPORT(Normal)(handle_, 0, 10, 2), 1));
  EXPECT_EQ(get(0, 0, 0, 0, 0)[0], sample);
  ENGINE_EXPORT(VXK4_StartIter)(handle_);  // the iteration again: its sample is preset, then drawn anew
  EXPECT_TRUE(isErrorValue(get(0, 0, 0, 0, 0)[0]));
  const auto again = static_cast<float>(Element(ENGINE_EXPORT(Normal)(handle_, 0, 10, 2), 1));
  ENGINE_EXPORT(VXK4_EndIter)(handle_);
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", again);
  EXPECT_EQ(runPeer({"get", "0", "0", "0", "0", text}), 0);
  ENGINE_EXPORT(VXK4_EndRun)(handle_);
}

}  // namespace
}  // namespace vxk::testing
