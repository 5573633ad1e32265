// The select-variables dialog: its look per purpose, the entries of every list with those chosen at the
// start, the maps back to variables and simulations, the memory of the last choice and the preselected entry.
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <functional>

#include <vexa/ui/tree_view.h>

#include "graph_commands.h"
#include "result_windows_fixture.h"
#include "selection_dialog.h"
#include "variable_selection.h"
#include "variable_tree.h"

namespace vxkrslts {
namespace {

// Outputs Profit in C10 and Cost in C11 (one range), Cash in C12 and Debt in C13 (another); input Rate in B2.
ResultLists Model() {
  ResultLists lists;
  const struct {
    const char* name;
    const char* cell;
    int16_t range;
  } outputs[] = {{"Profit", "C10", 1}, {"Cost", "C11", 1}, {"Cash", "C12", 2}, {"Debt", "C13", 2}};
  // A new ResultLists already holds an unused slot 0, so these records land at 1 to 4: Profit is
  // output 1 and Debt output 4.
  for (const auto& o : outputs) {
    OutputResultRecord record;
    record.Name = o.name;
    record.Cell = o.cell;
    record.RangeNumber = o.range;
    record.RangeName = "R";
    record.WorkbookName = "Model.xlsx";
    lists.outputs.push_back(record);
  }
  InputResultRecord rate;
  rate.Name = "Rate";
  rate.Cell = "B2";
  rate.WorkbookName = "Model.xlsx";
  lists.inputs.push_back(rate);
  // The counts are kept apart from the vectors and leave slot 0 out. Inputs are numbered after the
  // outputs, so Rate is variable 4 + 1 = 5.
  lists.OutputCount = 4;
  lists.InputCount = 1;
  return lists;
}

// Reads the entries and their chosen flags in parallel and returns the chosen texts in list order,
// so a test can compare texts instead of positions.
std::vector<std::string> Chosen(const SelectList& list) {
  std::vector<std::string> chosen;
  for (std::size_t i = 0; i < list.entries.size(); ++i)
    if (list.chosen[i]) chosen.push_back(list.entries[i]);
  return chosen;
}

TEST(SelectionLists, TheGraphListHoldsOutputsAndForGraphsInputsPerSimulation) {
  ResultLists lists = Model();
  // Three slots leave slot 0, Profit and Cost. OutputCount has to be lowered together with the
  // vector, because the two are not tied to each other.
  lists.outputs.resize(3);
  lists.OutputCount = 2;
  EXPECT_EQ(FillGraphVariableList(0, lists, 1).entries,
            (std::vector<std::string>{"C10/ Profit", "C11/ Cost", "(Input) B2/ Rate"}));
  // With two simulations the entries run output by output, both simulations of Profit before those
  // of Cost. The tornado list leaves the input out.
  EXPECT_EQ(FillGraphVariableList(kSelectTornado, lists, 2).entries,
            (std::vector<std::string>{"(Sim#1) C10/ Profit", "(Sim#2) C10/ Profit", "(Sim#1) C11/ Cost",
                                      "(Sim#2) C11/ Cost"}));
  EXPECT_EQ(FillGraphVariableList(2, lists, 2).entries.back(), "(Input-Sim#2) B2/ Rate");
}

TEST(SelectionLists, TheOverlayListChoosesTheGraphsOwnVariableAndItsOutputOverlays) {
  ResultLists lists = Model();
  lists.outputs.resize(3);
  lists.OutputCount = 2;
  CurrentGraphChoice graph;
  graph.variable = 2;
  // The graph's simulation counts from 0 while an overlay's counts from 1. Simulation 1 of
  // variable 2 is therefore "(Sim#2) Cost/C11", and the overlay {1, 1, 0} is "(Sim#1) Profit/C10".
  graph.simulation = 1;
  graph.overlays = {{1, 1, 0}, {2, 1, 1}};  // an output overlay, and an input one that does not count
  const SelectList list = FillOverlayList(lists, 2, &graph);
  EXPECT_EQ(list.entries, (std::vector<std::string>{"(Sim#1) Profit/C10", "(Sim#2) Profit/C10", "(Sim#1) Cost/C11",
                                                    "(Sim#2) Cost/C11"}));
  EXPECT_EQ(Chosen(list), (std::vector<std::string>{"(Sim#1) Profit/C10", "(Sim#2) Cost/C11"}));
  // Without a current graph the entries are still listed, and with one simulation they carry no
  // "(Sim#n)" prefix.
  EXPECT_EQ(FillOverlayList(lists, 1, nullptr).entries, (std::vector<std::string>{"Profit/C10", "Cost/C11"}));
}

TEST(SelectionLists, TheTornadoInputListFollowsTheGraphsSignificantInputs) {
  ResultLists lists = Model();
  InputResultRecord price;
  price.Name = "Price";
  price.Cell = "B3";
  lists.inputs.push_back(price);
  lists.InputCount = 2;
  CurrentGraphChoice graph;
  // Items are separated by # and begin with an input number, and the empty item between the two #
  // is skipped. The list keeps the order of the string: 2-1 gives Price, then 1-0 gives Rate.
  graph.significantInputs = "x#2-1#1-0##9-1";  // the first item is not an input; 9 is none
  graph.displayedInputs = "#1-0#";
  const SelectList list = FillTornadoInputList(lists, &graph);
  EXPECT_EQ(list.entries, (std::vector<std::string>{"Price/B3", "Rate/B2"}));
  EXPECT_EQ(Chosen(list), std::vector<std::string>{"Rate/B2"});
}

TEST(SelectionLists, TheRangeListHasAnEntryPerSimulationAndOneForAll) {
  const ResultLists lists = Model();
  std::vector<SelectListPair> map;
  EXPECT_EQ(FillOutputRangeList(lists, 1, map).entries,
            (std::vector<std::string>{"Profit-C10 to Cost-C11", "Cash-C12 to Debt-C13"}));
  // A pair holds the first output of the range and the simulation. The second range starts at
  // Cash, output 3, hence {3, 1}.
  EXPECT_EQ(map, (std::vector<SelectListPair>{{1, 1}, {3, 1}}));
  const SelectList several = FillOutputRangeList(lists, 2, map);
  EXPECT_EQ(several.entries[0], "(Sim#1) Profit-C10 to Cost-C11");
  EXPECT_EQ(several.entries[2], "(Sim#1 to #2) Profit-C10 to Cost-C11");
  // Simulation -1 stands for all simulations together. That entry follows the single simulations
  // of its own range, before the next range begins.
  EXPECT_EQ(map[2], (SelectListPair{1, -1}));
  // Two ranges with two simulations and one joint entry make 2 * 3 = 6. The map still held two
  // pairs from the first call, so 6 also shows that filling starts from an empty map.
  EXPECT_EQ(map.size(), 6u);
}

// The map held variables in 16 bits: a range beyond output 32767 mapped to a negative variable.
TEST(SelectionLists, TheMapHoldsVariablesBeyondSixteenBits) {
  ResultLists lists;
  // Slot 0 and 40001 outputs. Just the last two get a range number, so the whole list has a single
  // range, starting at output 40000; in 16 signed bits that would read as -25536.
  lists.outputs.resize(40002);
  lists.OutputCount = 40001;
  for (int32_t i : {40000, 40001}) {
    lists.outputs[i].RangeNumber = 1;
    lists.outputs[i].Name = "Year" + std::to_string(i);
  }
  std::vector<SelectListPair> map;
  FillOutputRangeList(lists, 1, map);
  EXPECT_EQ(map, (std::vector<SelectListPair>{{40000, 1}}));
  VariableSelection selection;
  // The path from the tree's selection fills the same kind of map and must hold the large number
  // too, here once per simulation.
  TreeSelectionList(0, {40001}, lists, 2, selection);
  EXPECT_EQ(selection.SelectListMap, (std::vector<SelectListPair>{{40001, 1}, {40001, 2}}));
}

TEST(SelectionLists, TheLookOfTheDialogPerPurpose) {
  // Positions and sizes are in twips, as the dialog converts them to pixels when it is shown.
  struct Case {
    int16_t purpose;
    int32_t treeVariable;
    const char* caption;
    const char* label;
    int width, okLeft, cancelLeft;
    bool options;
  };
  // A tree variable other than 0 changes the label: 3 asks for simulations, and -1, a range, keeps
  // the label passed in. Purpose 7 is 1000 wider than the rest, and both of its buttons move right
  // by the same 1000.
  const Case cases[] = {
      {0, 0, "Graph Results", "Select Variable(s) to Graph:", 3765, 1545, 2580, false},
      {1, 3, "Graph Results", "Select Results to Graph By Simulation:", 3765, 1545, 2580, false},
      {2, -1, "Graph Results", "earlier", 3765, 1545, 2580, false},
      {3, 0, "Graph Tornado", "Select Output(s) to Graph Sensitivities for:", 3765, 1545, 2580, true},
      {5, 0, "Overlay", "Select Variable(s) to Overlay on Current Graph:", 3765, 1545, 2580, false},
      {6, 0, "Variables to Graph", "Select Inputs to Display in Tornado Graph:", 3765, 1545, 2580, false},
      {7, 0, "Graph Output Range Summary", "Select Output Range(s) to Graph:", 4765, 2545, 3580, false},
      {8, 0, "Fit", "Select Variable(s) to Fit in Model Window:", 3765, 1545, 2580, false},
  };
  for (const Case& c : cases) {
    const SelectDialogLayout layout = LayoutSelectDialog(c.purpose, c.treeVariable, "earlier");
    EXPECT_EQ(layout.caption, c.caption) << c.purpose;
    EXPECT_EQ(layout.label, c.label) << c.purpose;
    EXPECT_EQ(layout.width, c.width) << c.purpose;
    EXPECT_EQ(layout.listWidth, c.width - 110) << c.purpose;
    EXPECT_EQ(layout.okLeft, c.okLeft) << c.purpose;
    EXPECT_EQ(layout.cancelLeft, c.cancelLeft) << c.purpose;
    EXPECT_EQ(layout.tornadoOptions, c.options) << c.purpose;
    // The tornado options add their own height and a margin of 1400 below the list; without them
    // the margin is 1300.
    EXPECT_EQ(layout.height, kSelectListHeight + (c.options ? kSensGraphTypeHeight + 1400 : 1300)) << c.purpose;
  }
}

// Runs the real dialog over the four outputs and one input of Model() in three simulations, with
// the tree built from the same lists so that its node keys match the variables.
class SelectionDialogTest : public ResultWindowsTest {
 protected:
  SelectionDialogTest() {
    program.lists = Model();
    program.SimulationCount = 3;
    window().show();
    BuildVariableTree(program);
    vexa::ui::testing::settle();
  }
  // Selecting a key leaves the others selected, so the old selection is cleared first and the tree
  // ends with exactly the keys given.
  void selectInTree(const std::vector<std::string>& keys) {
    for (const std::string& key : window().tree().selectedKeys()) window().tree().setSelected(key, false);
    for (const std::string& key : keys) window().tree().setSelected(key, true);
  }
  // Shows the dialog; while it is up, `act` sees it, then OK (or Cancel) is clicked.
  SelectOutcome show(int16_t purpose, int32_t variable, const std::function<void(QDialog&)>& act,
                     const char* button = "OK_Button") {
    std::vector<std::string> seen;
    // The timer has to be set before the call below, which does not return until the dialog
    // closes. The dialog's own event loop then runs this function, with the dialog as the active
    // modal widget.
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      EXPECT_EQ(dialog->objectName(), "dlgGraphSelect");
      // The checks and choices come before the picture, so that it shows the chosen entries, and
      // the click comes last because it closes the dialog.
      act(*dialog);
      vexa::ui::testing::grabToPng(*dialog, "vxkrslts_select_variables_" + std::to_string(purpose));
      dialog->findChild<QPushButton*>(button)->click();
    });
    return ShowSelectVariablesDialog(program, purpose, variable);
  }
  static QListWidget& list(QDialog& dialog) { return *dialog.findChild<QListWidget*>("graphVarList"); }
  static std::vector<std::string> entries(QDialog& dialog) {
    std::vector<std::string> texts;
    for (int i = 0; i < list(dialog).count(); ++i) texts.push_back(list(dialog).item(i)->text().toStdString());
    return texts;
  }
};

