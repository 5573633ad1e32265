// Whole runs of a real book spread over worker hosts by `vexa simulate --workers N`: each worker a `vexa serve`
// of its own with a copy of the book and the add-in in worker mode. The job statistics block shows what each
// worker did while the run lasts; a worker host killed mid-run leaves its piece to the others.
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <vexa/host/host.h>
#include <vexa/win/environment.h>
#include <vexa/win/ini.h>
#include <vexa/win/named_mutex.h>
#include <vexa/win/shared_memory.h>
#include <vexa/win/temp_files.h>
#include <vexa/win/testing.h>
#include <vexa/win/window_registry.h>

#include <kestra/job_statistics.h>
#include "communication_directory.h"
#include "job_object_names.h"
#include "job_transport.h"
#include "vxk/instance_mutex_names.h"

extern char** environ;

namespace kestra {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

const std::string kBook = std::string(VEXA_SOURCE) + "/examples/business_model.xlsx";
constexpr int32_t kFirstLocalJob = kLocalJobBase + 1;
// How long a run that is signalled or ends with a worker host that will not quit may take to end on a busy
// machine: beside its own clean-up, its worker hosts are given 10 s to quit, then 5 s to end once asked, then
// up to 30 s to go once ended by force.
constexpr milliseconds kBoundedEnd{120000};

struct OutputRow {
  double mean = 0, sd = 0;
  std::string line;
};

// The rows of `vexa simulate --format tsv`, by output name.
std::map<std::string, OutputRow> Rows(const std::string& tsv) {
  std::map<std::string, OutputRow> rows;
  std::istringstream lines(tsv);
  std::string line;
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string name, cell, simulation, mean, sd;
    std::getline(fields, name, '\t');
    std::getline(fields, cell, '\t');
    std::getline(fields, simulation, '\t');
    std::getline(fields, mean, '\t');
    std::getline(fields, sd, '\t');
    rows[name + " " + simulation] = {std::stod(mean), std::stod(sd), line};
  }
  return rows;
}

