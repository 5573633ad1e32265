// VexaExec starts only the suite's own programs, from the folder KESTRA.INI names, without a shell, the rest of
// the command line passed word by word.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <vexa/win/ini.h>
#include <vexa/win/testing.h>

#include "exports.h"

namespace kestra {
namespace {

class VexaExecTest : public ::testing::Test {
 protected:
  VexaExecTest() {
    std::filesystem::create_directory(system_);
    vexa::win::writeProfileString("Directories", "System", system_.string(), env_.kestraIni());
    // A program of the suite that writes its arguments, one a line, into the file its first one names.
    writeProgram(system_ / "VxkReport",
                 "#!/bin/sh\nout=\"$1\"; shift\nfor a in \"$@\"; do echo \"$a\"; done > \"$out.part\"\n"
                 "mv \"$out.part\" \"$out\"\n");
    writeProgram(env_.windowsDirectory() / "Elsewhere", "#!/bin/sh\ntouch \"$1\"\n");
  }
  static void writeProgram(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path) << text;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  }
  // The file once the program has written it, or empty after a minute.
  static std::string awaitFile(const std::filesystem::path& path) {
    for (int i = 0; i < 6000 && !std::filesystem::exists(path); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  vexa::win::testing::TestEnvironment env_;
  std::filesystem::path system_ = env_.windowsDirectory() / "system";
};

TEST_F(VexaExecTest, ASuiteProgramGetsTheRestOfTheLineAsItsArguments) {
  const auto out = env_.windowsDirectory() / "arguments.txt";
  const std::string line = "VxkReport " + out.string() + " plain \"two words\" ;rm $HOME |cat";
  EXPECT_GT(VexaExec(line.c_str()), 31);
  EXPECT_EQ(awaitFile(out), "plain\ntwo words\n;rm\n$HOME\n|cat\n");
  // Named with the folder, it is the same program.
  const auto again = env_.windowsDirectory() / "again.txt";
  EXPECT_GT(VexaExec(((system_ / "VxkReport").string() + " " + again.string() + " x").c_str()), 31);
  EXPECT_EQ(awaitFile(again), "x\n");
}

TEST_F(VexaExecTest, ProgramsOutsideTheSuitesFolderAreRefused) {
  const auto touched = env_.windowsDirectory() / "touched";
  struct Case {
    std::string line;
    int16_t result;
  };
  const Case cases[] = {
      {"/bin/sh -c \"touch " + touched.string() + "\"", 5},
      {(env_.windowsDirectory() / "Elsewhere").string() + " " + touched.string(), 5},
      {"../Elsewhere " + touched.string(), 5},
      {(system_ / ".." / "Elsewhere").string() + " " + touched.string(), 5},
      {"sh -c \"touch " + touched.string() + "\"", 2},  // no such program in the folder
      {"", 2},
  };
  for (const Case& c : cases) EXPECT_EQ(VexaExec(c.line.c_str()), c.result) << c.line;
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(std::filesystem::exists(touched));
}

// A worker spreadsheet is put at idle priority.
TEST(SetProcessPriorityTest, ZeroMeansIdle) {
  EXPECT_EQ(SetProcessPriority(0), 0);
  EXPECT_EQ(getpriority(PRIO_PROCESS, 0), 19);
}

}  // namespace
}  // namespace kestra
