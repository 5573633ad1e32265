// What the tree add-in workbook reads and sets through the add-in's exports (node records, paths, link end
// values, the calculation mode, one distribution's samples, the drawing proxies) and the trees' end formulas
// with branch references and links between trees.
#include <cmath>
#include <cstring>

#include "tree_fixture.h"

namespace trees_test {
namespace {

using NodeInfoFunction = int16_t(const char*, int16_t, int16_t, int32_t, uint8_t*, int32_t);
using NextPathFunction = int32_t(int16_t*, int16_t*, int32_t);
using MaxPathFunction = int32_t(const char*, uint8_t, int16_t);

template <typename T>
T Field(const uint8_t* record, size_t offset) {
  T value;
  std::memcpy(&value, record + offset, sizeof value);
  return value;
}

// Answers as the tree add-in workbook reads them (0, a count, or -1 to -3), and a caller's array too short for
// what an export would copy refused with -4, nothing written past it.
TEST_F(TreeTest, NodeRecordsKeepToTheCallersRoomForSuccessors) {
  WriteTree(OilDrillingTree(1));
  auto nodeInfo = Export<NodeInfoFunction>("DendGetNodeInfo");
  uint8_t info[64];
  std::memset(info, 0xAB, sizeof info);
  ASSERT_EQ(nodeInfo("Decisions.xlsx", 1, 1, 0, info, 2), 0);
  EXPECT_EQ(Field<int16_t>(info, 20), 0);  // the root has no parent
  EXPECT_EQ(Field<int16_t>(info, 22), 0);
  EXPECT_EQ(Field<int16_t>(info, 24), 1);
  EXPECT_EQ(Field<int16_t>(info, 26), 1);
  EXPECT_EQ(Field<int16_t>(info, 28), 2);
  EXPECT_EQ(Field<int16_t>(info, 32), 2);
  EXPECT_EQ(Field<int16_t>(info, 34), 2);
  EXPECT_EQ(Field<int16_t>(info, 36), 3);
  EXPECT_EQ(info[38], 0xAB);

  // Room for one successor of two: refused, nothing written.
  std::memset(info, 0xAB, sizeof info);
  ASSERT_EQ(nodeInfo("Decisions.xlsx", 1, 1, 10, info, 1), -4);
  for (uint8_t byte : info) ASSERT_EQ(byte, 0xAB);
  ASSERT_EQ(nodeInfo("Decisions.xlsx", 1, 1, 10, info, 2), 0);
  EXPECT_EQ(Field<double>(info, 8), -100);
  EXPECT_EQ(Field<int16_t>(info, 20), 2);  // parent 8 is a decision
  EXPECT_EQ(Field<int16_t>(info, 22), 8);
  EXPECT_EQ(Field<int16_t>(info, 26), 4);
  EXPECT_EQ(Field<int16_t>(info, 32), 2);
  EXPECT_EQ(Field<int16_t>(info, 34), 12);
  EXPECT_EQ(Field<int16_t>(info, 36), 13);
  EXPECT_EQ(info[38], 0xAB);
  ASSERT_EQ(nodeInfo("Decisions.xlsx", 1, 1, 12, info, 0), 0);  // an end node needs no room

  EXPECT_EQ(nodeInfo("Other.xlsx", 1, 1, 0, info, 0), -2);  // a new workbook entry without trees
  EXPECT_EQ(nodeInfo("Decisions.xlsx", 1, 9, 0, info, 0), -2);
  EXPECT_EQ(nodeInfo("Decisions.xlsx", 1, 1, 40, info, 0), -3);
  EXPECT_EQ(nodeInfo("[DECISIONS.XLSX]", 1, 1, 0, info, 2), 0);
}

TEST_F(TreeTest, PathsAreGivenOneByOneWithinTheCallersRoom) {
  TreeSheet tree;
  tree.number = 3;
  tree.settings = "255,3,1,0,0,,0,0,1";
  tree.nodes = {{"1,0,0,2,2,3,0,0,0", "0", ""},
                {"4,0,0,0,1,0,0", "5", "0.3"},
                {"1,0,0,2,4,5,1,0,0", "0", "0.7"},
                {"4,0,0,0,3,0,0", "1", "1"},
                {"4,0,0,0,3,0,0", "2", "1"}};
  WriteTree(tree);
  auto maxLength = Export<MaxPathFunction>("DendGetMaxPathLength");
  auto nextPath = Export<NextPathFunction>("DendGetNextPath");
  auto setLinkEnd = Export<void(double)>("DendSetLinkEndValue");
  ASSERT_EQ(maxLength("Decisions.xlsx", 3, 0), 3);
  int16_t trees[4], nodes[4];
  std::memset(nodes, 0x7F, sizeof nodes);
  std::memset(trees, 0x7F, sizeof trees);
  // Room for two nodes: a path of three is passed and refused, its third level not written.
  EXPECT_EQ(nextPath(trees, nodes, 2), 2);
  EXPECT_EQ(nodes[0], 1);
  EXPECT_EQ(nodes[1], 2);
  EXPECT_EQ(trees[1], 3);
  setLinkEnd(50);
  EXPECT_EQ(nextPath(trees, nodes, 2), -4);
  EXPECT_EQ(nodes[1], 3);
  EXPECT_EQ(nodes[2], 0x7F7F);
  setLinkEnd(1e308);  // not numeric
  EXPECT_EQ(nextPath(trees, nodes, 4), 3);
  EXPECT_EQ(nodes[2], 5);
  setLinkEnd(30);
  EXPECT_EQ(nextPath(trees, nodes, 4), 0);

  // The next evaluation takes the stored end values (mode 255): node 4's is not numeric.
  WriteTree(tree);
  EXPECT_EQ(Number("=treeValue(treeCalc_3!A1,2)"), 50);
  EXPECT_EQ(Number("=treeValue(treeCalc_3!A1,5)"), 30);
  EXPECT_TRUE(Evaluate("=treeValue(treeCalc_3!A1,4)").isError());
  EXPECT_TRUE(Evaluate("=treeValue(treeCalc_3!A1,1)").isError());

  // Three paths: room for two is refused, room for three filled.
  auto pathProbabilities = Export<int32_t(const char*, uint8_t, int16_t, double*, int32_t)>("DendGetPathProbabilities");
  double probabilities[3] = {-1, -1, -1};
  EXPECT_EQ(pathProbabilities("Decisions.xlsx", 3, 0, probabilities, 2), -4);
  EXPECT_EQ(probabilities[0], -1);
  EXPECT_EQ(pathProbabilities("Decisions.xlsx", 3, 0, probabilities, 3), 0);
  EXPECT_NEAR(probabilities[0], 0.3, 1e-12);
  EXPECT_NEAR(probabilities[1], 0.35, 1e-12);
  EXPECT_NEAR(probabilities[2], 0.35, 1e-12);
  EXPECT_EQ(pathProbabilities("Decisions.xlsx", 3, 7, probabilities, 3), -3);

  // The profile is copied whole or refused.
  auto calcProfile = Export<int32_t(const char*, int16_t, int32_t, int16_t, uint8_t, int32_t*)>("DendCalcProfile");
  auto getProfile = Export<int32_t(double*, double*, int32_t)>("DendGetProfile");
  int32_t leftOut = 0;
  ASSERT_EQ(calcProfile("Decisions.xlsx", 1, 3, 0, 0, &leftOut), 2);
  EXPECT_EQ(leftOut, 1);
  double values[2] = {-1, -1}, weights[2] = {-1, -1};
  EXPECT_EQ(getProfile(values, weights, 1), -4);
  EXPECT_EQ(values[0], -1);
  EXPECT_EQ(getProfile(values, weights, 2), 2);
  EXPECT_EQ(values[0], 30);
  EXPECT_EQ(values[1], 50);
}

// An end of probability 0 whose value is no number is no outcome, and is counted as left out of the profile;
// the roll-back weighs it as nothing, so that the tree keeps its value (as a diagram's impossible paths must).
TEST_F(TreeTest, AnUnreachableEndWithoutANumberIsLeftOutOfTheProfile) {
  TreeSheet tree;
  tree.number = 4;
  tree.settings = "0,4,1,0,0,,0,0,1";
  tree.nodes = {{"1,0,0,3,2,3,4,0,0,0", "0", ""},
                {"4,0,0,0,1,0,0", "10", "1"},
                {"4,0,0,0,1,0,0", "=NA()", "0"},
                {"4,0,0,0,1,0,0", "30", "0"}};
  WriteTree(tree);
  auto calcProfile = Export<int32_t(const char*, int16_t, int32_t, int16_t, uint8_t, int32_t*)>("DendCalcProfile");
  int32_t leftOut = -1;
  EXPECT_EQ(calcProfile("Decisions.xlsx", 1, 4, 0, 0, &leftOut), 1);
  EXPECT_EQ(leftOut, 1);
  EXPECT_DOUBLE_EQ(Number("=treeValue(treeCalc_4!A1,1)"), 10);
}

TEST_F(TreeTest, EndFormulasSeeTheBranchTakenOutOfANamedNodeInEveryTreeTreeZeroIncluded) {
  for (int number : {0, 7}) {
    SCOPED_TRACE(number);
    TreeSheet tree;
    tree.number = number;
    tree.settings = "1," + std::to_string(number) + ",1,0,0,,0,0,1";
    tree.defaultFormula = "=BranchVal(\"price\")*100";
    tree.nodes = {{"1,0,0,2,2,3,0,0,0", "0", "", "Price"},
                  {"1,0,0,1,4,1,0,0", "3", "0.5"},
                  {"4,0,0,0,1,0,0", "5", "0.5", "", "", "=BranchProb(\"Price\")*BranchVal(3)"},
                  {"4,0,0,0,2,0,0", "0", "1"}};
    WriteTree(tree);
    EXPECT_DOUBLE_EQ(Number("=treeValue(treeCalc_" + std::to_string(number) + "!A1,4)"), 300);
    EXPECT_DOUBLE_EQ(Number("=treeValue(treeCalc_" + std::to_string(number) + "!A1,3)"), 2.5);
    EXPECT_DOUBLE_EQ(Number("=treeValue(treeCalc_" + std::to_string(number) + "!A1,1)"), 151.25);
  }
}

// An end formula past the 255 characters of a counted text is evaluated whole, never as a cut text.
TEST_F(TreeTest, ALongEndFormulaIsEvaluatedWhole) {
  // Cut at 255 characters, the sum would lose its last term (or its closing bracket).
  std::string sum = "=1";
  while (sum.size() < 600) sum += "+0";
  sum += "+7";
  TreeSheet tree;
  tree.settings = "1,1,1,0,0,,0,0,1";
  tree.nodes = {{"1,0,0,2,2,3,0,0,0", "0", ""},
                {"4,0,0,0,1,0,0", "3", "0.5", "", "", sum},
                {"4,0,0,0,1,0,0", "1", "0.5", "", "", "=2"}};
  WriteTree(tree);
  EXPECT_DOUBLE_EQ(Number("=treeValue(treeCalc_1!A1,2)"), 8);
  EXPECT_DOUBLE_EQ(Number("=treeValue(treeCalc_1!A1,1)"), 5);
  EXPECT_TRUE(boxes_.shown().empty());
}

TEST_F(TreeTest, AReferenceNodeCarriesACopyOfTheLinkedSubtree) {
  // Tree 2: a chance node 2 worth 0.4 x 10 + 0.6 x 20.
  TreeSheet linked;
  linked.number = 2;
  linked.settings = "0,2,1,0,0,,0,0,1";
  linked.nodes = {{"2,0,0,2,2,5,0,0,0", "0", ""},
                  {"1,0,0,2,3,4,1,0,0", "0", ""},
                  {"4,0,0,0,2,0,0", "10", "0.4"},
                  {"4,0,0,0,2,0,0", "20", "0.6"},
                  {"4,0,0,0,1,0,0", "1", ""}};
  WriteTree(linked);
  // Tree 6: pay 3, then what node 2 of tree 2 holds; or nothing.
  TreeSheet tree;
  tree.number = 6;
  tree.settings = "0,6,1,0,0,,0,0,1";
  tree.nodes = {{"2,0,0,2,2,3,0,0,0", "0", ""}, {"5,0,0,0,1,2,2", "-3", ""}, {"4,0,0,0,1,0,0", "0", ""}};
  WriteTree(tree);
  EXPECT_DOUBLE_EQ(Number("=treeValue(treeCalc_6!A1,2)"), 13);
  EXPECT_DOUBLE_EQ(Number("=treeValue(treeCalc_6!A1,1)"), 13);
  EXPECT_TRUE(Evaluate("=treeDecision(treeCalc_6!A1,2)").boolean());
  EXPECT_FALSE(Evaluate("=treeDecision(treeCalc_6!A1,3)").boolean());
  auto nodeInfo = Export<NodeInfoFunction>("DendGetNodeInfo");
  uint8_t info[64];
  ASSERT_EQ(nodeInfo("Decisions.xlsx", 1, 6, 2, info, 4), 0);
  EXPECT_EQ(Field<int16_t>(info, 32), 1);
  const int16_t copy = Field<int16_t>(info, 34);
  ASSERT_EQ(nodeInfo("Decisions.xlsx", 1, 6, copy, info, 4), 0);
  EXPECT_EQ(Field<int16_t>(info, 28), 1);  // the copy of the chance node
  EXPECT_EQ(Field<double>(info, 0), 1.0);
  EXPECT_EQ(Field<double>(info, 8), 0.0);
  EXPECT_TRUE(boxes_.shown().empty());
}

TEST_F(TreeTest, WhileCalculationIsOffTreesKeepTheirLastResults) {
  auto calcMode = Export<int32_t(int16_t)>("DendCalcMode");
  WriteTree(OilDrillingTree(1));
  EXPECT_EQ(calcMode(0), 1);
  TreeSheet changed = OilDrillingTree(1);
  changed.nodes[4].value = "200";  // selling without the survey would win
  WriteTree(changed);
  EXPECT_DOUBLE_EQ(Number("=treeValue(treeCalc_1!A1,1)"), 123);
  EXPECT_EQ(calcMode(1), 0);
  WriteTree(changed);
  EXPECT_DOUBLE_EQ(Number("=treeValue(treeCalc_1!A1,1)"), 200);
}

TEST_F(TreeTest, ADistributionIsSampledWithTheSamplingTypeAsked) {
  auto sample = Export<int16_t(const char*, int16_t, double, double*)>("VexaSampleDistribution");
  double x = 0;
  EXPECT_EQ(Number("=VexaNormal(10,2)"), 10);
  // Type 1 is the expected value; the three spellings name one function.
  for (const char* text : {"Normal(10,2)", "VexaNormal(10,2)", "=vexanormal(10,2)"}) {
    x = 0;
    EXPECT_EQ(sample(text, 1, 0, &x), 1) << text;
    EXPECT_DOUBLE_EQ(x, 10) << text;
  }
  EXPECT_EQ(sample("NoSuchDistribution(1)", 1, 0, &x), 0);
}

TEST_F(TreeTest, TheDrawingProxiesAreRegisteredOnDemand) {
  auto registerProxies = Export<void()>("DendRegisterProxies");
  auto unregisterProxies = Export<void()>("DendUnregisterProxies");
  registerProxies();
  ASSERT_NE(application_.registration("objClick"), nullptr);
  EXPECT_EQ(application_.registration("graphOptions")->typeText, "I#");
  EXPECT_EQ(application_.registration("graphOptions")->category, "Dendara");
  EXPECT_EQ(Number("=graphOptions()"), 0);
  unregisterProxies();
  EXPECT_EQ(application_.registration("objClick"), nullptr);
  EXPECT_EQ(application_.registration("graphOptions"), nullptr);
}

}  // namespace
}  // namespace trees_test