// `vexa simulate` (or another command of vexa) running in the background, its output in files.
class SimulateProcess {
 public:
  // Each run its own files: a later run in the same folder must not replace what an earlier one printed.
  // `objectNamespace`, when given, replaces the test's own.
  SimulateProcess(const fs::path& folder, std::vector<std::string> arguments, const char* command = "simulate",
                  const std::string& objectNamespace = {})
      : out_(folder / ("out" + std::to_string(++runs_) + ".txt")),
        err_(folder / ("err" + std::to_string(runs_) + ".txt")) {
    arguments.insert(arguments.begin(), {VEXA_PROGRAM, command});
    std::vector<char*> argv;
    for (auto& text : arguments) argv.push_back(text.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables;
    for (char** entry = environ; *entry; ++entry)
      if (objectNamespace.empty() || !std::string_view(*entry).starts_with("VEXA_NAMESPACE="))
        variables.push_back(*entry);
    if (!objectNamespace.empty()) variables.push_back("VEXA_NAMESPACE=" + objectNamespace);
    std::vector<char*> envp;
    for (auto& text : variables) envp.push_back(text.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  void Signal(int signal) {
    if (pid_ > 0 && status_ < 0) kill(pid_, signal);
  }
  pid_t Pid() const { return pid_; }
  ~SimulateProcess() {
    if (pid_ > 0 && status_ < 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  void Kill() {
    if (pid_ > 0 && status_ < 0) kill(pid_, SIGKILL);
  }
  bool Running() {
    if (pid_ <= 0 || status_ >= 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    return false;
  }
  // The exit status once ended within `limit`, else -1.
  int Wait(milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (Running() && Clock::now() < deadline) std::this_thread::sleep_for(milliseconds(5));
    return Running() ? -1 : status_;
  }
  std::string Out() const { return Read(out_); }
  std::string Err() const { return Read(err_); }

 private:
  static std::string Read(const fs::path& path) {
    std::ifstream file(path);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }
  static inline int runs_ = 0;
  fs::path out_, err_;
  pid_t pid_ = -1;
  int status_ = -1;
};

// The iterations each worker of the job has done, by slave number, as its statistics block shows them now
// (empty while there is no block); the master spreadsheet's own under kMasterEntry. The tests poll it: each
// read first pauses, so that their loops leave the processors to the worker hosts starting (a machine may have
// two) and the block's mutex to those that register in it.
constexpr uint32_t kMasterEntry = ~0u;
std::map<uint32_t, uint32_t> WorkerIterations(int32_t jobId) {
  std::this_thread::sleep_for(milliseconds(10));
  std::map<uint32_t, uint32_t> done;
  // Read under the block's mutex, as a monitor reads it: never half rewritten.
  for (const WorkerStatistics& entry : ReadJobStatistics(jobId, milliseconds(100)))
    done[entry.name == "Master Excel" ? kMasterEntry : entry.slave] = entry.iterations;
  return done;
}

// Makes its workers' taking part a condition of a run, not a race between the worker hosts' start and the
// master's own iterations. Made before the run starts, it holds the master's lock under which the master lets go
// of each of its own pieces' numbers once the piece is done (the master runs one piece and waits at its end; its
// job thread, which registers the workers and hands them pieces, takes that lock only after storing an answer), and
// each worker host's lock under which it takes a piece's numbers (the hosts set up, then wait in their first piece).
class WorkersTakePart {
 public:
  struct Host {
    uint32_t processor;           // its processor index
    std::string objectNamespace;  // empty: the test's own
  };

  WorkersTakePart(int32_t jobId, std::vector<Host> hosts)
      : jobId_(jobId), hosts_(std::move(hosts)), master_(std::string(vxk::kFreeInputNumbersMutexName)) {
    held_ = master_.wait(milliseconds(60000)) != vexa::win::WaitResult::Timeout;
    for (const Host& host : hosts_) {
      InNamespace(host, [&] {
        hostLocks_.emplace_back(vxk::InstanceMutexName(vxk::kPutInputNumbersMutexName, jobId_, host.processor));
      });
      held_ = held_ && hostLocks_.back().wait(milliseconds(60000)) != vexa::win::WaitResult::Timeout;
    }
  }
  ~WorkersTakePart() { ReleaseAll(); }
  WorkersTakePart(const WorkersTakePart&) = delete;
  WorkersTakePart& operator=(const WorkersTakePart&) = delete;

  // Once every worker is set up with a piece (as the job's statistics show), lets the hosts go on; once each has
  // answered its piece (its results block is made with its first answer), does `whileHeld` (what the test does to
  // a run its workers take part in, while the master is still held) and lets the master go on. Fails, saying
  // which, when a worker was not set up or did not answer within a generous deadline each (a busy machine starts,
  // sets up and runs a worker host slowly), `master` ended first or `whileHeld` failed.
  testing::AssertionResult Release(SimulateProcess& master, const std::function<bool()>& whileHeld = {}) {
    const auto waitFor =
        [&](const char* what, const std::function<bool()>& condition) {
          const auto start = Clock::now();
          while (!condition() && master.Running() && Clock::now() < start + kStepLimit)
            std::this_thread::sleep_for(milliseconds(10));
          if (condition()) return testing::AssertionSuccess();
          return testing::AssertionFailure()
                 << what << (master.Running() ? " within " : ": the run ended after ")
                 << std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count() << " s";
        };
    const auto setUp = [&] {
      size_t simulating = 0;
      for (const WorkerStatistics& entry : ReadJobStatistics(jobId_, milliseconds(100)))
        simulating += entry.name != "Master Excel" && entry.state == kSimulating;
      return simulating >= hosts_.size();
    };
    const auto answered = [&] {
      return std::all_of(hosts_.begin(), hosts_.end(), [&](const Host& host) {
        bool exists = false;
        InNamespace(host,
                    [&] { exists = vexa::win::SharedMemory::exists(PieceResultsBlockName(jobId_, host.processor)); });
        return exists;
      });
    };
    testing::AssertionResult released = testing::AssertionFailure() << "the run's locks were not taken";
    if (held_) released = waitFor("not every worker was set up with a piece", setUp);
    for (auto& lock : hostLocks_) lock.release();
    hostLocks_.clear();
    if (released) released = waitFor("not every worker answered its first piece", answered);
    if (released && whileHeld && !whileHeld())
      released = testing::AssertionFailure() << "what the test does mid-run failed";
    ReleaseAll();
    return released;
  }

  // Lets the master and the hosts go on, whatever they did: for a run that is ended while they are held.
  void ReleaseAll() {
    for (auto& lock : hostLocks_) lock.release();
    hostLocks_.clear();
    if (held_ && !masterReleased_) master_.release();
    masterReleased_ = true;
  }

 private:
  static constexpr int32_t kSimulating = 3;  // a worker set up, with a piece
  static constexpr milliseconds kStepLimit{180000};

  static void InNamespace(const Host& host, const std::function<void()>& action) {
    const std::string own = vexa::win::namespaceName();
    if (!host.objectNamespace.empty()) setenv("VEXA_NAMESPACE", host.objectNamespace.c_str(), 1);
    action();
    setenv("VEXA_NAMESPACE", own.c_str(), 1);
  }

  int32_t jobId_;
  std::vector<Host> hosts_;
  vexa::win::NamedMutex master_;
  std::vector<vexa::win::NamedMutex> hostLocks_;
  bool held_ = false;
  bool masterReleased_ = false;
};

// The processes of this test's namespace whose command line `command` (its words each ended by a zero) accepts.
std::vector<pid_t> ProcessesInNamespace(const std::string& objectNamespace,
                                        const std::function<bool(const std::string&)>& accepts) {
  std::vector<pid_t> hosts;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string command, variables;
    try {
      std::ifstream commandLine(entry.path() / "cmdline"), environment(entry.path() / "environ");
      command.assign(std::istreambuf_iterator<char>(commandLine), std::istreambuf_iterator<char>());
      variables.assign(std::istreambuf_iterator<char>(environment), std::istreambuf_iterator<char>());
    } catch (const std::exception&) {
      continue;  // the process ended while it was read
    }
    if (accepts(command) && variables.find("VEXA_NAMESPACE=" + objectNamespace + '\0') != std::string::npos)
      hosts.push_back(static_cast<pid_t>(std::stoi(name)));
  }
  return hosts;
}

// The worker hosts of this test's namespace: `vexa serve` processes started for the run.
std::vector<pid_t> WorkerHosts(const std::string& objectNamespace) {
  return ProcessesInNamespace(objectNamespace, [](const std::string& command) {
    return command.find(std::string("serve") + '\0') != std::string::npos && command.find("vexa") != std::string::npos;
  });
}

// Whether the processes `processes` lists are gone within a minute.
bool ProcessesEnd(const std::function<std::vector<pid_t>()>& processes) {
  const auto limit = Clock::now() + milliseconds(60000);
  while (!processes().empty() && Clock::now() < limit) std::this_thread::sleep_for(milliseconds(20));
  return processes().empty();
}

// The job the next run over workers gets from the job counter of the communication folder `jobs` (the first when
// there is no counter yet).
int32_t NextLocalJob(const std::string& jobs) {
  std::ifstream counter(jobs + "JOB.ID");
  int32_t last = 0;
  counter >> last;
  return kLocalJobBase + last + 1;
}

// Waits, a minute at most, until `master` runs with its two worker hosts of the namespace and its job's socket
// `socket` (made once the run has started with its worker hosts), or has ended.
void WaitUntilItRunsWithTwoWorkerHosts(SimulateProcess& master, const std::string& socket, const std::string& objectNamespace) {
  const auto deadline = Clock::now() + milliseconds(60000);
  while (master.Running() && (WorkerHosts(objectNamespace).size() < 2 || !fs::exists(socket)) &&
         Clock::now() < deadline)
    std::this_thread::sleep_for(milliseconds(20));
}

// Whether the worker hosts of the namespace end: a host told to quit at the run's end finishes quitting on its
// own, after its master may have ended.
bool WorkerHostsEnd(const std::string& objectNamespace) {
  return ProcessesEnd([&] { return WorkerHosts(objectNamespace); });
}

// Whether `process`, sent a stop signal, has stopped (within a minute) without holding the lock of its namespace's
// objects, which every process of the namespace takes for a moment to make, open or let go of one. One that
// never stops (it was ending already) is not taken for stopped: a test would wait for a request that it takes at
// once.
bool StoppedOutsideTheNamespaceLock(pid_t process, const std::string& objectNamespace) {
  const auto limit = Clock::now() + milliseconds(60000);
  for (;;) {
    std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t end = text.rfind(')');
    if (end == std::string::npos || text.compare(end + 1, 3, " Z ") == 0 || Clock::now() > limit) return false;
    if (text.compare(end + 1, 3, " T ") == 0) break;
    std::this_thread::sleep_for(milliseconds(1));
  }
  struct stat lockFile {};
  if (::stat((vexa::win::namespaceObjectFolder(objectNamespace) / "lock").c_str(), &lockFile) != 0) return true;
  // Lines of /proc/locks: "1: FLOCK  ADVISORY  WRITE <pid> <major>:<minor>:<inode> 0 EOF".
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    std::istringstream fields(line);
    std::string number, kind, advisory, access, holder, file;
    fields >> number >> kind >> advisory >> access >> holder >> file;
    if (kind == "FLOCK" && access == "WRITE" && holder == std::to_string(process) &&
        file.substr(file.rfind(':') + 1) == std::to_string(lockFile.st_ino))
      return false;
  }
  return true;
}

// Stops one of the namespace's two worker hosts, not while it holds the lock of the namespace's objects (which its
// master needs to end its run, and the test to look at the run): its process id, or 0 when that did not happen
// within a minute.
pid_t StopAWorkerHost(const std::string& objectNamespace) {
  const auto deadline = Clock::now() + milliseconds(60000);
  while (Clock::now() < deadline) {
    const std::vector<pid_t> hosts = WorkerHosts(objectNamespace);
    if (hosts.size() != 2 || kill(hosts.front(), SIGSTOP) != 0) continue;
    if (StoppedOutsideTheNamespaceLock(hosts.front(), objectNamespace)) return hosts.front();
    kill(hosts.front(), SIGCONT);
  }
  return 0;
}

// The example book saved as `name` in `folder` with the settings of the Simulation Settings dialog as names,
// and `heavyRows` formulas more that every iteration recalculates, for a run long enough that worker hosts
// join it early.
fs::path BookWithSettings(const fs::path& folder, const std::string& name,
                          const std::vector<std::pair<std::string, std::string>>& settings, uint32_t heavyRows = 0) {
  vexa::host::Host host;
  vexa::host::Workbook& book = host.openWorkbook(kBook);
  for (const auto& [setting, formula] : settings) book.defineName(setting, formula);
  vexa::host::Sheet& sheet = *book.sheets().front();
  constexpr uint32_t kFirstHeavyRow = 19;  // D20 down
  for (uint32_t row = kFirstHeavyRow; row < kFirstHeavyRow + heavyRows; ++row)
    sheet.setFormula(row, 3,
                     row == kFirstHeavyRow ? "=B13*1.0001" : "=D" + std::to_string(row) + "*0.5+B13+SQRT(ABS(B14))");
  const fs::path path = folder / name;
  host.saveWorkbook(book, path);
  return path;
}

class AcceleratedRunTest : public ::testing::Test {
 protected:
  AcceleratedRunTest() {
    // Jobs in a folder of the test's own, numbered from the first local job.
    const fs::path jobs = env_.windowsDirectory() / "jobs";
    fs::create_directories(jobs);
    vexa::win::writeProfileString("VEXAAccelerator Settings", "LocalCommunicationDir", jobs.string(), "KESTRA.INI");
    vexa::win::writeProfileString("VEXAAccelerator Settings", "SubmitTo", "LocalOnly", "KESTRA.INI");
  }

  // Jobs submitted to workers of other machines only, through the shared folder "jobs", looked for often.
  void SubmitToRemoteWorkers() {
    for (const auto& [key, value] :
         std::map<std::string, std::string>{{"SubmitTo", "RemoteOnly"},
                                            {"RemoteCommunicationDir", (env_.windowsDirectory() / "jobs").string()},
                                            {"RemoteJobCheckTime", "100"},
                                            {"RemoteMessageCheckTime", "10"},
                                            {"SubmitNewWorkerCheckTime", "100"}})
      vexa::win::writeProfileString("VEXAAccelerator Settings", key, value, "KESTRA.INI");
  }

  // `vexa simulate` with `arguments`, started allowed the first `processors` processors this test may use (the
  // processors a run may use decide how many worker hosts it starts).
  std::unique_ptr<SimulateProcess> SimulateOnProcessors(int processors, std::vector<std::string> arguments) {
    cpu_set_t all, confined;
    EXPECT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    CPU_ZERO(&confined);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < processors; ++cpu) {
      if (!CPU_ISSET(cpu, &all)) continue;
      CPU_SET(cpu, &confined);
      ++taken;
    }
    EXPECT_EQ(sched_setaffinity(0, sizeof confined, &confined), 0);
    auto run = std::make_unique<SimulateProcess>(env_.windowsDirectory(), std::move(arguments));
    sched_setaffinity(0, sizeof all, &all);
    return run;
  }

  // Runs `vexa simulate` with `arguments` to its end and gives its output rows.
  std::map<std::string, OutputRow> Simulate(const std::vector<std::string>& arguments) {
    SimulateProcess run(env_.windowsDirectory(), arguments);
    EXPECT_EQ(run.Wait(milliseconds(60000)), 0) << run.Err();
    return Rows(run.Out());
  }

  // Expects the rows `out` of a split run to be those of `run` in one piece, to the last digit.
  void ExpectTheRowsOfTheOnePieceRun(const std::vector<std::string>& run, const std::string& out) {
    std::vector<std::string> onePiece = run;
    onePiece.insert(onePiece.end(), {"--workers", "0"});
    const auto expected = Simulate(onePiece);
    const auto rows = Rows(out);
    ASSERT_EQ(rows.size(), expected.size()) << out;
    for (const auto& [name, row] : expected) EXPECT_EQ(rows.at(name).line, row.line);
  }

  vexa::win::testing::TestEnvironment env_;
};

TEST_F(AcceleratedRunTest, TwoWorkersShareARunWithAFixedSeedAndGiveTheSamplesOfAOnePieceRun) {
  const std::vector<std::string> run = {kBook, "--iterations", "150000", "--seed", "11", "--format", "tsv"};
  std::vector<std::string> split = run;
  split.insert(split.end(), {"--workers", "2"});
  WorkersTakePart workers(kFirstLocalJob, {{0, {}}, {1, {}}});
  SimulateProcess accelerated(env_.windowsDirectory(), split);
  ASSERT_TRUE(workers.Release(accelerated)) << accelerated.Err();
  std::map<uint32_t, uint32_t> seen;
  while (accelerated.Running())
    for (const auto& [slave, iterations] : WorkerIterations(kFirstLocalJob))
      seen[slave] = std::max(seen[slave], iterations);
  ASSERT_EQ(accelerated.Wait(milliseconds(60000)), 0) << accelerated.Err();
  // Both registered beside the master, and both did pieces.
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_GT(seen[kMasterEntry], 0u);
  uint32_t byWorkers = 0;
  for (const auto& [slave, iterations] : seen)
    if (slave != kMasterEntry) byWorkers += iterations;
  EXPECT_GT(byWorkers, 0u);

  std::vector<std::string> onePiece = run;
  onePiece.insert(onePiece.end(), {"--workers", "0"});
  const auto expected = Simulate(onePiece);
  const auto rows = Rows(accelerated.Out());
  ASSERT_EQ(rows.size(), 2u) << accelerated.Out();
  for (const auto& [name, row] : expected) EXPECT_EQ(rows.at(name).line, row.line);
  EXPECT_TRUE(WorkerHostsEnd(env_.namespaceName())) << "the worker hosts end with the run";
  EXPECT_FALSE(fs::exists(JobDirectoryPath((env_.windowsDirectory() / "jobs/").string(), kFirstLocalJob, false)))
      << "the job's folder with its workbook copies is removed";
  // The next runs' pieces are sized for the workers this one had.
  EXPECT_EQ(vexa::win::getProfileInt("VEXAAccelerator Settings", "PrevWorkersUsed", 0, "KESTRA.INI"), 2);
}

TEST_F(AcceleratedRunTest, MeansOfARunOverWorkersMatchAOnePieceRunWithinSamplingError) {
  constexpr int kIterations = 20000;
  const auto split = Simulate(
      {kBook, "--iterations", std::to_string(kIterations), "--sampling", "mc", "--format", "tsv", "--workers", "2"});
  const auto onePiece = Simulate(
      {kBook, "--iterations", std::to_string(kIterations), "--sampling", "mc", "--format", "tsv", "--workers", "0"});
  ASSERT_EQ(split.size(), 2u);
  for (const auto& [name, row] : onePiece) {
    const OutputRow& other = split.at(name);
    const double standardError = std::sqrt((row.sd * row.sd + other.sd * other.sd) / kIterations);
    EXPECT_LT(std::fabs(row.mean - other.mean), 4 * standardError) << name;
    EXPECT_NE(row.line, other.line) << "fresh seeds";
  }
}

// What the killed host held alone for the job (its engine's locks and handshake for its CPU, its blocks) is
// removed by its master: once the run has ended, nothing is left in the namespace.
TEST_F(AcceleratedRunTest, AWorkerHostKilledMidRunLeavesItsPiecesToTheOthersAndTheRunEnds) {
  const std::vector<std::string> run = {kBook, "--iterations", "400000", "--seed", "5", "--format", "tsv"};
  std::vector<std::string> split = run;
  split.insert(split.end(), {"--workers", "2"});
  // Once both workers have answered a piece, one host is killed while the master is held.
  std::optional<WorkersTakePart> workers(std::in_place, kFirstLocalJob,
                                         std::vector<WorkersTakePart::Host>{{0, {}}, {1, {}}});
  SimulateProcess accelerated(env_.windowsDirectory(), split);
  ASSERT_TRUE(workers->Release(accelerated, [&] {
    const std::vector<pid_t> hosts = WorkerHosts(env_.namespaceName());
    return hosts.size() == 2 && kill(hosts.front(), SIGKILL) == 0;
  })) << "no worker host was killed mid-run\n" << accelerated.Err();
  ASSERT_EQ(accelerated.Wait(milliseconds(60000)), 0) << accelerated.Err();
  workers.reset();  // the test's locks, objects of the namespace too
  EXPECT_TRUE(WorkerHostsEnd(env_.namespaceName()));
  EXPECT_EQ(vexa::win::testing::namedObjectsLeft(env_.namespaceName()), std::vector<std::string>{});
  ExpectTheRowsOfTheOnePieceRun(run, accelerated.Out());
}

// A master that dies leaves no worker host behind: each ends with the client it was started for. Its job
// folder (the Owner file and the workbook copy) and its socket stay until the next run reclaims them.
TEST_F(AcceleratedRunTest, WorkerHostsAndTheMonitorEndWhenTheirMasterIsKilledMidRunAndTheNextRunReclaimsItsLeftovers) {
  // Held mid-run (the master at the end of its first piece, the hosts in theirs), so that a busy machine does not
  // see the master finish alone while its worker hosts start.
  WorkersTakePart held(kFirstLocalJob, {{0, {}}, {1, {}}});
  SimulateProcess master(env_.windowsDirectory(), {kBook, "--iterations", "200000", "--workers", "2"});
  std::vector<pid_t> hosts;
  const auto deadline = Clock::now() + milliseconds(60000);
  while (master.Running() && hosts.size() < 2 && Clock::now() < deadline) hosts = WorkerHosts(env_.namespaceName());
  ASSERT_EQ(hosts.size(), 2u) << master.Err();
  // The monitor starts with the pieces, after the worker hosts.
  std::optional<vexa::win::WindowInfo> monitor;
  while (master.Running() && !monitor && Clock::now() < deadline)
    monitor = vexa::win::windowInfo(vexa::win::findWindow(std::nullopt, "VexaAccelerator"));
  ASSERT_TRUE(monitor.has_value());
  master.Kill();
  master.Wait(milliseconds(60000));
  held.ReleaseAll();
  const fs::path monitorProcess = "/proc/" + std::to_string(monitor->processId);
  const auto limit = Clock::now() + milliseconds(60000);
  while ((!WorkerHosts(env_.namespaceName()).empty() || fs::exists(monitorProcess)) && Clock::now() < limit)
    std::this_thread::sleep_for(milliseconds(20));
  EXPECT_TRUE(WorkerHosts(env_.namespaceName()).empty());
  EXPECT_FALSE(fs::exists(monitorProcess)) << "the monitor program outlived its killed master";

  const std::string jobs = (env_.windowsDirectory() / "jobs/").string();
  std::string error;
  const std::string socket = JobSocketPath(env_.namespaceName(), kFirstLocalJob, error);
  // Its socket too, unless a run of another of the user's namespaces, which share the folder of sockets, reclaimed
  // it first.
  ASSERT_TRUE(fs::exists(JobDirectoryPath(jobs, kFirstLocalJob, false)));
  Simulate({kBook, "--iterations", "2000", "--format", "tsv", "--workers", "1"});
  EXPECT_FALSE(fs::exists(JobDirectoryPath(jobs, kFirstLocalJob, false)));
  EXPECT_FALSE(fs::exists(socket));
}

// A master ended by a termination signal or an interrupt leaves neither its job folder nor its socket.
TEST_F(AcceleratedRunTest, AMasterEndedBySigtermOrSigintRemovesItsJobFolderAndSocket) {
  const std::string jobs = (env_.windowsDirectory() / "jobs/").string();
  int32_t job = kFirstLocalJob;
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    // Held mid-run until signalled, so that the master does not finish alone while its worker hosts start.
    WorkersTakePart held(job, {{0, {}}, {1, {}}});
    SimulateProcess master(env_.windowsDirectory(), {kBook, "--iterations", "200000", "--workers", "2"});
    std::string error;
    const std::string socket = JobSocketPath(env_.namespaceName(), job, error);
    WaitUntilItRunsWithTwoWorkerHosts(master, socket, env_.namespaceName());
    ASSERT_TRUE(fs::exists(JobDirectoryPath(jobs, job, false))) << master.Err();
    ASSERT_TRUE(fs::exists(socket)) << error;
    master.Signal(signal);
    held.ReleaseAll();
    EXPECT_EQ(master.Wait(kBoundedEnd), 128 + signal) << master.Err();
    EXPECT_FALSE(fs::exists(JobDirectoryPath(jobs, job, false)));
    EXPECT_FALSE(fs::exists(socket));
    EXPECT_TRUE(WorkerHostsEnd(env_.namespaceName()));
    ++job;
  }
}

// Whether `signal` is in the set `field` of `process` now, as /proc shows it: "SigCgt:" has the signals it
// handles itself (their handler installed), "ShdPnd:" those that wait for it (a stopped process takes none).
bool SignalIn(pid_t process, const std::string& field, int signal) {
  std::ifstream status("/proc/" + std::to_string(process) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with(field)) return (std::stoull(line.substr(field.size()), nullptr, 16) >> (signal - 1)) & 1;
  return false;
}

// Whether `process` has yet to end (neither gone nor a zombie its parent has yet to reap).
bool Runs(pid_t process) {
  std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
  const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t end = text.rfind(')');
  return end != std::string::npos && text.compare(end + 1, 3, " Z ") != 0;
}

// Whether the stopped worker host `host` is asked to end (a termination signal waits for it) as its signalled
// master `master` ends its run; the host goes on afterwards. The request comes once the master's worker hosts have
// had their time to end of themselves, which on a busy machine is well after the signal: it is awaited as long as
// the master runs, `limit` at most. Fails, saying which, when the host went unasked (ended by force), the master
// ended and left it unasked, or neither came within `limit`. Watched by its process id: a scan of the namespace's
// hosts, slow on a busy machine, may miss the moment between the request and an end by force.
testing::AssertionResult AskedToEndWhileStopped(pid_t host, SimulateProcess& master, milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  const auto asked = [host] { return SignalIn(host, "ShdPnd:", SIGTERM); };
  bool hostRuns = true, masterRuns = true;
  // The request is looked for after the master's end: a master that asked and then ended has asked.
  while (!asked() && (hostRuns = Runs(host)) && (masterRuns = master.Running()) && Clock::now() < deadline)
    std::this_thread::sleep_for(milliseconds(5));
  const bool wasAsked = asked();
  kill(host, SIGCONT);
  if (wasAsked) return testing::AssertionSuccess();
  if (!hostRuns) return testing::AssertionFailure() << "the worker host was ended without being asked";
  if (!masterRuns) return testing::AssertionFailure() << "the master ended and left its worker host unasked";
  return testing::AssertionFailure() << "the worker host was not asked to end within "
                                     << std::chrono::duration_cast<std::chrono::seconds>(limit).count() << " s";
}

// When a signal comes during a run of `vexa simulate`.
enum class Moment { BeforeTheRun, DuringWorkerStart, MidRun };

struct SignalCase {
  int signal;
  int workers;
  Moment moment;
};

// An interrupt (Ctrl+C), a termination signal or a hang-up at any moment of a run, with or without worker
// hosts: the command says so and ends with 128 and the signal's number, leaving no named object, results file,
// job folder, worker host or monitor program.
TEST_F(AcceleratedRunTest, ASignalAtAnyMomentOfARunEndsItCleanlyWithTheSignalsExitStatus) {
  const std::vector<SignalCase> table = {
      {SIGINT, 0, Moment::BeforeTheRun},     {SIGINT, 0, Moment::MidRun},
      {SIGHUP, 0, Moment::MidRun},           {SIGTERM, 2, Moment::BeforeTheRun},
      {SIGHUP, 2, Moment::DuringWorkerStart}, {SIGINT, 2, Moment::DuringWorkerStart},
      {SIGTERM, 2, Moment::MidRun},          {SIGINT, 2, Moment::MidRun},
  };
  const std::string jobs = (env_.windowsDirectory() / "jobs/").string();
  // The jobs the table's runs may have numbered, one a run at most.
  std::vector<int32_t> numbered(table.size());
  std::iota(numbered.begin(), numbered.end(), kFirstLocalJob);
  for (const SignalCase& c : table) {
    SCOPED_TRACE(testing::Message() << "signal " << c.signal << ", " << c.workers << " workers, moment "
                                    << static_cast<int>(c.moment));
    // Mid-run over workers: held until they have joined, or a busy machine lets the master finish alone while
    // they start. The job is the next the folder's counter hands out. Its locks are objects of the namespace too:
    // let go of once the run has ended.
    std::optional<WorkersTakePart> workers;
    if (c.moment == Moment::MidRun && c.workers > 0)
      workers.emplace(NextLocalJob(jobs), std::vector<WorkersTakePart::Host>{{0, {}}, {1, {}}});
    // Long enough to be under way when signalled on a quiet machine; its pieces, whose numbers are made before
    // the stop is looked at, short enough for a busy one.
    SimulateProcess run(env_.windowsDirectory(),
                        {kBook, "--iterations", "2000000", "--workers", std::to_string(c.workers)});
    if (workers) {
      ASSERT_TRUE(workers->Release(run)) << run.Err();
    }
    const auto reached = [&] {
      switch (c.moment) {
        case Moment::BeforeTheRun:
          return SignalIn(run.Pid(), "SigCgt:", c.signal);
        case Moment::DuringWorkerStart:
          // A host of the namespace does not show that the run has its handler yet: a signal before it, which the
          // test's own parent may ignore (as a shell's background job does), would be lost.
          return SignalIn(run.Pid(), "SigCgt:", c.signal) && !WorkerHosts(env_.namespaceName()).empty();
        case Moment::MidRun:
          if (c.workers == 0) {
            std::error_code error;
            const std::vector<std::string> files = vexa::win::testing::engineFilesLeft();
            return files.size() == 1 && fs::file_size(vexa::win::privateTempDirectory() / files.front(), error) > 0;
          }
          for (const int32_t job : numbered)
            for (const auto& [slave, iterations] : WorkerIterations(job))
              if (slave != kMasterEntry && iterations > 0) return true;
          return false;
      }
      return false;
    };
    const auto deadline = Clock::now() + milliseconds(60000);
    while (run.Running() && !reached() && Clock::now() < deadline) std::this_thread::sleep_for(milliseconds(5));
    ASSERT_TRUE(run.Running()) << run.Err();
    run.Signal(c.signal);
    EXPECT_EQ(run.Wait(kBoundedEnd), 128 + c.signal) << run.Err();
    workers.reset();
    EXPECT_NE(run.Err().find("vexa simulate: interrupted"), std::string::npos) << run.Err();
    EXPECT_TRUE(run.Out().empty()) << run.Out();
    EXPECT_TRUE(WorkerHostsEnd(env_.namespaceName()));
    EXPECT_EQ(vexa::win::testing::namedObjectsLeft(env_.namespaceName()), std::vector<std::string>{});
    EXPECT_EQ(vexa::win::testing::engineFilesLeft(), std::vector<std::string>{});
    for (const int32_t job : numbered) EXPECT_FALSE(fs::exists(JobDirectoryPath(jobs, job, false))) << job;
    // Found by its process: the window registry, once opened here, would stay with this process. Told to close
    // at the run's end, it ends on its own, maybe just after the run.
    EXPECT_TRUE(ProcessesEnd([&] {
      return ProcessesInNamespace(env_.namespaceName(), [](const std::string& command) {
        return command.find("vamonitor") != std::string::npos;
      });
    })) << "the monitor program outlived the run";
  }
}

// A worker host that hangs in its start before it serves (here stopped as soon as it is there) when its master
// is hung up on is asked to end by its process id, known from its start, within the master's stop limit: it is
// not left until the 120 s a host is given to serve have passed (and then killed unasked). Asked, it ends through
// its own end, and the run leaves nothing.
TEST_F(AcceleratedRunTest, AWorkerHostHangingInItsStartIsEndedWhenItsMasterIsSignalled) {
  SimulateProcess run(env_.windowsDirectory(), {kBook, "--iterations", "2000000", "--workers", "1"});
  pid_t host = 0;
  const auto deadline = Clock::now() + milliseconds(60000);
  while (run.Running() && host == 0 && Clock::now() < deadline) {
    const std::vector<pid_t> hosts = WorkerHosts(env_.namespaceName());
    if (hosts.size() == 1 && kill(hosts.front(), SIGSTOP) == 0) host = hosts.front();
  }
  ASSERT_NE(host, 0) << run.Err();
  run.Signal(SIGHUP);
  // The request to end waits while the host is stopped; a host never asked is gone once the master gives up on it.
  EXPECT_TRUE(AskedToEndWhileStopped(host, run, milliseconds(180000)));
  EXPECT_EQ(run.Wait(kBoundedEnd), 128 + SIGHUP) << run.Err();
  EXPECT_TRUE(WorkerHostsEnd(env_.namespaceName()));
  EXPECT_EQ(vexa::win::testing::namedObjectsLeft(env_.namespaceName()), std::vector<std::string>{});
  EXPECT_EQ(vexa::win::testing::engineFilesLeft(), std::vector<std::string>{});
}

// A worker host that cannot end of itself at its run's end (here stopped mid-run, as one starved of the processor
// would be) is ended by force once its grace has passed, whether the run ends of itself or is signalled: what it
// alone held (its add-in's and engine's objects, its share of the job's results file) goes with it, and the run
// leaves nothing.
TEST_F(AcceleratedRunTest, AWorkerHostEndedByForceAtItsRunsEndLeavesNothing) {
  const std::string jobs = (env_.windowsDirectory() / "jobs/").string();
  int32_t job = kFirstLocalJob;
  for (const int signal : {0, SIGTERM}) {
    SCOPED_TRACE(signal);
    // Its locks are objects of the namespace too: let go of once the run has ended.
    std::optional<WorkersTakePart> workers(std::in_place, job, std::vector<WorkersTakePart::Host>{{0, {}}, {1, {}}});
    SimulateProcess run(env_.windowsDirectory(), {kBook, "--iterations", "200000", "--workers", "2"});
    // Stopped once both workers have answered a piece, while the master is held.
    pid_t stopped = 0;
    ASSERT_TRUE(workers->Release(run, [&] { return (stopped = StopAWorkerHost(env_.namespaceName())) != 0; }))
        << "no worker host was stopped mid-run\n" << run.Err();
    if (signal != 0) run.Signal(signal);
    const int status = run.Wait(kBoundedEnd);
    workers.reset();
    const std::vector<pid_t> hostsLeft = WorkerHosts(env_.namespaceName());
    const bool stoppedHostLives = std::find(hostsLeft.begin(), hostsLeft.end(), stopped) != hostsLeft.end();
    kill(stopped, SIGKILL);  // the test's end, should it fail
    EXPECT_EQ(status, signal == 0 ? 0 : 128 + signal) << run.Err();
    EXPECT_FALSE(stoppedHostLives);
    EXPECT_TRUE(WorkerHostsEnd(env_.namespaceName()));
    EXPECT_EQ(vexa::win::testing::namedObjectsLeft(env_.namespaceName()), std::vector<std::string>{});
    EXPECT_EQ(vexa::win::testing::engineFilesLeft(), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(JobDirectoryPath(jobs, job, false)));
    ++job;
  }
}

// A session bus of the test's own (a dbus-daemon that prints its address to `folder`/bus.txt), named in this
// process's environment for the programs it starts while the object lives.
class PrivateSessionBus {
 public:
  explicit PrivateSessionBus(const fs::path& folder) : address_(folder / "bus.txt") {
    const char* previous = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (previous) previous_ = previous;
    std::vector<std::string> arguments = {"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=1"};
    std::vector<char*> argv;
    for (auto& text : arguments) argv.push_back(text.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, address_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    const auto deadline = Clock::now() + milliseconds(60000);
    while (pid_ > 0 && Address().empty() && Clock::now() < deadline) std::this_thread::sleep_for(milliseconds(5));
    if (!Address().empty()) ::setenv("DBUS_SESSION_BUS_ADDRESS", Address().c_str(), 1);
  }
  ~PrivateSessionBus() {
    Vanish();
    if (previous_.empty()) ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    else ::setenv("DBUS_SESSION_BUS_ADDRESS", previous_.c_str(), 1);
  }
  // Its address once it serves; empty before.
  std::string Address() const {
    std::ifstream in(address_);
    std::string line;
    std::getline(in, line);
    return line;
  }
  // The bus goes, as when its daemon dies: every connection to it is cut.
  bool Vanish() {
    if (pid_ <= 0) return false;
    const bool killed = kill(pid_, SIGKILL) == 0;
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    return killed;
  }

 private:
  fs::path address_;
  std::string previous_;
  pid_t pid_ = -1;
};

// The session bus vanishes mid-run, while both worker hosts serve pieces: the master can no longer reach them
// and they no longer hear from it. The run ends with its own iterations and its hosts end: nothing of the run is
// left, neither a host nor an object of the namespace nor a results file nor its job folder.
TEST_F(AcceleratedRunTest, ARunWhoseSessionBusVanishesEndsWithItsWorkerHostsAndLeavesNothing) {
  PrivateSessionBus bus(env_.windowsDirectory());
  ASSERT_FALSE(bus.Address().empty()) << "no session bus of the test's own";
  // Its locks are objects of the namespace too: let go of once the run has ended.
  std::optional<WorkersTakePart> workers(std::in_place, kFirstLocalJob,
                                         std::vector<WorkersTakePart::Host>{{0, {}}, {1, {}}});
  SimulateProcess run(env_.windowsDirectory(), {kBook, "--iterations", "400000", "--workers", "2"});
  ASSERT_TRUE(workers->Release(run, [&] { return bus.Vanish(); })) << "the bus did not vanish mid-run\n" << run.Err();
  const int status = run.Wait(kBoundedEnd);
  workers.reset();
  EXPECT_EQ(status, 0) << run.Err();
  EXPECT_TRUE(WorkerHostsEnd(env_.namespaceName()));
  EXPECT_EQ(vexa::win::testing::namedObjectsLeft(env_.namespaceName()), std::vector<std::string>{});
  EXPECT_EQ(vexa::win::testing::engineFilesLeft(), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(JobDirectoryPath((env_.windowsDirectory() / "jobs/").string(), kFirstLocalJob, false)));
}

// A worker host that is still starting when its master is signalled, and slow (here stopped, once its add-in has
// made its job's shared objects) past the master's stop limit, is asked to end before it is ended by force: it ends
// through its own end, which removes its shared objects and the job's results file.
TEST_F(AcceleratedRunTest, AWorkerHostSlowToStartWhenItsMasterIsSignalledIsAskedToEndAndLeavesNothing) {
  SimulateProcess run(env_.windowsDirectory(), {kBook, "--iterations", "2000000", "--workers", "1"});
  // The host's add-in has made its objects once the job's results file is named.
  const std::string named = "VexaAccelerator: Temp file name MMF for JobId " + std::to_string(kFirstLocalJob);
  pid_t host = 0;
  const auto deadline = Clock::now() + milliseconds(60000);
  while (run.Running() && host == 0 && Clock::now() < deadline) {
    const std::vector<pid_t> hosts = WorkerHosts(env_.namespaceName());
    if (hosts.size() != 1 || !vexa::win::SharedMemory::exists(named) || kill(hosts.front(), SIGSTOP) != 0) continue;
    // Not while it holds the lock of the namespace's objects, which the master needs to end its run.
    if (StoppedOutsideTheNamespaceLock(hosts.front(), env_.namespaceName()))
      host = hosts.front();
    else kill(hosts.front(), SIGCONT);
  }
  ASSERT_NE(host, 0) << run.Err();
  run.Signal(SIGTERM);
  // The request to end waits while the host is stopped: it goes on once asked, or once it has been ended.
  EXPECT_TRUE(AskedToEndWhileStopped(host, run, kBoundedEnd));
  EXPECT_EQ(run.Wait(kBoundedEnd), 128 + SIGTERM) << run.Err();
  EXPECT_TRUE(WorkerHostsEnd(env_.namespaceName()));
  EXPECT_EQ(vexa::win::testing::namedObjectsLeft(env_.namespaceName()), std::vector<std::string>{});
  EXPECT_EQ(vexa::win::testing::engineFilesLeft(), std::vector<std::string>{});
}

// A worker host stopped by a signal mid-run answers nothing: the run ends without it and its results are out
// while the host is still there (the results never wait for the hosts' shut-down); the host is then ended by its
// process id, and the program ends after that.
TEST_F(AcceleratedRunTest, AStoppedWorkerHostDoesNotHoldTheResultsAndIsEndedBeforeTheProgramEnds) {
  const std::vector<std::string> run = {kBook, "--iterations", "200000", "--seed", "7", "--format", "tsv"};
  std::vector<std::string> split = run;
  split.insert(split.end(), {"--workers", "2"});
  // Stopped once both workers have answered a piece, while the master is held.
  WorkersTakePart workers(kFirstLocalJob, {{0, {}}, {1, {}}});
  SimulateProcess accelerated(env_.windowsDirectory(), split);
  pid_t stopped = 0;
  ASSERT_TRUE(workers.Release(accelerated, [&] { return (stopped = StopAWorkerHost(env_.namespaceName())) != 0; }))
      << "no worker host was stopped mid-run\n" << accelerated.Err();
  const auto limit = Clock::now() + milliseconds(60000);
  while (accelerated.Running() && accelerated.Out().empty() && Clock::now() < limit)
    std::this_thread::sleep_for(milliseconds(2));
  const std::vector<pid_t> hostsWhenOut = WorkerHosts(env_.namespaceName());
  EXPECT_NE(std::find(hostsWhenOut.begin(), hostsWhenOut.end(), stopped), hostsWhenOut.end())
      << "the results waited for the stopped worker host";
  const int status = accelerated.Wait(kBoundedEnd);
  const std::vector<pid_t> hostsLeft = WorkerHosts(env_.namespaceName());
  const bool stoppedHostLives = std::find(hostsLeft.begin(), hostsLeft.end(), stopped) != hostsLeft.end();
  kill(stopped, SIGKILL);
  ASSERT_EQ(status, 0) << accelerated.Err();
  EXPECT_FALSE(stoppedHostLives);
  ExpectTheRowsOfTheOnePieceRun(run, accelerated.Out());
}

// A worker host stopped while its engine holds the lock of its results store: the test holds each worker
// host's lock (its engine numbered by its processor index, from 0), so that the hosts wait at their next
// iteration and answer nothing, as stopped ones would. Neither the master's own iterations nor its storing of
// the workers' pieces waits for them: the run ends with every iteration stored once and the hosts are ended.
TEST_F(AcceleratedRunTest, WorkerHostsHeldInsideTheirResultsLockDoNotHoldUpTheMastersRun) {
  const std::vector<std::string> run = {kBook, "--iterations", "200000", "--seed", "7", "--format", "tsv"};
  std::vector<std::string> split = run;
  split.insert(split.end(), {"--workers", "2"});
  // Taken once both workers have answered a piece, while the master is held.
  WorkersTakePart workers(kFirstLocalJob, {{0, {}}, {1, {}}});
  SimulateProcess accelerated(env_.windowsDirectory(), split);
  std::vector<vexa::win::NamedMutex> held;
  ASSERT_TRUE(workers.Release(accelerated, [&] {
    for (const uint32_t processor : {0u, 1u}) {
      held.emplace_back(vxk::InstanceMutexName(vxk::kResultsMutexName, kFirstLocalJob, processor));
      if (held.back().wait(milliseconds(60000)) == vexa::win::WaitResult::Timeout) return false;
    }
    return true;
  })) << "the worker hosts' results locks were not taken mid-run\n" << accelerated.Err();
  const int status = accelerated.Wait(kBoundedEnd);
  const std::vector<pid_t> hostsLeft = WorkerHosts(env_.namespaceName());
  for (auto& mutex : held) mutex.release();
  ASSERT_EQ(status, 0) << "the master waited for a lock that a worker host held\n" << accelerated.Err();
  EXPECT_TRUE(hostsLeft.empty()) << "the held worker hosts were not ended with the run";
  ExpectTheRowsOfTheOnePieceRun(run, accelerated.Out());
}

// A run spread over workers has the accelerator's monitor program for as long as it lasts: its window
// "VexaAccelerator" is there during the run, and window and program are gone once the run has ended. A
// monitor folder without the program gives a run without a monitor.
TEST_F(AcceleratedRunTest, TheMonitorProgramLastsAsLongAsTheRun) {
  struct Case {
    const char* monitorFolder;  // KESTRA.INI [Directories] VexaAcc; empty: the suite's folder
    bool monitored;
  };
  const Case cases[] = {{"", true}, {"no-monitor", false}};
  for (int32_t run = 0; run < 2; ++run) {
    const Case& c = cases[run];
    const int32_t jobId = kFirstLocalJob + run;  // each run a job of its own
    SCOPED_TRACE(c.monitorFolder);
    const fs::path folder = env_.windowsDirectory() / c.monitorFolder;
    if (*c.monitorFolder) fs::create_directories(folder);
    vexa::win::writeProfileString("Directories", "VexaAcc", *c.monitorFolder ? folder.string() : "", "KESTRA.INI");
    WorkersTakePart workers(jobId, {{0, {}}, {1, {}}});
    SimulateProcess simulate(env_.windowsDirectory(),
                             {kBook, "--iterations", "300000", "--format", "tsv", "--workers", "2"});
    ASSERT_TRUE(workers.Release(simulate)) << simulate.Err();
    std::optional<vexa::win::WindowInfo> monitor;
    bool working = false;
    while (simulate.Running() && !(monitor && working)) {
      if (!monitor) monitor = vexa::win::windowInfo(vexa::win::findWindow(std::nullopt, "VexaAccelerator"));
      for (const auto& [slave, iterations] : WorkerIterations(jobId))
        working = working || (slave != kMasterEntry && iterations > 0);
    }
    ASSERT_EQ(simulate.Wait(milliseconds(60000)), 0) << simulate.Err();
    EXPECT_EQ(Rows(simulate.Out()).size(), 2u) << simulate.Out();
    EXPECT_TRUE(working) << "the run ended before its workers were seen";
    ASSERT_EQ(monitor.has_value(), c.monitored);
    if (!monitor) continue;
    const fs::path process = "/proc/" + std::to_string(monitor->processId);
    const auto limit = Clock::now() + milliseconds(60000);
    while (fs::exists(process) && Clock::now() < limit) std::this_thread::sleep_for(milliseconds(10));
    EXPECT_FALSE(fs::exists(process)) << "the monitor program outlived its run";
    EXPECT_FALSE(vexa::win::windowExists(monitor->handle));
  }
}

// An environment variable set (or, with none, unset) while it lives; the old value comes back at its end.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    value ? setenv(name, value->c_str(), 1) : unsetenv(name);
  }
  ~ScopedVariable() { saved_ ? setenv(name_, saved_->c_str(), 1) : unsetenv(name_); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

// The sockets of the namespace's jobs in `socketFolder`, which the user's other namespaces share.
std::vector<std::string> SocketsOf(const std::string& objectNamespace, const fs::path& socketFolder) {
  std::string error;
  const std::string first = fs::path(JobSocketPath(objectNamespace, 1, error)).filename().string();
  const std::string ending = first.substr(first.find('-', 4));  // "-<the namespace's part>.sock"
  std::vector<std::string> sockets;
  std::error_code failure;
  for (const auto& entry : fs::directory_iterator(socketFolder, failure))
    if (entry.path().filename().string().ends_with(ending)) sockets.push_back(entry.path().string());
  return sockets;
}

// What a run over workers made and should have taken away once it has ended: its worker hosts and monitor
// program, its named objects, its sockets, the user's private temporary folder, and the job folders of `jobs`.
std::vector<std::string> Leftovers(const std::string& objectNamespace, const fs::path& socketFolder,
                                   const fs::path& privateTemp, const fs::path& jobs) {
  std::vector<std::string> left = vexa::win::testing::namedObjectsLeft(objectNamespace);
  for (const pid_t host : WorkerHosts(objectNamespace)) left.push_back("worker host " + std::to_string(host));
  for (const pid_t monitor : ProcessesInNamespace(
           objectNamespace, [](const std::string& command) { return command.find("vamonitor") != std::string::npos; }))
    left.push_back("monitor " + std::to_string(monitor));
  std::error_code error;
  for (const std::string& socket : SocketsOf(objectNamespace, socketFolder)) left.push_back(socket);
  if (fs::exists(privateTemp, error)) {
    left.push_back(privateTemp.string());
    for (const auto& entry : fs::recursive_directory_iterator(privateTemp, error)) left.push_back(entry.path().string());
  }
  for (const auto& entry : fs::directory_iterator(jobs, error))
    if (entry.path().extension() == ".JOB") left.push_back(entry.path().string());
  return left;
}

// The leftovers of runs that have ended, once gone or a minute on: worker hosts told to quit at a run's end
// finish quitting on their own.
std::vector<std::string> RunLeftovers(const std::string& objectNamespace, const fs::path& socketFolder,
                                      const fs::path& privateTemp, const fs::path& jobs) {
  std::vector<std::string> left;
  const auto limit = Clock::now() + milliseconds(60000);
  while (!(left = Leftovers(objectNamespace, socketFolder, privateTemp, jobs)).empty() && Clock::now() < limit)
    std::this_thread::sleep_for(milliseconds(10));
  return left;
}

// A run over workers, its jobs where no communication folder is set (in the user's private temporary folder,
// or in the temporary folder KESTRA.INI names), its socket in $XDG_RUNTIME_DIR or, without it, in the user's
// folder of the temporary folder: once the run has ended, nothing it made is left, not even the private temporary folder. A
// folder of the settings keeps the job counter only, for the next runs' numbers.
TEST_F(AcceleratedRunTest, ARunOverWorkersLeavesNothingOfItsOwn) {
  struct Case {
    const char* name;
    bool runtimeFolder;  // $XDG_RUNTIME_DIR set
    bool tempFolder;     // KESTRA.INI [Directories] TEMP set
  };
  const Case cases[] = {{"private temporary folder, no runtime folder", false, false},
                        {"private temporary folder, runtime folder", true, false},
                        {"temporary folder of the settings, no runtime folder", false, true}};
  vexa::win::writeProfileString("VEXAAccelerator Settings", "LocalCommunicationDir", "", "KESTRA.INI");
  const fs::path runtime = env_.windowsDirectory() / "runtime", configuredTemp = env_.windowsDirectory() / "temp";
  fs::create_directory(runtime);
  fs::permissions(runtime, fs::perms::owner_all);
  fs::create_directory(configuredTemp);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedVariable runtimeVariable("XDG_RUNTIME_DIR",
                                   c.runtimeFolder ? std::optional<std::string>(runtime.string()) : std::nullopt);
    vexa::win::writeProfileString("Directories", "TEMP", c.tempFolder ? configuredTemp.string() : "", "KESTRA.INI");
    const fs::path privateTemp = vexa::win::privateTempDirectory();
    std::error_code error;
    fs::remove(privateTemp, error);
    const fs::path socketFolder =
        (c.runtimeFolder ? runtime : vexa::win::userTempDirectory()) / ("vexa-accel-" + std::to_string(geteuid()));
    const fs::path jobs = c.tempFolder ? configuredTemp : privateTemp;
    SimulateProcess run(env_.windowsDirectory(),
                        {kBook, "--iterations", "300000", "--format", "tsv", "--workers", "2"});
    // Its job is made while it starts its worker hosts; the monitor starts with the pieces.
    const auto deadline = Clock::now() + milliseconds(60000);
    bool counted = false;
    std::vector<pid_t> monitors;
    while (run.Running() && monitors.empty() && Clock::now() < deadline) {
      counted = counted || fs::exists(jobs / "JOB.ID");
      monitors = ProcessesInNamespace(env_.namespaceName(), [](const std::string& command) {
        return command.find("vamonitor") != std::string::npos;
      });
    }
    ASSERT_EQ(run.Wait(milliseconds(60000)), 0) << run.Err();
    // Gone when its program has ended, not even left for the system to reap.
    ASSERT_EQ(monitors.size(), 1u) << "the run ended before its monitor was seen\n" << run.Err();
    EXPECT_FALSE(fs::exists("/proc/" + std::to_string(monitors.front()))) << "the monitor outlived its program";
    EXPECT_TRUE(counted) << "the jobs were not numbered in " << jobs;
    EXPECT_EQ(run.Err().find("no worker can join"), std::string::npos) << run.Err();
    EXPECT_EQ(RunLeftovers(env_.namespaceName(), socketFolder, privateTemp, jobs), std::vector<std::string>{});
    EXPECT_EQ(fs::exists(configuredTemp / "JOB.ID", error), c.tempFolder);
  }
}

// A master killed mid-run with its jobs in the user's private temporary folder (no communication folder set)
// leaves its job counter, job folder, socket and results file, which nothing could remove at such an end: the next
// run over workers reclaims them, and once it has ended nothing of either run is left, not even a socket or the
// private temporary folder.
TEST_F(AcceleratedRunTest, TheNextRunReclaimsWhatAMasterKilledMidRunLeftInThePrivateTemporaryFolder) {
  vexa::win::writeProfileString("VEXAAccelerator Settings", "LocalCommunicationDir", "", "KESTRA.INI");
  ScopedVariable runtimeVariable("XDG_RUNTIME_DIR", std::nullopt);
  const fs::path privateTemp = vexa::win::privateTempDirectory();
  const fs::path socketFolder = vexa::win::userTempDirectory() / ("vexa-accel-" + std::to_string(geteuid()));
  {
    // Held mid-run, so that a busy machine does not see the master finish alone while its worker hosts start.
    WorkersTakePart held(kFirstLocalJob, {{0, {}}, {1, {}}});
    SimulateProcess master(env_.windowsDirectory(), {kBook, "--iterations", "200000", "--workers", "2"});
    std::string error;
    const std::string socket = JobSocketPath(env_.namespaceName(), kFirstLocalJob, error);
    WaitUntilItRunsWithTwoWorkerHosts(master, socket, env_.namespaceName());
    ASSERT_TRUE(fs::exists(socket)) << error << master.Err();
    master.Kill();
    master.Wait(milliseconds(60000));
    held.ReleaseAll();
  }
  ASSERT_TRUE(WorkerHostsEnd(env_.namespaceName()));
  ASSERT_TRUE(fs::exists(privateTemp / "JOB.ID"));
  Simulate({kBook, "--iterations", "2000", "--format", "tsv", "--workers", "1"});
  EXPECT_EQ(RunLeftovers(env_.namespaceName(), socketFolder, privateTemp, privateTemp), std::vector<std::string>{});
}

// The names in `folder` but for the results files of runs, sorted ("*.JOB" for each job folder).
std::vector<std::string> NamesIn(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error))
    if (!entry.path().filename().string().starts_with("~VXK"))
      names.push_back(entry.path().extension() == ".JOB" ? "*.JOB" : entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Two runs over workers at once share the private temporary folder, the job counter and the folder of sockets:
// the run that ends first takes only what is its own, the other goes on with its job and socket (until it is
// interrupted, long before its end), and once both have ended nothing is left.
TEST_F(AcceleratedRunTest, TwoRunsAtOnceLeaveEachOthersFilesAndTogetherNothing) {
  vexa::win::writeProfileString("VEXAAccelerator Settings", "LocalCommunicationDir", "", "KESTRA.INI");
  ScopedVariable runtimeVariable("XDG_RUNTIME_DIR", std::nullopt);
  const fs::path privateTemp = vexa::win::privateTempDirectory();
  const fs::path socketFolder = vexa::win::userTempDirectory() / ("vexa-accel-" + std::to_string(geteuid()));
  const std::vector<std::string> jobFolderAndCounter = {"*.JOB", "JOB.ID"};
  SimulateProcess longer(env_.windowsDirectory(),
                         {kBook, "--iterations", "50000000", "--format", "tsv", "--workers", "2"});
  const auto deadline = Clock::now() + milliseconds(60000);
  while (longer.Running() && SocketsOf(env_.namespaceName(), socketFolder).empty() && Clock::now() < deadline)
    std::this_thread::sleep_for(milliseconds(5));
  ASSERT_EQ(NamesIn(privateTemp), jobFolderAndCounter) << longer.Err();
  SimulateProcess shorter(env_.windowsDirectory(),
                          {kBook, "--iterations", "20000", "--format", "tsv", "--workers", "2"});
  ASSERT_EQ(shorter.Wait(milliseconds(60000)), 0) << shorter.Err();
  EXPECT_EQ(shorter.Err().find("no worker can join"), std::string::npos) << shorter.Err();
  ASSERT_TRUE(longer.Running()) << "the longer run ended first";
  EXPECT_EQ(NamesIn(privateTemp), jobFolderAndCounter);
  EXPECT_EQ(SocketsOf(env_.namespaceName(), socketFolder).size(), 1u) << "the longer run's socket";
  longer.Signal(SIGINT);
  EXPECT_EQ(longer.Wait(kBoundedEnd), 128 + SIGINT) << longer.Err();
  EXPECT_EQ(longer.Err().find("no worker can join"), std::string::npos) << longer.Err();
  EXPECT_EQ(RunLeftovers(env_.namespaceName(), socketFolder, privateTemp, privateTemp), std::vector<std::string>{});
}

// Left to the settings, a run takes one worker per processor it may use beyond the master's own: a run
// confined to fewer processors (a container, taskset) starts no more worker hosts than they can serve.
TEST_F(AcceleratedRunTest, LeftToTheSettingsARunTakesAWorkerPerSpareProcessorItMayUse) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  ASSERT_GE(CPU_COUNT(&all), 2) << "needs a machine of two processors or more";
  // Two processors first: their run, the first job, is held until its one worker has joined, so that a busy
  // machine does not see the master finish alone while the worker host starts.
  for (const int processors : {2, 1}) {
    std::optional<WorkersTakePart> worker;
    if (processors == 2) worker.emplace(kFirstLocalJob, std::vector<WorkersTakePart::Host>{{0, {}}});
    const auto run = SimulateOnProcessors(processors, {kBook, "--iterations", "20000", "--format", "tsv"});
    if (worker) {
      ASSERT_TRUE(worker->Release(*run)) << run->Err();
    }
    ASSERT_EQ(run->Wait(milliseconds(60000)), 0) << run->Err();
    EXPECT_EQ(Rows(run->Out()).size(), 2u) << run->Out();
    EXPECT_EQ(vexa::win::getProfileInt("VEXAAccelerator Settings", "PrevWorkersUsed", -1, "KESTRA.INI"), processors - 1)
        << processors << " processors";
  }
}

// Workers of other machines: each `vexa worker` started on its own in an object namespace of its own (as
// another machine would be, it cannot reach the master's socket), sharing only the communication directory
// with the master. The master may use one processor only, so it starts no worker hosts itself and runs
// pieces beside the workers. One worker is killed in the middle of the run: its piece is run again, and the
// run gives the one-piece run's samples.
TEST_F(AcceleratedRunTest, WorkersStartedOnTheirOwnJoinThroughTheCommunicationDirectory) {
  const fs::path jobs = env_.windowsDirectory() / "jobs";
  SubmitToRemoteWorkers();
  std::vector<std::unique_ptr<SimulateProcess>> workers;
  for (const char* machine : {"-first-machine", "-second-machine"})
    workers.push_back(std::make_unique<SimulateProcess>(env_.windowsDirectory(),
                                                        std::vector<std::string>{"--processors", "1"}, "worker",
                                                        env_.namespaceName() + machine));
  const std::vector<std::string> run = {kBook, "--iterations", "200000", "--seed", "5", "--format", "tsv"};
  constexpr int32_t kFirstSharedJob = 1;
  WorkersTakePart taking(kFirstSharedJob,
                         {{0, env_.namespaceName() + "-first-machine"}, {0, env_.namespaceName() + "-second-machine"}});
  const auto started = SimulateOnProcessors(1, run);
  SimulateProcess& master = *started;
  ASSERT_TRUE(taking.Release(master)) << master.Err();
  std::map<uint32_t, uint32_t> seen;
  bool killed = false;
  while (master.Running()) {
    const auto done = WorkerIterations(kFirstSharedJob);
    for (const auto& [slave, iterations] : done) seen[slave] = std::max(seen[slave], iterations);
    int working = 0;
    for (const auto& [slave, iterations] : done) working += slave != kMasterEntry && iterations > 0;
    if (!killed && working == 2) {
      workers.front()->Kill();
      killed = true;
    }
  }
  ASSERT_EQ(master.Wait(milliseconds(60000)), 0) << master.Err();
  EXPECT_TRUE(killed) << "the run ended before both workers had done pieces";
  std::string slaves;
  for (const auto& [slave, iterations] : seen) slaves += " " + std::to_string(slave) + ":" + std::to_string(iterations);
  EXPECT_EQ(seen.size(), 3u) << "two workers beside the master:" << slaves;
  EXPECT_TRUE(WorkerHosts(env_.namespaceName()).empty()) << "the master started no worker host of its own";
  ExpectTheRowsOfTheOnePieceRun(run, master.Out());
  // The worker left running ends at a termination signal, its worker host with it.
  SimulateProcess& second = *workers.back();
  EXPECT_TRUE(second.Running()) << second.Err();
  second.Signal(SIGTERM);
  EXPECT_EQ(second.Wait(milliseconds(60000)), 0) << second.Err();
  EXPECT_TRUE(WorkerHostsEnd(env_.namespaceName() + "-second-machine"));
  // Its bus objects, made by the thread of the job's worker that first reached the bus, serve on the main thread.
  EXPECT_EQ(second.Err().find("QObject"), std::string::npos) << second.Err();
}

// A book carrying the settings of the Simulation Settings dialog keeps the samples of the inputs marked with
// VexaCollect(), of which it has none: the workers answer their pieces with the outputs alone, the run is
// theirs as much as the master's and gives the one-piece run's samples.
TEST_F(AcceleratedRunTest, ABookCarryingSettingsIsSimulatedByItsWorkers) {
  const fs::path book = BookWithSettings(env_.windowsDirectory(), "settings.xlsx", {{"VexaHasSettings", "=TRUE"}});
  const std::vector<std::string> run = {book.string(), "--iterations", "150000", "--seed", "11", "--format", "tsv"};
  std::vector<std::string> split = run;
  split.insert(split.end(), {"--workers", "2"});
  WorkersTakePart workers(kFirstLocalJob, {{0, {}}, {1, {}}});
  SimulateProcess accelerated(env_.windowsDirectory(), split);
  ASSERT_TRUE(workers.Release(accelerated)) << accelerated.Err();
  uint32_t byWorkers = 0;
  while (accelerated.Running())
    for (const auto& [slave, iterations] : WorkerIterations(kFirstLocalJob))
      if (slave != kMasterEntry) byWorkers = std::max(byWorkers, iterations);
  ASSERT_EQ(accelerated.Wait(milliseconds(60000)), 0) << accelerated.Err();
  EXPECT_GT(byWorkers, 0u) << accelerated.Err();
  EXPECT_EQ(accelerated.Err().find("VEXAAccelerator: worker"), std::string::npos) << accelerated.Err();
  ExpectTheRowsOfTheOnePieceRun(run, accelerated.Out());
}

// A book of a costly family's input whose parameters come from another input (they change at every
// iteration) and one whose parameters are the formula's own: each output shows its input's digits from the
// tenth decimal on, where the inverse of a table and the family's own quantile part. With a fixed seed,
// every run alone and every run over two workers gives the same figures to the last digit: a worker's first
// piece starts in the middle of the run, yet it samples each input as the master does.
TEST_F(AcceleratedRunTest, CostlyFamiliesGiveTheSameSamplesAloneAndOverWorkersRunAfterRun) {
  const fs::path book = env_.windowsDirectory() / "costly.xlsx";
  {
    vexa::host::Host host;
    vexa::host::Workbook& workbook = host.addWorkbook("costly.xlsx");
    vexa::host::Sheet& sheet = workbook.addSheet("Model");
    sheet.setFormula(0, 0, "=VexaUniform(1,3)");
    sheet.setFormula(1, 0, "=VexaGamma(A1,2)");
    sheet.setFormula(2, 0, "=VexaBeta(2,3)");
    sheet.setFormula(0, 1, "=VexaOutput(\"Varying\")+(A2-ROUND(A2,10))*1E10");
    sheet.setFormula(1, 1, "=VexaOutput(\"Constant\")+(A3-ROUND(A3,10))*1E10");
    host.saveWorkbook(workbook, book);
  }
  const std::vector<std::string> run = {book.string(), "--iterations", "4000", "--seed", "3",
                                        "--sampling",  "mc",           "--format",   "tsv"};
  std::vector<std::string> alone = run;
  alone.insert(alone.end(), {"--workers", "0"});
  const auto expected = Simulate(alone);
  ASSERT_EQ(expected.size(), 2u);
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    const auto again = Simulate(alone);
    ASSERT_EQ(again.size(), expected.size());
    for (const auto& [name, row] : expected) EXPECT_EQ(again.at(name).line, row.line);

    std::vector<std::string> split = run;
    split.insert(split.end(), {"--workers", "2"});
    // Both worker hosts answer a piece before the master goes on past its first.
    WorkersTakePart workers(kFirstLocalJob + attempt, {{0, {}}, {1, {}}});
    SimulateProcess accelerated(env_.windowsDirectory(), split);
    ASSERT_TRUE(workers.Release(accelerated)) << accelerated.Err();
    ASSERT_EQ(accelerated.Wait(milliseconds(60000)), 0) << accelerated.Err();
    const auto rows = Rows(accelerated.Out());
    ASSERT_EQ(rows.size(), expected.size()) << accelerated.Out();
    for (const auto& [name, row] : expected) EXPECT_EQ(rows.at(name).line, row.line);
  }
}

