#include "vexa/win/process.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>

#include "child_reapers.h"
#include "process_identity.h"

namespace vexa::win {

uint32_t processId() { return static_cast<uint32_t>(detail::currentProcessId()); }

uint32_t threadId() { return static_cast<uint32_t>(detail::currentThreadId()); }

namespace {
std::atomic<bool> keptMapped = false;
}  // namespace

void keepMappedToProcessEnd() noexcept { keptMapped.store(true, std::memory_order_relaxed); }

bool mappedToProcessEnd() noexcept { return keptMapped.load(std::memory_order_relaxed); }

uint32_t usableProcessors() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
    return static_cast<uint32_t>(CPU_COUNT(&allowed));
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<uint32_t>(online) : 1;
}

std::string commandLine() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  while (!raw.empty() && raw.back() == '\0') raw.pop_back();
  for (char& c : raw) {
    if (c == '\0') c = ' ';
  }
  return raw;
}

std::filesystem::path moduleDirectory(const void* address) {
  Dl_info info{};
  if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return {};
  std::error_code error;
  const auto file = std::filesystem::canonical(info.dli_fname, error);
  return error ? std::filesystem::path(info.dli_fname).parent_path() : file.parent_path();
}

namespace detail {
namespace {

std::atomic<pid_t> cachedProcessId{0};
thread_local pid_t cachedThreadId = 0;

// A forked child runs on as the one thread that forked, with new ids.
void forgetIds() {
  cachedProcessId = 0;
  cachedThreadId = 0;
}
[[maybe_unused]] const int forkHandlerInstalled = pthread_atfork(nullptr, nullptr, forgetIds);

}  // namespace

pid_t currentProcessId() {
  pid_t id = cachedProcessId.load(std::memory_order_relaxed);
  if (id == 0) cachedProcessId.store(id = getpid(), std::memory_order_relaxed);
  return id;
}

pid_t currentThreadId() {
  if (cachedThreadId == 0) cachedThreadId = gettid();
  return cachedThreadId;
}

namespace {

// Field 22 of /proc/<pid>/stat, read without streams: window and lock tables check every holder's process
// each time they are locked.
std::optional<uint64_t> readProcessStartTime(pid_t pid) {
  char path[32];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  const int file = ::open(path, O_RDONLY | O_CLOEXEC);
  if (file < 0) return std::nullopt;
  char stat[1024];
  std::size_t size = 0;
  for (ssize_t got; size < sizeof stat - 1 && (got = ::read(file, stat + size, sizeof stat - 1 - size)) != 0;) {
    if (got < 0) {
      if (errno == EINTR) continue;
      break;
    }
    size += static_cast<std::size_t>(got);
  }
  ::close(file);
  stat[size] = '\0';
  // The name (field 2) may hold blanks and parentheses: count fields after its closing parenthesis.
  const char* close = std::strrchr(stat, ')');
  if (close == nullptr) return std::nullopt;
  // A zombie has ended: its windows and holds are gone.
  if (close[1] == ' ' && close[2] == 'Z') return std::nullopt;
  const char* field = close + 1;
  for (int i = 3; i <= 22; ++i) {
    while (*field == ' ') ++field;
    if (*field == '\0') return std::nullopt;
    if (i == 22) break;
    while (*field != ' ' && *field != '\0') ++field;
  }
  uint64_t start = 0;
  const auto [end, error] = std::from_chars(field, stat + size, start);
  if (error != std::errc() || end == field) return std::nullopt;
  return start;
}

// This process's own start time, asked for at every registration and table check (forgotten in a fork).
std::atomic<uint64_t> ownStartTime{0};
[[maybe_unused]] const int forkForgetsStart =
    pthread_atfork(nullptr, nullptr, [] { ownStartTime.store(0, std::memory_order_relaxed); });

}  // namespace

std::optional<uint64_t> processStartTime(pid_t pid) {
  if (pid != currentProcessId()) return readProcessStartTime(pid);
  if (const uint64_t start = ownStartTime.load(std::memory_order_relaxed)) return start;
  const auto start = readProcessStartTime(pid);
  if (start) ownStartTime.store(*start, std::memory_order_relaxed);
  return start;
}

}  // namespace detail
namespace {

// What the two children of a start share with the caller: they run in its memory (as a vfork child does) and
// the caller waits until the program has been exec'd, so they write their answers straight into it.
struct Start {
  char** argv;
  char** envp;
  int nothing;         // /dev/null, for the program's standard input, output and error
  char* programStack;  // top of the stack the program's child runs on until its exec
  bool ownSession;     // the program starts a session of its own before its exec
  pid_t started = 0;   // the program's process id
  int error = 0;       // errno of a failed start or exec
};

constexpr std::size_t kChildStack = 64 * 1024;

// Runs until the exec: only async-signal-safe calls, on its own stack, in the caller's memory.
int execProgram(void* data) {
  auto& start = *static_cast<Start*>(data);
  // A handler of the caller must not run here, in the caller's memory: every caught signal is defaulted before
  // the mask is cleared (an ignored one stays ignored, but for SIGPIPE).
  struct sigaction defaultAction {};
  defaultAction.sa_handler = SIG_DFL;
  for (int signal = 1; signal < NSIG; ++signal) {
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) != 0) continue;
    if (current.sa_handler != SIG_DFL && (current.sa_handler != SIG_IGN || signal == SIGPIPE))
      ::sigaction(signal, &defaultAction, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int fd = 0; fd <= 2; ++fd) ::dup2(start.nothing, fd);
  if (start.ownSession) ::setsid();
  ::execve(start.argv[0], start.argv, start.envp);
  start.error = errno;
  ::_exit(127);
}

