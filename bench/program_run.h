// A program run to its end as its own process, as the benchmarks time `vexa simulate`.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vexa::bench {

struct ProgramRun {
  bool succeeded = false;       // started, and ended with status 0
  double processorSeconds = 0;  // user and system time of the process
  double seconds = 0;           // wall-clock time from its start to its end
  double outputSeconds = 0;     // wall-clock time from its start to its first output (its end when none)
  // The most resident memory of the process at once (its own high-water mark, VmHWM of /proc/PID/status, read
  // every 2 ms while it runs: wait4's maximum resident set would count the spawning process's memory too, which
  // a spawned process's record takes over at exec). Growth in its last 2 ms may be missed.
  double peakResidentBytes = 0;
  // When it failed: how it ended (its exit status, or the signal that ended it) and the last line (or progress
  // update) of its standard error.
  std::string failure;
};

// Runs `args` (the program first) with standard output and error written to `out` and `err`, and the
// environment `environment` ("NAME=value" each). The output passes through a pipe, so that its first
// bytes are timed as they come.
ProgramRun runProgram(std::vector<std::string> args, const std::filesystem::path& out, const std::filesystem::path& err,
                      std::vector<std::string> environment);

// This process's environment, as runProgram takes it.
std::vector<std::string> currentEnvironment();

std::string fileText(const std::filesystem::path& path);

}  // namespace vexa::bench
