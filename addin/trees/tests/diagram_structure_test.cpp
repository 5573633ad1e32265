// The tree of an evaluated diagram read back node by node with DendInflTreeStructure: numbers, names,
// revised probabilities and formulas rewritten into the conventions of a decision tree's sheet.
#include <cstring>
#include <string>
#include <vector>

#include "tree_fixture.h"

namespace trees_test {
namespace {

using TreeStructure = int32_t(const char*, int16_t, int16_t, uint8_t*);

struct NodeRecord {
  double probability, value;
  uint16_t probabilityFlag, valueFlag, parentType, parent, number;
  int16_t level;
  uint16_t type, forced, branches;
  std::string name, branch, endValue, valueFormula, probabilityFormula;
};

NodeRecord Decode(const uint8_t* info) {
  NodeRecord r{};
  std::memcpy(&r.probability, info, 8);
  std::memcpy(&r.value, info + 8, 8);
  uint16_t fields[11];
  std::memcpy(fields, info + 16, sizeof fields);
  r.probabilityFlag = fields[0], r.valueFlag = fields[1], r.parentType = fields[2], r.parent = fields[3];
  r.number = fields[4], r.level = int16_t(fields[5]), r.type = fields[6], r.forced = fields[7], r.branches = fields[8];
  auto text = [&](std::size_t offset) { return std::string(reinterpret_cast<const char*>(info + offset)); };
  r.name = text(94), r.branch = text(351), r.endValue = text(608), r.valueFormula = text(865);
  r.probabilityFormula = text(1122);
  return r;
}

class DiagramStructureTest : public TreeTest {
 protected:
  // Test-and-treat whose treatment table is conditioned on the disease, its branches worth twice the disease's
  // value, which is the skip value there (the disease comes later in the tree), and whose outcome names the
  // treatment decision.
  void Write(const std::string& diseaseSkip) {
    DiagramSheet diagram = MedicalDiagram(1);
    diagram.nodes[0].table.skip = diseaseSkip;
    diagram.arcs.push_back(DiagramArc{1, 3, 4});
    diagram.nodes[2].table = {"0", {{3, {1, 2}}, {1, {1, 2}}}, std::vector<std::string>(4, "=BranchVal(1)*2"), {}};
    diagram.nodes[3].table.values[0] = "=80+0*BranchVal(3)";
    WriteDiagram(diagram);
  }

