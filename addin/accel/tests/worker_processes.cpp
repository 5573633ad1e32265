/*
 * Runs the test worker program as a child process and makes sure it is reaped. A failed start
 * leaves the process id at -1, which turns the other calls into no-ops. Once an exit status is
 * stored the child has been reaped and its id may belong to another process, so no signal is sent
 * after that.
 */
#include "worker_processes.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

extern char** environ;

namespace kestra::testing {
namespace {

// The worker is looked up beside the running test program, so the current directory does not
// matter.
std::filesystem::path WorkerProgram() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "accel_test_worker";
}

}  // namespace

WorkerProcess::WorkerProcess(const std::vector<std::string>& arguments, const std::vector<std::string>& environment) {
  std::vector<std::string> texts{WorkerProgram().string()};
  texts.insert(texts.end(), arguments.begin(), arguments.end());
  std::vector<std::string> variables;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    bool replaced = false;
    // Names are compared with their equals sign, so a change to "A=" does not replace "AB=".
    for (const auto& change : environment)
      replaced = replaced || text.substr(0, text.find('=') + 1) == change.substr(0, change.find('=') + 1);
    if (!replaced) variables.push_back(text);
  }
  variables.insert(variables.end(), environment.begin(), environment.end());
  std::vector<char*> argv, envp;
  // The pointers lead into the strings, so both lists must be complete before this and stay
  // unchanged until the spawn.
  for (auto& text : texts) argv.push_back(text.data());
  for (auto& text : variables) envp.push_back(text.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
}

WorkerProcess::~WorkerProcess() {
  if (pid_ > 0 && !status_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

// Only sends the signal; WaitForExit or the destructor still has to collect the child.
void WorkerProcess::Kill() {
  if (pid_ > 0 && !status_) kill(pid_, SIGKILL);
}

std::optional<int> WorkerProcess::WaitForExit(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!status_ && pid_ > 0) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // A child ended by a signal reports 128 plus its number, so 137 after Kill.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    // Checked after the poll, so even a limit of zero looks once; a child still running then gives
    // an empty result.
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return status_;
}

}  // namespace kestra::testing
