#include "vexa/win/process.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <atomic>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "process_identity.h"

namespace vexa::win {

uint32_t processId() { return static_cast<uint32_t>(detail::currentProcessId()); }

uint32_t threadId() { return static_cast<uint32_t>(detail::currentThreadId()); }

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

std::optional<uint64_t> processStartTime(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The name (field 2) may hold blanks and parentheses: count fields after its closing parenthesis.
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(stat.substr(close + 1));
  std::string field;
  for (int i = 3; i < 22 && fields >> field; ++i) {
  }
  uint64_t start = 0;
  if (!(fields >> start)) return std::nullopt;
  // A zombie has ended: its windows and holds are gone.
  if (stat.size() > close + 2 && stat[close + 2] == 'Z') return std::nullopt;
  return start;
}

}  // namespace detail
namespace {

bool readAll(int fd, void* data, std::size_t size) {
  auto* bytes = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t got = ::read(fd, bytes, size);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    bytes += got;
    size -= std::size_t(got);
  }
  return true;
}

}  // namespace

uint32_t startProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                      const std::optional<EnvironmentEntry>& entry) {
  // Prepared before fork: between fork and exec only async-signal-safe calls run.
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
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    ::close(nothing);
    return 0;
  }
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(nothing);
    ::close(report[0]);
    ::close(report[1]);
    return 0;
  }
  if (child == 0) {
    // The intermediate child starts the program and ends at once, so the program is nobody's child.
    ::close(report[0]);
    ::setsid();
    const pid_t started = ::fork();
    if (started == 0) {
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      struct sigaction defaultAction {};
      defaultAction.sa_handler = SIG_DFL;
      ::sigaction(SIGPIPE, &defaultAction, nullptr);
      for (int fd = 0; fd <= 2; ++fd) ::dup2(nothing, fd);
      ::execve(argv[0], argv.data(), envp.data());
      const int error = errno;
      (void)!::write(report[1], &error, sizeof error);
      ::_exit(127);
    }
    (void)!::write(report[1], &started, sizeof started);
    ::_exit(0);
  }
  ::close(nothing);
  ::close(report[1]);
  while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
  pid_t started = -1;
  int error = 0;
  const bool gotPid = readAll(report[0], &started, sizeof started);
  const bool execFailed = gotPid && readAll(report[0], &error, sizeof error);  // end of file: exec succeeded
  ::close(report[0]);
  if (!gotPid || started <= 0) return 0;
  if (execFailed) {
    errno = error;
    return 0;
  }
  return static_cast<uint32_t>(started);
}

}  // namespace vexa::win
