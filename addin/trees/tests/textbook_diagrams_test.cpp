// Textbook influence diagrams evaluated in a workbook against their equivalent decision trees: the
// oil-drilling decision with a seismic survey (the result skipped without a survey, or a "No result" state
// certain without one) and test-and-treat, whose revised probabilities are Bayes' rule by hand.
#include <cmath>
#include <cstring>

#include "tree_fixture.h"

namespace trees_test {
namespace {

using BranchTaken = int16_t(const char*, int16_t, int16_t, int32_t);
using NodeInfo = int16_t(const char*, int16_t, int16_t, int32_t, uint8_t*, int32_t);

double Probability(NodeInfo* nodeInfo, int diagram, int32_t node) {
  uint8_t info[34 + 60];
  EXPECT_EQ(nodeInfo("Decisions.xlsx", 0, int16_t(diagram), node, info, 30), 0);
  double p;
  std::memcpy(&p, info, 8);
  return p;
}

TEST_F(TreeTest, TheOilDrillingDiagramRollsBackToItsTreesValueAndPolicy) {
  WriteTree(OilDrillingTree(1));
  const double treeValue = Number("=treeValue(treeCalc_1!A1,1)");
  ASSERT_NEAR(treeValue, 123, 1e-9);
  auto branchTaken = Export<BranchTaken>("DendBranchTaken");
  // The tree: survey at the root; drill after a favourable result, sell after an unfavourable one.
  ASSERT_EQ(branchTaken("Decisions.xlsx", 1, 1, 0), 2);
  ASSERT_EQ(branchTaken("Decisions.xlsx", 1, 1, 8), 1);
  ASSERT_EQ(branchTaken("Decisions.xlsx", 1, 1, 9), 2);
  ASSERT_EQ(branchTaken("Decisions.xlsx", 1, 1, 2), 1);

  for (const bool noResultState : {false, true}) {
    SCOPED_TRACE(noResultState ? "a certain \"No result\" without a survey" : "the result skipped without a survey");
    const int number = noResultState ? 2 : 1;
    WriteDiagram(OilDrillingDiagram(number, noResultState));
    const vexa::host::Value value = DiagramResult(number, 1);
    ASSERT_TRUE(value.isNumber()) << vexa::host::displayText(value);
    EXPECT_NEAR(value.number(), treeValue, 1e-9);
    // The outcome profile of the policy: -130 and 670 with 0.15 each, 60 with 0.7.
    EXPECT_NEAR(DiagramResult(number, 3).number(), -130, 1e-9);
    EXPECT_NEAR(DiagramResult(number, 4).number(), 670, 1e-9);
    EXPECT_NEAR(DiagramResult(number, 2).number(), std::sqrt(0.15 * 253 * 253 + 0.7 * 63 * 63 + 0.15 * 547 * 547),
                1e-9);

    EXPECT_EQ(branchTaken("Decisions.xlsx", 0, int16_t(number), 0), 2);
    EXPECT_EQ(branchTaken("Decisions.xlsx", 0, int16_t(number), DiagramTreeNode(number, {2, 1})), 1);
    EXPECT_EQ(branchTaken("Decisions.xlsx", 0, int16_t(number), DiagramTreeNode(number, {2, 2})), 2);
    // Without a survey the drilling decision comes next, or after the certain "No result".
    const int32_t drillWithoutSurvey = noResultState ? DiagramTreeNode(number, {1, 3}) : DiagramTreeNode(number, {1});
    EXPECT_EQ(branchTaken("Decisions.xlsx", 0, int16_t(number), drillWithoutSurvey), 1);
    EXPECT_NEAR(Number("=treeValue(inflCalc_" + std::to_string(number) + "!A1," +
                       std::to_string(DiagramTreeNode(number, {1})) + ")"),
                100, 1e-9);
    EXPECT_TRUE(boxes_.shown().empty());
  }
}

TEST_F(TreeTest, TestAndTreatRevisesTheDiseaseByBayesRule) {
  WriteDiagram(MedicalDiagram(3));
  // By hand: P(positive) = 0.1 x 0.9 + 0.9 x 0.2 = 0.27; P(sick | positive) = 0.09 / 0.27, P(sick | negative)
  // = 0.01 / 0.73. Treat after a positive test (86.67 against 73.33), wait after a negative one (98.90
  // against 89.86).
  const double positive = 0.1 * 0.9 + 0.9 * 0.2, sickIfPositive = 0.1 * 0.9 / positive,
               sickIfNegative = 0.1 * 0.1 / (1 - positive);
  const double treatIfPositive = sickIfPositive * 80 + (1 - sickIfPositive) * 90;
  const double waitIfNegative = sickIfNegative * 20 + (1 - sickIfNegative) * 100;
  const double expected = positive * treatIfPositive + (1 - positive) * waitIfNegative;
  ASSERT_TRUE(DiagramResult(3, 1).isNumber()) << vexa::host::displayText(DiagramResult(3, 1));
  EXPECT_NEAR(DiagramResult(3, 1).number(), expected, 1e-9);

  auto nodeInfo = Export<NodeInfo>("DendGetNodeInfo");
  EXPECT_NEAR(Probability(nodeInfo, 3, DiagramTreeNode(3, {1})), positive, 1e-12);
  EXPECT_NEAR(Probability(nodeInfo, 3, DiagramTreeNode(3, {2})), 1 - positive, 1e-12);
  EXPECT_NEAR(Probability(nodeInfo, 3, DiagramTreeNode(3, {1, 1, 1})), sickIfPositive, 1e-12);
  EXPECT_NEAR(Probability(nodeInfo, 3, DiagramTreeNode(3, {1, 2, 2})), 1 - sickIfPositive, 1e-12);
  EXPECT_NEAR(Probability(nodeInfo, 3, DiagramTreeNode(3, {2, 1, 1})), sickIfNegative, 1e-12);

  auto branchTaken = Export<BranchTaken>("DendBranchTaken");
  EXPECT_EQ(branchTaken("Decisions.xlsx", 0, 3, DiagramTreeNode(3, {1})), 1);
  EXPECT_EQ(branchTaken("Decisions.xlsx", 0, 3, DiagramTreeNode(3, {2})), 2);

  // The equivalent tree, its chance branches weighted by the joint probabilities.
  TreeSheet tree;
  tree.number = 4;
  tree.settings = "0,4,1,0,0,,0,0,1";
  tree.nodes = {
      {"1,0,0,2,2,3,0,0,0", "0", ""},      // 1 the test
      {"2,0,0,2,4,5,1,0,0", "0", "0.27"},  // 2 positive: treat or wait
      {"2,0,0,2,6,7,1,0,0", "0", "0.73"},  // 3 negative
      {"1,0,0,2,8,9,2,0,0", "0", ""},      // 4 treat
      {"1,0,0,2,10,11,2,0,0", "0", ""},    // 5 wait
      {"1,0,0,2,12,13,3,0,0", "0", ""},    // 6 treat
      {"1,0,0,2,14,15,3,0,0", "0", ""},    // 7 wait
      {"4,0,0,0,4,0,0", "80", "0.09"},    {"4,0,0,0,4,0,0", "90", "0.18"},  {"4,0,0,0,5,0,0", "20", "0.09"},
      {"4,0,0,0,5,0,0", "100", "0.18"},   {"4,0,0,0,6,0,0", "80", "0.01"},  {"4,0,0,0,6,0,0", "90", "0.72"},
      {"4,0,0,0,7,0,0", "20", "0.01"},    {"4,0,0,0,7,0,0", "100", "0.72"},
  };
  WriteTree(tree);
  EXPECT_NEAR(Number("=treeValue(treeCalc_4!A1,1)"), DiagramResult(3, 1).number(), 1e-9);
  EXPECT_EQ(branchTaken("Decisions.xlsx", 1, 4, 2), 1);
  EXPECT_EQ(branchTaken("Decisions.xlsx", 1, 4, 3), 2);
  EXPECT_TRUE(boxes_.shown().empty());
}

}  // namespace
}  // namespace trees_test