TEST_F(SelectionDialogTest, ATreeSelectionListsEachVariablePerSimulationAndRemembersTheChoice) {
  selectInTree({"o2_Cost", "i1_Rate"});
  program.selection.selectedTreeVariable = 2;
  SelectOutcome outcome = show(0, 2, [](QDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "Graph Results");
    EXPECT_EQ(dialog.findChild<QLabel*>("ListLabel")->text(), "Select Results to Graph By Simulation:");
    EXPECT_EQ(entries(dialog), (std::vector<std::string>{"C11/ Cost (Sim#1)", "C11/ Cost (Sim#2)", "C11/ Cost (Sim#3)",
                                                         "(Input) B2/ Rate (Sim#1)", "(Input) B2/ Rate (Sim#2)",
                                                         "(Input) B2/ Rate (Sim#3)"}));
    EXPECT_TRUE(list(dialog).selectedItems().empty());
    list(dialog).item(1)->setSelected(true);
    list(dialog).item(5)->setSelected(true);
  });
  EXPECT_EQ(outcome.tag, "1");
  const VariableSelection& s = program.selection;
  // Row i of the list belongs to pair i of the map. Rate is variable 5, after the four outputs.
  EXPECT_EQ(s.SelectListMap, (std::vector<SelectListPair>{{2, 1}, {2, 2}, {2, 3}, {5, 1}, {5, 2}, {5, 3}}));
  // The result keeps one pair per row, not just the chosen ones: rows 1 and 5 hold their pairs and
  // a row not chosen holds a default pair.
  ASSERT_EQ(s.SelectListResult.size(), 6u);
  EXPECT_EQ(s.SelectListResult[1], (SelectListPair{2, 2}));
  EXPECT_EQ(s.SelectListResult[5], (SelectListPair{5, 3}));
  EXPECT_EQ(s.SelectListResult[0], SelectListPair{});

  // The memory counts rows from 1, so rows 1 and 5 are remembered at 2 and 6.
  EXPECT_TRUE(s.SelectListMemory[2]);
  EXPECT_TRUE(s.SelectListMemory[6]);

  // Next time the simulations chosen come chosen again, for the first variable.
  show(0, 2, [](QDialog& dialog) {
    // Position 6 is remembered as well, but it lies beyond the three rows of the first variable
    // and is not chosen again.
    ASSERT_EQ(list(dialog).selectedItems().size(), 1);
    EXPECT_TRUE(list(dialog).item(1)->isSelected());
    list(dialog).item(1)->setSelected(false);
  });
  // OK writes the memory anew from the rows chosen at that moment. Position 6 is cleared too, as
  // its row was not chosen this time.
  EXPECT_FALSE(program.selection.SelectListMemory[2]);
  EXPECT_FALSE(program.selection.SelectListMemory[6]);
}

