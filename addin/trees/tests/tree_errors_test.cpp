// Sheet data that cannot describe a tree: out-of-range tree numbers, node numbers and linked trees are refused
// before they index anything, and every tree function of that tree answers #VALUE!.
#include <cmath>

#include "tree_fixture.h"

namespace trees_test {
namespace {

using vexa::host::ErrorCode;

TreeSheet SmallTree(int number) {
  TreeSheet tree;
  tree.number = number;
  tree.settings = "0," + std::to_string(number) + ",1,0,0,,0,0,1";
  tree.nodes = {{"1,0,0,2,2,3,0,0,0", "0", ""}, {"4,0,0,0,1,0,0", "10", "1"}, {"4,0,0,0,1,0,0", "20", "3"}};
  return tree;
}

TEST_F(TreeTest, ASoundSmallTreeEvaluates) {
  WriteTree(SmallTree(5));
  EXPECT_DOUBLE_EQ(Number("=treeValue(treeCalc_5!A1,1)"), 17.5);
  EXPECT_DOUBLE_EQ(Number("=treeProbability(treeCalc_5!A1,3)"), 0.75);
}

TEST_F(TreeTest, OutOfRangeSheetDataGivesValueErrorsAndWritesNothing) {
  struct Case {
    const char* what;
    std::string settings;
    int node;  // which node's definition is replaced, 0 none
    std::string definition;
    bool treeNumberRefused = false;
  } cases[] = {
      {"tree number 250 (a diagram's slot)", "0,250,1,0,0,,0,0,1", 0, "", true},
      {"tree number 200", "0,200,1,0,0,,0,0,1", 0, "", true},
      {"negative tree number", "0,-1,1,0,0,,0,0,1", 0, "", true},
      {"tree number far beyond the table", "0,70000,1,0,0,,0,0,1", 0, "", true},
      {"root beyond the nodes", "0,5,9,0,0,,0,0,1", 0, ""},
      {"root 0", "0,5,0,0,0,,0,0,1", 0, ""},
      {"utility function name longer than 32 characters", "0,5,1,0,1," + std::string(33, 'U') + ",10,0,1", 0, ""},
      {"successor beyond the nodes", "", 1, "1,0,0,2,2,9,0,0,0"},
      {"successor 0", "", 1, "1,0,0,2,0,3,0,0,0"},
      {"negative successor", "", 1, "1,0,0,2,2,-3,0,0,0"},
      {"parent beyond the nodes", "", 2, "4,0,0,0,7,0,0"},
      {"linked tree 300", "", 3, "5,0,0,0,1,300,1"},
      {"linked tree 200", "", 3, "5,0,0,0,1,200,1"},
      {"negative linked node", "", 3, "5,0,0,0,1,5,-2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A sound evaluation first, so that no earlier result can stand in for the refused one.
    WriteTree(SmallTree(5));
    ASSERT_DOUBLE_EQ(Number("=treeValue(treeCalc_5!A1,1)"), 17.5);
    TreeSheet tree = SmallTree(5);
    if (!c.settings.empty()) tree.settings = c.settings;
    if (c.node != 0) tree.nodes[size_t(c.node - 1)].definition = c.definition;
    WriteTree(tree);
    for (const char* function : {"treeValue", "treeProbability", "treeDecision"})
      for (int node : {1, 2, 3}) {
        const vexa::host::Value v =
            Evaluate(std::string("=") + function + "(treeCalc_5!A1," + std::to_string(node) + ")");
        ASSERT_TRUE(v.isError()) << function << " " << node;
        EXPECT_EQ(v.error(), ErrorCode::Value) << function << " " << node;
      }
    // Nothing reached the diagrams' slots; a refused tree number names no record, refused node data leaves
    // the tree without nodes.
    auto nodeInfo = Export<int16_t(const char*, int16_t, int16_t, int32_t, uint8_t*, int32_t)>("DendGetNodeInfo");
    uint8_t info[64];
    EXPECT_EQ(nodeInfo("Decisions.xlsx", 0, 50, 0, info, 0), -2);
    auto maxLength = Export<int32_t(const char*, uint8_t, int16_t)>("DendGetMaxPathLength");
    EXPECT_EQ(maxLength("Decisions.xlsx", 5, 0), c.treeNumberRefused ? 2 : -2);
  }
  EXPECT_TRUE(boxes_.shown().empty());
}

// A chance root with `branches` end nodes of probability 1 and values 1, 2, ...
TreeSheet Fan(int number, int branches) {
  TreeSheet tree = SmallTree(number);
  std::string root = "1,0,0," + std::to_string(branches);
  for (int b = 0; b < branches; ++b) root += "," + std::to_string(b + 2);
  tree.nodes = {{root + ",0,0,0", "0", ""}};
  for (int b = 1; b <= branches; ++b) tree.nodes.push_back({"4,0,0,0,1,0,0", std::to_string(b), "1"});
  return tree;
}

// A fan of 82 branches has a definition of 252 characters, which arrives whole.
TEST_F(TreeTest, ANodeOfManyBranchesIsRead) {
  WriteTree(Fan(5, 82));
  EXPECT_DOUBLE_EQ(Number("=treeValue(treeCalc_5!A1,1)"), 41.5);
  EXPECT_DOUBLE_EQ(Number("=treeProbability(treeCalc_5!A1,83)"), 1.0 / 82);
  EXPECT_TRUE(boxes_.shown().empty());
}

// Trees that cannot be evaluated: successors that lead back onto their own path, a node of more branches than a
// record holds or than its definition can carry in the 255 characters of a counted text.
// Every tree function answers #VALUE! and a message says which node, once.
TEST_F(TreeTest, TreesThatCannotBeEvaluatedAreErrorsWithAMessage) {
  auto withNode = [](int node, const std::string& definition) {
    TreeSheet tree = SmallTree(5);
    tree.nodes[size_t(node - 1)].definition = definition;
    return tree;
  };
  const struct {
    const char* what;
    std::vector<TreeSheet> trees;  // written in this order; the last is tree 5
    std::string message;
  } cases[] = {
      {"a successor that is the root", {withNode(2, "1,0,0,1,1,1,0,0")}, "Tree 5: node 2 leads back to node 1"},
      {"a successor that is the node itself", {withNode(3, "1,0,0,1,3,1,0,0")}, "Tree 5: node 3 leads back to node 3"},
      {"a node of 300 branches", {Fan(5, 300)}, "Tree 5: node 1 has 300 branches; a node can have at most 255."},
      {"a definition of 255 characters",
       {Fan(5, 83)},
       "Tree 5: the definition of node 1 (83 branches) has 255 characters or more, more than a node's definition "
       "can carry whole."},
      {"a definition cut among its successors", {Fan(5, 120)}, "Tree 5: the definition of node 1 (120 branches)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteTree(SmallTree(5));
    ASSERT_DOUBLE_EQ(Number("=treeValue(treeCalc_5!A1,1)"), 17.5);
    const std::size_t shown = boxes_.shown().size();
    for (const TreeSheet& tree : c.trees) WriteTree(tree);
    for (const char* function : {"treeValue", "treeProbability"}) {
      const vexa::host::Value v = Evaluate(std::string("=") + function + "(treeCalc_5!A1,1)");
      ASSERT_TRUE(v.isError()) << function;
      EXPECT_EQ(v.error(), ErrorCode::Value) << function;
    }
    ASSERT_GT(boxes_.shown().size(), shown);
    EXPECT_EQ(boxes_.shown().back().text.rfind(c.message, 0), 0u) << boxes_.shown().back().text;
    EXPECT_EQ(boxes_.shown().back().caption, "Dend Error");
    // Recalculated again (in a run, once per iteration), the broken tree shows no second box.
    const std::size_t afterFirst = boxes_.shown().size();
    WriteTree(c.trees.back());
    EXPECT_EQ(boxes_.shown().size(), afterFirst);
  }
}

// Links are followed through every tree they reach: a link to a tree or node that is not there makes the tree
// an error, with a message naming the tree and the node.
TEST_F(TreeTest, LinksThatCannotBeFollowedAreErrorsWithAMessage) {
  auto linking = [](int number, const std::string& link) {
    TreeSheet tree = SmallTree(number);
    tree.nodes[2].definition = "5,0,0,0,1," + link;
    return tree;
  };
  auto shownFor = [&](int tree) {
    const std::string start = "Tree " + std::to_string(tree) + ": ";
    const auto shown = boxes_.shown();
    for (auto box = shown.rbegin(); box != shown.rend(); ++box)
      if (box->text.starts_with(start)) return box->text;
    return std::string();
  };
  const struct {
    const char* what;
    std::vector<TreeSheet> trees;                      // written in this order
    std::vector<std::pair<int, std::string>> refused;  // each tree refused and the start of its message
  } cases[] = {
      {"a link to a tree that is not there",
       {linking(1, "7,1")},
       {{1, "Tree 1: node 3 links to tree 7, which does not exist."}}},
      {"a link to a node that is not there",
       {SmallTree(4), linking(1, "4,9")},
       {{1, "Tree 1: node 3 links to node 9 of tree 4, which is not a node of that tree."}}},
      {"a link to a tree linking to a tree that is not there",
       {linking(6, "8,1"), linking(1, "6,1")},
       {{6, "Tree 6: node 3 links to tree 8, which does not exist."},
        {1, "Tree 1: node 3 of tree 6 links to tree 8, which does not exist."}}},
      {"a link to a tree whose own data are refused",
       {Fan(6, 300), linking(1, "6,1")},
       {{1, "Tree 1: node 3 links to tree 6, which cannot be evaluated."}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (int number : {1, 2, 3, 4, 6}) WriteTree(SmallTree(number));
    ASSERT_DOUBLE_EQ(Number("=treeValue(treeCalc_1!A1,1)"), 17.5);
    for (const TreeSheet& tree : c.trees) WriteTree(tree);
    for (const auto& [tree, message] : c.refused) {
      const std::string reference = "treeCalc_" + std::to_string(tree) + "!A1";
      for (const char* function : {"treeValue", "treeProbability"}) {
        const vexa::host::Value v = Evaluate(std::string("=") + function + "(" + reference + ",1)");
        ASSERT_TRUE(v.isError()) << function << " of tree " << tree;
        EXPECT_EQ(v.error(), ErrorCode::Value) << function << " of tree " << tree;
      }
      EXPECT_EQ(shownFor(tree).rfind(message, 0), 0u) << shownFor(tree);
    }
  }
}

// A link back into the tree it comes from: the reference node whose linked subtree holds the node itself gets
// status 'C' and stays without branches, so that it ends its path with its own value, and the rest of the tree
// is evaluated. SmallTree's node 3 (value 20, weight 3 against node 2's 10 with weight 1) is the reference node.
TEST_F(TreeTest, ALinkBackIntoItsOwnTreeEndsAtTheReferenceNode) {
  auto linking = [](int number, const std::string& link) {
    TreeSheet tree = SmallTree(number);
    tree.nodes[2].definition = "5,0,0,0,1," + link;
    return tree;
  };
  // A logic node whose TRUE branch is worth 5 and whose FALSE branch links back to the root.
  TreeSheet logic;
  logic.number = 5;
  logic.settings = "0,5,1,0,0,,0,0,1";
  logic.nodes = {{"3,0,0,2,2,3,0,0,0", "0", ""}, {"4,0,0,0,1,0,0", "5", "TRUE"}, {"5,0,0,0,1,5,1", "7", "FALSE"}};
  TreeSheet logicFalse = logic;
  logicFalse.nodes[1].probability = "FALSE";
  logicFalse.nodes[2].probability = "TRUE";
  const struct {
    const char* what;
    std::vector<TreeSheet> trees;  // written in this order, each calculated
    std::vector<int> fresh;        // trees without a calculation sheet before the case, then calculated twice
    std::vector<std::pair<int, double>> values;  // each tree's value
  } cases[] = {
      {"a link to the tree's own root", {linking(5, "5,1")}, {}, {{5, 0.25 * 10 + 0.75 * 20}}},
      {"a link to its own tree, by default its root", {linking(5, "0,1")}, {}, {{5, 0.25 * 10 + 0.75 * 20}}},
      {"node 2 TRUE, node 3 linking back", {logic}, {}, {{5, 5}}},
      {"node 3 TRUE, linking back", {logicFalse}, {}, {{5, 7}}},
      // Tree 2 links into tree 1 (17.5), worth 0.25 x 10 + 0.75 x (20 + 17.5) = 30.625; tree 1 then links into
      // tree 2 and is worth 0.25 x 10 + 0.75 x (20 + 30.625); tree 2, calculated after it, finds its own
      // reference node in tree 1's copy of it and ends there.
      {"tree 1 links to tree 2, which links back",
       {linking(2, "1,1"), linking(1, "2,1")},
       {},
       {{1, 0.25 * 10 + 0.75 * (20 + 30.625)}, {2, 17.5}}},
      // Calculated together for the first time (a book opened): tree 1 stops at its link to tree 2, not
      // calculated yet; tree 2 copies tree 1's link, which ends there. The next calculation ends tree 1's link.
      {"trees linking to each other calculated for the first time",
       {linking(2, "1,1"), linking(1, "2,1")},
       {1, 2},
       {{1, 17.5}, {2, 30.625}}},
      {"a link into a tree that links to itself",
       {linking(3, "3,1"), linking(1, "3,1")},
       {},
       {{3, 17.5}, {1, 0.25 * 10 + 0.75 * (20 + 17.5)}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (int number : {1, 2, 3, 5}) WriteTree(SmallTree(number));
    const std::size_t shown = boxes_.shown().size();
    for (int number : c.fresh)
      Book("Decisions.xlsx").removeSheet(*Book("Decisions.xlsx").sheet("treeCalc_" + std::to_string(number)));
    if (c.fresh.empty()) {
      for (const TreeSheet& tree : c.trees) WriteTree(tree);
    } else {
      host_.calculateFull();  // the other trees' calculation forgets the trees whose sheets went
      for (const TreeSheet& tree : c.trees) vexa::addins::writeTreeSheet(Book("Decisions.xlsx"), tree);
      host_.calculateFull();
      // The tree that stopped at its link still answers its tree reference.
      EXPECT_TRUE(Evaluate("=treeCalc_1!A1").isNumber());
      host_.calculateFull();
    }
    for (const auto& [tree, value] : c.values)
      EXPECT_DOUBLE_EQ(Number("=treeValue(treeCalc_" + std::to_string(tree) + "!A1,1)"), value) << "tree " << tree;
    EXPECT_EQ(boxes_.shown().size(), shown);
  }
}

// A tree of more nodes than a node number can name is an error with a message.
TEST_F(TreeTest, ATreeOfMoreNodesThanItsNumbersCanNameIsAnErrorWithAMessage) {
  TreeSheet chain;
  chain.number = 5;
  chain.settings = "0,5,1,0,0,,0,0,1";
  constexpr int kNodes = 65000;
  for (int k = 1; k < kNodes; ++k)
    chain.nodes.push_back({"1,0,0,1," + std::to_string(k + 1) + "," + std::to_string(k - 1) + ",0,0", "1", "1"});
  chain.nodes.push_back({"4,0,0,0," + std::to_string(kNodes - 1) + ",0,0", "1", "1"});
  WriteTree(chain);
  const vexa::host::Value v = Evaluate("=treeValue(treeCalc_5!A1,1)");
  ASSERT_TRUE(v.isError());
  EXPECT_EQ(v.error(), ErrorCode::Value);
  ASSERT_FALSE(boxes_.shown().empty());
  EXPECT_EQ(boxes_.shown().back().text, "Tree 5: the tree has 65000 nodes; a tree can have at most 32767.");
}

TEST_F(TreeTest, UnusableTreeReferencesNodesAndBranchesGiveValueErrors) {
  WriteTree(SmallTree(5));
  for (const char* formula : {"=treeValue(#REF!,1)", "=treeValue(\"x\",1)", "=treeValue(treeCalc_5!A1,4)",
                              "=treeValue(treeCalc_5!A1+7,1)", "=treeProbability(-3,1)", "=treeDecision(1E+300,1)"}) {
    const vexa::host::Value v = Evaluate(formula);
    ASSERT_TRUE(v.isError()) << formula;
    EXPECT_EQ(v.error(), ErrorCode::Value) << formula;
  }
  // The same tree reference from a later evaluation still names the tree.
  const double first = Number("=treeCalc_5!A1");
  WriteTree(SmallTree(5));
  const double second = Number("=treeCalc_5!A1");
  EXPECT_EQ(std::fmod(second - first, 25600.0), 0.0);
  EXPECT_GT(second, first);
  // Outside an evaluation BranchVal answers 0.
  EXPECT_EQ(Number("=BranchVal(2)"), 0);
}

}  // namespace
}  // namespace trees_test
