// vexa simulate run as a real process on the example workbook and on broken input.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <sstream>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include <cstdlib>

#include <vexa/files/workbook_file.h>
#include <vexa/win/environment.h>
#include <vexa/win/ini.h>
#include <vexa/win/process.h>
#include <vexa/win/temp_files.h>
#include <vexa/win/testing.h>

namespace {

using Outcome = vexa::win::testing::ProgramRun;

Outcome Simulate(std::vector<std::string> args) {
  args.insert(args.begin(), {std::string(VEXA_PROGRAM), "simulate"});
  return vexa::win::testing::runProgram(std::move(args));
}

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
  const std::vector<std::string> args = {kExample, "--iterations", "300", "--simulations", "2", "--seed",
                                         "7",      "--format",     "tsv"};
  const Outcome run = Simulate(args);
  EXPECT_EQ(run.status, 0) << run.err;  // 1 where a law's every iteration was an error: told below
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 5u) << run.out;
  EXPECT_EQ(lines[0], "name\tcell\tsim\tmean\tsd\tmin\tmax\tp5\tp95\terrors");
  EXPECT_EQ(lines[1].rfind("Profit year 1\t[business_model.xlsx]Model!$B$14\t1\t", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2].rfind("Profit year 1\t[business_model.xlsx]Model!$B$14\t2\t", 0), 0u) << lines[2];
  EXPECT_EQ(lines[3].rfind("NPV\t[business_model.xlsx]Model!$B$15\t1\t", 0), 0u) << lines[3];
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::vector<double> numbers;
    std::istringstream fields(lines[i]);
    std::string field;
    for (int f = 0; std::getline(fields, field, '\t'); ++f) {
      if (f >= 3 && f < 9) numbers.push_back(std::stod(field));
      if (f == 9) {
        EXPECT_EQ(field, "0");
      }
    }
    ASSERT_EQ(numbers.size(), 6u);
    const double mean = numbers[0], sd = numbers[1], min = numbers[2], max = numbers[3], p5 = numbers[4],
                 p95 = numbers[5];
    EXPECT_TRUE(min <= p5 && p5 <= mean && mean <= p95 && p95 <= max && sd > 0) << lines[i];
  }
  EXPECT_EQ(Simulate(args).out, run.out);
}

// The fields of a tsv line.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
  return fields;
}