  std::vector<NodeRecord> ReadAll(int16_t number = 1, int32_t expected = 15) {
    auto structure = Export<TreeStructure>("DendInflTreeStructure");
    std::vector<NodeRecord> nodes;
    const int32_t count = structure("Decisions.xlsx", number, 0, nullptr);
    EXPECT_EQ(count, expected);
    uint8_t info[1379];
    for (int32_t k = 1; k <= count; ++k) {
      EXPECT_EQ(structure("Decisions.xlsx", number, 1, info), k);
      nodes.push_back(Decode(info));
    }
    return nodes;
  }
};

TEST_F(DiagramStructureTest, EveryTreeNodeComesWithItsNamesProbabilitiesAndRewrittenFormulas) {
  Write("5");
  const std::vector<NodeRecord> nodes = ReadAll();
  auto structure = Export<TreeStructure>("DendInflTreeStructure");
  uint8_t info[1379];
  // After the last node the iteration is over: further calls answer 0 and write nothing.
  std::memset(info, 0x5A, sizeof info);
  EXPECT_EQ(structure("Decisions.xlsx", 1, 1, info), 0);
  EXPECT_EQ(info[0], 0x5A);

  int root = 0, treatments = 0, rewritten = 0, constant = 0;
  for (const NodeRecord& n : nodes) {
    if (n.parent == 0) {
      ++root;
      EXPECT_EQ(n.name, "Test");
      EXPECT_EQ(n.level, 1);
      EXPECT_EQ(n.branches, 2);
      EXPECT_EQ(n.probability, 1);
      EXPECT_EQ(n.branch, "");
    }
    if (n.name == "Disease") {
      ++treatments;
      EXPECT_EQ(n.parentType, 2);
      EXPECT_EQ(n.level, 3);
      EXPECT_TRUE(n.branch == "Treat" || n.branch == "Wait") << n.branch;
      EXPECT_EQ(n.valueFormula, "=5*2");
      EXPECT_EQ(n.value, 10);
    }
    // Treated while sick the outcome names the treatment decision on its path; waiting while sick it is 20.
    if (n.name == "Outcome" && n.branch == "Sick") {
      EXPECT_EQ(n.level, 4);
      rewritten += n.endValue == "=80+0*BranchVal(\"Treat?\")";
      constant += n.endValue == "=20";
    }
  }
  EXPECT_EQ(root, 1);
  EXPECT_EQ(treatments, 4);
  EXPECT_EQ(rewritten, 2);
  EXPECT_EQ(constant, 2);
  // The test's branches carry Bayes' P(positive) = 0.27.
  for (const NodeRecord& n : nodes) {
    if (n.name == "Treat?") {
      EXPECT_NEAR(n.probability, n.branch == "Positive" ? 0.27 : 0.73, 1e-12);
    }
  }

  // A skip value that is a formula goes in in parentheses.
  Write("=7+1");
  for (const NodeRecord& n : ReadAll()) {
    if (n.name == "Disease") {
      EXPECT_EQ(n.valueFormula, "=(7+1)*2");
    }
  }
}

TEST_F(DiagramStructureTest, StartsAreRefusedWithoutAnEvaluatedDiagram) {
  Write("5");
  auto structure = Export<TreeStructure>("DendInflTreeStructure");
  uint8_t info[1379];
  EXPECT_EQ(structure("Decisions.xlsx", 1, 1, info), 0);  // no start yet
  EXPECT_EQ(structure("Decisions.xlsx", 200, 0, info), -2);
  EXPECT_EQ(structure("Decisions.xlsx", 7, 0, info), -2);
  EXPECT_EQ(structure("Decisions.xlsx", 1, 2, info), 0);
}

// Each node takes its number after the subtree of the first half of its branches.
TEST_F(TreeTest, DiagramTreeNodesAreNumberedBetweenTheHalvesOfTheirBranches) {
  DiagramSheet d;
  d.number = 1;
  d.settings = "2,0,0,,0,0,1";
  d.arcs = {{1, 3, 6}, {2, 3, 4}};
  d.nodes = {DiagramNode{2, 0, 0, "D", {"d1", "d2"}}, DiagramNode{1, 0, 0, "C", {"c1", "c2", "c3"}},
             DiagramNode{4, 0, 0, "V", {}}};
  d.nodes[1].table = {"0", {{2, {1, 2, 3}}}, {"0", "0", "0"}, {"1", "1", "2"}};
  d.nodes[2].table = {"0", {{3, {1}}, {2, {1, 2, 3}}, {1, {1, 2}}}, {"1", "2", "3", "4", "5", "6"}, {}};
  WriteDiagram(d);
  // Values 1 to 3 after d1 and 4 to 6 after d2 with probabilities 1/4, 1/4, 1/2: d2 is worth 5.25.
  EXPECT_NEAR(DiagramResult(1, 1).number(), 5.25, 1e-12);
  auto structure = Export<TreeStructure>("DendInflTreeStructure");
  ASSERT_EQ(structure("Decisions.xlsx", 1, 0, nullptr), 9);
  const uint16_t types[9] = {4, 1, 4, 4, 2, 4, 1, 4, 4};
  uint8_t info[1379];
  for (int k = 1; k <= 9; ++k) {
    ASSERT_EQ(structure("Decisions.xlsx", 1, 1, info), k);
    EXPECT_EQ(Decode(info).type, types[k - 1]) << k;
  }
}

// The oil-drilling diagram with a "No result" certain without a survey and impossible after one: a result
// that contradicts the survey decision is a path of joint probability 0. Its branch gets the numeric
// probability 0; every branch below it has no conditional probability, 0 and not numeric.
TEST_F(DiagramStructureTest, BranchesBelowAPathThatCannotHappenHaveNoProbability) {
  WriteDiagram(OilDrillingDiagram(2, true));
  const std::vector<NodeRecord> nodes = ReadAll(2, 45);
  auto at = [&](uint16_t number) -> const NodeRecord& { return nodes[std::size_t(number - 1)]; };
  int impossible = 0, below = 0;
  for (const NodeRecord& n : nodes) {
    // The branches from the root down to this node, the first one first.
    std::vector<std::string> path;
    for (const NodeRecord* up = &n; up->parent != 0; up = &at(up->parent)) path.insert(path.begin(), up->branch);
    const bool contradiction = path.size() >= 2 && (path[0] == "No survey") != (path[1] == "No result");
    SCOPED_TRACE(::testing::PrintToString(path));
    if (contradiction && path.size() == 2) {
      ++impossible;
      EXPECT_EQ(n.probabilityFlag, 0);
      EXPECT_EQ(n.probability, 0);
    } else if (contradiction) {
      ++below;
      EXPECT_EQ(n.probabilityFlag, 1);
      EXPECT_EQ(n.probability, 0);
    } else {
      EXPECT_EQ(n.probabilityFlag, 0);
    }
  }
  EXPECT_EQ(impossible, 3);
  EXPECT_EQ(below, 3 * 6);  // Drill, Sell and the Oil and Dry below each of them
}

}  // namespace
}  // namespace trees_test
