// The master and its workers as separate processes: runs split over several workers, a worker killed in
// the middle of a piece, forged results, set-up errors, and peers of another namespace.
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <system_error>
#include <thread>

#include <gtest/gtest.h>

#include <vexa/win/atoms.h>
#include <vexa/win/shared_memory.h>
#include <vexa/win/testing.h>

#include "local_worker_manager.h"
#include "master_job.h"
#include "piece_schedule.h"
#include "processor_worker.h"
#include "synthetic_pieces.h"
#include "worker_processes.h"

namespace kestra {
namespace {

using std::chrono::milliseconds;
using testing::RecordingStore;
using testing::WorkerProcess;

constexpr int32_t kMasterJobId = 50000001;
// Long enough for a machine many times slower than a quiet one; the waits end as soon as their condition holds.
constexpr milliseconds kRunLimit{120000};
constexpr milliseconds kWaitLimit{60000};

struct Job {
  vexa::win::testing::TestEnvironment environment;
  std::unique_ptr<MasterJob> job;
  RecordingStore store;

  explicit Job(uint32_t outputCount = testing::kSyntheticOutputs) {
    std::string error;
    auto listener = ListenForJob(kMasterJobId, error);
    EXPECT_TRUE(listener) << error;
    job = std::make_unique<MasterJob>(kMasterJobId, std::move(listener));
    JobSetupRecord record;
    record.outputCount = outputCount;
    job->QueueSetupMessage(PackSetup(record));
  }

  std::vector<std::unique_ptr<WorkerProcess>> Start(const std::vector<std::string>& modes) {
    std::vector<std::unique_ptr<WorkerProcess>> workers;
    for (const auto& mode : modes)
      workers.push_back(std::make_unique<WorkerProcess>(std::vector<std::string>{std::to_string(kMasterJobId), mode}));
    WaitForWorkers(modes.size());
    return workers;
  }

  void WaitForWorkers(size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    while (job->Workers().size() < count && std::chrono::steady_clock::now() < deadline) {
      job->AcceptWorkers();
      std::this_thread::sleep_for(milliseconds(2));
    }
    ASSERT_EQ(job->Workers().size(), count);
  }

  // Lets every registered worker acknowledge the set-up before pieces are handed out.
  void WaitUntilSetUp() {
    PieceOfSimSchedule nothing(0, 1, true);
    auto setUp = [&] {
      for (const auto& worker : job->Workers())
        if (worker.state != WorkerState::Waiting) return false;
      return true;
    };
    const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    while (!setUp() && std::chrono::steady_clock::now() < deadline) job->DispatchPass(nothing, store, milliseconds(5));
    ASSERT_TRUE(setUp());
  }

