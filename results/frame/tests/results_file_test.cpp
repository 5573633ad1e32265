// Results files: the layout of new files, round trips, older and what-if files, corrections of settings read
// out of range, refusal of damaged files and saves that keep the old file until the new one is complete.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <vexa/win/testing.h>
#include <vexa/ui/probe_client.h>

#include "../fuzz/exercise_results_file.h"
#include "results_file.h"
#include "results_program.h"
#include "version35_file.h"

namespace vxkrslts {
namespace {

void WriteAll(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// The offset of the first byte in which the two differ, or their common length.
std::size_t FirstDifference(const std::string& a, const std::string& b) {
  return static_cast<std::size_t>(std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin());
}

template <typename T>
T FieldAt(const std::string& bytes, std::size_t offset) {
  T value;
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

template <typename T>
void SetFieldAt(std::string& bytes, std::size_t offset, T value) {
  std::memcpy(bytes.data() + offset, &value, sizeof value);
}

// Offsets in a file whose run-time text and macro name are empty.
constexpr std::size_t kScenarioTextsAt = 26, kSimulationsAt = 133, kOutputCountAt = 195, kInputFunctionCountAt = 199,
                      kInputCountAt = 203, kRangeCountAt = 231;

class ResultsFileTest : public ::testing::Test {
 protected:
  ResultsFileTest() {
    folder = environment.windowsDirectory() / "work";
    std::filesystem::create_directories(folder);
  }

  // Results of two simulations: two outputs in one range, three inputs, one input function, one sheet tab.
  void fillResults(ResultsProgram& p, int16_t resultsPresent) {
    p.resultsAvailable = resultsPresent;
    p.settings.Simulations = p.SimulationCount = 2;
    p.settings.Iterations = p.IterationCount = 500;
    p.settings.convergencePercent = 2.5F;
    p.ResultsStamp = 4242;
    auto& l = p.lists;
    l.outputs.resize(3);
    l.inputs.resize(4);
    l.inputFunctions.resize(2);
    l.RangeMemberLists = {"", "1#2#"};
    for (std::size_t i = 1; i < l.outputs.size(); ++i) {
      auto& o = l.outputs[i];
      o.Name = "Profit " + std::to_string(i);
      o.Cell = "B" + std::to_string(i);
      o.RangeNumber = 1;
      o.RangeName = "Totals";
      o.ScenarioText[2] = "<10%";
      o.TargetValue[3] = 1.25 * static_cast<double>(i);
      o.TargetPercent[3] = 0.5F;
      o.SimPairs = {{}, {10, 90}, {20, 80}};
      o.SheetName = "Sheet1";
      o.PositionInRange = static_cast<int32_t>(i);
    }
    for (std::size_t i = 1; i < l.inputs.size(); ++i) {
      auto& in = l.inputs[i];
      in.Name = "Cost é" + std::to_string(i);
      in.FunctionText = "VexaNormal(10,2)";
      in.FilterType = 1;
      in.FilterMinimum = 2;
      in.samplePlacingErrors = 3;
      in.SimPairs = {{}, {5, 95}, {1, 99}};
    }
    l.inputFunctions[1].functionText = "VexaUniform(0,1)";
    l.inputFunctions[1].correlationText = "2=0.5\xC2\xA9";
    l.inputFunctions[1].stateTexts = {"a", "b"};
    p.stored.inputSelection[0] = 2;
    p.stored.inputSelection[1] = 3;
    p.stored.sheetTabs.resize(1);
    p.stored.sheetTabs[0].caption = "Tab 1";
    p.stored.sheetTabs[0].windows[3] = {2, 1, {1, 2, 3, 4, 5, 6}, "Summary Statistics"};
    p.stored.runStartTime = "10:11:12";
    p.stored.listBySimulation = 1;
  }

  vexa::win::testing::TestEnvironment environment;
  std::filesystem::path folder;
};

TEST_F(ResultsFileTest, NewFilesLayTheirFieldsOutInOrder) {
  ResultsProgram program;
  fillResults(program, 0);
  const std::string bytes = ResultsFileBytes(program);
  EXPECT_EQ(FieldAt<int16_t>(bytes, 0), kResultsFileVersion);
  EXPECT_EQ(bytes.substr(kScenarioTextsAt, 15), std::string(">75%\0<25%\0>90%\0", 15));
  EXPECT_EQ(FieldAt<int32_t>(bytes, kSimulationsAt), 2);
  EXPECT_EQ(FieldAt<int32_t>(bytes, kSimulationsAt + 8), 2);
  EXPECT_EQ(FieldAt<int32_t>(bytes, kOutputCountAt), 2);
  EXPECT_EQ(FieldAt<int32_t>(bytes, kInputFunctionCountAt), 1);
  EXPECT_EQ(FieldAt<int32_t>(bytes, kInputCountAt), 3);
  EXPECT_EQ(FieldAt<int16_t>(bytes, kRangeCountAt), 1);
  EXPECT_EQ(bytes.substr(kRangeCountAt + 2, 7), std::string("\0\0\0\0"
                                                            "1#2",
                                                            7));
}

// Also when the results on show hold settings that a reader replaces by its defaults: a run without
// convergence monitoring leaves an interval of 0, one that tests every 5 iterations an interval of 5.
TEST_F(ResultsFileTest, AFileReadBackIsWrittenAgainByteForByte) {
  const struct {
    const char* what;
    std::function<void(ResultsProgram&)> change;
  } cases[] = {
      {"settings in range", [](ResultsProgram&) {}},
      {"no convergence monitoring", [](ResultsProgram& p) { p.settings.convergenceInterval = 0; }},
      {"a convergence test every 5 iterations",
       [](ResultsProgram& p) {
         p.settings.monitorConvergence = 1;
         p.settings.convergenceInterval = 5;
       }},
      {"auto-stop past 5 %",
       [](ResultsProgram& p) {
         p.settings.autoStop = 1;
         p.settings.convergencePercent = 10;
       }},
      {"a graph colour past the palette", [](ResultsProgram& p) { p.defaults.GraphColour[0] = 16; }},
      {"a list target pair of 0 %", [](ResultsProgram& p) { p.lists.outputs[1].SimPairs[1] = {0, 90}; }},
      {"a selected input that is gone", [](ResultsProgram& p) { p.stored.inputSelection[2] = 9; }},
  };
  for (const auto& c : cases) {
    for (const int16_t resultsPresent : {0, 1}) {
      SCOPED_TRACE(std::string(c.what) + (resultsPresent != 0 ? ", with results" : ""));
      ResultsProgram written;
      fillResults(written, resultsPresent);
      c.change(written);
      const auto file = folder / "run.SIM";
      WriteResultsFile(written, file);
      ResultsProgram read;
      ReadResultsFile(read, file);
      const std::string again = ResultsFileBytes(read), bytes = vexa::ui::testing::readFile(file);
      EXPECT_EQ(again.size(), bytes.size());
      EXPECT_EQ(FirstDifference(again, bytes), bytes.size());
      EXPECT_EQ(read.lists.inputs[2].Name, "Cost é2");
      EXPECT_EQ(read.lists.outputs[2].SimPairs[2].highPercent, 80);
      EXPECT_EQ(read.stored.sheetTabs.at(0).windows[3].caption, "Summary Statistics");
      EXPECT_EQ(read.stored.runStartTime, "10:11:12");
      EXPECT_EQ(read.stored.listBySimulation, 1);
      EXPECT_EQ(read.resultsAvailable, resultsPresent);
    }
  }
}

// An older file: scenario texts without terminator, and one flag per graph record of the program that
// wrote it (three here), though it holds no graph block.
TEST_F(ResultsFileTest, AnOlderFileLoadsWithTheWritersGraphCount) {
  ResultsProgram written;
  fillResults(written, 0);
  std::string bytes = ResultsFileBytes(written);
  SetFieldAt<int16_t>(bytes, 0, 0);
  bytes.replace(kScenarioTextsAt, 15, ">75%<25%>90%");
  const std::string selection = std::string("\x02\0\x03\0", 4) + std::string(396, '\0');
  const std::size_t flags = bytes.find(selection) + selection.size();
  bytes.insert(flags, std::string(4, '\0'));
  const auto file = folder / "old.SIM";
  WriteAll(file, bytes);

  ResultsProgram read;
  ReadResultsFile(read, file);
  EXPECT_EQ(read.stored.fileVersion, 0);
  EXPECT_EQ(read.defaults.ScenarioText3, ">90%");
  EXPECT_EQ(read.lists.inputFunctions[1].stateTexts[1], "b");
  EXPECT_EQ(read.lists.inputs[3].samplePlacingErrors, 3);
  EXPECT_EQ(read.stored.sheetTabs.at(0).caption, "Tab 1");
  EXPECT_EQ(read.stored.graphFlags.size(), 3U);
}

// A what-if results file holding graph definitions: they are passed over, and the window state after
// them is read in step.
TEST_F(ResultsFileTest, AWhatIfFileIsReadWithoutItsGraphs) {
  ResultsProgram written;
  fillResults(written, 1);
  std::string bytes = ResultsFileBytes(written);
  SetFieldAt<int16_t>(bytes, 0, 3850);
  bytes.replace(kScenarioTextsAt, 15, ">75%<25%>90%");
  const auto file = folder / "whatif.SIM";
  WriteAll(file, bytes);
  ResultsProgram read;
  read.stored.fileVersion = 17;
  ReadResultsFile(read, file);
  EXPECT_EQ(read.resultsAvailable, 0);
  EXPECT_EQ(read.stored.fileVersion, 17);
  EXPECT_TRUE(read.stored.graphBlock.empty());
  EXPECT_EQ(read.stored.sheetTabs.at(0).windows[3].caption, "Summary Statistics");
}

TEST_F(ResultsFileTest, SettingsOutOfRangeTakeTheirDefaults) {
  struct Case {
    float percent;
    int16_t interval;
    double lowPercent;
    float percentRead;
    int16_t intervalRead;
    double lowRead, highRead;
  };
  for (const Case c : {Case{7, 20, 0, 1.5F, 100, 5, 95}, Case{5, 1000, 100, 5, 1000, 100, 90},
                       Case{0, 1001, -3, 1.5F, 100, 5, 95}, Case{0.1F, 50, 0.5, 0.1F, 50, 0.5, 90}}) {
    ResultsProgram written;
    fillResults(written, 0);
    written.settings.convergencePercent = c.percent;
    written.settings.convergenceInterval = c.interval;
    written.lists.outputs[1].SimPairs[1].lowPercent = c.lowPercent;
    written.stored.inputSelection[2] = 9;  // beyond the three inputs
    const auto file = folder / "range.SIM";
    WriteResultsFile(written, file);
    ResultsProgram read;
    ReadResultsFile(read, file);
    EXPECT_EQ(read.settings.convergencePercent, c.percentRead) << c.percent;
    EXPECT_EQ(read.settings.convergenceInterval, c.intervalRead) << c.interval;
    EXPECT_EQ(read.lists.outputs[1].SimPairs[1].lowPercent, c.lowRead) << c.lowPercent;
    EXPECT_EQ(read.lists.outputs[1].SimPairs[1].highPercent, c.highRead) << c.lowPercent;
    EXPECT_EQ(read.stored.inputSelection[2], 0);
  }
}

TEST_F(ResultsFileTest, EveryTruncatedFileIsRefusedAndChangesNothing) {
  for (const int16_t resultsPresent : {0, 1}) {
    ResultsProgram written;
    fillResults(written, resultsPresent);
    const std::string bytes = ResultsFileBytes(written);
    ResultsProgram program;
    program.lists.outputs.resize(2);
    program.lists.outputs[1].Name = "Kept";
    std::size_t loaded = 0;
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
      try {
        ReadResultsBytes(program, std::string_view(bytes).substr(0, cut), "cut.SIM");
        // Only a file that ends where the window state would start loads, and keeps the window state.
        ++loaded;
        EXPECT_TRUE(program.stored.sheetTabs.empty()) << cut;
        program.lists.outputs.resize(2);
        program.lists.outputs[1].Name = "Kept";
      } catch (const ResultsFileError&) {
        EXPECT_EQ(program.lists.outputs[1].Name, "Kept") << cut;
      }
    }
    EXPECT_EQ(loaded, 1U) << resultsPresent;
  }
}

TEST_F(ResultsFileTest, CountsTheFileCannotHoldAreRefused) {
  ResultsProgram written;
  fillResults(written, 1);
  const std::string good = ResultsFileBytes(written);
  const auto file = folder / "counts.SIM";
  for (const std::size_t at : {kOutputCountAt, kInputFunctionCountAt, kInputCountAt})
    for (const int32_t count : {-1, 4, 100000, 0x7FFFFFFF}) {
      std::string bytes = good;
      SetFieldAt<int32_t>(bytes, at, count);
      WriteAll(file, bytes);
      ResultsProgram read;
      EXPECT_THROW(ReadResultsFile(read, file), ResultsFileError) << at << " " << count;
    }
  for (const int16_t count : {int16_t(-1), int16_t(3000), int16_t(0x7FFF)}) {
    std::string bytes = good;
    SetFieldAt<int16_t>(bytes, kRangeCountAt, count);
    WriteAll(file, bytes);
    ResultsProgram read;
    EXPECT_THROW(ReadResultsFile(read, file), ResultsFileError) << count;
  }
}

// A count the rest of the file cannot hold is refused before anything is allocated for it: a reader limited
// to a little more memory than it has still refuses the file rather than running out.
TEST_F(ResultsFileTest, ACountBeyondTheFileAllocatesNothing) {
  ResultsProgram written;
  fillResults(written, 0);
  std::string bytes = ResultsFileBytes(written);
  SetFieldAt<int32_t>(bytes, kInputFunctionCountAt, 99999);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const rlim_t room = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (32 << 20);
    const rlimit limit{room, room};
    setrlimit(RLIMIT_AS, &limit);
    ResultsProgram read;
    try {
      ReadResultsBytes(read, bytes, "big.SIM");
    } catch (const ResultsFileError&) {
      _exit(0);
    } catch (...) {
    }
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// A file of only the head (no results, no window state) loads; saved again it gets a window state whose list
// targets are kept per simulation, so a simulation count no save can hold is damage.
TEST_F(ResultsFileTest, AHeadOnlyFileLoadsOnlyWithASimulationCountItsSaveCanHold) {
  const std::string head = ResultsFileBytes(ResultsProgram()).substr(0, kRangeCountAt + 2);
  for (const auto& [simulations, loads] : {std::pair{0, true}, {10000, true}, {10001, false}, {-1, false}}) {
    std::string bytes = head;
    SetFieldAt<int32_t>(bytes, kSimulationsAt + 8, simulations);
    ResultsProgram read;
    if (!loads) {
      EXPECT_THROW(ReadResultsBytes(read, bytes, "head.SIM"), ResultsFileError) << simulations;
      continue;
    }
    ASSERT_NO_THROW(ReadResultsBytes(read, bytes, "head.SIM")) << simulations;
    EXPECT_EQ(read.SimulationCount, simulations);
    ResultsProgram again;
    EXPECT_NO_THROW(ReadResultsBytes(again, ResultsFileBytes(read), "again.SIM")) << simulations;
  }
}

// A file that ends where its window state would start: saved, its records' list targets per simulation are
// the defaults a reader gives them, so that the save reads back to the same bytes.
TEST_F(ResultsFileTest, AFileWithoutWindowStateIsSavedWithTheDefaultListTargets) {
  for (const int16_t resultsPresent : {0, 1}) {
    ResultsProgram written;
    fillResults(written, resultsPresent);
    const std::string bytes = ResultsFileBytes(written);
    ResultsProgram read;
    std::size_t cut = 0;
    for (; cut < bytes.size(); ++cut) {
      try {
        ReadResultsBytes(read, std::string_view(bytes).substr(0, cut), "cut.SIM");
        break;
      } catch (const ResultsFileError&) {
      }
    }
    ASSERT_LT(cut, bytes.size()) << resultsPresent;
    const std::string saved = ResultsFileBytes(read);
    ResultsProgram back;
    ASSERT_NO_THROW(ReadResultsBytes(back, saved, "saved.SIM")) << resultsPresent;
    EXPECT_EQ(back.lists.outputs[1].SimPairs.at(2).lowPercent, read.defaults.DelimiterLeftPercent);
    EXPECT_EQ(back.lists.inputs[3].SimPairs.at(1).highPercent, read.defaults.DelimiterRightPercent);
    const std::string again = ResultsFileBytes(back);
    EXPECT_EQ(FirstDifference(again, saved), saved.size()) << resultsPresent;
    EXPECT_EQ(again.size(), saved.size()) << resultsPresent;
  }
}

// Any byte changed to any of a few values: the file is read or refused, never read past its end.
TEST_F(ResultsFileTest, MutatedFilesAreReadOrRefusedWithoutHarm) {
  ResultsProgram written;
  fillResults(written, 1);
  const std::string good = ResultsFileBytes(written);
  for (std::size_t at = 2; at < good.size(); ++at)
    for (const char value : {'\0', '\x7F', '\xFF'}) {
      std::string bytes = good;
      bytes[at] = value;
      ResultsProgram read;
      try {
        ReadResultsBytes(read, bytes, "mutated.SIM");
      } catch (const ResultsFileError&) {
      }
    }
}

// The writing process dies half-way, as a kill would end it: the old file stays whole. The temporary file the
// save left beside it is removed by the next save of that file, and nothing else is.
TEST_F(ResultsFileTest, ASaveKilledHalfWayKeepsTheOldFile) {
  ResultsProgram program;
  fillResults(program, 1);
  const auto file = folder / "kept.SIM";
  WriteResultsFile(program, file);
  const std::string before = vexa::ui::testing::readFile(file);
  program.lists.outputs.resize(2000);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_DFL);
    rlimit limit{before.size() + 10, before.size() + 10};
    setrlimit(RLIMIT_FSIZE, &limit);
    try {
      WriteResultsFile(program, file);
    } catch (...) {
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(vexa::ui::testing::readFile(file), before);

  std::ofstream(folder / ".other.SIM.abcdef.tmp") << "another file's save";
  const auto names = [&] {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) found.push_back(entry.path().filename());
    std::sort(found.begin(), found.end());
    return found;
  };
  const std::vector<std::string> left = names();
  ASSERT_EQ(left.size(), 3u);
  EXPECT_TRUE(left[0].starts_with(".kept.SIM.") && left[0].ends_with(".tmp")) << left[0];
  program.lists.outputs.resize(1);
  WriteResultsFile(program, file);
  EXPECT_EQ(names(), (std::vector<std::string>{".other.SIM.abcdef.tmp", "kept.SIM"}));
}

TEST_F(ResultsFileTest, SaveAsChangesOnlyTheLastComponentsExtension) {
  const struct {
    const char* chosen;
    const char* written;
  } cases[] = {
      {"/data/v1.2/run.sim", "/data/v1.2/run.sim"}, {"/data/v1.2/run.SIM", "/data/v1.2/run.SIM"},
      {"/data/v1.2/run", "/data/v1.2/run.SIM"},     {"/data/v1.2/run.txt", "/data/v1.2/run.SIM"},
      {"/data/run.a.b", "/data/run.a.SIM"},
  };
  for (const auto& c : cases) EXPECT_EQ(WithFileExtension(c.chosen, ".SIM"), c.written) << c.chosen;
  EXPECT_EQ(WithFileExtension("/g/v1.0/graph.Bmp", ".BMP"), "/g/v1.0/graph.Bmp");
}

// A changed name that names an existing file is written only after a second question.
TEST_F(ResultsFileTest, SaveAsAsksAgainBeforeOverwritingAnotherFile) {
  ResultsProgram program;
  fillResults(program, 0);
  const auto dotted = folder / "v1.2";
  std::filesystem::create_directories(dotted);
  WriteAll(dotted / "run.SIM", "old");
  std::vector<std::filesystem::path> asked;
  for (const bool agree : {false, true}) {
    const bool written = SaveResultsAs(program, dotted / "run.txt", [&](const std::filesystem::path& file) {
      asked.push_back(file);
      return agree;
    });
    EXPECT_EQ(written, agree);
    EXPECT_EQ(vexa::ui::testing::readFile(dotted / "run.SIM") == "old", !agree);
  }
  EXPECT_EQ(asked, (std::vector<std::filesystem::path>{dotted / "run.SIM", dotted / "run.SIM"}));
  EXPECT_TRUE(SaveResultsAs(program, dotted / "run.sim", [](const std::filesystem::path&) { return false; }));
  EXPECT_FALSE(std::filesystem::exists(folder / "v1.SIM"));
}

// Results of version 3.5: two simulations, one output, two inputs, one input function, a graph record.
void FillVersion35Results(ResultsProgram& p) {
  p.resultsAvailable = 1;
  p.settings.Simulations = p.SimulationCount = 2;
  p.settings.Iterations = p.IterationCount = 300;
  p.settings.convergencePercent = 2;
  p.settings.MacroName = "AfterRun";
  p.lists.outputs.resize(2);
  p.lists.outputs[1].Name = "Profit";
  p.lists.outputs[1].Cell = "B5";
  p.lists.outputs[1].RangeName = "Years";
  p.lists.OutputCount = 1;
  p.lists.inputs.resize(3);
  p.lists.inputs[2].Name = "Cost";
  p.lists.InputCount = 2;
  p.lists.inputFunctions.resize(2);
  p.lists.inputFunctions[1].functionText = "VexaNormal(10,2)";
  p.lists.inputFunctions[1].correlationFlags = {1, 0};
  p.stored.inputSelection[0] = 2;
}

TEST_F(ResultsFileTest, AVersion35FileLoadsWithItsOlderFieldsAndWithoutItsGraphs) {
  ResultsProgram written;
  FillVersion35Results(written);
  const std::string bytes = testing::Version35FileBytes(written);
  ResultsProgram read;
  read.graphCount = 4;
  read.defaults.GraphColour[1] = 3;
  read.stored.sheetTabs.resize(1);
  int engineLoads = 0;
  ReadVersion35Bytes(read, bytes, "old.SIM", [&] { ++engineLoads; });
  EXPECT_EQ(engineLoads, 1);
  EXPECT_EQ(read.stored.fileVersion, 3500);
  EXPECT_EQ(read.settings.Simulations, 2);
  EXPECT_EQ(read.SimulationCount, 2);
  EXPECT_EQ(read.IterationCount, 300);
  EXPECT_EQ(read.settings.MacroName, "AfterRun");
  EXPECT_EQ(read.settings.convergencePercent, 2);
  EXPECT_EQ(read.lists.OutputCount, 1);
  EXPECT_EQ(read.lists.outputs[1].Name, "Profit");
  EXPECT_EQ(read.lists.outputs[1].RangeName, "Years");
  EXPECT_EQ(read.lists.inputs[2].Name, "Cost");
  EXPECT_EQ(read.lists.inputFunctions[1].functionText, "VexaNormal(10,2)");
  EXPECT_EQ(read.stored.inputSelection[0], 2);
  EXPECT_EQ(read.defaults.GraphColour[1], 3) << "the file's foreground colour is dropped";
  EXPECT_EQ(read.graphCount, 0);
  EXPECT_TRUE(read.stored.graphBlock.empty());
  EXPECT_EQ(read.stored.sheetTabs.size(), 1U) << "the file has no sheet tabs";
  EXPECT_EQ(read.stored.listBySimulation, 1);

  // Without results: no graph block and no engine data; the flags follow the writer's graph count.
  written.resultsAvailable = 0;
  engineLoads = 0;
  ReadVersion35Bytes(read, testing::Version35FileBytes(written), "old.SIM", [&] { ++engineLoads; });
  EXPECT_EQ(engineLoads, 0);
  EXPECT_EQ(read.resultsAvailable, 0);
  EXPECT_EQ(read.lists.outputs[1].Name, "Profit");
}

TEST_F(ResultsFileTest, TheVersion35ReaderTakesOnlyItsVersionsAndWhatIfFiles) {
  ResultsProgram written;
  FillVersion35Results(written);
  for (const int16_t version : {int16_t(3000), int16_t(4000), int16_t(0), int16_t(-3500)}) {
    ResultsProgram read;
    read.lists.outputs.resize(2);
    read.lists.outputs[1].Name = "Kept";
    EXPECT_THROW(ReadVersion35Bytes(read, testing::Version35FileBytes(written, version), "v.SIM", {}),
                 ResultsFileVersionError)
        << version;
    EXPECT_EQ(read.lists.outputs[1].Name, "Kept");
  }
  for (const int16_t version : {int16_t(3001), int16_t(3999)}) {
    ResultsProgram read;
    EXPECT_NO_THROW(ReadVersion35Bytes(read, testing::Version35FileBytes(written, version), "v.SIM", {})) << version;
    EXPECT_EQ(read.stored.fileVersion, version);
  }
  // A what-if file of that version holds no results: no graphs to pass, no engine data, the version kept.
  written.resultsAvailable = 0;
  ResultsProgram read;
  read.stored.fileVersion = 4000;
  bool engineLoaded = false;
  ReadVersion35Bytes(read, testing::Version35FileBytes(written, 3850), "w.SIM", [&] { engineLoaded = true; });
  EXPECT_FALSE(engineLoaded);
  EXPECT_EQ(read.stored.fileVersion, 4000);
  EXPECT_EQ(read.lists.outputs[1].Name, "Profit");
}

TEST_F(ResultsFileTest, DamagedVersion35FilesAreRefusedAndChangeNothing) {
  ResultsProgram written;
  FillVersion35Results(written);
  const std::string good = testing::Version35FileBytes(written);
  ResultsProgram program;
  program.lists.outputs.resize(2);
  program.lists.outputs[1].Name = "Kept";
  int loaded = 0;
  for (std::size_t cut = 0; cut < good.size(); ++cut) {
    try {
      ReadVersion35Bytes(program, std::string_view(good).substr(0, cut), "cut.SIM", [&] { ++loaded; });
      // Only the file that ends where its window state would start loads.
      program.lists.outputs.resize(2);
      program.lists.outputs[1].Name = "Kept";
    } catch (const ResultsFileError&) {
      EXPECT_EQ(program.lists.outputs[1].Name, "Kept") << cut;
    }
  }
  EXPECT_EQ(loaded, 1);
  for (std::size_t at = 2; at < good.size(); ++at)
    for (const char value : {'\0', '\x7F', '\xFF'}) {
      std::string bytes = good;
      bytes[at] = value;
      fuzz::ExerciseVersion35Bytes(bytes);
    }
  fuzz::ExerciseVersion35Bytes(good);
  EXPECT_EQ(CompanionFileName("/data/v1.2/run.SIM"), "/data/v1.2/run.SID");
}

}  // namespace
}  // namespace vxkrslts
