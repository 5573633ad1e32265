// The program vexa, run as a real process.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <vexa/win/temp_files.h>
#include <vexa/win/testing.h>

namespace {

using Outcome = vexa::win::testing::ProgramRun;

// Takes the arguments by value so that it can put the program's path in front of them and move the
// whole list on; callers pass only what follows the program's name.
Outcome vexa(std::vector<std::string> args) {
  args.insert(args.begin(), VEXA_PROGRAM);
  return vexa::win::testing::runProgram(std::move(args));
}

// The path is joined from adjacent string literals, so the macro must expand to a quoted literal,
// not to a variable.
std::string fixture() { return VEXA_HOST_FIXTURES "/functions.xlsx"; }

TEST(CliTest, HelpListsTheCommands) {
  Outcome run = vexa({"--help"});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("calc [--addin FILE ...] BOOK [REF ...]"), std::string::npos) << run.out;
  // Status 2 marks a command line that is wrong in itself (no command, an unknown one), while 1
  // marks a proper command that failed on its reference or file.
  EXPECT_EQ(vexa({}).status, 2);
  Outcome unknown = vexa({"frobnicate"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.err.find("frobnicate"), std::string::npos);
}

TEST(CliTest, CalcPrintsTheNamedCells) {
  // A range prints one line per cell, row by row: E1:F2 gives E1, F1, E2, F2. An error value such
  // as #N/A is output like any other and leaves the status 0.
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
  // Searching backwards from position 0 can match only there, so this checks that the output
  // starts with Data!A1.
  EXPECT_EQ(run.out.rfind("Data!A1\t3\n", 0), 0u);
  EXPECT_NE(run.out.find("Tests!B7\t0.09\n"), std::string::npos);   // =Data!A6%
  EXPECT_NE(run.out.find("Tests!B37\t3.25\n"), std::string::npos);  // =ABS(Data!B10)
  EXPECT_NE(run.out.find("Tests!B18\tTRUE\n"), std::string::npos);
  // The tab ends the cell's name; without it, Data!C10 would match too.
  EXPECT_EQ(run.out.find("Data!C1\t"), std::string::npos);  // empty cells are left out
}

TEST(CliTest, CalcRefusesBadReferencesAndFiles) {
  // The good reference comes first on purpose: the empty output below shows that one bad reference
  // keeps the others from being printed.
  Outcome badRef = vexa({"calc", fixture(), "Tests!B2", "Nowhere!A1"});
  EXPECT_EQ(badRef.status, 1);
  EXPECT_EQ(badRef.out, "");
  EXPECT_NE(badRef.err.find("Nowhere!A1"), std::string::npos) << badRef.err;
  Outcome badFile = vexa({"calc", "/no/such/book.xlsx"});
  EXPECT_EQ(badFile.status, 1);
  EXPECT_NE(badFile.err.find("/no/such/book.xlsx"), std::string::npos) << badFile.err;
  EXPECT_EQ(vexa({"calc"}).status, 2);
}

// A .csv file is read whatever its name: a sheet named after it keeps each printed line whole, a name after "--"
// may start with a dash, and a name that a reference could not hold is refused saying why.
TEST(CliTest, CalcReadsABookByAnyNameOrSaysWhyNot) {
  const std::filesystem::path folder = vexa::win::createPrivateFolder(vexa::win::tempDirectory(), "cli-names-");
  const struct {
    const char* file;
    std::vector<std::string> before;  // the arguments before the book
    int status;
    const char* out;
    const char* err;
  } cases[] = {
      {"tab\there.csv", {}, 0, "tab_here!A1\t1\n", ""},
      {"line\nbreak.csv", {}, 0, "line_break!A1\t1\n", ""},
      {"-x.csv", {"--"}, 0, "'-x'!A1\t1\n", ""},
      {"[x]y.csv", {}, 1, "", "a workbook's name cannot hold [ or ]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::filesystem::path book = folder / c.file;
    // The unnamed stream is destroyed at the end of this statement, which writes and closes the
    // file before the program opens it.
    std::ofstream(book) << "1\n";
    std::vector<std::string> args = {"calc", "--no-addins"};
    args.insert(args.end(), c.before.begin(), c.before.end());
    args.push_back(book.string());
    const Outcome run = vexa(args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.out, c.out);
    // An empty text is found at position 0, so the cases without a message accept whatever the
    // program wrote there.
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
  }
  // Reached even when a case fails, since EXPECT checks do not leave the test as ASSERT ones
  // would.
  std::filesystem::remove_all(folder);
}

}  // namespace
