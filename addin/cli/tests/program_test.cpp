// The program vexa is one program: the host's commands and the product's in one table.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <vexa/win/named_mutex.h>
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

// The add-in loads the engine under the namespace's "Load VXKLIB.DLL mutex": while another process holds it,
// vexa calc waits, and it goes on once the mutex is given back.
TEST(ProgramTest, TheAddinsLoadOfTheEngineWaitsForTheLoadMutex) {
  vexa::win::testing::TestEnvironment environment;
  const std::string book = (environment.windowsDirectory() / "load.csv").string();
  std::ofstream(book) << "\"=VexaNormal(10,2)\"\n";
  vexa::win::testing::ChildProcess holder([](vexa::win::testing::ChildProcess::Channel& channel) {
    vexa::win::NamedMutex mutex("Load VXKLIB.DLL mutex");
    if (mutex.wait() != vexa::win::WaitResult::Acquired) return 1;
    channel.notifyParent();
    const bool told = channel.awaitParent(std::chrono::seconds(120));
    mutex.release();
    return told ? 0 : 2;
  });
  ASSERT_TRUE(holder.awaitChild());
  std::atomic<bool> ended{false};
  vexa::win::testing::ProgramRun calc;
  std::thread run([&] {
    calc = Vexa({"calc", book, "load!A1"});
    ended = true;
  });
  // No condition shows the wait itself: the calculation, 0.2 s without the mutex, is still waiting 3 s on.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (!ended && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(ended) << "vexa calc did not wait for the load mutex";
  holder.notifyChild();
  run.join();
  EXPECT_EQ(holder.wait(), 0);
  EXPECT_EQ(calc.status, 0) << calc.err;
  EXPECT_EQ(calc.out, "load!A1\t10\n");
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