  // Every iteration stored once, each with the values its random numbers give.
  void ExpectStoredOnce(int32_t total) {
    const auto counts = store.StoreCounts();
    ASSERT_EQ(counts.size(), static_cast<size_t>(total));
    for (const auto& [iteration, count] : counts) EXPECT_EQ(count, 1) << "iteration " << iteration;
    EXPECT_TRUE(store.AllValuesExpected());
  }
};

// The job statistics block as a monitor reads it.
std::vector<WorkerStatistics> ReadStatistics() { return ReadJobStatistics(kMasterJobId, milliseconds(1000)); }

class SplitRun : public ::testing::TestWithParam<int> {};

TEST_P(SplitRun, EveryIterationIsStoredOnceAndEveryWorkerTakesPart) {
  const int workerCount = GetParam();
  Job job;
  auto workers = job.Start(std::vector<std::string>(workerCount, "serve"));
  job.WaitUntilSetUp();
  constexpr int32_t kTotal = 3000;
  PieceOfSimSchedule schedule(kTotal, workerCount, true);
  std::atomic<bool> stop{false};
  ASSERT_TRUE(job.job->RunUntilDone(schedule, job.store, stop, kRunLimit));
  job.ExpectStoredOnce(kTotal);
  uint32_t done = 0;
  for (const auto& worker : job.job->Workers()) {
    EXPECT_GT(worker.iterationsDone, 0u) << worker.name;
    EXPECT_EQ(worker.state, WorkerState::Waiting);
    done += worker.iterationsDone;
  }
  EXPECT_EQ(done, static_cast<uint32_t>(kTotal));
  uint32_t published = 0;
  const auto statistics = ReadStatistics();
  EXPECT_EQ(statistics.size(), static_cast<size_t>(workerCount));
  for (const auto& entry : statistics) {
    published += entry.iterations;
    EXPECT_EQ(entry.stateText, "Setup, Waiting for Work");
  }
  EXPECT_EQ(published, static_cast<uint32_t>(kTotal));
  // Without their master the workers end.
  job.job.reset();
  for (auto& worker : workers) EXPECT_EQ(worker->WaitForExit(kWaitLimit), 0);
}

INSTANTIATE_TEST_SUITE_P(Workers, SplitRun, ::testing::Values(2, 4));

// Notes the order in which the master takes random numbers for a piece and stores one.
class OrderRecordingStore : public RecordingStore {
 public:
  int16_t InputsFor(int32_t first, int32_t end, std::vector<uint8_t>& bytes) override {
    events.push_back('i');
    return RecordingStore::InputsFor(first, end, bytes);
  }
  int16_t StoreResults(int32_t first, int32_t end, std::span<float> outputs, std::span<float> inputs) override {
    events.push_back('s');
    return RecordingStore::StoreResults(first, end, outputs, inputs);
  }
  std::string events;
};

TEST(MasterJob, AWorkerIsHandedItsNextPieceBeforeItsLastIsStored) {
  Job job;
  auto workers = job.Start({"serve"});
  job.WaitUntilSetUp();
  PieceOfSimSchedule schedule(500, 1, true);
  OrderRecordingStore store;
  std::atomic<bool> stop{false};
  ASSERT_TRUE(job.job->RunUntilDone(schedule, store, stop, kRunLimit));
  // The first two pieces (the second queued behind the first), then each further one sent before the one it
  // follows is stored, then the last two stored.
  std::string expected = "ii";
  for (int32_t piece = 2; piece < schedule.PieceCount(); ++piece) expected += "is";
  EXPECT_EQ(store.events, expected + "ss");
}

// A worker still setting up (its spreadsheet opening the job's workbooks) is handed its first piece behind
// the set-up, so that it has the piece's random numbers the moment it is set up.
TEST(MasterJob, AWorkerIsHandedItsFirstPieceWithItsSetUp) {
  Job job;
  auto workers = job.Start({"serve"});
  constexpr int32_t kTotal = 500;
  PieceOfSimSchedule schedule(kTotal, 1, true);
  job.job->DispatchPass(schedule, job.store, milliseconds(0));
  const WorkerRecord& worker = job.job->Workers().at(0);
  EXPECT_TRUE(worker.state == WorkerState::SettingUp || worker.state == WorkerState::Simulating);
  EXPECT_EQ(worker.pieceFirst, 0u);
  EXPECT_EQ(worker.pieceEnd, static_cast<uint32_t>(schedule.PieceSize()));
  std::atomic<bool> stop{false};
  ASSERT_TRUE(job.job->RunUntilDone(schedule, job.store, stop, kRunLimit));
  job.ExpectStoredOnce(kTotal);
}

// A worker computes the piece queued behind the one it answered without waiting for the master: the master,
// busy elsewhere after handing out the first pieces, finds the answers of both waiting for it.
TEST(MasterJob, AWorkerGoesOnWithItsQueuedPieceWhileTheMasterIsBusy) {
  Job job;
  auto workers = job.Start({"serve"});
  job.WaitUntilSetUp();
  PieceOfSimSchedule schedule(500, 1, true);
  job.job->DispatchPass(schedule, job.store, milliseconds(0));
  std::this_thread::sleep_for(milliseconds(1000));
  // Each pass takes one answer of a worker, and waits for none: the two pieces the worker held are answered.
  const size_t storedBefore = job.store.StoreCounts().size();
  job.job->DispatchPass(schedule, job.store, milliseconds(0));
  job.job->DispatchPass(schedule, job.store, milliseconds(0));
  EXPECT_EQ(job.store.StoreCounts().size() - storedBefore, static_cast<size_t>(2 * schedule.PieceSize()));
}

TEST(MasterJob, AWorkerKilledInAPieceIsDroppedAndItsPieceRedoneByAnother) {
  Job job;
  // The other worker sets up only once the hanging one holds its second piece: else, on a busy machine, it could
  // take every piece before the hanging one has answered its first.
  auto workers = job.Start({"hang", "gated"});
  const std::string hanging = "test worker " + std::to_string(workers[0]->Id());
  constexpr int32_t kTotal = 2000;
  PieceOfSimSchedule schedule(kTotal, 8, true);
  // Run until the hanging worker holds its second piece, then kill it.
  auto holdsSecondPiece = [&] {
    for (const auto& worker : job.job->Workers())
      if (worker.name == hanging) return worker.state == WorkerState::Simulating && worker.iterationsDone > 0;
    return false;
  };
  const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
  while (!holdsSecondPiece() && std::chrono::steady_clock::now() < deadline)
    job.job->DispatchPass(schedule, job.store, milliseconds(5));
  ASSERT_TRUE(holdsSecondPiece());
  workers[0]->Kill();
  ASSERT_TRUE(workers[0]->WaitForExit(kWaitLimit).has_value());
  const vexa::win::Atom gate = vexa::win::globalAddAtom(testing::kWorkGateAtom);
  ASSERT_NE(gate, 0);

  std::atomic<bool> stop{false};
  ASSERT_TRUE(job.job->RunUntilDone(schedule, job.store, stop, kRunLimit));
  job.ExpectStoredOnce(kTotal);
  ASSERT_EQ(job.job->Workers().size(), 1u);
  EXPECT_NE(job.job->Workers()[0].name, hanging);
  vexa::win::globalDeleteAtom(gate);
}

// The worker hosts of a job write their iterations into one shared results file, each iteration starting
// with its slots preset: two of them computing the same piece at once spoil each other's values. So the
// pieces a stalled but living worker holds stay with it (the master spreadsheet runs them in its own file),
// however long the other worker waits.
TEST(MasterJob, APieceALivingWorkerHoldsIsHandedToNoOtherWorker) {
  Job job;
  auto workers = job.Start({"hang", "serve"});
  const std::string stalled = "test worker " + std::to_string(workers[0]->Id());
  job.WaitUntilSetUp();
  constexpr int32_t kTotal = 1000;
  PieceOfSimSchedule schedule(kTotal, 2, true);
  std::atomic<bool> stop{false};
  EXPECT_FALSE(job.job->RunUntilDone(schedule, job.store, stop, milliseconds(3000)));
  const auto& registered = job.job->Workers();
  const auto held = std::find_if(registered.begin(), registered.end(),
                                 [&](const WorkerRecord& worker) { return worker.name == stalled; });
  ASSERT_NE(held, registered.end());
  ASSERT_EQ(held->state, WorkerState::Simulating);
  ASSERT_NE(held->pieceFirst, held->pieceEnd);
  // Nothing of the stalled worker's piece was stored, and the other worker waits.
  const auto counts = job.store.StoreCounts();
  for (uint32_t iteration = held->pieceFirst; iteration < held->pieceEnd; ++iteration)
    EXPECT_EQ(counts.count(static_cast<int32_t>(iteration)), 0u) << "iteration " << iteration;
  for (const auto& worker : registered) {
    if (worker.name != stalled) {
      EXPECT_EQ(worker.state, WorkerState::Waiting);
    }
  }
}

TEST(MasterJob, ResultsOfAnotherPieceAreRefusedAndTheWorkerHalted) {
  Job job;
  auto workers = job.Start({"forge", "serve"});
  const std::string forger = "test worker " + std::to_string(workers[0]->Id());
  constexpr int32_t kTotal = 1000;
  PieceOfSimSchedule schedule(kTotal, 2, true);
  std::atomic<bool> stop{false};
  ASSERT_TRUE(job.job->RunUntilDone(schedule, job.store, stop, kRunLimit));
  job.ExpectStoredOnce(kTotal);
  for (const auto& worker : job.job->Workers())
    if (worker.name == forger) {
      EXPECT_EQ(worker.state, WorkerState::Halted);
      EXPECT_EQ(worker.iterationsDone, 0u);
    }
}

// A worker's answer of the right length but with the wrong number of values is refused like the results of
// another piece: the worker is dropped, says so, and its piece is run by another.
TEST(MasterJob, AnAnswerOfTheWrongLengthIsRefusedAndTheWorkerDropped) {
  Job job;
  auto workers = job.Start({"short", "serve"});
  const std::string shortWorker = "test worker " + std::to_string(workers[0]->Id());
  constexpr int32_t kTotal = 1000;
  PieceOfSimSchedule schedule(kTotal, 2, true);
  std::atomic<bool> stop{false};
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(job.job->RunUntilDone(schedule, job.store, stop, kRunLimit));
  const std::string said = ::testing::internal::GetCapturedStderr();
  job.ExpectStoredOnce(kTotal);
  EXPECT_TRUE(job.store.ErrorIterations().empty());
  EXPECT_NE(said.find("worker " + shortWorker + " sent results that do not fit the piece it was sent; it is dropped"),
            std::string::npos)
      << said;
  for (const auto& worker : job.job->Workers())
    if (worker.name == shortWorker) {
      EXPECT_EQ(worker.state, WorkerState::Halted);
      EXPECT_EQ(worker.stateText, "Sent results that do not fit its piece");
      EXPECT_EQ(worker.iterationsDone, 0u);
    }
}

// A piece the worker could not run comes back with its status and no values: it is run again, the failure is
// said once, and the worker, whose answer was no forgery, goes on with other pieces (alone, it runs them all).
TEST(MasterJob, APieceAWorkerCouldNotRunIsRunAgainAndTheWorkerKept) {
  Job job;
  auto workers = job.Start({"fail"});
  const std::string failing = "test worker " + std::to_string(workers[0]->Id());
  constexpr int32_t kTotal = 1000;
  PieceOfSimSchedule schedule(kTotal, 1, true);
  std::atomic<bool> stop{false};
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(job.job->RunUntilDone(schedule, job.store, stop, kRunLimit));
  const std::string said = ::testing::internal::GetCapturedStderr();
  job.ExpectStoredOnce(kTotal);
  EXPECT_NE(said.find("worker " + failing + " could not run a piece (status 9); it is run again."), std::string::npos)
      << said;
  EXPECT_EQ(said.find("do not fit"), std::string::npos) << said;
  for (const auto& worker : job.job->Workers())
    if (worker.name == failing) {
      EXPECT_NE(worker.state, WorkerState::Halted);
      EXPECT_GT(worker.iterationsDone, 0u) << "its later pieces are stored";
    }
}

// Values no output can take (not a number, infinities) are stored as errors of
// their iterations, as the master's own engine stores them: counted as errors, never as numbers.
TEST(MasterJob, ValuesNoOutputCanTakeAreStoredAsErrorsOfTheirIterations) {
  Job job;
  auto workers = job.Start({"nan"});
  constexpr int32_t kTotal = 400;
  PieceOfSimSchedule schedule(kTotal, 1, true);
  std::atomic<bool> stop{false};
  ASSERT_TRUE(job.job->RunUntilDone(schedule, job.store, stop, kRunLimit));
  const auto counts = job.store.StoreCounts();
  ASSERT_EQ(counts.size(), static_cast<size_t>(kTotal));
  EXPECT_TRUE(job.store.AllValuesExpected()) << "a value other than the expected one or the error marker";
  const auto errors = job.store.ErrorIterations();
  EXPECT_FALSE(errors.empty());
  EXPECT_LT(errors.size(), static_cast<size_t>(kTotal));  // the first piece only
}

// The piece handed to it with the set-up is given back to the run.
TEST(MasterJob, AWorkerWhoseSetUpFailsIsHaltedWithItsTextAndKeepsNoPiece) {
  Job job(testing::kSyntheticOutputs + 1);
  auto workers = job.Start({"serve"});
  PieceOfSimSchedule schedule(100, 1, true);
  std::atomic<bool> stop{false};
  EXPECT_FALSE(job.job->RunUntilDone(schedule, job.store, stop, milliseconds(300)));
  const WorkerRecord& worker = job.job->Workers().at(0);
  EXPECT_EQ(worker.state, WorkerState::Halted);
  EXPECT_EQ(worker.stateText, "unexpected output count");
  EXPECT_EQ(worker.pieceFirst, worker.pieceEnd);
  EXPECT_TRUE(job.store.StoreCounts().empty());
  EXPECT_EQ(WorkerStateName(static_cast<int16_t>(worker.state)), "Halted");
  job.job->SetMasterIterations(7);
  job.job->PublishStatistics();
  const auto statistics = ReadStatistics();
  ASSERT_EQ(statistics.size(), 2u);
  EXPECT_EQ(statistics[0].name, "Master Excel");
  EXPECT_EQ(statistics[0].iterations, 7u);
  EXPECT_EQ(statistics[1].state, kWorkerHalted);
  EXPECT_EQ(statistics[1].stateText, "unexpected output count");
  EXPECT_EQ(WorkerStateName(9), "Invalid worker status = 9");
}

TEST(MasterJob, APeerOfAnotherNamespaceCannotJoin) {
  Job job;
  std::string error;
  const std::string socket = JobSocketPath(job.environment.namespaceName(), kMasterJobId, error);
  ASSERT_FALSE(socket.empty()) << error;
  WorkerProcess stranger({std::to_string(kMasterJobId), "serve", socket},
                         {"VEXA_NAMESPACE=" + job.environment.namespaceName() + "x"});
  const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
  while (job.job->RefusedPeers() == 0 && std::chrono::steady_clock::now() < deadline) {
    job.job->AcceptWorkers();
    std::this_thread::sleep_for(milliseconds(2));
  }
  EXPECT_EQ(job.job->RefusedPeers(), 1);
  EXPECT_TRUE(job.job->Workers().empty());
  EXPECT_EQ(stranger.WaitForExit(kWaitLimit), 3);
  // A worker of the job's own namespace, aimed at the same socket, is taken.
  WorkerProcess member({std::to_string(kMasterJobId), "serve", socket});
  job.WaitForWorkers(1);
}

TEST(WorkerShutDown, AWorkerThatWillNotQuitIsEndedByItsProcessId) {
  struct Case {
    bool quits;
    bool killed;
  };
  for (const Case c : {Case{true, false}, Case{false, true}}) {
    const pid_t child = fork();
    if (child == 0) {
      pause();
      _exit(0);
    }
    int attempts = 0;
    const auto start = std::chrono::steady_clock::now();
    const bool quit =
        ShutDownWithin([&] { return ++attempts, c.quits; }, [&] { kill(child, SIGKILL); }, 3, milliseconds(2000));
    EXPECT_EQ(quit, c.quits);
    EXPECT_EQ(attempts, c.quits ? 1 : 3);
    EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(2000));
    if (!c.killed) kill(child, SIGTERM);
    int status = 0;
    pid_t ended = 0;
    for (int i = 0; i < 12000 && ended == 0; ++i) {
      ended = waitpid(child, &status, WNOHANG);
      if (ended == 0) std::this_thread::sleep_for(milliseconds(5));
    }
    if (ended == 0) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
    }
    ASSERT_EQ(ended, child);
    EXPECT_EQ(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL, c.killed);
  }
}

}  // namespace
}  // namespace kestra

