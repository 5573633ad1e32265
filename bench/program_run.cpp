#include "program_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>

extern char** environ;

namespace vexa::bench {
namespace {

std::vector<char*> nullTerminated(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

double seconds(const timeval& time) { return double(time.tv_sec) + double(time.tv_usec) * 1e-6; }

}  // namespace

ProgramRun runProgram(std::vector<std::string> args, const std::filesystem::path& out, const std::filesystem::path& err,
                      std::vector<std::string> environment) {
  const std::vector<char*> argv = nullTerminated(args);
  const std::vector<char*> envp = nullTerminated(environment);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  int status = -1;
  rusage usage{};
  const bool ran = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0 &&
                   wait4(pid, &status, 0, &usage) == pid;
  posix_spawn_file_actions_destroy(&actions);
  ProgramRun run;
  run.succeeded = ran && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  run.processorSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  if (!run.succeeded) {
    std::string text = fileText(err);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    run.lastErrorLine = text.substr(text.find_last_of("\r\n") + 1);
  }
  return run;
}

std::vector<std::string> currentEnvironment() {
  std::vector<std::string> variables;
  for (char** variable = environ; *variable; ++variable) variables.emplace_back(*variable);
  return variables;
}

std::string fileText(const std::filesystem::path& path) {
  std::ifstream file(path);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace vexa::bench
