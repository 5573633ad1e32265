// vexa simulate run as a real process on the example workbook and on broken input.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <vexa/win/testing.h>

namespace {

using Outcome = vexa::win::testing::ProgramRun;

// Takes the arguments by value, so a caller can run the same list twice. The explicit std::string
// makes the braces a list of two strings; two bare character pointers could also be read as the
// iterator range of one string.
Outcome Simulate(std::vector<std::string> args) {
  args.insert(args.begin(), {std::string(VEXA_PROGRAM), "simulate"});
  return vexa::win::testing::runProgram(std::move(args));
}

// getline drops the newline and gives no extra entry after a final one, so the size is the number
// of printed lines; blank lines in between still count.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

const std::string kExample = std::string(VEXA_SOURCE) + "/examples/business_model.xlsx";

class SimulateCommandTest : public ::testing::Test {
 protected:
  vexa::win::testing::TestEnvironment env_;  // its KESTRA.INI names the build's bin folder
};

TEST_F(SimulateCommandTest, TsvGivesOneLinePerOutputAndSimulationAndAFixedSeedRepeatsIt) {
  const std::vector<std::string> args = {kExample, "--iterations", "300", "--simulations", "2",
                                         "--seed", "7", "--format", "tsv"};
  const Outcome run = Simulate(args);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  // The header, then two outputs times two simulations: 1 + 2 * 2 = 5.
  ASSERT_EQ(lines.size(), 5u) << run.out;
  EXPECT_EQ(lines[0], "name\tcell\tsim\tmean\tsd\tmin\tmax\tp5\tp95");
  // rfind from position 0 can match only at the start, so this is a prefix test. The sampled
  // figures after the prefix are left open. Rows go by output first, then by simulation.
  EXPECT_EQ(lines[1].rfind("Profit year 1\t[business_model.xlsx]Model!$B$14\t1\t", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2].rfind("Profit year 1\t[business_model.xlsx]Model!$B$14\t2\t", 0), 0u) << lines[2];
  EXPECT_EQ(lines[3].rfind("NPV\t[business_model.xlsx]Model!$B$15\t1\t", 0), 0u) << lines[3];
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::vector<double> numbers;
    std::istringstream fields(lines[i]);
    std::string field;
    // Fields 0 to 2 are name, cell and simulation; the six after them must be numbers, as stod
    // throws on anything else.
    for (int f = 0; std::getline(fields, field, '\t'); ++f)
      if (f >= 3) numbers.push_back(std::stod(field));
    ASSERT_EQ(numbers.size(), 6u);
    const double mean = numbers[0], sd = numbers[1], min = numbers[2], max = numbers[3], p5 = numbers[4],
                 p95 = numbers[5];
    // A mean between p5 and p95 is no law for skewed data, but it is expected of this model's
    // outputs.
    EXPECT_TRUE(min <= p5 && p5 <= mean && mean <= p95 && p95 <= max && sd > 0) << lines[i];
  }
  // The whole text is compared, so nothing that changes from run to run may be printed.
  EXPECT_EQ(Simulate(args).out, run.out);
}

TEST_F(SimulateCommandTest, TheDefaultTableIsAligned) {
  const Outcome run = Simulate({kExample, "--iterations", "100"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 3u) << run.out;
  EXPECT_EQ(lines[0].rfind("Name ", 0), 0u);
  // Equal lengths show that the columns are padded, the last one included.
  EXPECT_EQ(lines[0].size(), lines[1].size());
  EXPECT_EQ(lines[1].size(), lines[2].size());
}

TEST_F(SimulateCommandTest, AWhatIfRunPrintsOneLinePerStep) {
  const std::string book = (env_.windowsDirectory() / "what_if.csv").string();
  // The quotes keep the commas of a formula inside one CSV field. The temporary stream closes at
  // the end of the statement, so the file is complete before the program reads it.
  std::ofstream(book) << "\"=VexaVaryMulti(10,8,12,2,3)\",\"=VexaVaryMulti(100,80,140,2,4)\",=VexaOutput()+A1*1000+B1\n";
  const Outcome run = Simulate({book, "--sampling", "whatif", "--format", "tsv"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 20u) << run.out;  // 3 + 4 single-way steps, 12 multi-way
  // Each step is a row of its own with a single value, hence sd 0 and equal figures. Step 1 has A1
  // at its low 8 and B1 at its base 100: 8 * 1000 + 100 = 8100. The last step has both at their
  // highs: 12 * 1000 + 140 = 12140.
  EXPECT_NE(lines[1].find("\t1\t8100\t0\t8100\t8100\t8100\t8100"), std::string::npos) << lines[1];
  EXPECT_NE(lines[19].find("\t19\t12140\t0\t12140\t12140\t12140\t12140"), std::string::npos) << lines[19];
}

struct BadInput {
  const char* what;
  std::vector<std::string> args;
  // 1 when a book or file cannot be used, 2 when the command line itself is wrong.
  int status;
  const char* message;
};

TEST_F(SimulateCommandTest, BadInputIsRefusedWithAMessage) {
  const std::string noOutputs = (env_.windowsDirectory() / "no_outputs.csv").string();
  const std::string noInputs = (env_.windowsDirectory() / "no_inputs.csv").string();
  // Each book lacks one thing: the first has a distribution but no VexaOutput, the second an
  // output that reads only the constant 5.
  std::ofstream(noOutputs) << "\"=VexaNormal(10,2)\",=A1*2\n";
  std::ofstream(noInputs) << "5,=VexaOutput()+A1*2\n";
  const BadInput cases[] = {
      {"missing file", {"/nonexistent/book.xlsx"}, 1, "no such file"},
      {"no outputs", {noOutputs}, 1, "has no outputs"},
      {"no inputs", {noInputs}, 1, "has no inputs"},
      {"unknown option", {kExample, "--fast"}, 2, "unknown option --fast"},
      {"bad count", {kExample, "--iterations", "many"}, 2, "--iterations needs a whole number"},
      {"no iterations", {kExample, "--iterations", "0"}, 2, "--iterations needs a whole number"},
      {"bad sampling", {kExample, "--sampling", "sobol"}, 2, "--sampling is mc, lhs or whatif"},
      {"bad format", {kExample, "--format", "csv"}, 2, "--format is table or tsv"},
      {"no book", {}, 2, "missing BOOK"},
      {"no file to save to", {kExample, "--save"}, 2, "missing value after --save"},
      {"a file that cannot be written", {kExample, "--iterations", "10", "--save", "/nonexistent/saved.xlsx"}, 1,
       "/nonexistent"},
  };
  for (const BadInput& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome run = Simulate(c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // This covers the failed save too: no statistics may be printed beside its error.
    EXPECT_TRUE(run.out.empty()) << run.out;
  }
}

}  // namespace