namespace kestra {
namespace {

TEST(LocalWorkerManager, ThreadsOfThisProcessServeTheJobUntilTheRunEndsAndStopPromptly) {
  Job job;
  const uint32_t spare = 3;
  auto manager = std::make_unique<LocalWorkerManager>(
      kMasterJobId, spare, [](uint32_t) { return std::make_unique<testing::SyntheticRunner>(); });
  job.WaitForWorkers(spare);
  std::vector<std::string> names;
  for (const auto& worker : job.job->Workers()) names.push_back(worker.name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names.back(), LocalWorkerManager::DisplayName(2));
  EXPECT_EQ(names.back().substr(names.back().size() - 7), ", CPU 3");
  constexpr int32_t kTotal = 1500;
  PieceOfSimSchedule schedule(kTotal, static_cast<int32_t>(spare), true);
  std::atomic<bool> stop{false};
  ASSERT_TRUE(job.job->RunUntilDone(schedule, job.store, stop, kRunLimit));
  job.ExpectStoredOnce(kTotal);
  const auto start = std::chrono::steady_clock::now();
  manager.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(1000));
}

// A runner that counts the processes it starts ahead of the job and shuts down.
class PreparedRunner : public testing::SyntheticRunner {
 public:
  PreparedRunner(std::atomic<int>& prepared, std::atomic<int>& shut) : prepared_(prepared), shut_(shut) {}
  void Prepare() override { ++prepared_; }
  void ShutDown() override { ++shut_; }

