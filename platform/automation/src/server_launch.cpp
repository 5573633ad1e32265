#include "server_launch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "vexa/automation/errors.h"

extern char** environ;

namespace vexa::automation {
namespace {

[[noreturn]] void failed(const std::filesystem::path& program, const std::string& why) {
  throw AutomationError(codes::ServerExecFailure, "Could not start " + program.string() + ": " + why);
}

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

pid_t launchServerProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                          const std::optional<std::string>& singleUseInstance) {
  if (!program.is_absolute()) failed(program, "the registered program is not an absolute path");
  // Everything the children need is prepared here: between fork and exec only async-signal-safe calls run.
  std::vector<std::string> texts{program.string()};
  texts.insert(texts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  const std::string clientPrefix = std::string(SingleUseClientVariable) + "=";
  std::string clientEntry = singleUseInstance ? clientPrefix + *singleUseInstance : std::string();
  std::vector<char*> envp;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (std::strncmp(*entry, clientPrefix.c_str(), clientPrefix.size()) != 0) envp.push_back(*entry);
  }
  if (singleUseInstance) envp.push_back(clientEntry.data());
  envp.push_back(nullptr);

  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) failed(program, std::strerror(errno));
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(report[0]);
    ::close(report[1]);
    failed(program, std::strerror(errno));
  }
  if (child == 0) {
    // The intermediate child starts the server in a session of its own and ends at once, so the server is
    // nobody's child to reap and no terminal signal of the caller reaches it.
    ::close(report[0]);
    ::setsid();
    const pid_t server = ::fork();
    if (server == 0) {
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      struct sigaction defaultAction {};
      defaultAction.sa_handler = SIG_DFL;
      ::sigaction(SIGPIPE, &defaultAction, nullptr);
      ::execve(argv[0], argv.data(), envp.data());
      const int error = errno;
      (void)!::write(report[1], &error, sizeof error);
      ::_exit(127);
    }
    (void)!::write(report[1], &server, sizeof server);
    ::_exit(0);
  }
  ::close(report[1]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  pid_t server = -1;
  int error = 0;
  const bool gotPid = readAll(report[0], &server, sizeof server);
  const bool execFailed = gotPid && readAll(report[0], &error, sizeof error);  // end of file: exec succeeded
  ::close(report[0]);
  if (!gotPid || server < 0) failed(program, "fork failed");
  if (execFailed) failed(program, std::strerror(error));
  return server;
}

const std::optional<SingleUseInstance>& singleUseInstance() {
  static const std::optional<SingleUseInstance> instance = []() -> std::optional<SingleUseInstance> {
    const char* value = std::getenv(SingleUseClientVariable);
    if (value == nullptr) return std::nullopt;
    const std::string name = value;
    char* end = nullptr;
    const long client = std::strtol(name.c_str(), &end, 10);
    if (client <= 0 || end == name.c_str() || *end != '.') return std::nullopt;
    return SingleUseInstance{name, pid_t(client)};
  }();
  return instance;
}

bool processRuns(pid_t pid) {
  // The server is not our child: once it ends, its new parent reaps it; a zombie counts as ended.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const auto end = line.rfind(')');
  return end != std::string::npos && end + 2 < line.size() && line[end + 2] != 'Z';
}

}  // namespace vexa::automation