TEST_F(SelectionDialogTest, ARangeFromTheTreeListsEachSimulationAndAllOfThem) {
  // Range 1 is given to the dialog as variable -1, its first output negated, and the entries name
  // the range by that output, Profit.
  selectInTree({"r1"});
  SelectOutcome outcome = show(kSelectRangeSummary, -1, [](QDialog& dialog) {
    EXPECT_EQ(dialog.width(), vexa::ui::twipsToPixels(4765));
    EXPECT_EQ(entries(dialog),
              (std::vector<std::string>{"(Sim#1) Range: C10/ Profit", "(Sim#2) Range: C10/ Profit",
                                        "(Sim#3) Range: C10/ Profit", "(Sim#1 to #3)  Range: C10 / Profit"}));
    list(dialog).item(3)->setSelected(true);
  });
  // The entry for all simulations comes last, after three single ones, and keeps -1 in place of a
  // simulation number.
  EXPECT_EQ(program.selection.SelectListMap.back(), (SelectListPair{1, -1}));
  EXPECT_EQ(program.selection.SelectListMap.size(), 4u);
  EXPECT_EQ(Chosen(outcome.list), std::vector<std::string>{"(Sim#1 to #3)  Range: C10 / Profit"});
  EXPECT_FALSE(program.selection.SelectListMemory[4]) << "a range choice is not remembered";
}

