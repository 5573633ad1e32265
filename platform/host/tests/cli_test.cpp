// The program vexa, run as a real process.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

struct Outcome {
  int status = -1;
  std::string out, err;
};

std::string readAll(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
  close(fd);
  return text;
}

// Runs bin/vexa with the arguments (no shell) and collects its exit status and output.
Outcome vexa(std::vector<std::string> args) {
  std::string program = VEXA_PROGRAM;
  args.insert(args.begin(), program);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, err[0]);
  pid_t pid;
  Outcome run;
  int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  close(err[1]);
  if (spawned != 0) return run;
  std::thread errReader([&] { run.err = readAll(err[0]); });
  run.out = readAll(out[0]);
  errReader.join();
  int status;
  waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string fixture() { return VEXA_HOST_FIXTURES "/functions.xlsx"; }

TEST(CliTest, HelpListsTheCommands) {
  Outcome run = vexa({"--help"});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("calc [--addin FILE ...] BOOK [REF ...]"), std::string::npos) << run.out;
  EXPECT_EQ(vexa({}).status, 2);
  Outcome unknown = vexa({"frobnicate"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.err.find("frobnicate"), std::string::npos);
}

TEST(CliTest, CalcPrintsTheNamedCells) {
  Outcome run = vexa({"calc", fixture(), "Tests!B2", "'My Sheet'!B2:B3", "Data!E1:F2", "Data!N4"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "Tests!B2\t4\n"
            "'My Sheet'!B2\t21\n'My Sheet'!B3\t42\n"
            "Data!E1\tten\nData!F1\t1.5\nData!E2\ttwenty\nData!F2\t2.5\n"
            "Data!N4\t#N/A\n");
}

TEST(CliTest, CalcWithoutReferencesPrintsEveryCell) {
  Outcome run = vexa({"calc", fixture()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.rfind("Data!A1\t3\n", 0), 0u);
  EXPECT_NE(run.out.find("Tests!B7\t0.09\n"), std::string::npos);       // =Data!A6%
  EXPECT_NE(run.out.find("Tests!B37\t3.25\n"), std::string::npos);      // =ABS(Data!B10)
  EXPECT_NE(run.out.find("Tests!B18\tTRUE\n"), std::string::npos);
  EXPECT_EQ(run.out.find("Data!C1\t"), std::string::npos);              // empty cells are left out
}

TEST(CliTest, CalcRefusesBadReferencesAndFiles) {
  Outcome badRef = vexa({"calc", fixture(), "Tests!B2", "Nowhere!A1"});
  EXPECT_EQ(badRef.status, 1);
  EXPECT_EQ(badRef.out, "");
  EXPECT_NE(badRef.err.find("Nowhere!A1"), std::string::npos) << badRef.err;
  Outcome badFile = vexa({"calc", "/no/such/book.xlsx"});
  EXPECT_EQ(badFile.status, 1);
  EXPECT_NE(badFile.err.find("/no/such/book.xlsx"), std::string::npos) << badFile.err;
  EXPECT_EQ(vexa({"calc"}).status, 2);
}

}  // namespace
