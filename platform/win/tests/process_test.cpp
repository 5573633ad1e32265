// Programs started detached from this process, or as its children.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <vexa/win/process.h>

namespace {

// Fields of /proc/PID/stat after the program's name: state, parent, process group, session.
struct ProcessStat {
  char state = '?';
  pid_t parent = 0, group = 0, session = 0;
};

ProcessStat StatOf(uint32_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  ProcessStat stat;
  // A process gone meanwhile has no line to read: its state stays unknown.
  const std::size_t name = line.rfind(')');
  if (name == std::string::npos || name + 2 > line.size()) return stat;
  std::istringstream(line.substr(name + 2)) >> stat.state >> stat.parent >> stat.group >> stat.session;
  return stat;
}

std::string FileText(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void NoteSignal(int) {}

// A caller that reads this process's output through a pipe must see its end when this process ends, even
// while a program it started runs on.
TEST(StartProgram, TheProgramDoesNotHoldTheCallersOutputOrError) {
  int pipe[2];
  ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
  const int savedOut = ::dup(1), savedErr = ::dup(2);
  ::dup2(pipe[1], 1);
  ::dup2(pipe[1], 2);
  // It sleeps far longer than the wait below lasts: an output it held would show as that wait running out.
  const uint32_t started = vexa::win::startProgram("/bin/sleep", {"600"});
  ::dup2(savedOut, 1);
  ::dup2(savedErr, 2);
  ::close(savedOut);
  ::close(savedErr);
  ::close(pipe[1]);
  ASSERT_NE(started, 0u);
  pollfd wait{pipe[0], POLLIN, 0};
  const bool ended = ::poll(&wait, 1, 60000) == 1 && (wait.revents & POLLHUP) != 0;
  ::kill(static_cast<pid_t>(started), SIGKILL);
  ::close(pipe[0]);
  EXPECT_TRUE(ended) << "the started program holds the caller's output";
}

// The program is nobody's child, in a session of its own: the caller has nothing to wait for.
TEST(StartProgram, TheProgramRunsDetachedInASessionOfItsOwn) {
  const uint32_t started = vexa::win::startProgram("/bin/sleep", {"30"});
  ASSERT_NE(started, 0u);
  const ProcessStat stat = StatOf(started);
  ::kill(static_cast<pid_t>(started), SIGKILL);
  EXPECT_NE(stat.parent, ::getpid());
  EXPECT_NE(stat.session, ::getsid(0));
  EXPECT_EQ(stat.group, stat.session);
}

// A child program is this process's, in a session of its own, reaped by it the moment it ends: it stays in no
// process table, and is not signalled once it has ended. One that cannot be started leaves no child behind.
TEST(StartProgram, AChildProgramIsReapedByItsCallerTheMomentItEnds) {
  const uint32_t started = vexa::win::startChildProgram("/bin/sleep", {"30"});
  ASSERT_NE(started, 0u);
  const ProcessStat stat = StatOf(started);
  EXPECT_TRUE(vexa::win::signalChildProgram(started, SIGKILL));
  const std::filesystem::path process = "/proc/" + std::to_string(started);
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::filesystem::exists(process) && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_FALSE(std::filesystem::exists(process)) << "the ended child was not reaped";
  EXPECT_FALSE(vexa::win::signalChildProgram(started, SIGKILL)) << "an ended child was signalled";
  EXPECT_TRUE(vexa::win::endProcess(started, std::chrono::milliseconds(0))) << "an ended child, ended of itself";
  EXPECT_FALSE(vexa::win::signalChildProgram(static_cast<uint32_t>(::getppid()), SIGCONT)) << "not a child";
  EXPECT_EQ(stat.parent, ::getpid());
  EXPECT_NE(stat.session, ::getsid(0));
  EXPECT_EQ(stat.group, stat.session);
  errno = 0;
  EXPECT_EQ(vexa::win::startChildProgram("/nonexistent/vexa-no-such-program", {}), 0u);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
}

TEST(StartProgram, AProgramThatCannotBeStartedGivesZeroAndWhy) {
  errno = 0;
  EXPECT_EQ(vexa::win::startProgram("/nonexistent/vexa-no-such-program", {}), 0u);
  EXPECT_EQ(errno, ENOENT);
  const std::filesystem::path text =
      std::filesystem::temp_directory_path() / ("not_a_program_" + std::to_string(::getpid()));
  std::ofstream(text) << "text\n";
  std::filesystem::permissions(text, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  errno = 0;
  EXPECT_EQ(vexa::win::startProgram(text, {}), 0u);
  EXPECT_EQ(errno, EACCES);
  std::filesystem::remove(text);
}

// The caller's blocked signals and ignored SIGPIPE do not reach the program, and its handlers stay its own; the
// environment entry does, in place of the caller's own value.
TEST(StartProgram, TheProgramGetsTheEntryAndDefaultSignalHandling) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("start_program_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::filesystem::path report = folder / "report";
  ::setenv("VEXA_START_ENTRY", "the caller's", 1);
  struct sigaction handler {
  }, ignore{}, oldUsr1{}, oldPipe{};
  handler.sa_handler = NoteSignal;
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGUSR1, &handler, &oldUsr1);
  ::sigaction(SIGPIPE, &ignore, &oldPipe);
  sigset_t blocked, previous;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR2);
  ::pthread_sigmask(SIG_BLOCK, &blocked, &previous);
  // The shell reads its own status by its built-ins alone: a command it forked (grep) could read it while the
  // shell still blocks every signal around its fork.
  const std::string script =
      "{ printf '%s\\n' \"$VEXA_START_ENTRY\"; while IFS= read -r line; do case $line in SigBlk:*|SigIgn:*) "
      "printf '%s\\n' \"$line\";; esac; done < /proc/$$/status; } > " +
      report.string() + ".part && mv " + report.string() + ".part " + report.string();
  const uint32_t started = vexa::win::startProgram("/bin/sh", {"-c", script},
                                                   vexa::win::EnvironmentEntry{"VEXA_START_ENTRY", "the program's"});
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  struct sigaction kept {};
  ::sigaction(SIGUSR1, nullptr, &kept);
  EXPECT_EQ(kept.sa_handler, &NoteSignal) << "the start changed the caller's own handler";
  ::sigaction(SIGUSR1, &oldUsr1, nullptr);
  ::sigaction(SIGPIPE, &oldPipe, nullptr);
  ::unsetenv("VEXA_START_ENTRY");
  ASSERT_NE(started, 0u);
  for (int i = 0; i < 6000 && !std::filesystem::exists(report); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const std::string text = FileText(report);
  std::filesystem::remove_all(folder);
  EXPECT_EQ(text,
            "the program's\n"
            "SigBlk:\t0000000000000000\n"
            "SigIgn:\t0000000000000000\n");
}

// Many threads of one process start programs at once, each getting its own.
TEST(StartProgram, ThreadsStartProgramsSideBySide) {
  constexpr int kThreads = 8;
  std::vector<uint32_t> started(kThreads, 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&started, i] { started[i] = vexa::win::startProgram("/bin/sleep", {"30"}); });
  for (std::thread& thread : threads) thread.join();
  for (const uint32_t pid : started) {
    ASSERT_NE(pid, 0u);
    EXPECT_NE(StatOf(pid).parent, ::getpid());
  }
  std::sort(started.begin(), started.end());
  EXPECT_EQ(std::adjacent_find(started.begin(), started.end()), started.end());
  for (const uint32_t pid : started) ::kill(static_cast<pid_t>(pid), SIGKILL);
}

// Whether `signal` is in the set `field` ("SigIgn:", ...) of /proc/PID/status.
bool InSignalSet(uint32_t pid, const std::string& field, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with(field)) return (std::stoull(line.substr(field.size()), nullptr, 16) >> (signal - 1)) & 1;
  return false;
}