// A book whose iteration count is "auto", with a fixed seed: spread over workers, the run is tested for
// convergence over the iterations done from the start, whoever ran them, at the counts the run alone is
// tested at (every 100 iterations), and so stops at the same test, with the same figures.
TEST_F(AcceleratedRunTest, AnAutoRunOverWorkersStopsOnConvergenceWhereTheRunAloneStops) {
  const fs::path book = BookWithSettings(env_.windowsDirectory(), "auto.xlsx",
                                         {{"VexaHasSettings", "=TRUE"},
                                          {"VexaNumIterations", "=-1"},
                                          {"VexaAutoStopPercChange", "=1.5"},
                                          {"VexaUseFixedSeed", "=TRUE"},
                                          {"VexaFixedSeed", "=5"},
                                          {"VexaResultsUpdateFreq", "=100"}},
                                         8000);
  const std::regex converged("every output converged after (\\d+) iterations");
  WorkersTakePart workers(kFirstLocalJob, {{0, {}}, {1, {}}});
  SimulateProcess accelerated(env_.windowsDirectory(), {book.string(), "--format", "tsv", "--workers", "2"});
  ASSERT_TRUE(workers.Release(accelerated)) << accelerated.Err();
  uint32_t byWorkers = 0;
  while (accelerated.Running())
    for (const auto& [slave, iterations] : WorkerIterations(kFirstLocalJob))
      if (slave != kMasterEntry) byWorkers = std::max(byWorkers, iterations);
  ASSERT_EQ(accelerated.Wait(milliseconds(300000)), 0) << accelerated.Err();
  EXPECT_GT(byWorkers, 0u) << "the workers did no piece before the run converged";
  const std::string said = accelerated.Err();
  std::smatch found;
  ASSERT_TRUE(std::regex_search(said, found, converged)) << said;
  EXPECT_LT(std::stoi(found[1]), 10000);

  SimulateProcess alone(env_.windowsDirectory(), {book.string(), "--format", "tsv", "--workers", "0"});
  ASSERT_EQ(alone.Wait(milliseconds(300000)), 0) << alone.Err();
  const std::string saidAlone = alone.Err();
  std::smatch foundAlone;
  ASSERT_TRUE(std::regex_search(saidAlone, foundAlone, converged)) << saidAlone;
  EXPECT_EQ(found[1], foundAlone[1]);
  EXPECT_EQ(accelerated.Out(), alone.Out());
}

