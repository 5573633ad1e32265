// Workers that reach their master only through the job's folder: registration by ".SLV" file, the message
// files, leaving by ".STP", the workers' look at the directory's jobs, and the files refused as damaged or
// not to be trusted.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <thread>

#include <gtest/gtest.h>

#include <vexa/win/testing.h>

#include "communication_directory.h"
#include "directory_files.h"
#include "local_worker_manager.h"
#include "master_job.h"
#include "master_job_manager.h"
#include "message_files.h"
#include "piece_schedule.h"
#include "slave_files.h"
#include "synthetic_pieces.h"
#include "worker_manager.h"

namespace kestra {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

constexpr int32_t kJobId = 7;

struct JobFolder {
  vexa::win::testing::TestEnvironment environment;
  std::string dir = environment.windowsDirectory().string() + "/";
  std::string folder = JobDirectoryPath(dir, kJobId, true);
  JobFolder() { fs::create_directory(folder); }

  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(folder + name, std::ios::binary) << bytes;
    chmod((folder + name).c_str(), 0600);
  }
};

std::string Bytes(std::initializer_list<uint32_t> words, const std::string& tail = {}) {
  std::string bytes;
  for (uint32_t word : words)
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>(word >> (8 * i));
  return bytes + tail;
}

TEST(SlaveFiles, WorkersClaimFreeNumbersAndTheMasterReadsTheirNamesOnce) {
  JobFolder job;
  const uint32_t first = ClaimSlaveNumber(job.folder, std::string(300, 'n'));
  const uint32_t second = ClaimSlaveNumber(job.folder, "second");
  ASSERT_NE(first, 0u);
  ASSERT_NE(second, 0u);
  EXPECT_NE(first, second) << "a number whose file holds a name is taken";
  const std::string path = SlaveFilePath(job.folder, first, ".SLV");
  EXPECT_EQ(path, job.folder + std::string(8 - std::to_string(first).size(), '0') + std::to_string(first) + ".SLV");
  EXPECT_EQ(fs::file_size(path), kSlaveFileSize);
  EXPECT_EQ(ReadSlaveFile(path), std::string(256, 'n')) << "names are cut at 256 characters";
  EXPECT_FALSE(fs::exists(path)) << "the master removes the file it read";
  EXPECT_EQ(ReadSlaveFile(SlaveFilePath(job.folder, second, ".SLV")), "second");
  // A number whose file the master has read and removed is not taken again by the next worker, however
  // soon it comes (the processors of one worker program register in the same millisecond).
  for (int i = 0; i < 20; ++i) {
    const uint32_t read = ClaimSlaveNumber(job.folder, "read");
    ASSERT_TRUE(ReadSlaveFile(SlaveFilePath(job.folder, read, ".SLV")).has_value());
    const uint32_t next = ClaimSlaveNumber(job.folder, "next");
    EXPECT_NE(next, read);
    ReadSlaveFile(SlaveFilePath(job.folder, next, ".SLV"));
  }
  // A job that is gone gives no number.
  fs::remove_all(job.folder);
  EXPECT_EQ(ClaimSlaveNumber(job.folder, "late"), 0u);
}

// Workers claiming numbers while the master reads the folder as fast as it can: the master may hold a
// worker's new, still empty file as the worker comes to write its name; the worker still registers once,
// under its own name and number (not a second time under the next number, leaving the empty file to be
// registered as a worker nobody serves).
TEST(SlaveFiles, ClaimsTheMasterReadsAsTheyAreMadeRegisterOnceUnderTheirNames) {
  JobFolder job;
  constexpr int kClaims = 2000;
  std::atomic<bool> claimed{false};
  std::map<uint32_t, std::string> registered;
  std::thread master([&] {
    const auto readFolder = [&] {
      for (const auto& entry : fs::directory_iterator(job.folder)) {
        const std::optional<uint32_t> number = NumberedName(entry.path().filename().string(), ".SLV");
        if (!number) continue;
        if (std::optional<std::string> name = ReadSlaveFile(entry.path().string()))
          registered.emplace(*number, std::move(*name));
      }
    };
    while (!claimed) readFolder();
    readFolder();
  });
  std::map<uint32_t, std::string> claims;
  for (int i = 0; i < kClaims; ++i) {
    const std::string name = "worker " + std::to_string(i);
    claims.emplace(ClaimSlaveNumber(job.folder, name), name);
  }
  claimed = true;
  master.join();
  EXPECT_EQ(registered, claims);
}