TEST_F(SelectionDialogTest, TheTornadoDialogOffersItsOptionsAndTellsTheChoiceByItsTag) {
  // Variable 0 means no choice from the tree, so every output is listed: 4 outputs in 3
  // simulations make 12 entries, without the input.
  SelectOutcome outcome = show(kSelectTornado, 0, [](QDialog& dialog) {
    EXPECT_TRUE(dialog.findChild<QWidget*>("SensGraphType")->isVisible());
    EXPECT_EQ(entries(dialog).size(), 12u);
    EXPECT_EQ(entries(dialog)[0], "(Sim#1) C10/ Profit");
    dialog.findChild<QAbstractButton*>("BothSensGraphs")->click();
  });
  // The tag carries the kind of tornado graph chosen, here 3 for both, where a plain OK gives 1
  // and Cancel gives 0.
  EXPECT_EQ(outcome.tag, "3");
  outcome = show(
      0, 0,
      [](QDialog& dialog) {
        EXPECT_FALSE(dialog.findChild<QWidget*>("SensGraphType")->isVisible());
        EXPECT_EQ(entries(dialog).back(), "(Input-Sim#3) B2/ Rate");
      },
      "Cancel_Button");
  EXPECT_EQ(outcome.tag, "0");
}

TEST_F(SelectionDialogTest, APreselectedEntryIsChosenWithoutTheDialogAndLeavesTheMemory) {
  selectInTree({"o1_Profit"});
  program.selection.SelectListMemory[3] = true;
  // The preselected entry counts from 1 like the memory. Entry 2 is Sim#2, and the remembered
  // position 3 adds Sim#3 to the choice.
  program.selection.preselectEntry = 2;
  // Called without a timer to click a button: if the dialog did show, this call would wait for a
  // user and the test would not go on.
  const SelectOutcome outcome = ShowSelectVariablesDialog(program, 0, 1);
  EXPECT_EQ(outcome.tag, "1");
  EXPECT_EQ(Chosen(outcome.list), (std::vector<std::string>{"C10/ Profit (Sim#2)", "C10/ Profit (Sim#3)"}));
  EXPECT_EQ(program.selection.SelectListResult[1], (SelectListPair{1, 2}));
  EXPECT_TRUE(program.selection.SelectListMemory[3]);
  EXPECT_FALSE(program.selection.SelectListMemory[2]);
  EXPECT_EQ(program.selection.preselectEntry, 0);
}