// A worker machine whose KESTRA.INI Receive says it takes no jobs now (here "Never") serves no run: `vexa
// worker` sees the job in the shared folder and leaves it alone; the run is simulated without it. The master
// may use one processor only, so it starts no worker hosts of its own.
TEST_F(AcceleratedRunTest, AWorkerOutsideItsReceivingHoursTakesNoJob) {
  const fs::path jobs = env_.windowsDirectory() / "jobs";
  SubmitToRemoteWorkers();
  vexa::win::writeProfileString("VEXAAccelerator Settings", "Receive", "Never", "KESTRA.INI");
  SimulateProcess worker(env_.windowsDirectory(), {"--processors", "1"}, "worker",
                         env_.namespaceName() + "-closed-machine");
  const auto started = SimulateOnProcessors(1, {kBook, "--iterations", "200000", "--format", "tsv"});
  SimulateProcess& master = *started;
  constexpr int32_t kFirstSharedJob = 1;
  std::map<uint32_t, uint32_t> seen;
  while (master.Running())
    for (const auto& [slave, iterations] : WorkerIterations(kFirstSharedJob)) seen[slave] = iterations;
  ASSERT_EQ(master.Wait(milliseconds(60000)), 0) << master.Err();
  EXPECT_EQ(Rows(master.Out()).size(), 2u) << master.Out();
  EXPECT_EQ(seen.size(), 1u) << "a worker joined";
  EXPECT_EQ(seen.count(kMasterEntry), 1u);
  EXPECT_TRUE(WorkerHosts(env_.namespaceName() + "-closed-machine").empty());
  EXPECT_TRUE(worker.Running()) << worker.Err();
  worker.Signal(SIGTERM);
  EXPECT_EQ(worker.Wait(milliseconds(60000)), 0) << worker.Err();
}