 private:
  std::atomic<int>& prepared_;
  std::atomic<int>& shut_;
};

// Workers started before their master listens (it loads its workbooks meanwhile) start their processes at
// once but join only when told that the job is open, and then serve it whole; stopped before it opens, they
// shut their processes down without joining.
TEST(LocalWorkerManager, WorkersStartedAheadOfTheJobJoinOnlyOnceItOpens) {
  for (const bool opens : {true, false}) {
    SCOPED_TRACE(opens ? "the job opens" : "stopped before the job opens");
    vexa::win::testing::TestEnvironment environment;
    std::atomic<int> prepared{0}, shut{0};
    constexpr uint32_t kWorkers = 2;
    auto manager = std::make_unique<LocalWorkerManager>(
        kMasterJobId, kWorkers, [&](uint32_t) { return std::make_unique<PreparedRunner>(prepared, shut); }, milliseconds(10),
        LocalWorkerManager::kDefaultStopLimit, std::string(), milliseconds(100), false);
    const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    while (prepared < static_cast<int>(kWorkers) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(milliseconds(2));
    ASSERT_EQ(prepared, static_cast<int>(kWorkers));
    // A worker that tried the job now would find nobody listening and give up.
    std::this_thread::sleep_for(milliseconds(50));
    if (opens) {
      Job job;
      manager->JobOpened();
      job.WaitForWorkers(kWorkers);
      constexpr int32_t kTotal = 600;
      PieceOfSimSchedule schedule(kTotal, static_cast<int32_t>(kWorkers), true);
      std::atomic<bool> stop{false};
      ASSERT_TRUE(job.job->RunUntilDone(schedule, job.store, stop, kRunLimit));
      job.ExpectStoredOnce(kTotal);
      // A worker counts itself once its registration has returned, which on a loaded machine may come after
      // the master has taken it and the run has ended.
      const auto registeredBy = std::chrono::steady_clock::now() + kWaitLimit;
      while (manager->Registered() < kWorkers && std::chrono::steady_clock::now() < registeredBy)
        std::this_thread::sleep_for(milliseconds(2));
      EXPECT_EQ(manager->Registered(), kWorkers);
    }
    const auto start = std::chrono::steady_clock::now();
    manager.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(1000));
    EXPECT_EQ(shut, static_cast<int>(kWorkers));
  }
}

// The program that runs the job reads its results before the worker processes shut down: held, stopped
// workers keep their processes (their threads waiting) until released; a manager that ends releases them.
TEST(LocalWorkerManager, HeldShutDownsWaitForTheirRelease) {
  for (const bool released : {true, false}) {
    SCOPED_TRACE(released ? "released" : "the manager ends");
    Job job;
    std::atomic<int> prepared{0}, shut{0};
    constexpr uint32_t kWorkers = 2;
    auto manager = std::make_unique<LocalWorkerManager>(
        kMasterJobId, kWorkers, [&](uint32_t) { return std::make_unique<PreparedRunner>(prepared, shut); });
    job.WaitForWorkers(kWorkers);
    manager->HoldShutDowns();
    manager->RequestStop();
    std::this_thread::sleep_for(milliseconds(200));
    EXPECT_EQ(shut, 0);
    if (released) {
      manager->ReleaseShutDowns();
      const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
      while (shut < static_cast<int>(kWorkers) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(milliseconds(2));
      EXPECT_EQ(shut, static_cast<int>(kWorkers));
    }
    manager.reset();
    EXPECT_EQ(shut, static_cast<int>(kWorkers));
  }
}

// A worker thread the system cannot give (it has no threads left) ends the start instead of the program: the
// workers started before it stop (they would wait for a job nobody opens), their processes shut down, their
// processor claims go, and the error says which worker failed and why.
TEST(LocalWorkerManager, AThreadThatCannotStartStopsTheWorkersStartedAndSaysWhy) {
  constexpr uint32_t kWorkers = 3;
  const std::error_code noThread = std::make_error_code(std::errc::resource_unavailable_try_again);
  for (const uint32_t failing : {0u, 2u}) {
    SCOPED_TRACE("thread " + std::to_string(failing + 1) + " cannot start");
    vexa::win::testing::TestEnvironment environment;
    std::atomic<int> prepared{0}, shut{0};
    const vexa::win::testing::RefusedThreadStarts refused([&](const std::string& task) {
      if (task.find("worker " + std::to_string(failing + 1) + " of") == std::string::npos) return false;
      // Once the workers started have started their processes too.
      const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
      while (prepared < static_cast<int>(failing) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(milliseconds(2));
      return true;
    });
    try {
      LocalWorkerManager manager(
          kMasterJobId, kWorkers, [&](uint32_t) { return std::make_unique<PreparedRunner>(prepared, shut); },
          milliseconds(10), LocalWorkerManager::kDefaultStopLimit, std::string(), milliseconds(100), false);
      ADD_FAILURE() << "the manager started";
    } catch (const std::system_error& error) {
      EXPECT_EQ(std::string(error.what()),
                "cannot start the thread of worker " + std::to_string(failing + 1) + " of 3: " + noThread.message());
    }
    EXPECT_EQ(prepared, static_cast<int>(failing));
    EXPECT_EQ(shut, static_cast<int>(failing)) << "a worker process is left";
    EXPECT_EQ(vexa::win::testing::namedObjectsLeft(environment.namespaceName()), std::vector<std::string>{});
  }
}

// Waits until `flag` is set; gives up by itself after a while, so that a test that never sets it fails, not hangs.
void AwaitOrGiveUp(const std::atomic<bool>& flag, milliseconds within = milliseconds(8000)) {
  const auto limit = std::chrono::steady_clock::now() + within;
  while (!flag && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(milliseconds(2));
}

// One worker of the job served by a runner of type `Runner` (`runner` then points to it).
template <class Runner>
std::unique_ptr<LocalWorkerManager> OneWorker(Runner*& runner, milliseconds stopLimit = LocalWorkerManager::kDefaultStopLimit) {
  return std::make_unique<LocalWorkerManager>(
      kMasterJobId, 1,
      [&runner](uint32_t) {
        auto made = std::make_unique<Runner>();
        runner = made.get();
        return made;
      },
      milliseconds(10), stopLimit);
}

// A stop limit short enough for a test to wait it out.
constexpr milliseconds kShortStopLimit{300};

// A worker whose runner fails with an exception at one stage: its process's start, the job's set-up, a piece.
enum class FailingStage { Start, SetUp, Piece };

class FailingRunner : public PieceRunner {
 public:
  FailingRunner(FailingStage stage, std::atomic<bool>& shutDown) : stage_(stage), shutDown_(shutDown) {}
  void Prepare() override { FailAt(FailingStage::Start); }
  SetupAnswer SetUp(const JobSetupRecord&) override {
    FailAt(FailingStage::SetUp);
    return {};
  }
  PieceResult RunPiece(PieceMessage& piece) override {
    FailAt(FailingStage::Piece);
    return {kStatusBadSetup, piece.first, piece.end, 0, {}, {}};
  }
  void ShutDown() override { shutDown_ = true; }

 private:
  void FailAt(FailingStage stage) const {
    if (stage == stage_) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  }
  FailingStage stage_;
  std::atomic<bool>& shutDown_;
};

// Whatever stage of a worker fails with an exception, the worker leaves the job with its process shut down, and
// the master's process (where the other workers' hosts are ended at the run's end) goes on.
TEST(LocalWorkerManager, AWorkerFailingAtAnyStageLeavesTheJobWithItsProcessShutDown) {
  for (const FailingStage stage : {FailingStage::Start, FailingStage::SetUp, FailingStage::Piece}) {
    SCOPED_TRACE(static_cast<int>(stage));
    Job job;
    std::atomic<bool> shutDown{false};
    auto manager = std::make_unique<LocalWorkerManager>(
        kMasterJobId, 1, [&](uint32_t) { return std::make_unique<FailingRunner>(stage, shutDown); }, milliseconds(10),
        kShortStopLimit);
    PieceOfSimSchedule schedule(100, 1, true);
    const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    while (!shutDown && std::chrono::steady_clock::now() < deadline) {
      job.job->AcceptWorkers();
      job.job->DispatchPass(schedule, job.store, milliseconds(5));
    }
    EXPECT_TRUE(shutDown) << "the failed worker's process was not shut down";
    while (!job.job->Workers().empty() && std::chrono::steady_clock::now() < deadline)
      job.job->DispatchPass(schedule, job.store, milliseconds(5));
    EXPECT_TRUE(job.job->Workers().empty()) << "the master still counts the failed worker";
    manager.reset();
  }
}

// A worker whose piece runs until the test lets it end.
class GatedRunner : public testing::SyntheticRunner {
 public:
  PieceResult RunPiece(PieceMessage& piece) override {
    ++pieces;
    AwaitOrGiveUp(open);
    return SyntheticRunner::RunPiece(piece);
  }
  std::atomic<int> pieces{0};
  std::atomic<bool> open{false};
};

// The piece queued behind the one a worker computes is more than a socket holds: the master's pass hands it
// over and goes on while the worker is still in its piece, and the worker then answers both.
TEST(LocalWorkerManager, APieceQueuedBehindARunningOneDoesNotHoldTheMastersPass) {
  Job job;
  GatedRunner* runner = nullptr;
  auto manager = OneWorker(runner);
  job.WaitForWorkers(1);
  job.WaitUntilSetUp();
  // Pieces of 200,000 iterations: 2.4 MB of random numbers each.
  PieceOfSimSchedule schedule(2000000, 1, true);
  auto pass = std::async(std::launch::async, [&] { job.job->DispatchPass(schedule, job.store, milliseconds(0)); });
  const bool passEnded = pass.wait_for(milliseconds(3000)) == std::future_status::ready;
  EXPECT_TRUE(passEnded) << "the pass waited for the worker's piece";
  EXPECT_EQ(runner->pieces, 1);
  const WorkerRecord& worker = job.job->Workers().front();
  EXPECT_NE(worker.aheadFirst, worker.aheadEnd) << "no piece was queued behind the running one";
  runner->open = true;
  pass.wait();
  const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
  const size_t twoPieces = 2 * static_cast<size_t>(schedule.PieceSize());
  while (job.store.StoreCounts().size() < twoPieces && std::chrono::steady_clock::now() < deadline)
    job.job->DispatchPass(schedule, job.store, milliseconds(5));
  const auto counts = job.store.StoreCounts();
  ASSERT_GE(counts.size(), twoPieces);
  EXPECT_EQ(counts.begin()->first, 0);
  EXPECT_EQ(std::prev(counts.end())->first, static_cast<int32_t>(counts.size()) - 1) << "a gap among the stored";
  EXPECT_TRUE(job.store.AllValuesExpected());
  job.job.reset();  // the master goes: the worker's answer to its queued piece finds nobody reading
}

// A worker whose process is still starting until the test lets the start end.
class SlowStartRunner : public testing::SyntheticRunner {
 public:
  void Prepare() override { AwaitOrGiveUp(started); }
  std::atomic<bool> started{false};
};

// A worker joins while its process starts, and the master hands it its set-up and first piece at once, more than
// a socket holds: the master's pass goes on while the process starts (a busy machine may take longer to start one
// than a send may wait), and the worker, once started, is set up and answers the piece.
TEST(LocalWorkerManager, AWorkerWhoseProcessIsStillStartingTakesItsSetUpAndFirstPieceWithoutHoldingTheMaster) {
  Job job;
  SlowStartRunner* runner = nullptr;
  auto manager = OneWorker(runner);
  job.WaitForWorkers(1);
  // Pieces of 200,000 iterations: 2.4 MB of random numbers each.
  PieceOfSimSchedule schedule(2000000, 1, true);
  auto pass = std::async(std::launch::async, [&] { job.job->DispatchPass(schedule, job.store, milliseconds(0)); });
  const bool passEnded = pass.wait_for(milliseconds(3000)) == std::future_status::ready;
  EXPECT_TRUE(passEnded) << "the pass waited for the worker's process to start";
  runner->started = true;
  pass.wait();
  const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
  const size_t onePiece = static_cast<size_t>(schedule.PieceSize());
  while (job.store.StoreCounts().size() < onePiece && !job.job->Workers().empty() &&
         std::chrono::steady_clock::now() < deadline)
    job.job->DispatchPass(schedule, job.store, milliseconds(5));
  ASSERT_EQ(job.job->Workers().size(), 1u) << "the worker was given up";
  EXPECT_GE(job.store.StoreCounts().size(), onePiece);
  EXPECT_TRUE(job.store.AllValuesExpected());
  job.job.reset();  // the master goes: the worker's answer to a later piece finds nobody reading
}

// A worker whose process hangs in a piece, deaf to the stop request: only ending its process frees it.
class StuckRunner : public PieceRunner {
 public:
  SetupAnswer SetUp(const JobSetupRecord&) override { return {}; }
  PieceResult RunPiece(PieceMessage& piece) override {
    inPiece = true;
    AwaitOrGiveUp(ended);
    return {kStatusBadSetup, piece.first, piece.end, 0, {}, {}};
  }
  void EndProcess() override { ended = true; }
  std::atomic<bool> inPiece{false}, ended{false};
};

TEST(LocalWorkerManager, AWorkerStuckInAPieceHasItsProcessEndedAfterTheStopLimit) {
  Job job;
  StuckRunner* runner = nullptr;
  auto manager = OneWorker(runner, kShortStopLimit);
  job.WaitForWorkers(1);
  PieceOfSimSchedule schedule(100, 1, true);
  const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
  while (!(runner && runner->inPiece) && std::chrono::steady_clock::now() < deadline)
    job.job->DispatchPass(schedule, job.store, milliseconds(5));
  ASSERT_TRUE(runner && runner->inPiece);
  const auto start = std::chrono::steady_clock::now();
  manager.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(3000)) << "the stuck worker held the end";
}

// A worker whose process starts only once the workers' stop limit has passed (its start held up, as on a busy
// machine) and then hangs in its start: a process is ended only once it is there.
class LateStartingRunner : public PieceRunner {
 public:
  void Prepare() override {
    preparing = true;
    AwaitOrGiveUp(mayStart);
    started = true;
    // Hangs far longer than an end that repeats its ends takes, on any machine.
    AwaitOrGiveUp(ended, milliseconds(90000));
  }
  SetupAnswer SetUp(const JobSetupRecord&) override { return {}; }
  PieceResult RunPiece(PieceMessage& piece) override { return {kStatusBadSetup, piece.first, piece.end, 0, {}, {}}; }
  void EndProcess() override {
    endAsked = true;
    if (started) ended = true;
  }
  std::atomic<bool> preparing{false}, mayStart{false}, started{false}, endAsked{false}, ended{false};
};

TEST(LocalWorkerManager, AWorkerProcessStartedAfterTheStopLimitIsEndedOnceItIsThere) {
  vexa::win::testing::TestEnvironment environment;  // no job to join: the worker only starts its process
  LateStartingRunner* runner = nullptr;
  auto manager = OneWorker(runner, kShortStopLimit);
  const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
  while (!(runner && runner->preparing) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(milliseconds(2));
  ASSERT_TRUE(runner && runner->preparing);
  auto ending = std::async(std::launch::async, [&] { manager.reset(); });
  // Asked to end once the stop limit has passed, while there was no process yet.
  AwaitOrGiveUp(runner->endAsked);
  ASSERT_TRUE(runner->endAsked);
  runner->mayStart = true;
  EXPECT_EQ(ending.wait_for(milliseconds(45000)), std::future_status::ready)
      << "the end of the workers waited for a process started after the stop limit";
}

// A peer that reads nothing any more (a worker whose inbox stopped at the run's end, while it sends its own
// answer) leaves a message larger than the socket holds half sent: the send gives up within its limit instead
// of waiting for room that never comes, so that neither end of a stopping run waits on the other for ever; and at
// once when the job's links are cut (the master's job stops, on a signal among others).
TEST(JobTransport, ASendToAPeerThatReadsNothingGivesUpWithinItsLimitOrAtOnceWhenTheLinksAreCut) {
  vexa::win::testing::TestEnvironment environment;
  for (const bool cut : {false, true}) {
    SCOPED_TRACE(cut ? "links cut" : "left to its limit");
    std::string error;
    auto listener = ListenForJob(9, error);
    ASSERT_TRUE(listener) << error;
    auto connecting = std::async(std::launch::async, [] {
      uint32_t slave = 0;
      std::string refused;
      return ConnectToJob(9, "reads nothing", &slave, refused);
    });
    std::unique_ptr<RegisteredWorker> registered;
    const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    while (!registered && std::chrono::steady_clock::now() < deadline)
      registered = listener->Accept(1, milliseconds(100));
    ASSERT_TRUE(registered);
    std::unique_ptr<WorkerLink> worker = connecting.get();
    ASSERT_TRUE(worker);
    const AcceleratorMessage piece{MessageKind::Piece, std::vector<uint8_t>(16 << 20, 7)};
    auto sending = std::async(std::launch::async, [&] { return registered->link->Send(piece); });
    if (cut) listener->CutLinks();
    // Well within the frame's limit of 5 s when cut.
    const bool gaveUp = sending.wait_for(cut ? milliseconds(2500) : kWaitLimit) == std::future_status::ready;
    if (!gaveUp) worker.reset();  // a send still waiting ends with its peer
    ASSERT_TRUE(gaveUp) << "the send waited on a peer that reads nothing";
    EXPECT_FALSE(sending.get());
    // The frame cut short ends the link: a later frame would be read as the rest of it. The peer, reading again,
    // sees the link end.
    auto reading = std::async(std::launch::async, [&] {
      AcceleratorMessage received;
      return worker->Receive(received, kWaitLimit);
    });
    EXPECT_FALSE(registered->link->Send(AcceleratorMessage{MessageKind::Setup, {1, 2, 3}}));
    EXPECT_EQ(reading.get(), LinkStatus::Closed);
  }
}

// A master killed leaves its socket behind; the next master to listen removes every socket nobody listens
// on, and never takes the socket of one that lives.
TEST(JobTransport, SocketsOfKilledMastersAreReclaimedAndLivingOnesKept) {
  vexa::win::testing::TestEnvironment environment;
  std::string error;
  const auto leaveSocket = [&](int32_t jobId) {
    const std::string path = JobSocketPath(environment.namespaceName(), jobId, error);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
    close(fd);  // bound, never listened on: what a killed master leaves
    return path;
  };
  const std::string ownLeftover = leaveSocket(7), otherLeftover = leaveSocket(8);
  auto listener = ListenForJob(7, error);
  ASSERT_TRUE(listener) << error;
  EXPECT_TRUE(std::filesystem::exists(ownLeftover));
  EXPECT_FALSE(std::filesystem::exists(otherLeftover)) << "the leftover of another job stays";
  auto again = ListenForJob(7, error);
  EXPECT_FALSE(again) << "a living master's socket was taken";
  EXPECT_TRUE(std::filesystem::exists(ownLeftover));
}

// Every user lists the paths of the system's sockets (/proc/net/unix): a job's socket names no namespace, whose
// name holds the user's secret token, wherever the socket is made.
TEST(JobTransport, NoListedSocketPathNamesTheNamespace) {
  vexa::win::testing::TestEnvironment environment;
  const std::filesystem::path runtime = environment.windowsDirectory() / "runtime";
  std::filesystem::create_directory(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  const char* const saved = std::getenv("XDG_RUNTIME_DIR");
  const std::string savedRuntime = saved ? saved : "";
  for (const bool runtimeFolder : {false, true}) {
    SCOPED_TRACE(runtimeFolder ? "in the runtime folder" : "in the temporary folder");
    if (runtimeFolder)
      setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    else
      unsetenv("XDG_RUNTIME_DIR");
    std::string error;
    auto listener = ListenForJob(7, error);
    ASSERT_TRUE(listener) << error;
    const std::string socket = JobSocketPath(environment.namespaceName(), 7, error);
    std::ifstream listed("/proc/net/unix");
    const std::string sockets{std::istreambuf_iterator<char>(listed), std::istreambuf_iterator<char>()};
    EXPECT_NE(sockets.find(socket), std::string::npos) << "the job's socket is not listed: " << socket;
    EXPECT_EQ(sockets.find(environment.namespaceName()), std::string::npos) << socket;
  }
  if (saved)
    setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
  else
    unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
}  // namespace kestra