// Inputs correlated by a matrix of rank-order correlations, as groups (VexaCorrmat in front of the
// distribution) and as the rewritten formulas' list (VexaCorrmat inside it). For uniforms U and V the
// rank-order correlation is 12 E[U V] - 3, so each output's mean is its pair's achieved rank-order
// correlation; with Latin Hypercube sampling it is the sample's own Spearman coefficient up to 1/M.
// Reference (SciPy, Gaussian copula of the target): 0.8 and -0.5 are expected, standard errors 0.0012
// and 0.0025 at 100,000 iterations; taking the target as the normal scores' correlation gave 0.786 and
// -0.483.
TEST_F(SimulateCommandTest, CorrelatedInputsAchieveTheirRankOrderCorrelation) {
  const std::string book = (env_.windowsDirectory() / "ranks.csv").string();
  std::ofstream(book) << "\"=VexaCorrmat(E1:F2,1)+VexaUniform(0,1)\",\"=VexaCorrmat(E1:F2,2)+VexaUniform(0,1)\","
                      << "\"=VexaOutput(\"\"Groups\"\")+12*A1*B1-3\",,1,0.8\n"
                      << "\"=VexaUniform(0,1,VexaCorrmat(E3:F4,1))\",\"=VexaUniform(0,1,VexaCorrmat(E3:F4,2))\","
                      << "\"=VexaOutput(\"\"List\"\")+12*A2*B2-3\",,0.8,1\n"
                      << ",,,,1,-0.5\n,,,,-0.5,1\n";
  constexpr int kIterations = 50'000;
  const Outcome run = Simulate({book, "--iterations", std::to_string(kIterations), "--sampling", "lhs", "--seed", "5",
                                "--format", "tsv"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 3u) << run.out;
  struct Case {
    const char* name;
    double expected, standardError;  // at 100,000 iterations
  };
  const double scale = std::sqrt(100'000.0 / kIterations);
  const Case cases[] = {{"Groups", 0.8, 0.0012}, {"List", -0.5, 0.0025}};
  for (std::size_t k = 0; k < 2; ++k) {
    const std::vector<std::string> fields = Fields(lines[k + 1]);
    ASSERT_GE(fields.size(), 4u) << lines[k + 1];
    EXPECT_EQ(fields[0], cases[k].name);
    const double achieved = std::stod(fields[3]);
    RecordProperty(std::string("achieved ") + cases[k].name, std::to_string(achieved));
    EXPECT_NEAR(achieved, cases[k].expected, 4 * cases[k].standardError * scale) << cases[k].name;
  }
}

// An invalid matrix of rank-order correlations is repaired and the repaired matrix recorded in CORRMAT.MTX of
// the temp folder: its name, then its rows in the engine's number text (ten significant digits). Reference: the
// repaired normal-score matrix of -0.6 everywhere off the diagonal has -0.5 there (numpy, as for the
// engine's repair tests), which is the rank-order correlation 6/pi asin(-0.25) = -0.48258373953099...
TEST_F(SimulateCommandTest, ARepairedMatrixIsRecordedInTheEnginesNumberText) {
  const auto temp = env_.windowsDirectory() / "temp";
  std::filesystem::create_directory(temp);
  vexa::win::writeProfileString("DIRECTORIES", "TEMP", temp.string(), env_.kestraIni());
  const std::string book = (env_.windowsDirectory() / "invalid.csv").string();
  std::ofstream(book) << "\"=VexaCorrmat(B2:D4,1)+VexaUniform(0,1)\",\"=VexaCorrmat(B2:D4,2)+VexaUniform(0,1)\","
                      << "\"=VexaCorrmat(B2:D4,3)+VexaUniform(0,1)\",\"=VexaOutput(\"\"Sum\"\")+A1+B1+C1\"\n"
                      << ",1,-0.6,-0.6\n,-0.6,1,-0.6\n,-0.6,-0.6,1\n";
  const Outcome run = Simulate({book, "--iterations", "100", "--format", "tsv"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::ifstream in(temp / "CORRMAT.MTX");
  std::stringstream text;
  text << in.rdbuf();
  const std::string r = "-0.4825837395";
  EXPECT_EQ(text.str(), "'[invalid.csv]invalid'!B2:D4\n1\t" + r + "\t" + r + "\n" + r + "\t1\t" + r + "\n" + r + "\t" + r +
                            "\t1\n");
}

// A distribution whose property function fails (VexaName of an error) is an error in every iteration of a run,
// as it is outside one; a name that can be had leaves the input sampled.
TEST_F(SimulateCommandTest, AnErrorInsideAPropertyFunctionStaysInARun) {
  struct Case {
    const char* name;
    const char* input;
    bool error;
  };
  const Case cases[] = {
      {"an error", "=VexaNormal(10,1,VexaName(NA()))", true},
      {"a division by zero", "=VexaNormal(10,1,VexaName(1/0))", true},
      {"a text", "=VexaNormal(10,1,VexaName(\"\"Demand\"\"))", false},
      {"a cell's text", "=VexaNormal(10,1,VexaName(C1))", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string book = (env_.windowsDirectory() / "named.csv").string();
    std::ofstream(book) << "\"" << c.input << "\",\"=VexaOutput(\"\"o\"\")+A1\",Demand\n";
    const Outcome calc = vexa::win::testing::runProgram({VEXA_PROGRAM, "calc", book, "named!A1"});
    EXPECT_EQ(calc.out == "named!A1\t#VALUE!\n", c.error) << calc.out;
    const Outcome run = Simulate({book, "--iterations", "40", "--format", "tsv"});
    if (c.error) {
      EXPECT_EQ(run.status, 1);
      EXPECT_NE(run.err.find("was an error in 40 of 40 iterations"), std::string::npos) << run.err;
    } else {
      ASSERT_EQ(run.status, 0) << run.err;
      const std::vector<std::string> lines = Lines(run.out);
      ASSERT_EQ(lines.size(), 2u) << run.out;
      EXPECT_EQ(Fields(lines[1]).back(), "0") << lines[1];
    }
  }
}

TEST_F(SimulateCommandTest, TheDefaultTableIsAligned) {
  const Outcome run = Simulate({kExample, "--iterations", "100"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 3u) << run.out;
  EXPECT_EQ(lines[0].rfind("Name ", 0), 0u);
  EXPECT_EQ(lines[0].size(), lines[1].size());
  EXPECT_EQ(lines[1].size(), lines[2].size());
}

// The scan reads a sheet's last used row past 32,767, up to the grid's last.
TEST_F(SimulateCommandTest, ASheetUsedToTheLastRowIsSimulated) {
  const std::string book = (env_.windowsDirectory() / "tall.csv").string();
  std::ofstream file(book);
  file << "\"=VexaNormal(10,2)\"\n"
       << std::string(39'998, '\n') << ",=VexaOutput()+A1*2\n"
       << std::string(65'536 - 40'001, '\n') << "1\n";
  file.close();
  const Outcome run = Simulate({book, "--iterations", "50", "--format", "tsv"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 2u) << run.out;
  EXPECT_NE(lines[1].find("[tall.csv]tall!$B$40000\t1\t"), std::string::npos) << lines[1];
}

// An iteration whose output is an error is left out of the statistics and counted; an output that is an
// error in every iteration has no statistics and fails the command.
TEST_F(SimulateCommandTest, IterationsWhoseOutputIsAnErrorAreCounted) {
  const std::string book = (env_.windowsDirectory() / "errors.csv").string();
  std::ofstream(book) << "\"=VexaUniform(0,1)\",\"=VexaOutput(\"\"Half\"\")+IF(A1<0.5,1/0,A1)\","
                      << "\"=VexaOutput(\"\"Never\"\")+A1/0\"\n";
  const Outcome run = Simulate({book, "--iterations", "200", "--sampling", "lhs", "--format", "tsv"});
  EXPECT_EQ(run.status, 1) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 3u) << run.out;
  EXPECT_EQ(lines[1].rfind("Half\t[errors.csv]errors!$B$1\t1\t0.7", 0), 0u) << lines[1];  // mean of U(0.5, 1)
  EXPECT_TRUE(lines[1].ends_with("\t100")) << lines[1];                                   // strata below 0.5
  EXPECT_EQ(lines[2], "Never\t[errors.csv]errors!$C$1\t1\t\t\t\t\t\t\t200");
  EXPECT_NE(run.err.find("Half ([errors.csv]errors!$B$1) was an error in 100 of 200 iterations of simulation 1"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("Never ([errors.csv]errors!$C$1) was an error in 200 of 200"), std::string::npos);
  const Outcome table = Simulate({book, "--iterations", "20"});
  EXPECT_EQ(table.out.find("nan"), std::string::npos) << table.out;
}

// Values are kept as single-precision numbers: an output whose spread is below that precision keeps one value, and
// the command says so beside it, not beside the same spread shown apart from its level.
TEST_F(SimulateCommandTest, AnOutputWhoseSpreadIsBelowTheKeptPrecisionGetsANote) {
  const std::string book = (env_.windowsDirectory() / "level.csv").string();
  std::ofstream(book) << "\"=VexaNormal(1E9,1)\",\"=VexaOutput(\"\"Level\"\")+A1\",\"=VexaOutput(\"\"Spread\"\")+A1-1E9\"\n";
  const Outcome run = Simulate({book, "--iterations", "200", "--format", "tsv"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 3u) << run.out;
  EXPECT_NE(lines[1].find("\t1000000000\t0\t1000000000\t1000000000\t"), std::string::npos) << lines[1];
  EXPECT_NE(run.err.find("note: all 200 values of Level ([level.csv]level!$B$1) in simulation 1 are one value, 1e+09"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("subtract its level in the sheet"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("of Spread"), std::string::npos) << run.err;
}

// Another user's object under one of the namespace's names (here one that others may use, as another user's
// would look to us) stops the command with a message, not an abort.
TEST_F(SimulateCommandTest, AnObjectNameTakenByAnotherUserIsAClearError) {
  const std::filesystem::path folder = vexa::win::namespaceObjectFolder(env_.namespaceName());
  std::filesystem::create_directory(folder);
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
  const std::string lock = (folder / "lock").string();
  std::ofstream{lock};
  std::filesystem::permissions(lock, std::filesystem::perms::others_read | std::filesystem::perms::owner_all);
  const Outcome run = Simulate({kExample, "--iterations", "10"});
  std::filesystem::remove(lock);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("vexa simulate: namespace lock: its file lock in "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(" belongs to another user or others may use it"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find(env_.namespaceName()), std::string::npos) << "the message names no namespace";
  EXPECT_EQ(run.err.find("terminate"), std::string::npos);
}

// The user's folder of named objects made first by someone else (here open to others, as another user's
// would be to us) is passed over for a private folder of the user's own: the run goes on.
TEST_F(SimulateCommandTest, AnObjectFolderTakenBySomeoneElseIsPassedOver) {
  const std::filesystem::path runtime = env_.windowsDirectory() / "runtime";
  std::filesystem::create_directory(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  const std::filesystem::path taken = runtime / ("vexa-" + std::to_string(geteuid()));
  std::filesystem::create_directory(taken);
  std::filesystem::permissions(taken, std::filesystem::perms::owner_all | std::filesystem::perms::others_all);
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  const std::string savedValue = saved ? saved : "";
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  const Outcome run = Simulate({kExample, "--iterations", "10"});
  if (saved) {
    setenv("XDG_RUNTIME_DIR", savedValue.c_str(), 1);
  } else {
    unsetenv("XDG_RUNTIME_DIR");
  }
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err.find("terminate"), std::string::npos) << run.err;
}

// No name in the shared folders tells another user the namespace: a run's objects and temp files live in
// folders of the user's own.
TEST_F(SimulateCommandTest, SharedFoldersShowNoNameOfTheNamespace) {
  const Outcome run = Simulate({kExample, "--iterations", "10"});
  ASSERT_EQ(run.status, 0) << run.err;
  for (const std::filesystem::path& shared : {std::filesystem::path("/dev/shm"), vexa::win::tempDirectory()}) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(shared, error))
      EXPECT_EQ(entry.path().filename().string().find(env_.namespaceName()), std::string::npos) << entry.path();
  }
}

// One iteration defines no standard deviation: its field is empty, never "-nan".
TEST_F(SimulateCommandTest, OneIterationPrintsNoNaN) {
  for (const char* format : {"table", "tsv"}) {
    const Outcome run = Simulate({kExample, "--iterations", "1", "--format", format});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.find("nan"), std::string::npos) << run.out;
  }
}

// The names in a folder that satisfy a test.
std::vector<std::string> NamesIn(const std::filesystem::path& folder, bool (*wanted)(const std::string&)) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    if (wanted(entry.path().filename().string())) names.push_back(entry.path().filename().string());
  return names;
}

// A run killed half-way leaves its results file and heap mappings; the next run removes them, and leaves
// nothing of its own.
TEST_F(SimulateCommandTest, TheNextRunRemovesWhatAKilledRunLeft) {
  const std::filesystem::path temp = vexa::win::privateTempDirectory();
  const std::filesystem::path objects = vexa::win::namespaceObjectFolder(env_.namespaceName());
  static std::string heapPrefix;
  heapPrefix = "mem.ShrMemHeapArray";
  auto resultsFile = [](const std::string& name) { return name.starts_with("~VXK") && name.ends_with(".TMP"); };
  auto heapMap = [](const std::string& name) { return name.starts_with(heapPrefix); };

  const std::string program = VEXA_PROGRAM;
  const char* argv[] = {program.c_str(), "simulate", kExample.c_str(), "--iterations", "20000000", nullptr};
  pid_t run = 0;
  ASSERT_EQ(posix_spawn(&run, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ), 0);
  std::vector<std::string> leftFiles, leftMaps;
  for (int wait = 0; wait < 1200 && leftFiles.empty(); ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    for (const std::string& name : NamesIn(temp, resultsFile))
      if (std::filesystem::file_size(temp / name) > 0) leftFiles.push_back(name);
  }
  leftMaps = NamesIn(objects, heapMap);
  kill(run, SIGKILL);
  waitpid(run, nullptr, 0);
  ASSERT_EQ(leftFiles.size(), 1u);
  ASSERT_FALSE(leftMaps.empty());
  EXPECT_EQ(NamesIn(temp, resultsFile), leftFiles);

  const Outcome next = Simulate({kExample, "--iterations", "20"});
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_TRUE(NamesIn(temp, resultsFile).empty());
  for (const std::string& name : NamesIn(objects, heapMap))
    EXPECT_EQ(std::find(leftMaps.begin(), leftMaps.end(), name), leftMaps.end()) << name;
  // And a run that ends cleanly leaves nothing, not even the namespace's lock or its private temporary folder.
  EXPECT_FALSE(std::filesystem::exists(objects));
  EXPECT_FALSE(std::filesystem::exists(temp));
}

TEST_F(SimulateCommandTest, AWhatIfRunPrintsOneLinePerStep) {
  const std::string book = (env_.windowsDirectory() / "what_if.csv").string();
  std::ofstream(book)
      << "\"=VexaVaryMulti(10,8,12,2,3)\",\"=VexaVaryMulti(100,80,140,2,4)\",=VexaOutput()+A1*1000+B1\n";
  const Outcome run = Simulate({book, "--sampling", "whatif", "--format", "tsv"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 20u) << run.out;  // 3 + 4 single-way steps, 12 multi-way
  EXPECT_NE(lines[1].find("\t1\t8100\t0\t8100\t8100\t8100\t8100"), std::string::npos) << lines[1];
  EXPECT_NE(lines[19].find("\t19\t12140\t0\t12140\t12140\t12140\t12140"), std::string::npos) << lines[19];
}

TEST_F(SimulateCommandTest, AWhatIfStepWhoseOutputIsAnErrorIsCountedAsOneAndFailsTheRun) {
  const std::string book = (env_.windowsDirectory() / "what_if_error.csv").string();
  std::ofstream(book) << "\"=VexaVaryMulti(10,8,12,2,3)\",=VexaOutput()+1/(A1-10)\n";
  const Outcome run = Simulate({book, "--sampling", "whatif", "--format", "tsv"});
  EXPECT_EQ(run.status, 1) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 7u) << run.out;  // 3 single-way steps, 3 multi-way
  EXPECT_NE(lines[1].find("\t1\t-0.5\t0\t-0.5\t-0.5\t-0.5\t-0.5\t0"), std::string::npos) << lines[1];
  // A1 = 10 at the middle steps: 1/0 is an error there, not a number.
  EXPECT_NE(lines[2].find("\t2\t\t\t\t\t\t\t1"), std::string::npos) << lines[2];
  EXPECT_NE(lines[5].find("\t5\t\t\t\t\t\t\t1"), std::string::npos) << lines[5];
  EXPECT_NE(run.err.find("was an error in 1 of 1 iterations of simulation 2"), std::string::npos) << run.err;
}

struct BadInput {
  const char* what;
  std::vector<std::string> args;
  int status;
  const char* message;
};

TEST_F(SimulateCommandTest, BadInputIsRefusedWithAMessage) {
  const std::string noOutputs = (env_.windowsDirectory() / "no_outputs.csv").string();
  const std::string noInputs = (env_.windowsDirectory() / "no_inputs.csv").string();
  std::ofstream(noOutputs) << "\"=VexaNormal(10,2)\",=A1*2\n";
  std::ofstream(noInputs) << "5,=VexaOutput()+A1*2\n";
  // A workbook file keeps a formula that cannot be read (a .csv file's cell would be its text).
  const std::string badFormula = (env_.windowsDirectory() / "bad_formula.xlsx").string();
  vexa::files::WorkbookFile bad;
  bad.sheets.push_back(
      {"bad_formula", false, {{0, 0, "=VexaNormal(10,2)", {}, {}}, {1, 1, "=VexaOutput()+A1*(2", {}, {}}}, {}});
  vexa::files::writeXlsx(bad, badFormula);
  const std::string moreThanProcessors = std::to_string(vexa::win::usableProcessors() + 1);
  const std::string fifo = (env_.windowsDirectory() / "fifo.xlsx").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string folderLink = (env_.windowsDirectory() / "folder.xlsx").string();
  std::filesystem::create_directory_symlink(env_.windowsDirectory(), folderLink);
  const BadInput cases[] = {
      {"missing file", {"/nonexistent/book.xlsx"}, 1, "/nonexistent/book.xlsx: no such file"},
      {"a FIFO", {fifo}, 1, "fifo.xlsx: not a regular file"},
      {"a device", {"/dev/null"}, 1, "/dev/null: not a regular file"},
      {"a folder", {env_.windowsDirectory().string()}, 1, ": not a regular file"},
      {"a link to a folder", {folderLink}, 1, "folder.xlsx: not a regular file"},
      {"no outputs", {noOutputs}, 1, "has no outputs"},
      {"no inputs", {noInputs}, 1, "has no inputs"},
      {"invalid formula", {badFormula}, 1, "The formula in '[bad_formula.xlsx]bad_formula'!$B$2 cannot be read"},
      {"unknown option", {kExample, "--fast"}, 2, "unknown option --fast"},
      {"bad count", {kExample, "--iterations", "many"}, 2, "--iterations needs a whole number"},
      {"no iterations", {kExample, "--iterations", "0"}, 2, "--iterations needs a whole number"},
      {"too many iterations", {kExample, "--iterations", "2147483647"}, 1, "Out of memory"},
      {"more simulations than a project file keeps",
       {kExample, "--simulations", "32768"},
       2,
       "--simulations needs a whole number from 1 to 32,767"},
      {"a worker more than processors", {kExample, "--workers", moreThanProcessors}, 2, "(the processors this run"},
      {"a flood of workers", {kExample, "--workers", "100000"}, 2, "--workers needs a whole number from 0 to"},
      {"bad sampling", {kExample, "--sampling", "sobol"}, 2, "--sampling is mc, lhs or whatif"},
      {"bad format", {kExample, "--format", "csv"}, 2, "--format is table or tsv"},
      {"no book", {}, 2, "missing BOOK"},
      {"no file to save to", {kExample, "--save"}, 2, "missing value after --save"},
      {"a file that cannot be written",
       {kExample, "--iterations", "10", "--save", "/nonexistent/saved.xlsx"},
       1,
       "/nonexistent"},
  };
  for (const BadInput& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome run = Simulate(c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
  }
}

// Workers asked for where no session bus is: the run stays in the command, as it says, and no job is made for
// workers that could not reach it.
TEST_F(SimulateCommandTest, WithoutABusAskedForWorkersTheRunStaysHereAndSaysWhy) {
  const char* given = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const std::optional<std::string> bus = given ? std::optional<std::string>(given) : std::nullopt;
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
  const Outcome run = Simulate({kExample, "--iterations", "100", "--workers", "2"});
  if (bus)
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus->c_str(), 1);
  else
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("vexa simulate: no automation ("), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("the run stays in this process"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("VEXAAccelerator"), std::string::npos) << run.err;
}

// A temporary folder the engine cannot make its results file in is named, as KESTRA.INI or TMPDIR gave it.
TEST_F(SimulateCommandTest, ATemporaryFolderThatCannotBeWrittenIsNamed) {
  const std::filesystem::path notAFolder = env_.windowsDirectory() / "plain.txt";
  std::ofstream(notAFolder) << "x";
  const std::string folder = (notAFolder / "temp").string();
  vexa::win::writeProfileString("Directories", "Temp", folder, env_.kestraIni());
  const Outcome run = Simulate({kExample, "--iterations", "10"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("(status 6): the temporary folder " + folder + " (KESTRA.INI [Directories] Temp) cannot be "
                         "written"),
            std::string::npos)
      << run.err;
}

// A book of a long name (Linux allows 255 bytes): it runs while its sheet's name with its own, "[Book]Sheet", fits
// the spreadsheet's 255 characters, and is refused naming that limit past it (its outputs went unseen, "no
// outputs"). A .csv file's sheet takes the first 31 characters of the file's name.
TEST_F(SimulateCommandTest, ABookOfALongNameRunsOrIsRefusedNamingTheLimit) {
  const struct {
    std::size_t length;  // of the file's name
    bool runs;
  } cases[] = {{222, true}, {223, false}, {255, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    const std::string name = std::string(c.length - 4, 'c') + ".csv";
    const std::filesystem::path book = env_.windowsDirectory() / name;
    std::ofstream(book) << "\"=VexaNormal(10,2)\",\"=VexaOutput()+A1*2\"\n";
    const Outcome run = Simulate({book.string(), "--iterations", "10", "--format", "tsv"});
    const std::string sheet = "[" + name + "]" + name.substr(0, 31);
    if (c.runs) {
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_NE(run.out.find("\t" + sheet + "!$B$1\t1\t"), std::string::npos) << run.out;
    } else {
      EXPECT_EQ(run.status, 1);
      EXPECT_NE(run.err.find("The sheet " + sheet + " cannot be simulated: a sheet's name with its workbook's "
                             "([Book]Sheet) may be at most 255 characters, and this one has " +
                             std::to_string(sheet.size())),
                std::string::npos)
          << run.err;
      EXPECT_EQ(run.err.find("has no outputs"), std::string::npos) << run.err;
    }
    std::filesystem::remove(book);
  }
}

// A temporary folder without room for the run's results (a 256 KB file system of the run's own, mounted in a
// mount namespace of its own) refuses the run with the engine's "Out of disk space" instead of ending it by a
// fault on a mapped page, and the run leaves nothing there nor among the named objects.
TEST_F(SimulateCommandTest, ATemporaryFolderWithoutRoomForTheResultsRefusesTheRun) {
  const std::filesystem::path small = env_.windowsDirectory() / "small", listing = env_.windowsDirectory() / "left";
  std::filesystem::create_directory(small);
  vexa::win::writeProfileString("Directories", "Temp", small.string(), env_.kestraIni());
  // The file system goes with the namespace: what the run left in it is listed first.
  const std::string script =
      "mount -t tmpfs -o size=256k,mode=0700 vexa-small \"$1\" || exit 99; folder=$1; list=$2; shift 2; "
      "\"$@\"; status=$?; ls -A \"$folder\" > \"$list\"; exit $status";
  for (const char* iterations : {"100000", "1000000"}) {
    SCOPED_TRACE(iterations);
    const Outcome run = vexa::win::testing::runProgram(
        {"/usr/bin/unshare", "--mount", "--map-root-user", "/bin/sh", "-c", script, "sh", small.string(),
         listing.string(), VEXA_PROGRAM, "simulate", kExample, "--iterations", iterations});
    ASSERT_NE(run.status, 99) << "no file system could be mounted for the test: " << run.err;
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("the simulation failed (status 11): Out of disk space: the temporary folder " +
                           small.string() + " has no room for the run's results"),
              std::string::npos)
        << run.err;
    std::ifstream left(listing);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(left), {}), "");
    EXPECT_EQ(vexa::win::testing::namedObjectsLeft(env_.namespaceName()), std::vector<std::string>{});
  }
}

// --save writes through a symbolic or hard link to its file, and refuses (leaving them as they are) a FIFO, a
// device and a link to nothing, saying why.
TEST_F(SimulateCommandTest, SaveWritesThroughALinkAndRefusesWhatIsNotARegularFile) {
  const std::filesystem::path folder = env_.windowsDirectory() / "saves";
  std::filesystem::create_directory(folder);
  const std::filesystem::path book = folder / "book.xlsx", link = folder / "link.xlsx", hard = folder / "hard.xlsx",
                              fifo = folder / "fifo.xlsx", device = folder / "full.xlsx",
                              dangling = folder / "dangling.xlsx";
  for (const std::filesystem::path& named : {link, hard}) {
    SCOPED_TRACE(named.string());
    std::ofstream(book, std::ios::trunc) << "old";
    if (named == link)
      std::filesystem::create_symlink("book.xlsx", link);
    else
      std::filesystem::create_hard_link(book, hard);
    const Outcome through = Simulate({kExample, "--iterations", "10", "--save", named.string()});
    EXPECT_EQ(through.status, 0) << through.err;
    EXPECT_TRUE(std::filesystem::equivalent(named, book));
    EXPECT_GT(std::filesystem::file_size(book), 1000u);
  }
  EXPECT_TRUE(std::filesystem::is_symlink(link));

  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A node of the character device /dev/full; where nodes cannot be made, /dev/full itself.
  const std::filesystem::path full =
      ::mknod(device.c_str(), S_IFCHR | 0600, makedev(1, 7)) == 0 ? device : std::filesystem::path("/dev/full");
  std::filesystem::create_symlink("missing.xlsx", dangling);
  const std::string notRegular = "not a regular file";
  const std::pair<std::filesystem::path, std::string> refusals[] = {
      {fifo, notRegular},
      {full, notRegular},
      {dangling, "a link to " + (folder / "missing.xlsx").string() + ", which does not exist"}};
  for (const auto& [refused, reason] : refusals) {
    SCOPED_TRACE(refused.string());
    const auto before = std::filesystem::symlink_status(refused).type();
    const Outcome run = Simulate({kExample, "--iterations", "10", "--save", refused.string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("cannot save " + refused.string() + " (" + reason + ")"), std::string::npos) << run.err;
    EXPECT_EQ(std::filesystem::symlink_status(refused).type(), before);
  }
  EXPECT_FALSE(std::filesystem::exists(folder / "missing.xlsx"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 6);
}

// A run without workers loads none of Qt, whose event loop only automation needs (it was most of a short run's
// start-up): with no session bus to reach, no bus library either; under a session bus (the tests run under
// one), only the bus's reference library, for the broadcasts of the book's window. The loader's own report
// of the files it loads tells.
TEST_F(SimulateCommandTest, ARunLoadsNoQtAndABusLibraryOnlyToBroadcast) {
  ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "the tests run under a session bus";
  const std::filesystem::path runtime = env_.windowsDirectory() / "runtime";
  std::filesystem::create_directory(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  const std::vector<std::string> noBus = {"/usr/bin/env", "-u", "DBUS_SESSION_BUS_ADDRESS", "-u", "DISPLAY",
                                          "XDG_RUNTIME_DIR=" + runtime.string()};
  const std::vector<std::string> sessionBus = {"/usr/bin/env"};
  const struct {
    const char* name;
    const std::vector<std::string>& environment;
    bool busLibraries;
  } cases[] = {{"without a bus", noBus, false}, {"under a bus", sessionBus, true}};
  for (const auto& c : cases) {
    std::vector<std::string> argv = c.environment;
    argv.insert(argv.end(), {"LD_DEBUG=files", VEXA_PROGRAM, "simulate", kExample, "--iterations", "1", "--format",
                             "tsv"});
    const Outcome run = vexa::win::testing::runProgram(argv);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_NE(run.err.find("KESTRA32.xll"), std::string::npos) << run.err;
    for (const char* library : {"libvexa_automation_bus.so", "libQt6DBus.so", "libQt6Core.so"}) {
      EXPECT_EQ(run.err.find(library), std::string::npos) << library << " " << c.name;
    }
    for (const char* library : {"libvexa_automation_broadcast.so", "libdbus-1.so"}) {
      EXPECT_EQ(run.err.find(library) != std::string::npos, c.busLibraries) << library << " " << c.name;
    }
  }
}


// Reference values of a law made with SciPy and mpmath for the density library (platform/density/tests/
// fixtures/tails.tsv), under the truncation limits as the fixture writes them (none: empty): value(kind,
// argument), argument NaN for the mean and standard deviation.
struct Reference {
  struct Row {
    std::string kind;
    double argument, value;
  };
  std::vector<Row> rows;

  Reference(const std::string& family, const std::string& parameters, const std::string& limits) {
    std::ifstream fixture(std::string(VEXA_SOURCE) + "/platform/density/tests/fixtures/tails.tsv");
    for (std::string line; std::getline(fixture, line);) {
      std::vector<std::string> f;
      std::istringstream fields(line);
      for (std::string field; std::getline(fields, field, '\t');) f.push_back(field);
      if (f.size() == 6 && f[0] == family && f[1] == parameters && f[2] == limits)
        rows.push_back({f[3], f[4].empty() ? std::nan("") : std::stod(f[4]), std::stod(f[5])});
    }
  }
  double value(const std::string& kind, double argument = std::nan("")) const {
    for (const Row& r : rows)
      if (r.kind == kind && (r.argument == argument || (std::isnan(argument) && std::isnan(r.argument))))
        return r.value;
    ADD_FAILURE() << "no reference " << kind << " at " << argument;
    return std::nan("");
  }
};

// A law's cell and its reference. The output records (x - offset) * scale, which single-precision results
// keep where x itself would lose the law's spread (a band 0.001 wide at 1000, or one at 1E-110).
struct TailLaw {
  const char* formula;
  const char* family;
  const char* parameters;
  const char* limits = "";
  double offset = 0, scale = 1;
};

// The laws through vexa simulate (`sampling` as --sampling gives it, or the book's own): the run's mean
// within 5 standard errors of the law's, its 5 % and 95 % points within 5 standard errors of their
// probability, its standard deviation within 5 of its standard errors for a kurtosis up to the exponential
// law's (9); and the value each cell shows outside a run (vexa calc) is the law's mean.
void ExpectSampledAsReference(const std::filesystem::path& folder, const std::vector<TailLaw>& laws, int iterations,
                              const std::string& sampling) {
  const std::size_t count = laws.size();
  const std::string book = (folder / "tails.csv").string();
  {
    std::ofstream file(book);
    file << std::uppercase << std::setprecision(17);
    for (std::size_t i = 0; i < count; ++i)
      file << "\"=" << laws[i].formula << "\",\"=VexaOutput(\"\"" << laws[i].family << "\"\")+(A" << i + 1 << "-"
           << laws[i].offset << ")*" << laws[i].scale << "\"\n";
  }
  std::vector<std::string> args = {book, "--iterations", std::to_string(iterations), "--seed", "11", "--format",
                                   "tsv"};
  if (!sampling.empty()) args.insert(args.end(), {"--sampling", sampling});
  const Outcome run = Simulate(args);
  EXPECT_EQ(run.status, 0) << run.err;  // 1 where a law's every iteration was an error: told below
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), count + 1) << run.out;
  const Outcome calc =
      vexa::win::testing::runProgram({VEXA_PROGRAM, "calc", book, "tails!A1:A" + std::to_string(count)});
  ASSERT_EQ(calc.status, 0) << calc.err;
  const std::vector<std::string> shown = Lines(calc.out);
  ASSERT_EQ(shown.size(), count) << calc.out;
  for (std::size_t i = 0; i < count; ++i) {
    const TailLaw& law = laws[i];
    SCOPED_TRACE(std::string(law.formula) + " " + (sampling.empty() ? "the book's sampling" : sampling));
    const Reference reference(law.family, law.parameters, law.limits);
    const auto recorded = [&](double x) { return (x - law.offset) * law.scale; };
    std::vector<std::string> f;
    std::istringstream fields(lines[i + 1]);
    for (std::string field; std::getline(fields, field, '\t');) f.push_back(field);
    ASSERT_EQ(f.size(), 10u) << lines[i + 1];
    EXPECT_EQ(f[0], law.family);
    const double lawMean = reference.value("mean"), lawSd = reference.value("sd");
    const std::string cell = "tails!A" + std::to_string(i + 1) + "\t";
    ASSERT_EQ(shown[i].rfind(cell, 0), 0u) << shown[i];
    const std::string outside = shown[i].substr(cell.size());
    EXPECT_TRUE(outside.find_first_not_of("0123456789.E+-") == std::string::npos &&
                std::abs(std::stod(outside) - lawMean) <= 1e-9 * std::abs(lawMean))
        << "outside a run " << outside << " for " << lawMean;
    EXPECT_EQ(f[9], "0") << "iterations in error";
    if (f[9] != "0") continue;
    const double mean = std::stod(f[3]), sd = std::stod(f[4]), p5 = std::stod(f[7]), p95 = std::stod(f[8]);
    EXPECT_LE(std::abs(mean - recorded(lawMean)), 5 * lawSd * law.scale / std::sqrt(iterations)) << "mean " << mean;
    EXPECT_LE(std::abs(sd / (lawSd * law.scale) - 1), 5 * std::sqrt(2.0 / iterations)) << "sd " << sd;
    for (const auto& [p, x] : {std::pair{0.05, p5}, std::pair{0.95, p95}}) {
      // |F(x) - p| through the density at the law's p point.
      const double at = reference.value("quantile", p);
      const double probability = p + (x - recorded(at)) / law.scale * reference.value("pdf", at);
      EXPECT_LE(std::abs(probability - p), 5 * std::sqrt(p * (1 - p) / iterations))
          << p << " point " << x << " against " << recorded(at);
    }
  }
}

// Laws sampled far in an upper tail, normal and exponential bands beyond where a double holds their
// probability (in either tail), and a near-normal inverse Gaussian.
TEST_F(SimulateCommandTest, LawsFarInAnUpperTailSampleAsTheirReference) {
  ExpectSampledAsReference(env_.windowsDirectory(),
                           {{"VexaTnormal(0,1,8,9)", "Tnormal", "0;1;8;9"},
                            {"VexaTexpon(1,700,701)", "Texpon", "1;700;701"},
                            {"VexaInvgauss(5,5000)", "Invgauss", "5;5000"},
                            {"VexaTnormal(0,1,40,41)", "Tnormal", "0;1;40;41"},
                            {"VexaTnormal(10,2,-1E300,-300)", "Tnormal", "10;2;-1E300;-300"},
                            {"VexaTexpon(1,800,801)", "Texpon", "1;800;801"}},
                           5000, "");
}

// Bands of the gamma, Erlang, chi-squared, Weibull and beta laws (the beta also over other ends: BetaGeneral,
// PERT, BetaSubj) whose nearer end's probability lies below the smallest normal double (subnormal, or below
// every double), in both tails, by Monte Carlo and by Latin Hypercube.
TEST_F(SimulateCommandTest, BandsBelowTheSmallestDoubleSampleAsTheirReference) {
  const std::vector<TailLaw> laws = {
      {"VexaChisq(4,VexaTruncate(1500,1502))", "Chisq", "4", "1500.0,1502.0", 1500},
      {"VexaChisq(3,VexaTruncate(1600,1601))", "Chisq", "3", "1600.0,1601.0", 1600},
      {"VexaGamma(3,2,VexaTruncate(1500,1502))", "Gamma", "3;2", "1500.0,1502.0", 1500},
      {"VexaErlang(3,2,VexaTruncate(1500,1502))", "Erlang", "3;2", "1500.0,1502.0", 1500},
      {"VexaGamma(2,1,VexaTruncate(800,801))", "Gamma", "2;1", "800.0,801.0", 800},
      {"VexaGamma(3,2,VexaTruncate(1E-110,2E-110))", "Gamma", "3;2", "1e-110,2e-110", 0, 1e110},
      {"VexaChisq(10,VexaTruncate(1E-65,2E-65))", "Chisq", "10", "1e-65,2e-65", 0, 1e65},
      {"VexaWeibull(2,1,VexaTruncate(27.2,27.3))", "Weibull", "2;1", "27.2,27.3", 27.2},
      {"VexaWeibull(2,1,VexaTruncate(27.25,27.35))", "Weibull", "2;1", "27.25,27.35", 27.25},
      {"VexaWeibull(2,1,VexaTruncate(1E-160,2E-160))", "Weibull", "2;1", "1e-160,2e-160", 0, 1e160},
      {"VexaBeta(2,150,VexaTruncate(0.993,0.995))", "Beta", "2;150", "0.993,0.995", 0.993, 1000},
      {"VexaBeta(3,5,VexaTruncate(1E-110,2E-110))", "Beta", "3;5", "1e-110,2e-110", 0, 1e110},
      {"VexaBetaGeneral(2,150,-1,4,VexaTruncate(3.965,3.975))", "BetaGeneral", "2;150;-1;4", "3.965,3.975", 3.965,
       1000},
      {"VexaBetaGeneral(150,2,-1,4,VexaTruncate(-0.975,-0.965))", "BetaGeneral", "150;2;-1;4", "-0.975,-0.965", -0.975,
       1000},
      {"VexaPert(0,9,10,VexaTruncate(1E-75,3E-75))", "Pert", "0;9;10", "1e-75,3e-75", 0, 1e75},
      {"VexaBetaSubj(0,3,3.01,10,VexaTruncate(9.7,9.75))", "BetaSubj", "0;3;3.01;10", "9.7,9.75", 9.7, 100},
      {"VexaBetaSubj(0,3,3.01,10,VexaTruncate(1E-3,2E-3))", "BetaSubj", "0;3;3.01;10", "0.001,0.002", 0, 1000}};
  for (const char* sampling : {"mc", "lhs"}) ExpectSampledAsReference(env_.windowsDirectory(), laws, 20000, sampling);
}

// A band whose end's probability has no logarithm a double holds (Weibull(2, 1) beyond 1E200: ln S = -1E400)
// cannot be worked: the cell answers an error outside a run and in every iteration, never a figure.
TEST_F(SimulateCommandTest, ABandBeyondEveryFigureAnswersAnError) {
  const std::string book = (env_.windowsDirectory() / "beyond.csv").string();
  std::ofstream(book) << "\"=VexaWeibull(2,1,VexaTruncate(1E200,1E201))\",\"=VexaOutput(\"\"Beyond\"\")+A1\"\n";
  const Outcome calc = vexa::win::testing::runProgram({VEXA_PROGRAM, "calc", book, "beyond!A1"});
  ASSERT_EQ(calc.status, 0) << calc.err;
  EXPECT_EQ(calc.out, "beyond!A1\t#VALUE!\n");
  const Outcome run = Simulate({book, "--iterations", "100", "--format", "tsv"});
  EXPECT_EQ(run.status, 1) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 2u) << run.out;
  EXPECT_EQ(lines[1].substr(lines[1].rfind('\t')), "\t100") << lines[1];
}

}  // namespace
