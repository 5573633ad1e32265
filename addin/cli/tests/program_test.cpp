// The program vexa is one program: the host's commands and the product's in one table.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <vexa/win/testing.h>

namespace {

vexa::win::testing::ProgramRun Vexa(std::vector<std::string> args) {
  args.insert(args.begin(), VEXA_PROGRAM);
  return vexa::win::testing::runProgram(std::move(args));
}

TEST(ProgramTest, HelpListsTheHostsAndTheProductsCommandsInOrder) {
  const auto run = Vexa({"--help"});
  ASSERT_EQ(run.status, 0);
  std::size_t last = 0;
  for (const char* usage : {"\n  calc ", "\n  simulate BOOK ", "\n  open BOOK\n", "\n  worker [--directory DIR]",
                            "\n  serve [--register]\n"}) {
    const std::size_t at = run.out.find(usage);
    ASSERT_NE(at, std::string::npos) << usage << " in\n" << run.out;
    EXPECT_GT(at, last) << usage;
    last = at;
  }
}

TEST(ProgramTest, EachCommandShowsItsOwnUsage) {
  const struct {
    const char* command;
    const char* usage;
  } cases[] = {
      {"calc", "Usage: vexa calc [--addin FILE ...] BOOK"},
      {"simulate", "Usage: vexa simulate BOOK [--iterations N]"},
      {"open", "Usage: vexa open BOOK\n"},
      {"worker", "Usage: vexa worker [--directory DIR] [--processors N]\n"},
      {"serve", "Usage: vexa serve [--register]\n"},
  };
  for (const auto& c : cases) {
    const auto run = Vexa({c.command, "--help"});
    EXPECT_EQ(run.status, 0) << c.command;
    EXPECT_EQ(run.out.rfind(c.usage, 0), 0u) << run.out;
  }
  // Every sampling the command takes is in its help, what-if stepping included.
  const auto simulate = Vexa({"simulate", "--help"});
  EXPECT_NE(simulate.out.find("--sampling mc|lhs|whatif"), std::string::npos) << simulate.out;
  EXPECT_NE(simulate.out.find("--sampling whatif steps"), std::string::npos) << simulate.out;
}

// vexa open is the one command with windows, in the library vexa_open.so beside the program: without it the
// command says so, and the other commands go on.
TEST(ProgramTest, OpenWithoutItsWindowLibrarySaysSoAndTheOtherCommandsWork) {
  vexa::win::testing::TestEnvironment environment;
  const std::filesystem::path folder = environment.windowsDirectory() / "alone";
  std::filesystem::create_directories(folder);
  const std::filesystem::path program = folder / "vexa";
  std::filesystem::copy_file(VEXA_PROGRAM, program);
  const std::string book = std::string(VEXA_SOURCE) + "/examples/business_model.xlsx";
  const auto open = vexa::win::testing::runProgram({program.string(), "open", book});
  EXPECT_EQ(open.status, 1);
  EXPECT_NE(open.err.find("vexa open: cannot load " + (folder / "vexa_open.so").string()), std::string::npos)
      << open.err;
  EXPECT_EQ(vexa::win::testing::runProgram({program.string(), "--help"}).status, 0);
}

// vexa worker refuses what it cannot serve before it waits for jobs.
TEST(ProgramTest, TheWorkerRefusesBadArgumentsAndAMissingDirectory) {
  vexa::win::testing::TestEnvironment environment;
  const struct {
    std::vector<std::string> args;
    int status;
    const char* message;
  } cases[] = {
      {{"worker", "--processors", "0"}, 2, "--processors needs a whole number of at least 1"},
      {{"worker", "--directory"}, 2, "missing value after --directory"},
      {{"worker", "BOOK"}, 2, "unknown argument BOOK"},
      {{"worker", "--directory", "/nonexistent-jobs"}, 1, "the communication directory does not exist"},
  };
  for (const auto& c : cases) {
    const auto run = Vexa(c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
}

}  // namespace