// The intermediate child starts the program and ends at once, so the program is nobody's child.
int startDetached(void* data) {
  auto& start = *static_cast<Start*>(data);
  ::setsid();
  start.started = ::clone(execProgram, start.programStack, CLONE_VM | CLONE_VFORK | SIGCHLD, data);
  if (start.started < 0) start.error = errno;
  ::_exit(0);
}

// Starts the program, detached or as this process's child, and returns its process id (0 with errno set).
uint32_t launchProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                       const std::optional<EnvironmentEntry>& entry, bool detached) {
  // Prepared before the children run: they make only async-signal-safe calls.
  std::vector<std::string> texts{program.string()};
  texts.insert(texts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  const std::string prefix = entry ? entry->name + "=" : std::string();
  std::string setting = entry && entry->value ? prefix + *entry->value : std::string();
  std::vector<char*> envp;
  for (char** variable = environ; *variable != nullptr; ++variable)
    if (prefix.empty() || std::strncmp(*variable, prefix.c_str(), prefix.size()) != 0) envp.push_back(*variable);
  if (!setting.empty()) envp.push_back(setting.data());
  envp.push_back(nullptr);
  // The program does not hold the caller's standard input, output or error: a caller read through a pipe
  // ends when it ends, whatever the program does.
  const int nothing = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (nothing < 0) return 0;
  // The children share this process's memory instead of copying it, as fork would: a large process with many
  // threads starts programs side by side without copying its page tables or stalling its other threads.
  auto stacks = std::make_unique<std::byte[]>(2 * kChildStack);
  auto stackTop = [&](int i) { return reinterpret_cast<char*>(stacks.get() + (i + 1) * kChildStack) - 64; };
  Start start{argv.data(), envp.data(), nothing, stackTop(1), !detached};
  sigset_t all, previous;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &previous);
  const pid_t child = detached ? ::clone(startDetached, stackTop(0), CLONE_VM | CLONE_VFORK | SIGCHLD, &start)
                               : ::clone(execProgram, stackTop(1), CLONE_VM | CLONE_VFORK | SIGCHLD, &start);
  const int cloneError = errno;
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  ::close(nothing);
  if (child < 0) {
    errno = cloneError;
    return 0;
  }
  if (!detached) start.started = child;
  // The intermediate child has ended; a program that failed its exec has too.
  if (detached || start.error != 0) {
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  if (start.started <= 0 || start.error != 0) {
    errno = start.error != 0 ? start.error : ECHILD;
    return 0;
  }
  return static_cast<uint32_t>(start.started);
}

}  // namespace

uint32_t startProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                      const std::optional<EnvironmentEntry>& entry) {
  return launchProgram(program, arguments, entry, true);
}

uint32_t startChildProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                           const std::optional<EnvironmentEntry>& entry, bool closeAtEnd) {
  const uint32_t child = launchProgram(program, arguments, entry, false);
  if (child == 0) return 0;
  try {
    detail::reapChild(static_cast<pid_t>(child), closeAtEnd);
  } catch (const std::system_error& failure) {
    // A child that nobody would reap, nor end with this process: it goes at once, and the start fails.
    ::kill(static_cast<pid_t>(child), SIGKILL);
    while (::waitpid(static_cast<pid_t>(child), nullptr, 0) < 0 && errno == EINTR) {
    }
    errno = failure.code().value();
    return 0;
  }
  return child;
}

bool signalChildProgram(uint32_t processId, int signal) {
  return detail::signalChild(static_cast<pid_t>(processId), signal);
}

bool endProcess(uint32_t processId, std::chrono::milliseconds grace) {
  // Through a process descriptor: the number may be another process's once this one has gone (a child of this
  // process's is known to have ended, or opened before it is reaped).
  const detail::ReapedState state = detail::openUnlessEnded(static_cast<pid_t>(processId));
  if (state.ended) return true;
  const int process = state.descriptor;
  if (process < 0) return errno == ESRCH;
  // The descriptor turns readable when the process ends.
  const auto ends = [process](std::chrono::milliseconds limit) {
    pollfd end{process, POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int ready = 0;
    do {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      ready = ::poll(&end, 1, static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0)));
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
  };
  const bool ended = (::syscall(SYS_pidfd_send_signal, process, SIGTERM, nullptr, 0) != 0 && errno == ESRCH) ||
                     ends(grace);
  if (!ended) {
    // Its end is awaited: what it held (its locks, the holds on its objects) is let go of once it has gone. A killed
    // process goes once it is scheduled, which a busy machine can put off well past a short grace; the bound only
    // keeps a process stuck in the kernel from holding the caller for ever.
    ::syscall(SYS_pidfd_send_signal, process, SIGKILL, nullptr, 0);
    ends(std::chrono::seconds(30));
  }
  ::close(process);
  return ended;
}

}  // namespace vexa::win
