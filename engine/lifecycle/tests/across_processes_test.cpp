// The engine library shared by processes: a fixed seed replays its numbers in any process, the handshake
// words and texts written by one process are read by another, and input random numbers travel from a
// master to a worker.
#include <cstring>
#include <vector>

#include <vexa/win/shared_memory.h>

#include "../../tests/engine_fixture.h"
#include "vxk/lifecycle.h"

namespace vxk::testing {
namespace {

using vexa::win::testing::ChildProcess;

class LifecycleAcrossProcesses : public EngineTest {};

// Expands to a member initialiser: BIND(VXK4_Free) gives
// VXK4_Free(library.bind<decltype(::VXK4_Free)>("VXK4_Free")). The type comes from the header's
// declaration, so a changed signature there reaches the binding and the field together.
#define BIND(name) name(library.bind<decltype(::name)>(#name))

// The exports these tests call, bound by name as callers bind them.
struct LifecycleApi {
  explicit LifecycleApi(const vexa::win::Library& library)
      : BIND(VXK4_Init),
        BIND(VXK4_Free),
        BIND(VXK4_SetNumInputs),
        BIND(VXK4_SetSamplingType),
        BIND(VXK4_SetSeed),
        BIND(VXK4_StartRun),
        BIND(VXK4_EndRun),
        BIND(VXK4_StartSim),
        BIND(VXK4_StartIter),
        BIND(VXK4_EndIter),
        BIND(VXK4_GenerateInputRandomNumbers),
        BIND(VXK4_GetInputRandomNumbers),
        BIND(VXK4_PutInputRandomNumbers),
        BIND(VXK4_RealTimeResultsState),
        BIND(VXK4_StopSimulation),
        BIND(VXK4_BusyFlag),
        BIND(VXK4_SaveString),
        BIND(VXK4_GetCellContents),
        BIND(VXK4_GetSimStats) {}

