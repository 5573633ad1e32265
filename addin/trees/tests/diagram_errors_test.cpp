// Diagrams that cannot be evaluated: description sheets that cannot describe a diagram fail to load with a
// message that says why, and tables conditioned on each other are refused before the revision would recurse
// without end.
#include <functional>
#include <string>

#include "tree_fixture.h"

namespace trees_test {
namespace {

using MakeTable = int16_t(const char*, int16_t, int16_t, const char*, int32_t, int32_t*, uint16_t*, int16_t*);

// Fifteen two-state uncertainties condition a sixteenth: 2^16 combinations.
DiagramSheet SixteenDimensions(int number) {
  DiagramSheet d;
  d.number = number;
  d.settings = "2,0,0,,0,0,1";
  for (int i = 1; i <= 16; ++i) {
    d.nodes.push_back(DiagramNode{1, 0, 0, "U" + std::to_string(i), {"a", "b"}});
    // Node 16 gets no arc to itself, yet its own two states are a dimension of its table too,
    // which makes 2 * 2^15 = 65536 combinations against the limit of 32767.
    if (i < 16) d.arcs.push_back(DiagramArc{i, 16, 4});
  }
  d.nodes.push_back(DiagramNode{4, 0, 0, "V", {}});
  d.arcs.push_back(DiagramArc{16, 17, 4});
  return d;
}

// A chain of 20 two-state uncertainties before the value: a tree of 2^21 - 1 nodes.
DiagramSheet LongChain(int number) {
  DiagramSheet d;
  d.number = number;
  d.settings = "2,0,0,,0,0,1";
  for (int i = 1; i <= 20; ++i) {
    d.nodes.push_back(DiagramNode{1, 0, 0, "U" + std::to_string(i), {"a", "b"}});
    // The last arc, 20 to 21, leads to the value node added after the loop. Each node has at most
    // one predecessor, so the tables stay small and only the size of the tree, 2097151 nodes, can
    // be refused.
    d.arcs.push_back(DiagramArc{i, i + 1, 4});
  }
  d.nodes.push_back(DiagramNode{4, 0, 0, "V", {}});
  return d;
}

// Each case breaks a fresh medical diagram in one of two ways: edit changes the description before
// it is written, editCells overwrites cells of the finished sheet for faults put straight into the
// cells. The diagram must then give #N/A, and the newest box must contain the reason.
TEST_F(TreeTest, DescriptionSheetsThatCannotDescribeADiagramFailWithTheirReason) {
  const struct {
    const char* name;
    std::function<void(DiagramSheet&)> edit;
    std::function<void(vexa::host::Sheet&)> editCells;
    const char* reason;
  } cases[] = {
      {"more node slots than the sequence holds", nullptr, [](vexa::host::Sheet& s) { s.setValue(7, 4, 201.0); },
       "has 201 node slots"},
      {"an arc to a node that is not there",
       [](DiagramSheet& d) {
         // The medical diagram has four nodes and four arcs, so this becomes arc 5 and its end,
         // node 9, does not exist.
         d.arcs.push_back(DiagramArc{1, 9, 4});
       },
       nullptr, "Arc 5 joins nodes 1 and 9"},
      {"a node listing an arc that is not there", nullptr,
       [](vexa::host::Sheet& s) { s.setValue(11, 4, vexa::host::Value(std::string("1,12,"))); }, "Node 1 lists arc 12"},
      {"an uncertainty without states", nullptr,
       [](vexa::host::Sheet& s) { s.setValue(10, 5, vexa::host::Value(std::string("1,0,0,0,"))); },
       "Node 2 has 0 states"},
      {"decisions that follow each other",
       [](DiagramSheet& d) {
         // The new decision is node 5. The arcs 3 to 5 and 5 to 3 close the cycle.
         d.nodes.push_back(DiagramNode{2, 0, 0, "Retest?", {"Yes", "No"}});
         d.arcs.insert(d.arcs.end(), {DiagramArc{3, 5, 2}, DiagramArc{5, 3, 2}, DiagramArc{5, 4, 4}});
       },
       nullptr, "sequence arcs between the decisions form a cycle"},
      {"a table of 2^16 combinations", [](DiagramSheet& d) { d = SixteenDimensions(d.number); }, nullptr,
       "table of node 16 would have more than 32767 combinations"},
      {"two uncertainties conditioned on each other",
       [](DiagramSheet& d) {
         // The test, node 2, is already conditioned on the disease, node 1; this arc adds the
         // opposite direction.
         d.arcs.push_back(DiagramArc{2, 1, 4});
       },
       nullptr, "back to itself"},
      {"a tree too large to build", [](DiagramSheet& d) { d = LongChain(d.number); }, nullptr,
       "more than 1000000 nodes"},
  };
  // Each case has its own diagram number, as the broken sheets of earlier cases stay in the
  // workbook and are recalculated along with the new one.
  int number = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DiagramSheet diagram = MedicalDiagram(number);
    if (c.edit) c.edit(diagram);
    vexa::host::Sheet& sheet = vexa::addins::writeDiagramSheet(Book("Decisions.xlsx"), diagram);
    if (c.editCells) c.editCells(sheet);
    // Counted after the sheet is written, so the box must come from the recalculation or from
    // reading the result.
    const std::size_t shownBefore = boxes_.shown().size();
    host_.calculateFull();
    const vexa::host::Value value = DiagramResult(number, 1);
    EXPECT_TRUE(value.isError() && value.error() == vexa::host::ErrorCode::NA) << vexa::host::displayText(value);
    const auto shown = boxes_.shown();
    // Stops the test here if no box came, since back() below needs one and would otherwise show
    // the box of an earlier case.
    ASSERT_GT(shown.size(), shownBefore);
    EXPECT_NE(shown.back().text.find(c.reason), std::string::npos) << shown.back().text;
    EXPECT_EQ(shown.back().caption, "DEND Error");
    ++number;
  }
  // The table exports refuse the same sheets.
  int32_t cells = 0;
  // Diagram 2 is the case with the arc to node 9. The capacity of 8 passed below is the length of
  // marks.
  uint16_t dimensions = 0;
  int16_t marks[8];
  Book("Decisions.xlsx").addSheet("Table");
  EXPECT_EQ(Export<MakeTable>("InflMakeTable")("Decisions.xlsx", 2, 1, "[Decisions.xlsx]Table", 8, &cells, &dimensions,
                                               marks),
            1);
}

// A broken diagram is evaluated on every recalculation (in a run, every iteration); its box comes once, and
// again when its error changes.
TEST_F(TreeTest, ABrokenDiagramSaysWhyOnceNotOnEveryRecalculation) {
  // Kept in a variable because the same broken diagram is written again at the end of the test.
  DiagramSheet cyclic = MedicalDiagram(1);
  cyclic.arcs.push_back(DiagramArc{2, 1, 4});
  WriteDiagram(cyclic);
  for (int i = 0; i < 5; ++i) host_.calculateFull();
  ASSERT_EQ(boxes_.shown().size(), 1u);
  EXPECT_NE(boxes_.shown()[0].text.find("back to itself"), std::string::npos);

  // The diagram number stays 1 and only the error differs, which is enough for a second box; the
  // three recalculations after it add no more.
  WriteDiagram(LongChain(1));
  for (int i = 0; i < 3; ++i) host_.calculateFull();
  ASSERT_EQ(boxes_.shown().size(), 2u);
  EXPECT_NE(boxes_.shown()[1].text.find("more than 1000000 nodes"), std::string::npos);

  // Mended and broken again, it says so again.
  WriteDiagram(MedicalDiagram(1));
  // A successful evaluation has to come between the two broken versions: the repeated error has
  // the same text as the first one, and must still be reported again.
  EXPECT_TRUE(DiagramResult(1, 1).isNumber());
  // No calculateFull follows, so writing the sheet must itself lead to the evaluation that shows
  // the third box.
  WriteDiagram(cyclic);
  EXPECT_EQ(boxes_.shown().size(), 3u);
}

// Diagrams have 200 slots, so 250 lies outside them. The structure export answers -2, the same as
// for a diagram that was not evaluated.
TEST_F(TreeTest, ADiagramNumberBeyondTheTablesSlotsIsNotEvaluated) {
  WriteDiagram(MedicalDiagram(250));
  EXPECT_TRUE(DiagramResult(250, 1).isError());
  auto structure = Export<int32_t(const char*, int16_t, int16_t, uint8_t*)>("DendInflTreeStructure");
  EXPECT_EQ(structure("Decisions.xlsx", 250, 0, nullptr), -2);
}

TEST_F(TreeTest, ADiagramWithoutExactlyOneValueNodeIsNotEvaluated) {
  DiagramSheet diagram = MedicalDiagram(1);
  // The outcome, the diagram's only value node, becomes an uncertainty. It is given two states
  // because an uncertainty without states would fail to load for that reason instead.
  diagram.nodes[3].kind = 1;
  diagram.nodes[3].states = {"Good", "Bad"};
  WriteDiagram(diagram);
  EXPECT_TRUE(DiagramResult(1, 1).isError());
  // Result 0 is still a number and no box is shown, unlike the diagrams above whose description
  // fails to load.
  EXPECT_TRUE(DiagramResult(1, 0).isNumber());
  EXPECT_TRUE(boxes_.shown().empty());
}

}  // namespace
}  // namespace trees_test
