// A program run as the benchmarks run `vexa simulate`: its peak resident memory is that of the program, the
// memory it touched and not less, whatever it does not touch and whatever memory the process running it holds.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "program_run.h"

namespace vexa::bench {
namespace {

namespace fs = std::filesystem;

constexpr double kMegabyte = 1 << 20;

// Debian's Python, asked to hold `megabytes` of memory it writes (touched) or only reserves (untouched) for a
// moment (the figure is read while the program runs).
ProgramRun holding(int megabytes, bool touched) {
  const fs::path folder = fs::temp_directory_path();
  const std::string stem = (folder / ("program_run_" + std::to_string(getpid()))).string();
  const std::string size = std::to_string(megabytes) + " << 20";
  const std::string script =
      "import mmap, time\n" +
      (touched ? "b = bytearray(b'x') * (" + size + ")\n" : "b = mmap.mmap(-1, " + size + ")\n") + "time.sleep(0.2)\n";
  ProgramRun run = runProgram({"/usr/bin/python3", "-c", script}, stem + ".out", stem + ".err", currentEnvironment());
  fs::remove(stem + ".out");
  fs::remove(stem + ".err");
  return run;
}

TEST(ProgramRunTest, PeakResidentMemoryIsWhatTheProgramTouched) {
  // This process holds more than any of the programs while they run (as a benchmark holds its books).
  const std::vector<char> held(300 << 20, 1);
  const ProgramRun small = holding(1, true), touched = holding(200, true), reserved = holding(200, false);
  ASSERT_TRUE(small.succeeded && touched.succeeded && reserved.succeeded) << touched.failure;
  EXPECT_GT(small.peakResidentBytes, 1 * kMegabyte);
  EXPECT_GE(touched.peakResidentBytes, 200 * kMegabyte);
  EXPECT_LT(touched.peakResidentBytes, small.peakResidentBytes + 220 * kMegabyte);
  EXPECT_LT(reserved.peakResidentBytes, small.peakResidentBytes + 20 * kMegabyte);
  EXPECT_LT(small.peakResidentBytes, 100 * kMegabyte);
  EXPECT_EQ(held.back(), 1);
}

// A failed run says how the program ended (a crash leaves no message of its own) and what it last wrote.
TEST(ProgramRunTest, AProgramThatFailsSaysWhy) {
  const struct {
    const char* script;
    std::string failure;
  } cases[] = {
      {"import sys; sys.exit('no such book')", "exit status 1; no such book"},
      {"import os, signal, sys; print('Simulating... 0%', file=sys.stderr, flush=True); os.kill(os.getpid(), "
       "signal.SIGSEGV)",
       "ended by signal 11 (Segmentation fault); Simulating... 0%"},
  };
  const fs::path err = fs::temp_directory_path() / "program_run_failed.err";
  for (const auto& c : cases) {
    const ProgramRun run = runProgram({"/usr/bin/python3", "-c", c.script}, "/dev/null", err, currentEnvironment());
    EXPECT_FALSE(run.succeeded);
    EXPECT_EQ(run.failure, c.failure);
  }
  fs::remove(err);
}

}  // namespace
}  // namespace vexa::bench