  // The leading :: picks the global function, since the field takes the same name inside the
  // struct. The fields stand in the order of the initialisers above, which is the order they are
  // initialised in.
  decltype(&::VXK4_Init) VXK4_Init;
  decltype(&::VXK4_Free) VXK4_Free;
  decltype(&::VXK4_SetNumInputs) VXK4_SetNumInputs;
  decltype(&::VXK4_SetSamplingType) VXK4_SetSamplingType;
  decltype(&::VXK4_SetSeed) VXK4_SetSeed;
  decltype(&::VXK4_StartRun) VXK4_StartRun;
  decltype(&::VXK4_EndRun) VXK4_EndRun;
  decltype(&::VXK4_StartSim) VXK4_StartSim;
  decltype(&::VXK4_StartIter) VXK4_StartIter;
  decltype(&::VXK4_EndIter) VXK4_EndIter;
  decltype(&::VXK4_GenerateInputRandomNumbers) VXK4_GenerateInputRandomNumbers;
  decltype(&::VXK4_GetInputRandomNumbers) VXK4_GetInputRandomNumbers;
  decltype(&::VXK4_PutInputRandomNumbers) VXK4_PutInputRandomNumbers;
  decltype(&::VXK4_RealTimeResultsState) VXK4_RealTimeResultsState;
  decltype(&::VXK4_StopSimulation) VXK4_StopSimulation;
  decltype(&::VXK4_BusyFlag) VXK4_BusyFlag;
  decltype(&::VXK4_SaveString) VXK4_SaveString;
  decltype(&::VXK4_GetCellContents) VXK4_GetCellContents;
  decltype(&::VXK4_GetSimStats) VXK4_GetSimStats;
};

constexpr int32_t kSimulations = 2, kIterations = 40, kInputs = 3;
// 2 * 40 * 3 = 240 floats; the first 120 belong to the first simulation.
constexpr int32_t kNumbers = kSimulations * kIterations * kInputs;

// A Latin Hypercube run of its own instance with a fixed seed: every input random number of the run.
bool FixedSeedNumbers(const LifecycleApi& api, float* out) {
  int32_t handle = api.VXK4_Init(-1);
  if (!handle) return false;
  api.VXK4_SetNumInputs(handle, kInputs);
  api.VXK4_SetSamplingType(handle, 3);
  api.VXK4_SetSeed(handle, 2024, 1);
  // Iterations are counted over the whole run, so both calls go up to 2 * 40 = 80. The chain stops
  // at the first failure, and `ok` carries that past the clean-up below.
  bool ok = api.VXK4_StartRun(handle, kSimulations, kIterations, 0, 1, 0) == 0 &&
            api.VXK4_GenerateInputRandomNumbers(handle, kSimulations * kIterations) == 0 &&
            api.VXK4_GetInputRandomNumbers(handle, 0, kSimulations * kIterations, out) == 0;
  // The call stands before `&& ok` so that short-circuiting can't skip it: the run is ended and
  // the instance freed even when a step above failed.
  ok = api.VXK4_EndRun(handle) == 0 && ok;
  return api.VXK4_Free(handle) == 0 && ok;
}

TEST_F(LifecycleAcrossProcesses, AFixedSeedReplaysItsNumbersInAnotherProcessAndRun) {
  // The child's exit code tells only success or failure, so its numbers come back through shared
  // memory, which has to exist before the child starts.
  auto mailbox = vexa::win::SharedMemory::create("child numbers", kNumbers * sizeof(float));
  auto* childNumbers = static_cast<float*>(mailbox.data());
  // The child loads its engine from systemFolder_, so the folder must be ready before the child
  // starts.
  prepareSystemFolder();
  ChildProcess child([&](ChildProcess::Channel&) {
    EngineApi childEngine(systemFolder_);
    return FixedSeedNumbers(LifecycleApi(childEngine.library), childNumbers) ? 0 : 1;
  });
  // The child's whole run is over before this process makes its own two, and childNumbers is
  // complete for the comparison below.
  ASSERT_EQ(child.wait(), 0);

  LifecycleApi api(engine().library);
  std::vector<float> first(kNumbers), second(kNumbers);
  ASSERT_TRUE(FixedSeedNumbers(api, first.data()));
  ASSERT_TRUE(FixedSeedNumbers(api, second.data()));
  EXPECT_EQ(first, second);
  // Compared as bytes: the replay has to agree bit for bit across processes.
  EXPECT_EQ(std::memcmp(first.data(), childNumbers, kNumbers * sizeof(float)), 0);
  // Fixed: the second simulation repeats the first.
  EXPECT_TRUE(std::equal(first.begin(), first.begin() + kNumbers / 2, first.begin() + kNumbers / 2));
}

// The add-in (parent) and the results program (child) take turns through the words of one instance.
TEST_F(LifecycleAcrossProcesses, HandshakeWordsAndTextsPassBetweenProcesses) {
  auto mailbox = vexa::win::SharedMemory::create("handle", sizeof(int32_t));
  auto* handleBox = static_cast<int32_t*>(mailbox.data());
  prepareSystemFolder();
  // Each step that fails returns its own code, so the value that child.wait() reports at the end
  // names the step.
  ChildProcess child([&](ChildProcess::Channel& channel) {
    EngineApi childEngine(systemFolder_);
    LifecycleApi api(childEngine.library);
    // Waiting comes first in the condition because handleBox is filled just before the parent's
    // first wake-up. Joining an existing instance gives back the same handle.
    if (!channel.awaitParent() || api.VXK4_Init(*handleBox) != *handleBox) return 1;
    // The results program: answer the redraw request, ask to stop, read the command text.
    if (api.VXK4_RealTimeResultsState(0, -1) != 3) return 2;
    // Replaces the parent's 3, which the parent checks once it is woken. The child names the
    // joined instance by 0 in these calls, the parent by its handle.
    if (api.VXK4_RealTimeResultsState(0, 1) != 1) return 3;
    api.VXK4_StopSimulation(0, 1, 1);
    api.VXK4_BusyFlag(0, 1);
    // Mode 2 is asked for the length and mode 0 for the text itself; the parent stored it with
    // mode 1. "Vexa.Simulate 3" has 15 characters, so the buffer needs 16 with the terminator.
    std::vector<char> text(api.VXK4_SaveString(0, 2, nullptr) + 1);
    api.VXK4_SaveString(0, 0, text.data());
    if (std::strcmp(text.data(), "Vexa.Simulate 3") != 0) return 4;
    int32_t simulation = -1, iteration = -1;
    if (api.VXK4_GetSimStats(0, &simulation, &iteration) != 1 || simulation != 1 || iteration != 7) return 5;
    char cell[] = "=VexaNormal(10,2)";
    // The cell's text is handed over in three calls: 1 before it, 0 with it and -1 after it. The
    // parent then fetches it with -2.
    api.VXK4_GetCellContents(0, 1, nullptr);
    api.VXK4_GetCellContents(0, 0, cell);
    api.VXK4_GetCellContents(0, -1, nullptr);
    channel.notifyParent();
    // Stays attached until the parent has read the words and the cell text, and frees its hold
    // only after the second wake-up.
    if (!channel.awaitParent()) return 6;
    return api.VXK4_Free(*handleBox) == 0 ? 0 : 7;
  });

  LifecycleApi api(engine().library);
  int32_t handle = api.VXK4_Init(0);
  ASSERT_NE(handle, 0);
  api.VXK4_SetNumInputs(handle, 1);
  ASSERT_EQ(api.VXK4_StartRun(handle, 2, 10, 0, 1, 0), 0);
  // -1 reads the word without changing it; a started run has it at 1, and EndRun brings it back to
  // 0 at the end of the test.
  EXPECT_EQ(api.VXK4_RealTimeResultsState(handle, -1), 1);
  EXPECT_EQ(api.VXK4_RealTimeResultsState(handle, 3), 3);
  char command[] = "Vexa.Simulate 3";
  api.VXK4_SaveString(handle, 1, command);
  // Written straight into the record, as no iteration is run here; the child's VXK4_GetSimStats
  // must then report simulation 1 and iteration 7.
  record(0)->simulationRunning = 1;
  record(0)->currentSimulation = 1;
  record(0)->currentIteration = 7;
  *handleBox = handle;
  // Everything the child reads, the handle included, has to be in place before this wake-up.
  child.notifyChild();
  ASSERT_TRUE(child.awaitChild());
  // The parent left 3 here, so this 1 is the child's answer and not the value from the run's
  // start.
  EXPECT_EQ(api.VXK4_RealTimeResultsState(handle, -1), 1);
  EXPECT_EQ(api.VXK4_StopSimulation(handle, 0, 0), 1);
  EXPECT_EQ(api.VXK4_BusyFlag(handle, -1), 1);
  char cell[64] = "";
  EXPECT_EQ(api.VXK4_GetCellContents(handle, -2, cell), 0);
  // The text comes back with a space after the cell: 17 characters went in and 18 come out.
  EXPECT_STREQ(cell, "=VexaNormal(10,2) ");
  child.notifyChild();
  EXPECT_EQ(child.wait(), 0);
  EXPECT_EQ(api.VXK4_EndRun(handle), 0);
  EXPECT_EQ(api.VXK4_RealTimeResultsState(handle, -1), 0);
}

// A master's numbers installed by a worker are the worker's uniforms of those iterations.
TEST_F(LifecycleAcrossProcesses, InputRandomNumbersTravelFromMasterToWorker) {
  constexpr int32_t kPiece = 5;
  // Room for two pieces of 5 * 3 = 15 floats: the master's numbers first, then what the worker
  // reads back.
  auto mailbox = vexa::win::SharedMemory::create("piece", kPiece * kInputs * sizeof(float) * 2);
  auto* piece = static_cast<float*>(mailbox.data());
  auto* echoed = piece + kPiece * kInputs;
  prepareSystemFolder();
  ChildProcess child([&](ChildProcess::Channel& channel) {
    EngineApi childEngine(systemFolder_);
    LifecycleApi api(childEngine.library);
    int32_t handle = api.VXK4_Init(-1);
    api.VXK4_SetNumInputs(handle, kInputs);
    // The run starts only once the master has filled `piece`. The worker sets no seed, so matching
    // numbers have to come from the installed ones.
    if (!channel.awaitParent() || api.VXK4_StartRun(handle, 1, kPiece, 0, 1, 0) != 0) return 1;
    // Installed after StartRun and before the first iteration, so that StartIter finds the numbers
    // there and draws none for these iterations.
    if (api.VXK4_PutInputRandomNumbers(handle, 0, kPiece, piece) != 0) return 2;
    api.VXK4_StartSim(handle);
    for (int32_t t = 0; t < kPiece; ++t) {
      if (api.VXK4_StartIter(handle) != 0) return 3;
      // Read between StartIter and EndIter, because the end of an iteration lets go of its numbers
      // in a run alone. Row t goes to offset t * 3.
      api.VXK4_GetInputRandomNumbers(handle, t, t + 1, echoed + t * kInputs);
      api.VXK4_EndIter(handle);
    }
    api.VXK4_EndRun(handle);
    return api.VXK4_Free(handle) == 0 ? 0 : 4;
  });

  LifecycleApi api(engine().library);
  int32_t handle = api.VXK4_Init(-1);
  api.VXK4_SetNumInputs(handle, kInputs);
  api.VXK4_SetSeed(handle, 77, 1);
  ASSERT_EQ(api.VXK4_StartRun(handle, 1, 100, 0, 1, 0), 0);
  ASSERT_EQ(api.VXK4_GenerateInputRandomNumbers(handle, 20), 0);
  // The end is exclusive: iterations 15 to 19 of the master's 100 become iterations 0 to 4 of the
  // worker's run of 5. The call above generates up to 20 so that they exist.
  ASSERT_EQ(api.VXK4_GetInputRandomNumbers(handle, 15, 20, piece), 0);
  child.notifyChild();
  ASSERT_EQ(child.wait(), 0);
  EXPECT_EQ(std::memcmp(piece, echoed, kPiece * kInputs * sizeof(float)), 0);
  EXPECT_EQ(api.VXK4_EndRun(handle), 0);
}

}  // namespace
}  // namespace vxk::testing
