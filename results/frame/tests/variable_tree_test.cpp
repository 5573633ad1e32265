// The tree of outputs and inputs: node keys and their variables, captions, groups per workbook and range, the
// names of unnamed ranges, the rebuild deferred while the window is minimised, and the tree's right-click
// pop-up and report commands on a variable.
#include <QMdiSubWindow>
#include <QMenu>

#include <cstdlib>
#include <map>

#include <vexa/ui/status_bar.h>
#include <vexa/ui/tab_strip.h>
#include <vexa/ui/tree_view.h>

#include "model_definition.h"
#include "result_windows_fixture.h"
#include "sheet_tabs.h"
#include "tool_states.h"
#include "tree_commands.h"
#include "variable_tree.h"

namespace vxkrslts {
namespace {

// Outputs then inputs as the model reader sees them: each with its own cell, sheet and workbook.
struct Cell {
  // An empty rangeName puts an output in no range; inputs leave it empty.
  std::string name, address, sheet, book, rangeName;
};

// Feeds the model reader from two plain vectors. The position it hands out for a variable carries
// the variable's number in its cell part, positive for outputs and negative for inputs, and
// cellPosition turns it back into the record.
class TwoWorkbookModel : public ModelSource {
 public:
  std::vector<Cell> outputs, inputs;
  // The inputs come first in Counts, the reverse of the order of the vectors.
  Counts counts() override { return {static_cast<int32_t>(inputs.size()), static_cast<int32_t>(outputs.size())}; }
  std::optional<OutputInfo> outputInfo(int32_t n) override {
    // Variables are numbered from 1 and the vector from 0; at() throws if the reader asks for a
    // number out of range.
    const Cell& c = outputs.at(n - 1);
    return OutputInfo{{1, 1, n}, !c.rangeName.empty(), c.name, c.rangeName};
  }
  std::optional<InputInfo> inputInfo(int32_t n) override {
    return InputInfo{{1, 1, -n}, 1, 16, inputs.at(n - 1).name, 1};
  }
  std::optional<CellPosition> cellPosition(const Position& p) override {
    // Cell 2 is outputs[1] and cell -2 is inputs[1], since -(-2) - 1 = 1. Zero is not used, which
    // keeps the two kinds apart.
    const Cell& c = p.cell > 0 ? outputs.at(p.cell - 1) : inputs.at(-p.cell - 1);
    return CellPosition{c.address, p.cell > 0 ? "=1" : "=VexaNormal(1,2)", c.book, c.sheet};
  }
  int32_t saveInputSamplesMode() override { return 2; }
};

// Appends the records after the slot 0 that a new ResultLists holds, then derives the counts from
// the sizes: 20 outputs give 21 slots and an OutputCount of 20.
ResultLists ListsOf(std::vector<OutputResultRecord> outputs, std::vector<InputResultRecord> inputs = {}) {
  ResultLists lists;
  for (auto& o : outputs) lists.outputs.push_back(std::move(o));
  for (auto& in : inputs) lists.inputs.push_back(std::move(in));
  lists.OutputCount = static_cast<int32_t>(lists.outputs.size() - 1);
  lists.InputCount = static_cast<int32_t>(lists.inputs.size() - 1);
  return lists;
}

// Range 0 puts the output in no range. The tests change the cell or name afterwards where it
// matters.
OutputResultRecord Output(std::string name, int16_t range = 0, std::string book = "Model.xlsx") {
  OutputResultRecord o;
  o.Name = std::move(name);
  o.RangeNumber = range;
  o.WorkbookName = std::move(book);
  o.Cell = "C1";
  o.SheetName = "Sheet1";
  return o;
}

InputResultRecord Input(std::string name, std::string book = "Model.xlsx") {
  InputResultRecord in;
  in.Name = std::move(name);
  in.WorkbookName = std::move(book);
  in.Cell = "B1";
  in.SheetName = "Sheet1";
  return in;
}

TEST(VariableTreeKeys, KeysDecodeToOutputsInputsAndRanges) {
  std::vector<OutputResultRecord> outputs(20, Output("x"));
  outputs[1].RangeNumber = outputs[4].RangeNumber = 3;  // outputs 2 and 5 in range 3
  outputs[11].Name = "Total";
  // With 20 outputs and 5 inputs, i3 is variable 20 + 3 = 23, while o21 and i9 are out of range
  // and give 0. A range gives its first output negated, -2 for r3. Just the number in a key
  // counts: o4_Cost is 4 although output 4 is named x.
  const ResultLists lists = ListsOf(outputs, std::vector<InputResultRecord>(5, Input("Rate")));
  // clang-format off
  const std::map<std::string, int32_t> cases = {
      {"r3", -2},  {"r9", 0},           {"o12_Total", 12},     {"o4_Cost", 4},  {"i3_Rate", 23},
      {"i4_Cost", 24}, {"Outputs_Model.xlsx", 0}, {"Inputs_Model.xlsx", 0}, {"i9_Rate", 0}, {"o21_x", 0},
      {"x", 0},   {"", 0},
  };
  // clang-format on
  for (const auto& [key, variable] : cases) EXPECT_EQ(VariableOfTreeKey(key, lists), variable) << key;
  // With ten outputs an input key counts after them.
  const ResultLists ten =
      ListsOf(std::vector<OutputResultRecord>(10, Output("x")), {Input("a"), Input("b"), Input("c"), Input("Cost")});
  EXPECT_EQ(VariableOfTreeKey("i4_Cost", ten), 14);
  EXPECT_EQ(TreeKeyOfVariable(14, ten), "i4_Cost");
  // The way back takes the name from the record, so the key is the one the tree uses. Variable 0
  // has no node and gives an empty key.
  EXPECT_EQ(TreeKeyOfVariable(12, lists), "o12_Total");
  EXPECT_EQ(TreeKeyOfVariable(-2, lists), "r3");
  EXPECT_EQ(TreeKeyOfVariable(0, lists), "");
}

TEST(VariableTreeKeys, CaptionsJoinCellAndNameWithTheSheetOnSeveralSheets) {
  // The dash appears only with a name, and the sheet only when the last argument says that several
  // sheets are in use.
  EXPECT_EQ(VariableCaption("C10", "Profit", "Sheet1", false), "C10- Profit");
  EXPECT_EQ(VariableCaption("C11", "", "Sheet1", false), "C11");
  EXPECT_EQ(VariableCaption("C10", "Profit", "Plan", true), "Plan!C10- Profit");
  EXPECT_EQ(VariableCaption("C11", "", "Plan", true), "Plan!C11");
}

class VariableTreeTest : public ResultWindowsTest {
 protected:
  vexa::ui::TreeView& tree() { return window().tree(); }
  std::string under(const std::string& key) { return tree().parentKey(key); }
};

// A run of a model over two workbooks: outputs of Plan.xlsx in a named range and alone, then one of
// Costs.xlsx, then Plan.xlsx again; inputs of both workbooks.
TEST_F(VariableTreeTest, TheTreeOfATwoWorkbookRunGroupsEveryVariableByWorkbookAndRange) {
  TwoWorkbookModel model;
  // Plan.xlsx returns after Costs.xlsx, so Cash has to find the group made earlier instead of
  // opening a second one. The third output has no name, which leaves its key ending in the
  // underscore.
  model.outputs = {{"Profit", "$C$10", "Plan", "Plan.xlsx", "Years"},
                   {"Margin", "$C$11", "Plan", "Plan.xlsx", "Years"},
                   {"", "$C$12", "Plan", "Plan.xlsx", "Years"},
                   {"Cost", "$D$4", "Costs", "Costs.xlsx", ""},
                   {"Cash", "$C$20", "Plan", "Plan.xlsx", ""}};
  model.inputs = {{"Rate", "$B$2", "Plan", "Plan.xlsx", ""}, {"Price", "$B$3", "Costs", "Costs.xlsx", ""}};
  window().show();
  // The reader fills the lists from the model, and the tree is built from the lists alone, so this
  // order matters.
  ReadModelDefinition(model, program.lists, program.settings, 1);
  BuildVariableTree(program);
  vexa::ui::testing::settle();

  const std::map<std::string, std::pair<std::string, std::string>> nodes = {
      // key: parent key, text
      {"Outputs_Plan.xlsx", {"", "Outputs: Plan.xlsx"}},
      {"Outputs_Costs.xlsx", {"", "Outputs: Costs.xlsx"}},
      {"Inputs_Plan.xlsx", {"", "Inputs: Plan.xlsx"}},
      {"Inputs_Costs.xlsx", {"", "Inputs: Costs.xlsx"}},
      {"r1", {"Outputs_Plan.xlsx", "Years"}},
      {"o1_Profit", {"r1", "Plan!C10- Profit"}},
      {"o2_Margin", {"r1", "Plan!C11- Margin"}},
      {"o3_", {"r1", "Plan!C12"}},
      {"o4_Cost", {"Outputs_Costs.xlsx", "Costs!D4- Cost"}},
      {"o5_Cash", {"Outputs_Plan.xlsx", "Plan!C20- Cash"}},
      {"i1_Rate", {"Inputs_Plan.xlsx", "Plan!B2- Rate"}},
      {"i2_Price", {"Inputs_Costs.xlsx", "Costs!B3- Price"}},
  };
  // Four groups, one range, five outputs and two inputs make 12. The count catches an extra node,
  // which the loop over the expected keys would miss.
  EXPECT_EQ(tree().nodeCount(), static_cast<int>(nodes.size()));
  for (const auto& [key, place] : nodes) {
    EXPECT_EQ(under(key), place.first) << key;
    EXPECT_EQ(tree().text(key), place.second) << key;
    // The expected variable follows from the first letter: o5 is 5, i2 is 5 + 2 = 7 and r1 is -1,
    // as it starts at output 1. Group keys begin with a capital letter and give 0.
    EXPECT_EQ(VariableOfTreeKey(key, program.lists), key[0] == 'o'   ? std::stoi(key.substr(1))
                                                     : key[0] == 'i' ? 5 + std::stoi(key.substr(1))
                                                     : key[0] == 'r' ? -1
                                                                     : 0)
        << key;
  }
  EXPECT_TRUE(tree().bold("Outputs_Plan.xlsx"));
  EXPECT_TRUE(tree().expanded("Outputs_Costs.xlsx"));
  EXPECT_TRUE(tree().expanded("r1"));
  EXPECT_EQ(tree().firstVisible(), "Outputs_Plan.xlsx");
  EXPECT_TRUE(window().tools().tool("ID_NewStatisticsWindow")->enabled);
  shoot("vxkrslts_variable_tree");
}

TEST_F(VariableTreeTest, UnnamedRangesAreNamedInOrderAndOneWorkbookHasPlainGroupTexts) {
  std::vector<OutputResultRecord> outputs = {Output("A", 1),     Output("B", 1), Output("C", 1),
                                             Output("Named", 2), Output("D", 3), Output("E", 3)};
  // The local vector counts from 0, so outputs[3] is output 4, the one in range 2. The changes
  // have to come before ListsOf, which works on a copy.
  outputs[0].Cell = "C10";
  outputs[0].Name = "Profit";
  outputs[1].Cell = "C11";
  outputs[1].Name = "";
  outputs[3].RangeName = "Quarters";
  outputs[3].PositionInRange = 7;
  program.lists = ListsOf(outputs);
  BuildVariableTree(program);
  const auto& o = program.lists.outputs;
  EXPECT_EQ(tree().text("r1"), "Range 1");
  EXPECT_EQ(tree().text("r2"), "Quarters");
  // Unnamed ranges are counted by themselves: range 3 is the second without a name and becomes
  // "Range 2", although the named range has the number 2.
  EXPECT_EQ(tree().text("r3"), "Range 2");
  // Outputs of unnamed ranges are numbered 1, 2, 3 and then 1, 2 again. The 7 set above stays,
  // because the named range keeps the positions it came with.
  EXPECT_EQ((std::vector<int32_t>{o[1].PositionInRange, o[2].PositionInRange, o[3].PositionInRange,
                                  o[4].PositionInRange, o[5].PositionInRange, o[6].PositionInRange}),
            (std::vector<int32_t>{1, 2, 3, 7, 1, 2}));
  // The name made up for the range is written into the output records, not just into the node's
  // text.
  EXPECT_EQ(o[5].RangeName, "Range 2");
  EXPECT_EQ(tree().text("o1_Profit"), "C10- Profit");
  EXPECT_EQ(tree().text("o2_"), "C11");
  // The key keeps the workbook's name even when the text leaves it out, so lookups work the same
  // with one workbook or several.
  EXPECT_EQ(tree().text("Outputs_Model.xlsx"), "Outputs");
  EXPECT_EQ(under("o5_D"), "r3");
}

TEST_F(VariableTreeTest, WithoutOutputsTheFirstInputsGroupComesFirst) {
  program.lists = ListsOf({}, {Input("Rate", "B.xlsx"), Input("Price", "A.xlsx"), Input("Qty", "B.xlsx")});
  // Set by hand here, since the lists do not come through the model reader in this test.
  program.lists.SeveralWorkbooks = -1;
  BuildVariableTree(program);
  // Groups stand in the order in which their first variable appears, not by name: B.xlsx comes
  // before A.xlsx. Two groups and three inputs make the five nodes.
  EXPECT_EQ(tree().firstVisible(), "Inputs_B.xlsx");
  EXPECT_EQ(under("i3_Qty"), "Inputs_B.xlsx");
  EXPECT_EQ(tree().nodeCount(), 5);
}

TEST_F(VariableTreeTest, ABuildWhileMinimisedIsDoneAgainAtTheRestoreAndExpandsTheGroups) {
  program.lists = ListsOf({Output("Profit", 1), Output("Cost", 1)});
  window().showMinimized();
  // The window has to have handled the change of state before the build, or the build would not
  // find it minimised.
  vexa::ui::testing::settle();
  BuildVariableTree(program);
  EXPECT_EQ(program.treeRebuildPending, 1);
  // The name is part of the key, so finding o2_Costs later proves that the nodes were made again
  // from the records and not merely shown.
  program.lists.outputs[2].Name = "Costs";  // the records change before the restore
  tree().setExpanded("Outputs_Model.xlsx", false);
  EnsureTreeExpanded(program);
  EXPECT_TRUE(tree().expanded("Outputs_Model.xlsx"));
  // Collapsed so that the check after the restore shows the rebuild itself expanding the range.
  tree().setExpanded("r1", false);
  window().showNormal();
  vexa::ui::testing::settle();
  EXPECT_EQ(program.treeRebuildPending, 0);
  EXPECT_TRUE(tree().contains("o2_Costs"));
  EXPECT_TRUE(tree().expanded("r1"));
  // The rebuild leaves the first group as the one selected node.
  EXPECT_EQ(tree().selectedKeys(), std::vector<std::string>{"Outputs_Model.xlsx"});
}

// Three outputs and one input: Profit and Cost form range 1, Cash stands alone, and Rate is
// variable 3 + 1 = 4. The right click sets the selected tree variable and refills the pop-up's
// band, which the tests then read.
class TreePopupTest : public VariableTreeTest {
 protected:
  void SetUp() override {
    std::vector<OutputResultRecord> outputs = {Output("Profit", 1), Output("Cost", 1), Output("Cash")};
    outputs[0].Cell = "C10";
    outputs[1].Cell = "C11";
    outputs[2].Name = std::string(200, 'W');  // wider than the tree panel
    program.lists = ListsOf(outputs, {Input("Rate")});
    program.SimulationCount = 1;
    program.resultsAvailable = 1;  // the report windows open only over results
    window().show();
    BuildVariableTree(program);
    // Comes after the tree is built, so that the report tools start out enabled as they are after
    // a run.
    SetResultToolsEnabled(program, true);
    vexa::ui::testing::settle();
  }
  // Reads the band behind the menu, which stays filled after the pop-up is hidden.
  std::vector<std::string> popupTools() { return window().tools().band("ID_TreePopupMenu")->tools; }
  bool enabled(const char* tool) { return window().tools().tool(tool)->enabled; }
  bool rightClick(const std::string& key) {
    return vexa::ui::testing::selectTreeNode(tree(), key, Qt::NoModifier, Qt::RightButton);
  }
  // An open pop-up takes the mouse for itself, so the tests hide it before they click elsewhere.
  // Without a menu there is nothing to do.
  void closePopup() {
    if (QMenu* menu = window().toolbar().menu("ID_TreePopupMenu")) menu->hide();
  }
  TreeCommands& commands() { return window().treeCommands(); }
  void resetTreePopup() { commands().resetTreePopupStatus(); }
};

TEST_F(TreePopupTest, ARightClickOnARangeOffersTheSummaryGraphButNoDistributionGraphs) {
  ASSERT_TRUE(rightClick("r1"));
  // The right button's press and release through the tree's view show the pop-up, not only prepare it.
  QMenu* popup = window().toolbar().menu("ID_TreePopupMenu");
  ASSERT_NE(popup, nullptr);
  EXPECT_TRUE(popup->isVisible());
  closePopup();
  // Range 1 starts at output 1, so its variable is -1.
  EXPECT_EQ(program.selection.selectedTreeVariable, -1);
  EXPECT_TRUE(program.selection.useTreeVariable);
  EXPECT_EQ(popupTools(), (std::vector<std::string>{"ID_SummaryGraph", "ID_AddOverlay", "ID_FitInVxkModel"}));
  EXPECT_TRUE(enabled("ID_SummaryGraph"));
  EXPECT_FALSE(enabled("ID_FitInVxkModel"));
  EXPECT_FALSE(enabled("ID_AddOverlay"));

  ASSERT_TRUE(rightClick("o3_" + std::string(200, 'W')));  // an output in no range
  closePopup();
  EXPECT_EQ(popupTools(), (std::vector<std::string>{"ID_HistogramPopup", "ID_CumulativePopup", "ID_GraphTornado",
                                                    "ID_SummaryGraph", "ID_AddOverlay", "ID_FitInVxkModel"}));
  // The summary graph needs a range, and this output has none; the tornado and the fit need a
  // single output, so they are the reverse of the range's case above.
  EXPECT_FALSE(enabled("ID_SummaryGraph"));
  EXPECT_TRUE(enabled("ID_GraphTornado"));
  EXPECT_TRUE(enabled("ID_FitInVxkModel"));
  // Its name is wider than the panel: the pop-up stops at the panel's right edge, on the row clicked.
  const QWidget& panel = window().treePanel();
  EXPECT_EQ(commands().popupPosition().x(), panel.mapToGlobal(QPoint(panel.width(), 0)).x());
  const QRect row = tree().nodeRect("o3_" + std::string(200, 'W'));
  EXPECT_GE(commands().popupPosition().y(), tree().mapToGlobal(row.topLeft()).y());
  EXPECT_LE(commands().popupPosition().y(), tree().mapToGlobal(row.bottomLeft()).y());

  // A group node offers nothing: the last variable stays.
  ASSERT_TRUE(rightClick("Outputs_Model.xlsx"));
  // Still 3, the variable of Cash from the click before.
  EXPECT_EQ(program.selection.selectedTreeVariable, 3);
}

// The pop-up opens on the row the user right-clicked, beside the node's text, however tall the bars above the
// tree are.
TEST_F(TreePopupTest, ThePopUpOpensOnTheClickedRowBesideTheNodesText) {
  // These captions are short enough for the panel, so the pop-up is placed by the text and not
  // stopped at the panel's edge.
  for (const std::string key : {"o1_Profit", "o2_Cost", "i1_Rate"}) {
    SCOPED_TRACE(key);
    ASSERT_TRUE(rightClick(key));
    QMenu* popup = window().toolbar().menu("ID_TreePopupMenu");
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(popup->isVisible());
    const QRect row = tree().nodeRect(key);
    const QPoint rowTop = tree().mapToGlobal(row.topLeft()), rowBottom = tree().mapToGlobal(row.bottomLeft());
    const QPoint shown = popup->geometry().topLeft();
    EXPECT_GE(shown.y(), rowTop.y());
    EXPECT_LE(shown.y(), rowBottom.y());
    // The menu's left edge is the row's left edge plus the width of the text, so the menu does not
    // cover the caption.
    EXPECT_EQ(shown.x(), rowTop.x() + tree().textWidth(tree().text(key)));
    closePopup();
  }
}

TEST_F(TreePopupTest, ARightClickOnAnInputListsItsOpenGraphsWithTheirTabs) {
  // The last argument is the variable graphed: 4 is Rate. Graph 2 shows Profit, variable 1, and so
  // must not appear in Rate's list.
  QMdiSubWindow* rateGraph = openGraph(1, "Graph 1 - Rate", 4);
  // Type 0 with display 1 is the pair whose picture is that of ID_GraphHisto, compared below.
  rateGraph->setProperty(kGraphTypeProperty, 0);
  rateGraph->setProperty(kGraphDisplayProperty, 1);
  openGraph(2, "Graph 2 - Profit", 1);
  // Graph 3 waits on the second tab; graph 4 there is kept off the list.
  window().sheets().activateTab(1);
  QMdiSubWindow* hiddenRate = openGraph(3, "Graph 3 - Rate", 4);
  openGraph(4, "Graph 4 - Rate", 4)->setProperty(kGraphOffPopupProperty, true);
  window().sheets().activateTab(0);
  vexa::ui::testing::settle();
  EXPECT_FALSE(hiddenRate->isVisible());
  EXPECT_TRUE(rateGraph->isVisible());

  ASSERT_TRUE(rightClick("i1_Rate"));
  closePopup();
  EXPECT_EQ(program.selection.selectedTreeVariable, 4);
  // The graph entries are numbered by their place in the menu, so graph 3 becomes
  // ID_TreePopupMenu2. A graph hidden on another tab is listed all the same.
  EXPECT_EQ(popupTools(),
            (std::vector<std::string>{"ID_HistogramPopup", "ID_CumulativePopup", "ID_GraphTornado", "ID_SummaryGraph",
                                      "ID_AddOverlay", "ID_FitInVxkModel", "ID_TreePopupMenu1", "ID_TreePopupMenu2"}));
  EXPECT_FALSE(enabled("ID_SummaryGraph"));
  EXPECT_FALSE(enabled("ID_GraphTornado"));
  const auto* first = window().tools().tool("ID_TreePopupMenu1");
  EXPECT_EQ(first->caption, "Graph 1 - Rate [Tab 1]");
  EXPECT_EQ(first->id, 30000);
  EXPECT_TRUE(first->beginGroup);
  EXPECT_EQ(first->picture, window().tools().tool("ID_GraphHisto")->picture);
  EXPECT_EQ(window().tools().tool("ID_TreePopupMenu2")->caption, "Graph 3 - Rate [Tab 2]");

  // Choosing the graph of the other tab goes to that tab and activates it.
  ASSERT_TRUE(vexa::ui::testing::clickTool(window().toolbar(), "ID_TreePopupMenu2"));
  // The strip counts tabs from 0, while the caption shows the same tab as Tab 2.
  EXPECT_EQ(window().sheetTabStrip().activeTab(), 1);
  EXPECT_EQ(area().activeSubWindow(), hiddenRate);
  shoot("vxkrslts_tree_and_tabs");
}

TEST_F(TreePopupTest, AReportToolAfterARightClickOpensTheReportOnThatVariable) {
  ASSERT_TRUE(rightClick("o2_Cost"));
  closePopup();
  ASSERT_TRUE(vexa::ui::testing::clickTool(window().toolbar(), "ID_NewStatisticsWindow"));
  QMdiSubWindow* summary = FindChildWindow(area(), "Summary Statistics");
  ASSERT_NE(summary, nullptr);
  EXPECT_TRUE(summary->isVisible());
  // The window's tag is the variable it reports on, 2 for Cost.
  EXPECT_EQ(WindowTag(*summary), 2);
  EXPECT_EQ(tree().selectedKeys(), std::vector<std::string>{"o2_Cost"});
  // The report command uses up the variable of the right click. Were it kept, the next command
  // would act on it again.
  EXPECT_FALSE(program.selection.useTreeVariable);
  EXPECT_EQ(program.selection.selectedTreeVariable, 0);
  // The command has released the screen lock as often as it took it, so the windows can redraw.
  EXPECT_EQ(program.screenLock.depth(), 0);

  // Without a right click first the tool opens the window and leaves its variable.
  ASSERT_TRUE(vexa::ui::testing::clickTool(window().toolbar(), "ID_NewStatisticsWindow"));
  EXPECT_EQ(WindowTag(*summary), 2);
  // Moves the window already open to another variable: Rate, 3 + 1 = 4.
  commands().activateDataFromTreeControl("i1_Rate", 1, false);
  EXPECT_EQ(WindowTag(*summary), 4);
}

// Opening the Insert menu sets its graph entries for the variable of the tree's first selected node, which the
// next graph or report command then uses; the Results menu's Fit follows the same node.
TEST_F(TreePopupTest, TheInsertAndResultsMenusAreSetUpFromTheTreesSelection) {
  const std::string cash = "o3_" + std::string(200, 'W');
  struct Case {
    std::string node;
    int32_t variable;
    bool newGraph, summary, tornado, histogram, fit;
  };
  // The range allows the new and the summary graph but no tornado, histogram or fit. The group has
  // variable 0, which turns off the new graph and the fit and leaves the other three enabled.
  const Case cases[] = {
      {"o1_Profit", 1, true, true, true, true, true},             // an output of a range
      {cash, 3, true, false, true, true, true},                   // an output in no range
      {"i1_Rate", 4, true, false, false, true, true},             // an input
      {"r1", -1, true, true, false, false, false},                // the range
      {"Outputs_Model.xlsx", 0, false, true, true, true, false},  // a group: no variable
  };
  // Sends the signal that sets the menu up, without opening the menu, which would wait for a user.
  const auto open = [&](const char* band) {
    QMenu* menu = window().toolbar().menu(band);
    ASSERT_NE(menu, nullptr) << band;
    emit menu->aboutToShow();
  };
  // Reports whether the key is now the one selected node, so that a key missing from the tree
  // fails the case at once.
  const auto selectOnly = [&](const std::string& key) {
    for (const std::string& selected : tree().selectedKeys()) tree().setSelected(selected, false);
    tree().setSelected(key, true);
    return tree().selectedKeys() == std::vector<std::string>{key};
  };
  for (const Case& c : cases) {
    // Clears what the previous case left behind, so the variable checked below can come only from
    // this case's node.
    resetTreePopup();
    ASSERT_TRUE(selectOnly(c.node)) << c.node;
    open("InsertMenu");
    EXPECT_EQ(program.selection.selectedTreeVariable, c.variable) << c.node;
    EXPECT_EQ(program.selection.useTreeVariable, c.variable != 0) << c.node;
    EXPECT_EQ(enabled("ID_VexaNewGraph"), c.newGraph) << c.node;
    EXPECT_EQ(enabled("ID_SummaryGraph"), c.summary) << c.node;
    EXPECT_EQ(enabled("ID_GraphTornado"), c.tornado) << c.node;
    EXPECT_EQ(enabled("ID_NewGraphHisto"), c.histogram) << c.node;
    if (c.variable != 0) {
      EXPECT_FALSE(enabled("ID_AddOverlay")) << c.node;
    }
    open("ResultsMenu");
    EXPECT_EQ(enabled("ID_FitInVxkModel"), c.fit) << c.node;
  }

  // The tip shows once per opening, when the Graph entry is under the pointer, and goes when the menu closes.
  resetTreePopup();
  ASSERT_TRUE(selectOnly("o2_Cost"));
  const vexa::ui::StatusBar& bar = window().statusPanels();
  // The text and the width are kept because the tip replaces both for a while, widening the panel
  // to the whole bar.
  const std::string before = bar.text("ActionLabel");
  const int width = bar.panelWidth("ActionLabel");
  open("InsertMenu");
  // Stands for the pointer moving over the Graph entry; the tip waits for this and does not show
  // at the opening itself.
  emit window().toolbar().toolHighlighted("ID_VexaNewGraph");
  EXPECT_EQ(bar.text("ActionLabel"),
            "Tip: You can also right-click on any item in the Explorer or row or column header to graph.");
  EXPECT_TRUE(bar.bold());
  EXPECT_EQ(bar.panelWidth("ActionLabel"), bar.width());
  shoot("vxkrslts_insert_menu_tip");
  emit window().toolbar().menu("InsertMenu")->aboutToHide();
  EXPECT_EQ(bar.text("ActionLabel"), before);
  EXPECT_FALSE(bar.bold());
  EXPECT_EQ(bar.panelWidth("ActionLabel"), width);
  emit window().toolbar().toolHighlighted("ID_VexaNewGraph");
  EXPECT_EQ(bar.text("ActionLabel"), before) << "once per opening";

  // The report tool after the menu opens the report on the menu's variable.
  open("InsertMenu");
  ASSERT_TRUE(vexa::ui::testing::clickTool(window().toolbar(), "ID_NewStatisticsWindow"));
  QMdiSubWindow* summary = FindChildWindow(area(), "Summary Statistics");
  ASSERT_NE(summary, nullptr);
  EXPECT_EQ(WindowTag(*summary), 2);
}

// The commands known by two names: the toolbar's new-graph drop-down and the tab strip's Insert.
TEST_F(TreePopupTest, TheAliasesInsertATabAndGraphTheSelectionAfterResettingThePopup) {
  const int tabs = window().sheetTabStrip().count();
  emit window().toolbar().toolClicked("ID_TabInsert");
  EXPECT_EQ(window().sheetTabStrip().count(), tabs + 1);

  // The drop-down graphs the tree's selection, not the output the pop-up was opened on before.
  ASSERT_TRUE(rightClick("o1_Profit"));
  closePopup();
  ASSERT_TRUE(program.selection.useTreeVariable);
  ASSERT_EQ(program.selection.selectedTreeVariable, 1);
  for (const std::string& selected : tree().selectedKeys()) tree().setSelected(selected, false);
  tree().setSelected("o2_Cost", true);
  // A copy taken before the command; the one graph more in the later list is the one the drop-down
  // made, found at the end.
  const std::vector<int32_t> before = program.graphWindows().definitions().liveGraphs();
  emit window().toolbar().toolClicked("ID_GraphDropdown");
  // The pop-up's variable is reset, so the graph below can have got its variable from the tree's
  // selection alone.
  EXPECT_FALSE(program.selection.useTreeVariable);
  EXPECT_EQ(program.selection.selectedTreeVariable, 0);
  const std::vector<int32_t> after = program.graphWindows().definitions().liveGraphs();
  ASSERT_EQ(after.size(), before.size() + 1);
  const graphs::ResultGraphRecord& graph = program.graphWindows().definitions().record(after.back());
  EXPECT_EQ(graph.variableKind, graphs::kOutputVariable);
  EXPECT_EQ(std::abs(graph.variableNumber), 2) << "Cost, the selection";
  EXPECT_EQ(graph.graphType, graphs::kHistogram);
}

TEST(GraphPictures, EachGraphTakesThePictureOfItsFormatTool) {
  // Type 0 takes its picture by display, types 1 and 2 by style, where 4 is an area and 2 a line,
  // and types 3 and 4 have one picture. A combination without a tool, such as display 9 or style
  // 3, gives an empty name.
  struct Case {
    int16_t type, display, style;
    const char* tool;
  };
  // clang-format off
  const Case cases[] = {{0, 1, 0, "ID_GraphHisto"},          {0, 2, 0, "ID_GraphArea"},
                        {0, 3, 0, "ID_GraphHistoFitted"},    {1, 0, 1, "ID_GraphCumulAscendArea"},
                        {1, 0, 4, "ID_GraphCumulAscendArea"}, {1, 0, 2, "ID_CumulAscendLine"},
                        {2, 0, 4, "ID_GraphCumulDescendArea"}, {2, 0, 2, "ID_CumulDescendLine"},
                        {3, 0, 0, "ID_SummaryGraph"},        {4, 0, 0, "ID_GraphTornado"},
                        {0, 9, 0, ""},                       {1, 0, 3, ""}};
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(GraphPictureTool(c.type, c.display, c.style), c.tool) << c.type << c.style;
}

}  // namespace
}  // namespace vxkrslts