// Whether the process has ended: a zombie its parent has yet to reap, or gone, or going (its state can no longer
// be read while it is reaped, though its folder may still be there: a process that runs always has a state).
bool Ended(uint32_t pid) {
  const char state = StatOf(pid).state;
  return state == 'Z' || state == 'X' || state == '?';
}

// Whether the process has ended within a minute.
bool Ends(uint32_t pid) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!Ended(pid) && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return Ended(pid);
}

// A process is asked to end first, and one that does ends of itself; one that ignores the request or cannot take
// it (stopped) is ended by force once the grace has passed. Either way it has ended when the call returns (what it
// held is let go of), a child of the caller's as well as another process.
TEST(EndProcess, AProcessIsAskedToEndFirstAndEndedByForceAfterTheGrace) {
  struct Case {
    const char* what;
    std::vector<std::string> command;
    bool stopped;
    bool endsOfItself;
    bool child;
  };
  const Case cases[] = {
      {"takes the request", {"/bin/sleep", "600"}, false, true, false},
      {"ignores it", {"/bin/sh", "-c", "trap '' TERM; exec /bin/sleep 600"}, false, false, false},
      {"stopped", {"/bin/sleep", "600"}, true, false, false},
      {"a child, stopped", {"/bin/sleep", "600"}, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> arguments(c.command.begin() + 1, c.command.end());
    const uint32_t pid = c.child ? vexa::win::startChildProgram(c.command.front(), arguments)
                                 : vexa::win::startProgram(c.command.front(), arguments);
    ASSERT_NE(pid, 0u);
    // Once the program runs as it is meant to: the one that ignores the request has set that up.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (FileText("/proc/" + std::to_string(pid) + "/comm") != "sleep\n" && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(InSignalSet(pid, "SigIgn:", SIGTERM), !c.endsOfItself && !c.stopped);
    if (c.stopped) {
      ::kill(static_cast<pid_t>(pid), SIGSTOP);
      while (StatOf(pid).state != 'T' && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(vexa::win::endProcess(pid, std::chrono::milliseconds(c.endsOfItself ? 60000 : 200)), c.endsOfItself);
    EXPECT_TRUE(Ended(pid));
    ::kill(static_cast<pid_t>(pid), SIGKILL);  // the test's end, should it fail
  }
  const uint32_t ended = vexa::win::startProgram("/bin/true", {});
  ASSERT_TRUE(Ends(ended));
  EXPECT_TRUE(vexa::win::endProcess(ended, std::chrono::milliseconds(0))) << "one that has ended, ended of itself";
}

}  // namespace