// A preselection made for a list of all variables or of a range stayed set and kept every later dialog from
// showing.
TEST_F(SelectionDialogTest, APreselectionServesOneListingWhateverItLists) {
  program.selection.preselectEntry = 1;
  EXPECT_EQ(Chosen(ShowSelectVariablesDialog(program, 0, 0).list), std::vector<std::string>{"(Sim#1) C10/ Profit"});
  EXPECT_EQ(program.selection.preselectEntry, 0);
  // The helper checks that a dialog is up, so this second call also proves that the used
  // preselection no longer suppresses it.
  const SelectOutcome shown = show(
      0, 0, [](QDialog&) {}, "Cancel_Button");
  EXPECT_EQ(shown.tag, "0");
}

TEST_F(SelectionDialogTest, TheOverlayPreparationChoosesTheTreeVariablesWithOneSimulation) {
  program.SimulationCount = 1;
  selectInTree({"o3_Cash", "i1_Rate", "r1"});
  // One simulation gives one entry per output, four in all. Of the three selected nodes just the
  // output is chosen, because the input and the range have no entry in the overlay list.
  const SelectOutcome outcome = PreselectTreeVariables(program, 3);
  EXPECT_EQ(outcome.list.entries.size(), 4u);
  EXPECT_EQ(Chosen(outcome.list), std::vector<std::string>{"Cash/C12"});
  // With several simulations the dialog asks.
  program.SimulationCount = 2;
  selectInTree({"o3_Cash"});
  QTimer::singleShot(0, [] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Overlay");
    dialog->findChild<QPushButton*>("OK_Button")->click();
  });
  EXPECT_EQ(PreselectTreeVariables(program, 3).list.entries,
            (std::vector<std::string>{"C12/ Cash (Sim#1)", "C12/ Cash (Sim#2)"}));
}

TEST_F(SelectionDialogTest, GraphingAfterARunOfSeveralSimulationsAsksForTheSimulations) {
  // One simulation: the first, without a dialog.
  program.SimulationCount = 1;
  auto choices = ChooseSimulations(program, {2}, 0);
  ASSERT_TRUE(choices.has_value());
  ASSERT_EQ(choices->size(), 1u);
  EXPECT_EQ((*choices)[0].variable, 2);
  // The simulation handed to the graphs counts from 0, unlike the pairs of the dialog's map.
  EXPECT_EQ((*choices)[0].simulation, 0);

  // Three: the pop-up's variable (not selected in the tree) in each simulation; the third chosen.
  program.SimulationCount = 3;
  // Another node is selected on purpose: the variable passed in, Cost, must replace it, both in
  // the dialog's entries and in the tree's selection afterwards.
  selectInTree({"i1_Rate"});
  QTimer::singleShot(0, [] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(entries(*dialog), (std::vector<std::string>{"C11/ Cost (Sim#1)", "C11/ Cost (Sim#2)", "C11/ Cost (Sim#3)"}));
    list(*dialog).item(2)->setSelected(true);
    dialog->findChild<QPushButton*>("OK_Button")->click();
  });
  choices = ChooseSimulations(program, {2}, 0);
  ASSERT_TRUE(choices.has_value());
  ASSERT_EQ(choices->size(), 1u);
  EXPECT_EQ((*choices)[0].variable, 2);
  // Row 2 is Sim#3, which becomes simulation 2 when counted from 0.
  EXPECT_EQ((*choices)[0].simulation, 2);
  EXPECT_EQ(window().tree().selectedKeys(), std::vector<std::string>{"o2_Cost"});

  // Cancelled: nothing to graph.
  QTimer::singleShot(0, [] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QPushButton*>("Cancel_Button")->click();
  });
  // Cancel returns no value at all rather than an empty list, so a caller has to test for it
  // before reading the choices.
  EXPECT_FALSE(ChooseSimulations(program, {2}, 0).has_value());
}

}  // namespace
}  // namespace vxkrslts
