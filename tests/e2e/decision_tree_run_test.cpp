// A decision tree in a book run by vexa simulate: the run holds every decision to the branch the roll-back
// chooses, whether the book was calculated before or not, on the master's road and on a worker's. A book
// calculated by vexa calc: a decision over a branch without a number chooses none.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include <vexa/addins/tree_sheets.h>
#include <vexa/host/host.h>
#include <vexa/win/testing.h>

#include "vexa_program.h"

namespace {

using namespace vexa;
using Outcome = win::testing::ProgramRun;

using e2e::Cells;
using e2e::Statistics;
using e2e::Vexa;

class DecisionTreeRunTest : public ::testing::Test {
 protected:
  std::string file(const std::string& name) const { return (env_.windowsDirectory() / name).string(); }

  win::testing::TestEnvironment env_;  // its KESTRA.INI names the build's bin folder
};

// A decision between a sure amount, uniform on sure ± 1, and a gamble of 10 (0.25) or 20 (0.75), worth 17.5;
// `sureFirst` says which is the decision's first branch.
addins::TreeSheet SureOrGamble(double sure, bool sureFirst) {
  addins::TreeSheet tree;
  tree.number = 1;
  tree.settings = "0,1,1,0,0,,0,0,1";
  const std::string uniform = "=VexaUniform(" + std::to_string(sure - 1) + "," + std::to_string(sure + 1) + ")";
  const addins::TreeSheetNode sureEnd{"4,0,0,0,1,0,0", uniform, "", "Sure"};
  const addins::TreeSheetNode gamble{"1,0,0,2,4,5,1,0,0", "0", "", "Gamble"};
  tree.nodes = {{sureFirst ? "2,0,0,2,2,3,0,0,0" : "2,0,0,2,3,2,0,0,0", "0", "", "Choice"},
                sureEnd,
                gamble,
                {"4,0,0,0,3,0,0", "10", "0.25", "Low"},
                {"4,0,0,0,3,0,0", "20", "0.75", "High"}};
  return tree;
}

TEST_F(DecisionTreeRunTest, ARunFollowsTheDecisionsOfTheRollBack) {
  struct Case {
    double sure;
    bool sureFirst;
    bool calculated;  // the book was saved calculated
    bool worker;      // the run goes to one worker host
    bool gambleChosen;
  };
  const Case cases[] = {
      {14, true, false, false, true},  {14, false, false, false, true}, {19, true, false, false, false},
      {19, false, false, false, false}, {14, true, true, false, true},  {14, true, false, true, true},
  };
  constexpr int n = 400;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "sure " << c.sure << (c.sureFirst ? " first" : " second")
                                    << (c.calculated ? ", calculated" : "") << (c.worker ? ", on a worker" : ""));
    {
      host::Host host;
      host::Workbook& book = host.addWorkbook("tree.xlsx");
      book.addSheet("Report").setFormula(0, 0, "=VexaOutput(\"Choice\")+treeValue(treeCalc_1!A1,1)");
      addins::writeTreeSheet(book, SureOrGamble(c.sure, c.sureFirst));
      if (c.calculated) host.calculateFull();
      host.saveWorkbook(book, file("tree.xlsx"));
    }
    std::vector<std::string> args{"simulate", file("tree.xlsx"), "--iterations", std::to_string(n), "--seed", "11",
                                  "--sampling", "mc", "--format", "tsv"};
    if (c.worker) args.insert(args.end(), {"--workers", "1"});
    const Outcome run = Vexa(args);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::map<std::string, double> stats = Statistics(run.out);
    if (c.gambleChosen) {
      // Each iteration draws the gamble: 10 or 20, 17.5 on average (sd 4.33).
      EXPECT_EQ(stats.at("min"), 10);
      EXPECT_EQ(stats.at("max"), 20);
      EXPECT_NEAR(stats.at("mean"), 17.5, 4 * 4.33 / std::sqrt(n));
    } else {
      EXPECT_GE(stats.at("min"), c.sure - 1);
      EXPECT_LE(stats.at("max"), c.sure + 1);
      EXPECT_NEAR(stats.at("mean"), c.sure, 4 * 0.578 / std::sqrt(n));
    }
  }
}

// A decision (or a chance node) over an end of 5 and a branch without a number (an end of #N/A, or a reference
// that leads nowhere, status 'R'): no branch is chosen and the tree has no value, as for the chance node.
TEST_F(DecisionTreeRunTest, ADecisionOverABranchWithoutANumberChoosesNoBranch) {
  struct Case {
    const char* what;
    const char* root;
    addins::TreeSheetNode second;
  };
  const addins::TreeSheetNode missing{"4,0,0,0,1,0,0", "=NA()", "1", ""};
  const addins::TreeSheetNode reference{"5,0,0,0,1,0,0", "0", "1", ""};
  const Case cases[] = {
      {"decision, #N/A end", "2,0,0,2,2,3,0,0,0", missing},
      {"decision, #N/A end first", "2,0,0,2,3,2,0,0,0", missing},
      {"decision, reference", "2,0,0,2,2,3,0,0,0", reference},
      {"chance, #N/A end", "1,0,0,2,2,3,0,0,0", missing},
      {"chance, reference", "1,0,0,2,2,3,0,0,0", reference},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      addins::TreeSheet tree;
      tree.number = 1;
      tree.settings = "0,1,1,0,0,,0,0,1";
      tree.nodes = {{c.root, "0", "", ""}, {"4,0,0,0,1,0,0", "5", "1", ""}, c.second};
      host::Host host;
      host::Workbook& book = host.addWorkbook("decide.xlsx");
      host::Sheet& report = book.addSheet("Report");
      for (uint32_t n = 1; n <= 3; ++n) {
        const std::string at = "treeCalc_1!A1," + std::to_string(n) + ")";
        report.setFormula(0, n - 1, "=treeValue(" + at);
        report.setFormula(1, n - 1, "=treeDecision(" + at);
      }
      addins::writeTreeSheet(book, tree);
      host.saveWorkbook(book, file("decide.xlsx"));
    }
    const Outcome calc = Vexa({"calc", file("decide.xlsx"), "Report!A1:C2"});
    ASSERT_EQ(calc.status, 0) << calc.err;
    const std::map<std::string, std::string> cells = Cells(calc.out);
    EXPECT_EQ(cells.at("Report!A1"), "#VALUE!");
    EXPECT_EQ(cells.at("Report!B1"), "5");
    if (c.root[0] == '2') {  // the decision takes neither branch; a chance node's branches are all open
      EXPECT_NE(cells.at("Report!B2"), "TRUE");
      EXPECT_NE(cells.at("Report!C2"), "TRUE");
    }
  }
}

}  // namespace
