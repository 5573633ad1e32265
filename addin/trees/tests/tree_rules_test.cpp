// The evaluation's rules on one node and its two branches: normalised chance probabilities, logic branches,
// invalid probabilities, forced branches, ties and minimising decisions, branch values set by mode; and the
// record of a tree whose calculation sheet is gone.
#include <cmath>

#include "tree_fixture.h"

namespace trees_test {
namespace {

// One row of the table below: a root of type 1 (chance), 2 (decision) or 3 (logic) over two
// branches, then what the root and its second branch must answer. Weights 2 and 6 on 100 and 0,
// for example, give 2/8 * 100 = 25.
struct TwoBranches {
  const char* what;
  int rootType;
  int branchValueMode;
  int maximize;
  const char* values[2];
  const char* probabilities[2];
  int forced[2];
  // Read in branch value mode 2. With values 100 and 50 and probabilities 0.5, the first branch is
  // worth 100*2 + 1*0.5/2 = 200.25 and the second 50*2 + 2*0.5/2 = 100.5, so BRANCHNUM counts from
  // 1.
  const char* branchTemplate;
  double rootValue;  // NAN: #VALUE!
  // NAN expects an error here too, and secondTaken then goes unchecked. A text value spoils the
  // root but leaves this at 0.5, hence two separate expectations.
  double secondProbability;
  bool secondTaken;
};

TreeSheet TwoBranchTree(const TwoBranches& c) {
  TreeSheet tree;
  // Must match the treeCalc_8 in the test's formulas.
  tree.number = 8;
  tree.settings = "0,8,1,0,0,,0,0," + std::to_string(c.maximize);
  // The run 2,2,3 is the branch count and the branches' node numbers. The root is node 1, so the
  // loop must push the branches right after it, in order.
  tree.nodes.push_back({std::to_string(c.rootType) + ",0," + std::to_string(c.branchValueMode) + ",2,2,3,0,0,0", "0",
                        "", "", c.branchTemplate});
  for (int b = 0; b < 2; ++b)
    tree.nodes.push_back({"4," + std::to_string(c.forced[b]) + ",0,0,1,0,0", c.values[b], c.probabilities[b]});
  return tree;
}

TEST_F(TreeTest, OneNodeAndItsTwoBranchesFollowTheEvaluationRules) {
  // clang-format off
  const TwoBranches cases[] = {
      {"chance weights 2 and 6", 1, 0, 1, {"100", "0"}, {"2", "6"}, {0, 0}, "", 25, 0.75, true},
      {"logic TRUE and FALSE", 3, 0, 1, {"40", "7"}, {"TRUE", "FALSE"}, {0, 0}, "", 40, 0, false},
      {"logic with a number", 3, 0, 1, {"40", "7"}, {"TRUE", "1"}, {0, 0}, "", NAN, NAN, false},
      {"negative probability", 1, 0, 1, {"40", "7"}, {"0.5", "-0.1"}, {0, 0}, "", NAN, NAN, false},
      {"text as a value", 1, 0, 1, {"40", "high"}, {"0.5", "0.5"}, {0, 0}, "", NAN, 0.5, true},
      {"decision maximising", 2, 0, 1, {"100", "50"}, {"", ""}, {0, 0}, "", 100, 0, false},
      {"decision minimising", 2, 0, 0, {"100", "50"}, {"", ""}, {0, 0}, "", 50, 1, true},
      {"forced branch", 2, 0, 1, {"100", "50"}, {"", ""}, {0, 1}, "", 50, 1, true},
      {"equal scores take the first", 2, 0, 1, {"10", "10"}, {"", ""}, {0, 0}, "", 10, 0, false},
      {"forced chance branch", 1, 0, 1, {"100", "50"}, {"0.9", "0.1"}, {0, 1}, "", 50, 1, true},
      {"branch values zero", 1, 1, 1, {"100", "50"}, {"0.5", "0.5"}, {0, 0}, "", 0, 0.5, true},
      {"branch values from the template", 1, 2, 1, {"100", "50"}, {"0.5", "0.5"}, {0, 0},
       "=BRANCHVAL*2+BRANCHNUM*BRANCHPROB/TOTALBRANCHES", 0.5 * 200.25 + 0.5 * 100.5, 0.5, true},
  };
  // clang-format on
  for (const TwoBranches& c : cases) {
    SCOPED_TRACE(c.what);
    WriteTree(TwoBranchTree(c));
    const vexa::host::Value root = Evaluate("=treeValue(treeCalc_8!A1,1)");
    if (std::isnan(c.rootValue)) {
      EXPECT_TRUE(root.isError());
    } else {
      ASSERT_TRUE(root.isNumber());
      EXPECT_DOUBLE_EQ(root.number(), c.rootValue);
    }
    const vexa::host::Value second = Evaluate("=treeProbability(treeCalc_8!A1,3)");
    if (std::isnan(c.secondProbability)) {
      EXPECT_TRUE(second.isError());
      continue;
    }
    ASSERT_TRUE(second.isNumber());
    EXPECT_DOUBLE_EQ(second.number(), c.secondProbability);
    EXPECT_EQ(Evaluate("=treeDecision(treeCalc_8!A1,3)").boolean(), c.secondTaken);
  }
}

TEST_F(TreeTest, ATreeWhoseCalculationSheetIsGoneIsFreedAndItsWorkbookEntryReused) {
  WriteTree(OilDrillingTree(1), "First.xlsx");
  auto nodeInfo = Export<int16_t(const char*, int16_t, int16_t, int32_t, uint8_t*, int32_t)>("DendGetNodeInfo");
  uint8_t info[64];
  // The 0 here shows that the tree was found, so the -2 below comes from the removed sheet;
  // First.xlsx itself stays open.
  ASSERT_EQ(nodeInfo("First.xlsx", 1, 1, 0, info, 2), 0);
  vexa::host::Workbook& first = Book("First.xlsx");
  first.removeSheet(*first.sheet("treeCalc_1"));
  EXPECT_EQ(nodeInfo("First.xlsx", 1, 1, 0, info, 2), -2);
  // The first workbook's entry went with its last tree; a new workbook's trees take its index.
  WriteTree(OilDrillingTree(1), "Second.xlsx");
  // The remainder by 25600 drops the higher part of the number, and the integer division by 400
  // leaves the workbook index: a remainder of 399 gives 0, one of 400 gives 1.
  EXPECT_EQ(int(std::fmod(Number("=treeCalc_1!A1", "Second.xlsx"), 25600.0)) / 400, 0);
}

}  // namespace
}  // namespace trees_test