TEST(SlaveFiles, AFileNeverWrittenWholeRegistersAsUnknown) {
  JobFolder job;
  job.Write("00000042.SLV", "half");
  EXPECT_EQ(ReadSlaveFile(job.folder + "00000042.SLV"), "Unknown");
}

TEST(MessageFiles, RecordsAreTakenInOrderAndTheFileStartsOverOnceRead) {
  JobFolder job;
  const std::string path = job.folder + "00000001.TOS";
  AcceleratorMessage empty{MessageKind::Piece, {}};
  AcceleratorMessage piece{MessageKind::Setup, {1, 2, 3}};
  ASSERT_TRUE(SendMessageFile(path, empty));
  ASSERT_TRUE(SendMessageFile(path, piece));
  EXPECT_EQ(fs::file_size(path), 4u + 8u + 8u + 3u);
  AcceleratorMessage got;
  ASSERT_EQ(ReceiveMessageFile(path, got), FileReceive::Message);
  EXPECT_EQ(got.kind, MessageKind::Piece);
  EXPECT_TRUE(got.payload.empty());
  ASSERT_EQ(ReceiveMessageFile(path, got), FileReceive::Message);
  EXPECT_EQ(got.kind, MessageKind::Setup);
  EXPECT_EQ(got.payload, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(fs::file_size(path), 4u) << "read to the end, the file is cut back to its offset";
  EXPECT_EQ(ReceiveMessageFile(path, got), FileReceive::Nothing);
  EXPECT_EQ(ReceiveMessageFile(job.folder + "00000002.TOS", got), FileReceive::Nothing) << "no file yet";
}

TEST(MessageFiles, AFileHeldByAnotherProcessIsReadLater) {
  JobFolder job;
  const std::string path = job.folder + "00000001.FRS";
  ASSERT_TRUE(SendMessageFile(path, {MessageKind::SetupAnswer, {9}}));
  const int held = open(path.c_str(), O_RDONLY);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  AcceleratorMessage got;
  EXPECT_EQ(ReceiveMessageFile(path, got), FileReceive::Nothing);
  close(held);
  EXPECT_EQ(ReceiveMessageFile(path, got), FileReceive::Message);
}

// Files of the directory that are damaged, or that someone else could have put there, are refused: the
// master registers no worker from such a .SLV, and a link whose message file is such ends.
TEST(DirectoryFiles, DamagedOrForeignFilesAreRefused) {
  struct Case {
    const char* what;
    std::function<void(const JobFolder&, const std::string& name)> make;
  };
  const std::string outside = "outside";
  const Case cases[] = {
      {"a link",
       [](const JobFolder& job, const std::string& name) {
         job.Write("target", std::string(kSlaveFileSize, 'x'));
         fs::create_symlink(job.folder + "target", job.folder + name);
       }},
      {"a folder", [](const JobFolder& job, const std::string& name) { fs::create_directory(job.folder + name); }},
      {"a fifo", [](const JobFolder& job, const std::string& name) { mkfifo((job.folder + name).c_str(), 0600); }},
      {"writable by others",
       [](const JobFolder& job, const std::string& name) {
         job.Write(name, Bytes({4, 1, 1}, std::string(kSlaveFileSize - 12, 'x')));
         chmod((job.folder + name).c_str(), 0666);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    JobFolder job;
    c.make(job, "00000005.SLV");
    EXPECT_FALSE(ReadSlaveFile(job.folder + "00000005.SLV").has_value());
    c.make(job, "00000005.FRS");
    AcceleratorMessage got;
    EXPECT_EQ(ReceiveMessageFile(job.folder + "00000005.FRS", got), FileReceive::Refused);
    EXPECT_FALSE(SendMessageFile(job.folder + "00000005.FRS", {MessageKind::Piece, {}}));
  }
  // Damaged contents.
  const std::pair<const char*, std::string> slaveFiles[] = {{"longer than a name record", std::string(300, 'a')}};
  for (const auto& [what, bytes] : slaveFiles) {
    SCOPED_TRACE(what);
    JobFolder job;
    job.Write("00000006.SLV", bytes);
    EXPECT_FALSE(ReadSlaveFile(job.folder + "00000006.SLV").has_value());
  }
  const std::pair<const char*, std::string> messageFiles[] = {
      {"offset before the first record", Bytes({0, 1, 0})},
      {"offset beyond the end", Bytes({400, 1, 0})},
      {"a record head cut short", Bytes({4, 1})},
      {"a payload beyond the end", Bytes({4, 1, 100}, "abc")},
      {"a payload beyond the largest message", Bytes({4, 1, kMaxMessagePayload + 1}, std::string(16, 'x'))},
  };
  for (const auto& [what, bytes] : messageFiles) {
    SCOPED_TRACE(what);
    JobFolder job;
    job.Write("00000006.FRS", bytes);
    AcceleratorMessage got;
    EXPECT_EQ(ReceiveMessageFile(job.folder + "00000006.FRS", got), FileReceive::Refused);
    MessageFileLink link(job.folder, 6, MessageFileLink::Side::Master);
    EXPECT_EQ(link.Receive(got, milliseconds(0)), LinkStatus::Closed);
  }
}

TEST(WorkerScan, OnlyPublishedJobsOfLivingMastersAreSeen) {
  JobFolder job;
  const std::string& dir = job.dir;
  int32_t live = 0, marked = 0;
  JobOwnerLock liveLock, markedLock;
  ASSERT_EQ(CreateJobFolder(dir, false, true, &live, &liveLock), 0);
  ASSERT_EQ(CreateJobFolder(dir, false, true, &marked, &markedLock), 0);
  {
    // A job whose master holds no Owner any more: left by a killed master of another machine.
    JobOwnerLock gone;
    fs::create_directory(JobDirectoryPath(dir, 900, false));
    ASSERT_TRUE(WriteOwnerFile(dir, 900, &gone));
  }
  MarkJobDeleted(dir, marked);
  fs::create_directory(JobDirectoryPath(dir, 901, false));  // no Owner: not published
  fs::create_directory(dir + "1234.JOB");                   // not a job's name
  fs::create_directory_symlink(JobDirectoryPath(dir, live, false), JobDirectoryPath(dir, 902, false));
  std::map<int32_t, ListedJob> seen;
  for (const ListedJob& listed : ListJobs(dir)) seen[listed.id] = listed;
  EXPECT_EQ(seen.count(901) + seen.count(902) + seen.count(1234), 0u);
  ASSERT_TRUE(seen.count(live) && seen.count(marked) && seen.count(900));
  EXPECT_EQ(seen[live].owner, GetComputerNameText());
  EXPECT_TRUE(seen[live].masterLives && !seen[live].deleted);
  EXPECT_TRUE(seen[marked].deleted);
  EXPECT_FALSE(seen[900].masterLives);
}

// The job ids the machine's watcher reads: a count, then the ids.
std::vector<uint32_t> PublishedJobs() {
  std::vector<uint32_t> ids;
  for (const int32_t id : ReadJobList(std::chrono::milliseconds(1000))) ids.push_back(static_cast<uint32_t>(id));
  return ids;
}

TEST(MasterJobManager, KeepsSeveralJobsPublishesTheirIdsAndEndsThem) {
  JobFolder folder;
  std::string dir = folder.dir;
  dir.pop_back();  // given without its trailing '/'
  int32_t first = 0, second = 0;
  {
    MasterJobManager manager(dir, true);
    EXPECT_TRUE(PublishedJobs().empty());
    ASSERT_EQ(manager.CreateJob(true, &first), 0);
    ASSERT_EQ(manager.CreateJob(true, &second), 0);
    EXPECT_EQ(first, kLocalJobBase + 1);
    EXPECT_EQ(second, kLocalJobBase + 2);
    EXPECT_EQ(PublishedJobs(), (std::vector<uint32_t>{uint32_t(first), uint32_t(second)}));
    for (const ListedJob& job : ListJobs(folder.dir)) EXPECT_TRUE(job.masterLives) << job.id;
    manager.DeleteJob(first);
    EXPECT_FALSE(manager.FindJob(first));
    EXPECT_TRUE(manager.FindJob(second));
    EXPECT_FALSE(fs::exists(JobDirectoryPath(folder.dir, first, false)));
    EXPECT_EQ(PublishedJobs(), (std::vector<uint32_t>{uint32_t(second)}));
  }
  EXPECT_FALSE(fs::exists(JobDirectoryPath(folder.dir, second, false))) << "the manager's end ends its jobs";
  EXPECT_TRUE(PublishedJobs().empty());
  int32_t none = -1;
  MasterJobManager missing(folder.dir + "missing", false);
  EXPECT_EQ(missing.CreateJob(true, &none), kStatusNoCommunicationDirectory);
  EXPECT_EQ(none, 0);
}

// The master's job with no socket: workers of another machine register through its folder, serve pieces
// through their message files, and leave with their .STP file.
TEST(DirectoryRoad, WorkersThatRegisterByFileServeTheRunAndLeaveByFile) {
  JobFolder job;
  MasterJob master(kJobId, nullptr);
  master.AcceptWorkersByFile(job.folder, milliseconds(5));
  JobSetupRecord record;
  record.outputCount = testing::kSyntheticOutputs;
  master.QueueSetupMessage(PackSetup(record));
  testing::RecordingStore store;
  auto workers = std::make_unique<LocalWorkerManager>(
      kJobId, 2, [](uint32_t) { return std::make_unique<testing::SyntheticRunner>(); }, milliseconds(10),
      LocalWorkerManager::kDefaultStopLimit, job.folder, milliseconds(2));
  // A loaded machine may take seconds to start the workers; the loop ends as soon as both are in.
  const auto deadline = std::chrono::steady_clock::now() + milliseconds(60000);
  while (master.Workers().size() < 2 && std::chrono::steady_clock::now() < deadline) {
    master.AcceptWorkers();
    std::this_thread::sleep_for(milliseconds(2));
  }
  ASSERT_EQ(master.Workers().size(), 2u);
  EXPECT_EQ(master.Workers()[0].name.substr(0, GetComputerNameText().size()), GetComputerNameText());
  constexpr int32_t kTotal = 800;
  PieceOfSimSchedule schedule(kTotal, 2, true);
  std::atomic<bool> stop{false};
  ASSERT_TRUE(master.RunUntilDone(schedule, store, stop, milliseconds(60000)));
  const auto counts = store.StoreCounts();
  ASSERT_EQ(counts.size(), static_cast<size_t>(kTotal));
  for (const auto& [iteration, count] : counts) EXPECT_EQ(count, 1) << "iteration " << iteration;
  EXPECT_TRUE(store.AllValuesExpected());
  for (const auto& worker : master.Workers()) EXPECT_GT(worker.iterationsDone, 0u) << worker.name;
  workers.reset();
  std::this_thread::sleep_for(milliseconds(10));
  master.CheckWorkers();
  EXPECT_TRUE(master.Workers().empty()) << "workers that left are dropped";
}

// A worker program serving a job beside the master's own workers (both of one object namespace) takes
// processor indexes of its own: they name its worker hosts' shared blocks.
TEST(DirectoryRoad, TwoWorkerManagersOfOneJobTakeDistinctProcessorIndexes) {
  JobFolder job;
  MasterJob master(kJobId, nullptr);
  master.AcceptWorkersByFile(job.folder, milliseconds(5));
  std::mutex guard;
  std::set<uint32_t> indexes;
  const auto factory = [&](uint32_t processor) {
    std::lock_guard held(guard);
    indexes.insert(processor);
    return std::make_unique<testing::SyntheticRunner>();
  };
  std::vector<std::unique_ptr<LocalWorkerManager>> managers;
  for (int i = 0; i < 2; ++i)
    managers.push_back(std::make_unique<LocalWorkerManager>(
        kJobId, 2, factory, milliseconds(10), LocalWorkerManager::kDefaultStopLimit, job.folder, milliseconds(2)));
  // As above: a loaded machine may take seconds to start the workers.
  const auto deadline = std::chrono::steady_clock::now() + milliseconds(60000);
  while (master.Workers().size() < 4 && std::chrono::steady_clock::now() < deadline) {
    master.AcceptWorkers();
    std::this_thread::sleep_for(milliseconds(2));
  }
  ASSERT_EQ(master.Workers().size(), 4u);
  std::lock_guard held(guard);
  EXPECT_EQ(indexes, (std::set<uint32_t>{0, 1, 2, 3}));
}

// A worker program's manager joins the jobs of the directory as they are published and leaves those that
// end; it serves at most as many jobs at a time as it is allowed.
TEST(DirectoryRoad, TheWorkerManagerJoinsPublishedJobsAndLeavesEndedOnes) {
  JobFolder job;
  int32_t first = 0, second = 0;
  JobOwnerLock firstLock, secondLock;
  ASSERT_EQ(CreateJobFolder(job.dir, false, true, &first, &firstLock), 0);
  ASSERT_EQ(CreateJobFolder(job.dir, false, true, &second, &secondLock), 0);
  std::atomic<int> runners{0};
  WorkerManagerSettings settings{job.dir, 0, 1, 2, milliseconds(0), milliseconds(5)};
  WorkerManager manager(settings, [&](int32_t, const std::string&, uint32_t) {
    ++runners;
    return std::make_unique<testing::SyntheticRunner>();
  });
  manager.Scan();
  EXPECT_EQ(manager.JobsServed(), 1u) << "one job at a time";
  const auto slaveFiles = [&](int32_t id) {
    int files = 0;
    for (const auto& entry : fs::directory_iterator(JobDirectoryPath(job.dir, id, false)))
      files += entry.path().extension() == ".SLV";
    return files;
  };
  const auto deadline = std::chrono::steady_clock::now() + milliseconds(60000);
  while (slaveFiles(first) + slaveFiles(second) < 2 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(milliseconds(2));
  EXPECT_EQ(slaveFiles(first) + slaveFiles(second), 2) << "two processors registered by file";
  const int32_t served = slaveFiles(first) > 0 ? first : second;
  MarkJobDeleted(job.dir, served);
  manager.Scan();
  EXPECT_EQ(manager.JobsServed(), 1u);
  int stops = 0;
  for (const auto& entry : fs::directory_iterator(JobDirectoryPath(job.dir, served, false)))
    stops += entry.path().extension() == ".STP";
  EXPECT_EQ(stops, 2) << "the workers of an ended job leave";
  const int32_t other = served == first ? second : first;
  while (slaveFiles(other) < 2 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(milliseconds(2));
  EXPECT_EQ(slaveFiles(other), 2) << "then the other job is joined";
}

// A job whose workers cannot be started (the system has no threads left) is said once and passed over: the
// worker program goes on serving, and ends cleanly.
TEST(DirectoryRoad, AJobWhoseWorkersCannotStartIsSaidOnceAndPassedOver) {
  JobFolder job;
  int32_t id = 0;
  JobOwnerLock lock;
  ASSERT_EQ(CreateJobFolder(job.dir, false, true, &id, &lock), 0);
  const std::error_code noThread = std::make_error_code(std::errc::resource_unavailable_try_again);
  const vexa::win::testing::RefusedThreadStarts refused(
      [](const std::string& task) { return task.starts_with("the thread of worker"); });
  int runners = 0;
  ::testing::internal::CaptureStderr();
  {
    WorkerManager manager({job.dir, 0, 1, 2, milliseconds(0), milliseconds(5)},
                          [&](int32_t, const std::string&, uint32_t) {
                            ++runners;
                            return std::make_unique<testing::SyntheticRunner>();
                          });
    manager.Scan();
    manager.Scan();
    EXPECT_EQ(manager.JobsServed(), 0u);
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "VEXAAccelerator: job " + std::to_string(id) +
                " is not served: cannot start the thread of worker 1 of 2: " + noThread.message() + ".\n");
  EXPECT_EQ(runners, 0);
}

}  // namespace
}  // namespace kestra
