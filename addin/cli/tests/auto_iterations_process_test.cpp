// A book whose iteration count is "auto" (the model program's settings dialog writes -1 into its names), run
// by `vexa simulate` and by the results program's Start tool over the host `vexa serve`, both with the same
// fixed seed: the command stops on convergence after as many iterations as the Start tool's run, or takes
// the most an automatic run may take when the outputs do not converge, and says which.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <vexa/automation/errors.h>
#include <vexa/automation/objects.h>
#include <vexa/automation/server.h>
#include <vexa/ui/testing.h>
#include <vexa/win/testing.h>

#include "open_and_simulate.h"
#include "program_folders.h"

namespace {

using vexa::automation::call;
using vexa::automation::get;
using vexa::automation::put;
using vexa::automation::Variant;

constexpr int kMostIterations = 10000;

class AutoIterationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vexa::ui::testing::application();
    folder_ = vxkrslts::testing::InstallProgramFolders(environment_);
    vexa::automation::registerServerProgram("Excel.Application", VEXA_PROGRAM, {"serve"});
    vexa::automation::registerServerProgram("VexaResults.Server", VXKRSLTS_PROGRAM);
    excel_ = vexa::automation::createObject("Excel.Application");
    const auto book = folder_ / "auto.xlsx";
    std::filesystem::copy_file(std::filesystem::path(VEXA_SOURCE) / "examples/business_model.xlsx", book);
    book_ = call(*get(*excel_, "Workbooks").toObject(), "Open", {book.string()}).toObject();
  }

  void TearDown() override {
    try {
      if (excel_) call(*excel_, "Run", {"Vexa.xla!VexaCommand_Exit"});
      if (excel_) call(*excel_, "Quit");
    } catch (const vexa::automation::AutomationError&) {
    }
  }

  // The settings of an "auto" run as the settings dialog writes them, with this convergence percentage and a
  // convergence test every so many iterations.
  void WriteAutoSettings(const std::string& percent, int every) {
    const auto names = get(*book_, "Names").toObject();
    for (const auto& [name, value] :
         {std::pair<std::string, std::string>{"VexaHasSettings", "=TRUE"}, {"VexaNumIterations", "=-1"},
          {"VexaAutoStopPercChange", "=" + percent}, {"VexaUseFixedSeed", "=TRUE"}, {"VexaFixedSeed", "=5"},
          {"VexaResultsUpdateFreq", "=" + std::to_string(every)}, {"VexaMonitorConvergence", "=FALSE"}, {"VexaRealTimeResults", "=FALSE"}})
      call(*names, "Add", {name, value});
  }

  // `vexa simulate` of a copy of the book: what it said on standard error.
  std::string Simulate() {
    const auto copy = folder_ / "copy.xlsx";
    call(*book_, "SaveCopyAs", {copy.string()});
    const auto run = vexa::win::testing::runProgram({VEXA_PROGRAM, "simulate", copy.string(), "--format", "tsv"});
    EXPECT_EQ(run.status, 0) << run.err;
    return run.err;
  }

  // The Start tool's run of the book: whether the NPV (B15) has an iterations-th value and one more.
  std::pair<bool, bool> StartToolRunHas(int iterations) {
    const auto sheet = get(*book_, "Worksheets", {"Model"}).toObject();
    const auto formula = [&](const std::string& cell, const std::string& text) {
      put(*get(*sheet, "Range", {cell}).toObject(), "Formula", text);
    };
    formula("D2", "=VexaData(B15," + std::to_string(iterations) + ")");
    formula("D3", "=VexaData(B15," + std::to_string(iterations + 1) + ")");
    EXPECT_EQ(call(*excel_, "Run", {"Vexa.xla!VexaCommand_AsyncStartSimulation"}), Variant(true));
    EXPECT_EQ(vxkrslts::testing::EndedRunStatus(*excel_, 120000), Variant(0.0));
    const auto isNumber = [&](const std::string& cell) {
      return get(*get(*sheet, "Range", {cell}).toObject(), "Value").type() == vexa::automation::VariantType::Double;
    };
    return {isNumber("D2"), isNumber("D3")};
  }

  vexa::win::testing::TestEnvironment environment_;
  std::filesystem::path folder_;
  std::shared_ptr<vexa::automation::Dispatch> excel_;
  std::shared_ptr<vexa::automation::Dispatch> book_;
};

TEST_F(AutoIterationsTest, TheCommandStopsOnConvergenceWhereTheStartToolDoes) {
  WriteAutoSettings("1.5", 100);
  const std::string said = Simulate();
  std::smatch found;
  ASSERT_TRUE(std::regex_search(said, found, std::regex("\"auto\": every output converged after (\\d+) iterations")))
      << said;
  const int iterations = std::stoi(found[1]);
  // At least the two tests in a row that a converged output needs, one every 100 iterations.
  EXPECT_GE(iterations, 200);
  EXPECT_LT(iterations, kMostIterations);
  EXPECT_EQ(iterations % 100, 0) << "a run stops right after a test";
  EXPECT_EQ(StartToolRunHas(iterations), std::make_pair(true, false)) << iterations << " iterations";
}

// No change is within 0 %: the outputs never converge, and both runs take the most iterations. (Fewer tests
// keep the Start tool's run short: its results program answers each on a timer.)
TEST_F(AutoIterationsTest, ABookThatDoesNotConvergeRunsTheMostIterations) {
  WriteAutoSettings("0", 1000);
  const std::string said = Simulate();
  EXPECT_NE(said.find("\"auto\": the outputs did not converge within 10000 iterations"), std::string::npos) << said;
  EXPECT_EQ(StartToolRunHas(kMostIterations), std::make_pair(true, false));
}

}  // namespace