// Workers were asked for and none can join (here the job counter cannot be used, as when another user made
// it first in a shared folder): the run is simulated here alone and says why.
TEST_F(AcceleratedRunTest, ARunThatGetsNoWorkersSaysSo) {
  fs::create_directory(env_.windowsDirectory() / "jobs" / "JOB.ID");
  SimulateProcess run(env_.windowsDirectory(), {kBook, "--iterations", "500", "--format", "tsv", "--workers", "2"});
  ASSERT_EQ(run.Wait(milliseconds(60000)), 0) << run.Err();
  EXPECT_NE(run.Err().find("no worker can join this run"), std::string::npos) << run.Err();
  EXPECT_EQ(Rows(run.Out()).size(), 2u) << run.Out();
  EXPECT_TRUE(WorkerHostsEnd(env_.namespaceName()));
}

// A communication folder on this machine that other users may write in and that is not sticky would let them
// move the job folder aside: the master makes no job there, says why, and simulates the run alone.
TEST_F(AcceleratedRunTest, ACommunicationFolderOthersMayWriteInIsRefused) {
  const fs::path jobs = env_.windowsDirectory() / "jobs";
  fs::permissions(jobs, fs::perms(0777));
  SimulateProcess run(env_.windowsDirectory(), {kBook, "--iterations", "500", "--format", "tsv", "--workers", "2"});
  ASSERT_EQ(run.Wait(milliseconds(60000)), 0) << run.Err();
  EXPECT_NE(run.Err().find("no worker can join this run: the communication folder " + jobs.string() +
                           "/ may be written by other users and is not sticky"),
            std::string::npos)
      << run.Err();
  EXPECT_EQ(Rows(run.Out()).size(), 2u) << run.Out();
  EXPECT_FALSE(fs::exists(jobs / "JOB.ID"));
  EXPECT_TRUE(WorkerHostsEnd(env_.namespaceName()));
}

