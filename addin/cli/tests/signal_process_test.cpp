// vexa calc of a book (the installed add-in loads the engine) and an idle vexa worker, signalled as real processes:
// each ends through its own clean-up and leaves no named object of its namespace and no temp file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <vexa/files/workbook_file.h>
#include <vexa/win/environment.h>
#include <vexa/win/temp_files.h>
#include <vexa/win/testing.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string TextOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A vexa command whose output goes to files of the folder, signalled by the test.
class Command {
 public:
  Command(const fs::path& folder, std::vector<std::string> args) : out_(folder / "out.txt"), err_(folder / "err.txt") {
    args.insert(args.begin(), VEXA_PROGRAM);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Command() {
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool Running() {
    if (pid_ <= 0 || status_) return false;
    int status = 0;
    if (::wait4(pid_, &status, WNOHANG, &usage_) != pid_) return true;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return false;
  }
  void Signal(int signal) { ::kill(pid_, signal); }
  pid_t Pid() const { return pid_; }
  // The exit status (128 + the signal when a signal ended it); -1 when it did not end by the deadline.
  int Wait(std::chrono::seconds limit) {
    const auto deadline = Clock::now() + limit;
    while (Running() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return status_ ? *status_ : -1;
  }
  std::string Out() const { return TextOf(out_); }
  std::string Err() const { return TextOf(err_); }
  // The processor time the command used in all, once it has ended.
  double ProcessorSeconds() const {
    const auto seconds = [](const timeval& time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; };
    return seconds(usage_.ru_utime) + seconds(usage_.ru_stime);
  }

 private:
  fs::path out_, err_;
  pid_t pid_ = 0;
  std::optional<int> status_;
  struct rusage usage_ {};
};

bool WaitFor(const std::function<bool()>& reached, Command& command,
             std::chrono::seconds limit = std::chrono::seconds(60)) {
  const auto deadline = Clock::now() + limit;
  while (command.Running() && !reached() && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return reached();
}


class SignalledCommandTest : public ::testing::TestWithParam<int> {
 protected:
  vexa::win::testing::TestEnvironment env_;
};

// Signalled once the engine is there (its results file made), while the book is read and calculated: the signal is
// acted on once the step under way is over.
TEST_P(SignalledCommandTest, CalcEndsWithTheSignalsStatusAndLeavesNothing) {
  const int signal = GetParam();
  const fs::path book = env_.windowsDirectory() / "long.csv";
  {
    std::ofstream file(book);
    file << "1,=A1*2,=B1\n";
    for (int row = 2; row <= 60000; ++row) file << row << ",=A" << row << "*2+SQRT(A" << row << "),=C" << row - 1 << "+B" << row << "\n";
  }
  Command calc(env_.windowsDirectory(), {"calc", book.string(), "long!C60000"});
  ASSERT_TRUE(WaitFor([] { return !vexa::win::testing::engineFilesLeft().empty(); }, calc)) << calc.Err();
  calc.Signal(signal);
  EXPECT_EQ(calc.Wait(std::chrono::seconds(120)), 128 + signal) << calc.Err();
  EXPECT_NE(calc.Err().find("vexa calc: interrupted"), std::string::npos) << calc.Err();
  EXPECT_EQ(calc.Out(), "");
  EXPECT_EQ(vexa::win::testing::namedObjectsLeft(env_.namespaceName()), std::vector<std::string>{});
  EXPECT_EQ(vexa::win::testing::engineFilesLeft(), std::vector<std::string>{});
}

// The processor time `pid` has used, from /proc/PID/stat (in clock ticks); 0 once it has gone.
long ProcessorTicks(pid_t pid) {
  const std::string stat = TextOf("/proc/" + std::to_string(pid) + "/stat");
  const size_t name = stat.rfind(')');
  if (name == std::string::npos) return 0;
  std::istringstream fields(stat.substr(name + 2));
  std::string skipped;
  for (int field = 3; field < 14; ++field) fields >> skipped;  // state to cmajflt
  long user = 0, system = 0;
  fields >> user >> system;
  return user + system;
}

// Signalled in the middle of a calculation that would last many minutes, whether in its chain (every formula reads
// a whole column's cells for its precedents) or in its formulas (each sums a whole column's comparisons, the
// column named by text): the calculation ends early and the command at once, through the same clean-up.
TEST_P(SignalledCommandTest, CalcEndsSoonWhenSignalledDuringALongCalculation) {
  const int signal = GetParam();
  constexpr int kRows = 60000;
  const std::string rows = "1:$A$" + std::to_string(kRows);
  for (const std::string& column : {"$A$" + rows, "INDIRECT(\"A" + rows + "\")"}) {
    SCOPED_TRACE(column);
    const fs::path book = env_.windowsDirectory() / "slow.csv";
    {
      std::ofstream file(book);
      for (int row = 1; row <= kRows; ++row) {
        const std::string cell = "A" + std::to_string(row);
        std::string formula = "=SUMPRODUCT((" + column + ">" + cell + ")*(" + column + "<" + cell + "+100))";
        // A field in quotes, its quotes doubled.
        for (size_t at = formula.find('"'); at != std::string::npos; at = formula.find('"', at + 2))
          formula.insert(at, 1, '"');
        file << row << ",\"" << formula << "\",\"" << formula << "\"\n";
      }
    }
    Command calc(env_.windowsDirectory(), {"calc", book.string(), "slow!B1"});
    ASSERT_TRUE(WaitFor([] { return !vexa::win::testing::engineFilesLeft().empty(); }, calc)) << calc.Err();
    // Past the load (half a second of processor time), well into the calculation, however little of a processor
    // a busy machine leaves the command.
    const long calculating = 2 * ::sysconf(_SC_CLK_TCK);
    ASSERT_TRUE(WaitFor([&] { return ProcessorTicks(calc.Pid()) >= calculating; }, calc, std::chrono::seconds(600)))
        << calc.Err();
    calc.Signal(signal);
    EXPECT_EQ(calc.Wait(std::chrono::seconds(60)), 128 + signal) << "the calculation was not interrupted";
    EXPECT_NE(calc.Err().find("vexa calc: interrupted"), std::string::npos) << calc.Err();
    EXPECT_EQ(calc.Out(), "");
    EXPECT_EQ(vexa::win::testing::namedObjectsLeft(env_.namespaceName()), std::vector<std::string>{});
    EXPECT_EQ(vexa::win::testing::engineFilesLeft(), std::vector<std::string>{});
  }
}

// Whether process `pid` has `file` open.
bool HoldsOpen(pid_t pid, const fs::path& file) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error))
    if (fs::read_symlink(entry.path(), error) == file) return true;
  return false;
}

// The processor time `work` takes on this thread.
double ProcessorSecondsOf(const std::function<void()>& work) {
  const auto now = [] {
    timespec time{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return double(time.tv_sec) + double(time.tv_nsec) / 1e9;
  };
  const double start = now();
  work();
  return now() - start;
}

// A book of millions of cells, seconds to read: signalled once its read has begun (the command holds the file
// open), each command ends the read there rather than at its end, with the signal's status and nothing left.
TEST_P(SignalledCommandTest, ACommandReadingAVeryLargeBookEndsTheReadAndLeavesNothing) {
  const int signal = GetParam();
  const fs::path book = fs::canonical(env_.windowsDirectory()) / "large.xlsx";
  {
    vexa::files::WorkbookFile large;
    vexa::files::SheetRecord& sheet = large.sheets.emplace_back();
    sheet.name = "Large";
    constexpr uint32_t kRows = 65536;
    constexpr uint16_t kColumns = 40;
    sheet.cells.reserve(size_t(kRows) * kColumns);
    for (uint32_t row = 0; row < kRows; ++row) {
      sheet.cells.push_back({row, 0, "", "", double(row), 0});
      for (uint16_t column = 1; column < kColumns; ++column)
        sheet.cells.push_back(
            {row, column, "=A" + std::to_string(row + 1) + "*" + std::to_string(column), "", double(row) * column, 0});
    }
    vexa::files::writeXlsx(large, book);
  }
  // What the read that a signal cuts short costs whole.
  const double wholeRead = ProcessorSecondsOf([&] { vexa::files::readWorkbookFile(book); });
  const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
  for (const std::string command : {"calc", "simulate"}) {
    SCOPED_TRACE(command);
    Command run(env_.windowsDirectory(), {command, book.string()});
    ASSERT_TRUE(WaitFor([&] { return HoldsOpen(run.Pid(), book); }, run)) << run.Err();
    const double beforeSignal = double(ProcessorTicks(run.Pid())) / double(ticksPerSecond);
    run.Signal(signal);
    EXPECT_EQ(run.Wait(std::chrono::seconds(120)), 128 + signal) << run.Err();
    EXPECT_LT(run.ProcessorSeconds() - beforeSignal, wholeRead / 4) << "the read went on after the signal";
    EXPECT_NE(run.Err().find("vexa " + command + ": interrupted"), std::string::npos) << run.Err();
    EXPECT_EQ(run.Out(), "");
    EXPECT_EQ(vexa::win::testing::namedObjectsLeft(env_.namespaceName()), std::vector<std::string>{});
    EXPECT_EQ(vexa::win::testing::engineFilesLeft(), std::vector<std::string>{});
  }
}

TEST_P(SignalledCommandTest, AnIdleWorkerEndsAndLeavesNothing) {
  const int signal = GetParam();
  const fs::path jobs = env_.windowsDirectory() / "jobs";
  fs::create_directory(jobs);
  Command worker(env_.windowsDirectory(), {"worker", "--directory", jobs.string()});
  ASSERT_TRUE(WaitFor([&] { return worker.Out().find("serving") != std::string::npos; }, worker)) << worker.Err();
  worker.Signal(signal);
  EXPECT_EQ(worker.Wait(std::chrono::seconds(60)), 0) << worker.Err();
  EXPECT_EQ(vexa::win::testing::namedObjectsLeft(env_.namespaceName()), std::vector<std::string>{});
  EXPECT_EQ(vexa::win::testing::engineFilesLeft(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(BySignal, SignalledCommandTest, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& info) {
                           return std::string(info.param == SIGINT    ? "Interrupt"
                                              : info.param == SIGTERM ? "Terminate"
                                                                      : "HangUp");
                         });

}  // namespace
