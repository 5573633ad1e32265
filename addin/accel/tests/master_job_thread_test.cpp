// The master's job thread with worker processes, while the test's own thread runs pieces of the same
// schedule as the master spreadsheet does: every iteration stored once, whoever ran it.
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <vexa/win/atoms.h>
#include <vexa/win/testing.h>

#include "master_job_thread.h"
#include "piece_schedule.h"
#include "synthetic_pieces.h"
#include "worker_processes.h"

namespace kestra {
namespace {

using std::chrono::milliseconds;

constexpr int32_t kThreadJobId = 50000002;

// The master spreadsheet's share: fresh pieces, then (with `reissue`) pieces workers hold and have not
// answered, as the driver takes them when the fresh ones are gone.
// The job's worker count once `wanted` workers have registered, or after a minute (a start on a busy
// machine may take seconds).
size_t WorkersRegistered(MasterJobThread& master, size_t wanted) {
  const auto deadline = std::chrono::steady_clock::now() + milliseconds(60000);
  while (master.WorkerCount() < wanted && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(milliseconds(2));
  return master.WorkerCount();
}

int32_t RunPiecesHere(PieceOfSimSchedule& schedule, PieceStore& store, bool reissue) {
  int32_t ran = 0, first = 0, end = 0;
  while (schedule.IterationsDone() < schedule.Total() && schedule.TakeNextPiece(reissue, &first, &end)) {
    std::vector<float> outputs;
    for (uint32_t o = 0; o < testing::kSyntheticOutputs; ++o)
      for (int32_t i = first; i < end; ++i) outputs.push_back(testing::SyntheticOutput(i, o));
    EXPECT_EQ(store.StoreResults(first, end, outputs, {}), 0);
    schedule.MarkPieceDone(first, end);
    ran += end - first;
    // As slow as a spreadsheet, so the workers take their share.
    std::this_thread::sleep_for(milliseconds(2));
  }
  return ran;
}

TEST(MasterJobThread, WorkersAndTheMasterShareTheRunAndEveryIterationIsStoredOnce) {
  vexa::win::testing::TestEnvironment environment;
  testing::RecordingStore store;
  constexpr int32_t kTotal = 40000;
  PieceOfSimSchedule schedule(kTotal, 8, true);
  JobSetupRecord setup;
  setup.outputCount = testing::kSyntheticOutputs;
  MasterJobThread master(kThreadJobId, setup, schedule, store);
  std::string error;
  ASSERT_TRUE(master.WaitUntilReady(milliseconds(60000), error)) << error;
  std::vector<std::unique_ptr<testing::WorkerProcess>> workers;
  // No piece goes out until both have registered: the first to start could otherwise finish the run alone
  // while the other is still starting on a busy machine.
  for (int i = 0; i < 2; ++i)
    workers.push_back(
        std::make_unique<testing::WorkerProcess>(std::vector<std::string>{std::to_string(kThreadJobId), "gated"}));
  ASSERT_EQ(WorkersRegistered(master, 2), 2u);
  const vexa::win::Atom gate = vexa::win::globalAddAtom(testing::kWorkGateAtom);
  ASSERT_NE(gate, 0);

  // Fresh pieces only, so that no piece is stored twice.
  const int32_t ranHere = RunPiecesHere(schedule, store, false);
  ASSERT_TRUE(master.WaitUntilDone(milliseconds(60000)));
  EXPECT_LT(ranHere, kTotal);
  const auto counts = store.StoreCounts();
  ASSERT_EQ(counts.size(), static_cast<size_t>(kTotal));
  for (const auto& [iteration, count] : counts) EXPECT_EQ(count, 1) << "iteration " << iteration;
  EXPECT_TRUE(store.AllValuesExpected());
  vexa::win::globalDeleteAtom(gate);
}

TEST(MasterJobThread, APieceOfAWorkerThatStopsAnsweringIsRedoneByTheMasterAndTheRunEnds) {
  vexa::win::testing::TestEnvironment environment;
  testing::RecordingStore store;
  constexpr int32_t kTotal = 2000;
  PieceOfSimSchedule schedule(kTotal, 1, true);
  JobSetupRecord setup;
  setup.outputCount = testing::kSyntheticOutputs;
  MasterJobThread master(kThreadJobId, setup, schedule, store);
  std::string error;
  ASSERT_TRUE(master.WaitUntilReady(milliseconds(60000), error)) << error;
  testing::WorkerProcess worker({std::to_string(kThreadJobId), "hang"});
  ASSERT_EQ(WorkersRegistered(master, 1), 1u);

  RunPiecesHere(schedule, store, true);
  ASSERT_TRUE(master.WaitUntilDone(milliseconds(60000)));
  const auto counts = store.StoreCounts();
  EXPECT_EQ(counts.size(), static_cast<size_t>(kTotal));
  EXPECT_TRUE(store.AllValuesExpected());
}

TEST(MasterJobThread, AStopRequestEndsTheThreadPromptlyWithTheRunUnfinished) {
  vexa::win::testing::TestEnvironment environment;
  testing::RecordingStore store;
  PieceOfSimSchedule schedule(1000, 1, true);
  MasterJobThread master(kThreadJobId, JobSetupRecord{}, schedule, store);
  std::string error;
  ASSERT_TRUE(master.WaitUntilReady(milliseconds(60000), error)) << error;
  master.RequestStop();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(master.WaitUntilDone(milliseconds(5000)));
  EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(1000));
}

}  // namespace
}  // namespace kestra
