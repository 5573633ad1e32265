/*
 * Starts a program with posix_spawn, follows it to its end and gathers its times, its peak memory
 * and, on failure, a short reason. Standard output goes through a pipe to a copier thread, which
 * writes it to a file and notes when the first bytes came, while a second thread samples the
 * memory figure under /proc. The calling thread waits for the process, sets the flag that stops
 * the sampler, and joins both threads before it reads what they stored.
 */
#include "program_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

extern char** environ;

namespace vexa::bench {
namespace {

// The pointers lead into `texts`, which must outlive them unchanged; the closing null marks the
// end of the list for posix_spawn.
std::vector<char*> nullTerminated(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

using Clock = std::chrono::steady_clock;

double seconds(const timeval& time) { return double(time.tv_sec) + double(time.tv_usec) * 1e-6; }

// Copies the pipe's bytes into `out` until every writer has closed it; the time of the first byte.
std::optional<Clock::time_point> copyOutput(int pipe, const std::filesystem::path& out) {
  std::ofstream file(out, std::ios::binary | std::ios::trunc);
  std::optional<Clock::time_point> first;
  char buffer[65536];
  ssize_t got = 0;
  while ((got = read(pipe, buffer, sizeof buffer)) != 0) {
    if (got < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (!first) first = Clock::now();
    file.write(buffer, got);
  }
  return first;
}

// The VmHWM line of a process's status file in bytes; 0 when there is none (the process has ended).
double highWaterBytes(const std::string& statusPath) {
  std::ifstream file(statusPath);
  for (std::string line; std::getline(file, line);)
    if (line.starts_with("VmHWM:")) return std::atof(line.c_str() + 6) * 1024;  // in kB
  return 0;
}

}  // namespace

ProgramRun runProgram(std::vector<std::string> args, const std::filesystem::path& out, const std::filesystem::path& err,
                      std::vector<std::string> environment) {
  const std::vector<char*> argv = nullTerminated(args);
  const std::vector<char*> envp = nullTerminated(environment);
  int output[2];
  // Close-on-exec leaves the program only the copy that dup2 makes as descriptor 1.
  if (pipe2(output, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, output[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  int status = -1;
  rusage usage{};
  const auto start = Clock::now();
  const bool spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0;
  posix_spawn_file_actions_destroy(&actions);
  // The copier sees the end of the pipe only once no writer is left, this process included; after
  // a failed spawn this close alone ends it.
  close(output[1]);
  std::optional<Clock::time_point> firstOutput;
  // Processes the program starts may hold the pipe open after it ends: its end is timed apart.
  std::thread copier([&] { firstOutput = copyOutput(output[0], out); });
  std::atomic<bool> ended{false};
  double peak = 0;
  std::thread watcher([&] {
    if (!spawned) return;
    const std::string status = "/proc/" + std::to_string(pid) + "/status";
    while (!ended.load()) {
      // The mark is itself a running maximum, so the newest reading simply replaces the last.
      if (const double now = highWaterBytes(status); now > 0) peak = now;  // none once its memory is gone
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  const bool ran = spawned && wait4(pid, &status, 0, &usage) == pid;
  const auto end = Clock::now();
  ended = true;
  watcher.join();
  copier.join();
  close(output[0]);
  ProgramRun run;
  run.succeeded = ran && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  run.processorSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  run.peakResidentBytes = peak;
  run.seconds = std::chrono::duration<double>(end - start).count();
  // The first bytes may be read after the process has ended: at 5.2 s against an end at 5.0 s, 5.0
  // is reported.
  run.outputSeconds = std::chrono::duration<double>(std::min(firstOutput.value_or(end), end) - start).count();
  if (!run.succeeded) {
    std::string text = fileText(err);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    const std::string ending = !ran                  ? "not run"
                               : WIFSIGNALED(status) ? "ended by signal " + std::to_string(WTERMSIG(status)) + " (" +
                                                           strsignal(WTERMSIG(status)) + ")"
                                                     : "exit status " + std::to_string(WEXITSTATUS(status));
    // Splitting at \r too keeps the last state of a redrawn progress line: "10%\r20%" gives "20%".
    // Without a break, npos + 1 is 0 and the whole text stays.
    run.failure = ending + "; " + text.substr(text.find_last_of("\r\n") + 1);
  }
  return run;
}

std::vector<std::string> currentEnvironment() {
  std::vector<std::string> variables;
  for (char** variable = environ; *variable; ++variable) variables.emplace_back(*variable);
  return variables;
}

// A file that cannot be opened reads as an empty text.
std::string fileText(const std::filesystem::path& path) {
  std::ifstream file(path);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace vexa::bench