// Statistics functions read other cells' stored values, which workers cannot serve: the run stays here.
TEST_F(AcceleratedRunTest, ABookWithStatisticsFunctionsIsSimulatedHereAloneWithAMessage) {
  const fs::path book = env_.windowsDirectory() / "statistics.csv";
  std::ofstream(book) << "\"=VexaNormal(10,2)\",\"=VexaOutput()+A1*2\",\"=VexaMean(B1)\"\n";
  SimulateProcess run(env_.windowsDirectory(),
                      {book.string(), "--iterations", "500", "--format", "tsv", "--workers", "2"});
  ASSERT_EQ(run.Wait(milliseconds(60000)), 0) << run.Err();
  EXPECT_NE(run.Err().find("VEXAAccelerator cannot be used because of VexaStatistics functions."), std::string::npos)
      << run.Err();
  EXPECT_EQ(Rows(run.Out()).size(), 1u) << run.Out();
  EXPECT_FALSE(fs::exists(JobDirectoryPath((env_.windowsDirectory() / "jobs/").string(), kFirstLocalJob, false)));
  EXPECT_TRUE(WorkerHostsEnd(env_.namespaceName()));
}

// A program held in the connection to a bus that never answers (nothing acts on a stop then) ends at a
// termination signal, with the signal's status, rather than when the bus gives up on it.
TEST_F(AcceleratedRunTest, AProgramHeldInTheBusConnectionEndsAtASignal) {
  const fs::path address = env_.windowsDirectory() / "silent-bus";
  const int bus = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un name{};
  name.sun_family = AF_UNIX;
  std::snprintf(name.sun_path, sizeof name.sun_path, "%s", address.c_str());
  ASSERT_EQ(bind(bus, reinterpret_cast<sockaddr*>(&name), sizeof name), 0);
  ASSERT_EQ(listen(bus, 8), 0);
  ScopedVariable silent("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + address.string());
  struct Program {
    const char* command;
    std::vector<std::string> arguments;
  };
  for (const Program& program : {Program{"serve", {"--automation"}},
                                 Program{"simulate", {kBook, "--iterations", "2000", "--workers", "2"}}}) {
    SCOPED_TRACE(program.command);
    SimulateProcess held(env_.windowsDirectory(), program.arguments, program.command);
    pollfd connecting{bus, POLLIN, 0};
    ASSERT_EQ(poll(&connecting, 1, 60000), 1) << "it never reached the bus\n" << held.Err();
    const int connection = accept4(bus, nullptr, nullptr, SOCK_CLOEXEC);  // and never answered
    held.Signal(SIGTERM);
    EXPECT_EQ(held.Wait(milliseconds(20000)), 128 + SIGTERM) << held.Err();
    close(connection);
  }
  close(bus);
}

// Every process of the namespace: the run's program, its worker hosts and monitor.
std::vector<pid_t> AnyProcessOf(const std::string& objectNamespace) {
  return ProcessesInNamespace(objectNamespace, [](const std::string&) { return true; });
}

// A system out of threads refuses a run a thread wherever it asks for one: its program's own (the signal watch,
// the job's thread, a worker's), Qt's thread of the bus connection, a worker host's. From each start on in turn,
// up to the most any process of a whole run asks for, the run ends by itself, through its own end: done, or with
// status 1 saying what could not be started, never by a signal or an abort, and nothing of it is left: no process,
// no named object.
TEST_F(AcceleratedRunTest, ARunRefusedAThreadWhereverItAsksEndsByItselfWithItsHosts) {
  for (const bool workers : {true, false}) {
    std::vector<std::string> arguments{kBook, "--iterations", "2000", "--format", "tsv"};
    if (workers) arguments.insert(arguments.end(), {"--workers", "2"});
    const auto start = [&](int refused, const std::optional<std::string>& counts) {
      ScopedVariable preload("LD_PRELOAD", std::string(REFUSED_THREAD_STARTS));
      ScopedVariable from("VEXA_TEST_REFUSED_THREAD", std::to_string(refused));
      ScopedVariable counted("VEXA_TEST_THREAD_STARTS", counts);
      return std::make_unique<SimulateProcess>(env_.windowsDirectory(), arguments);
    };
    const fs::path counts = env_.windowsDirectory() / "thread-starts.txt";
    fs::remove(counts);
    ASSERT_EQ(start(0, counts.string())->Wait(milliseconds(60000)), 0);
    long most = 0;
    std::ifstream lines(counts);
    for (long count = 0; lines >> count;) most = std::max(most, count);
    ASSERT_GT(most, 3) << "the starts were not counted";
    for (long refused = 1; refused <= most; ++refused) {
      SCOPED_TRACE(std::string(workers ? "two workers" : "no workers") + ", refused from thread start " +
                   std::to_string(refused) + " on");
      const auto run = start(static_cast<int>(refused), std::nullopt);
      const int status = run->Wait(kBoundedEnd);
      const std::string err = run->Err();
      ASSERT_TRUE(status == 0 || status == 1) << "status " << status << '\n' << err;
      EXPECT_EQ(err.find("terminate called"), std::string::npos) << err;
      if (status == 1) {
        EXPECT_NE(err.find("cannot start"), std::string::npos) << err;
      }
      ASSERT_TRUE(ProcessesEnd([&] { return AnyProcessOf(env_.namespaceName()); })) << err;
      EXPECT_EQ(vexa::win::testing::namedObjectsLeft(env_.namespaceName()), std::vector<std::string>{}) << err;
    }
  }
}

}  // namespace
}  // namespace kestra
