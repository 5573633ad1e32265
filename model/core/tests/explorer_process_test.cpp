// The model window over a real host: this test program serves "VEXAModel.Server" itself, so that the host (a
// process of its own, `vexa serve`) creates the server here as its add-in workbook does. The host's "List
// Outputs and Inputs" scans the open workbooks into the engine and the explorer shows the model; the
// properties dialogs write the cells. What the explorer lists is checked against what `vexa simulate` reports
// of the same workbook. Screenshots go to build/screenshots.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <vexa/automation/errors.h>
#include <vexa/automation/objects.h>
#include <vexa/automation/server.h>
#include <vexa/ui/grid.h>
#include <vexa/ui/testing.h>
#include <vexa/ui/toolbar.h>
#include <vexa/ui/tree_view.h>
#include <vexa/ui/windows.h>
#include <vexa/win/testing.h>

#include "application.h"
#include "explorer.h"
#include "frame_window.h"
#include "io_table.h"
#include "model.h"
#include "model_commands.h"
#include "model_program.h"
#include "program_fixture.h"
#include "project.h"
#include "server.h"

namespace vxkmodel {
namespace {

using vexa::automation::call;
using vexa::automation::get;
using vexa::automation::put;
using vexa::automation::Variant;
using vexa::ui::testing::waitUntil;

// One line of the explorer: the node's parent and text.
using Listing = std::vector<std::pair<std::string, std::string>>;

class ExplorerProcessTest : public testing::ProgramOverHostTest {
 protected:
  std::shared_ptr<vexa::automation::Dispatch> OpenBook(const std::filesystem::path& book) {
    return call(*get(*excel_, "Workbooks").toObject(), "Open", {book.string()}).toObject();
  }

  // The host's command, as the model window's "List Outputs and Inputs" runs it; waits for the new model.
  Model& ListOutputsAndInputs() {
    const int before = rebuilds_;
    EXPECT_EQ(call(*excel_, "Run", {"Vexa.xla!VexaCommand_ListOutputsAndInputs"}), Variant(true));
    EXPECT_TRUE(waitUntil(
        [&] {
          Project* project = program_.application ? program_.application->project() : nullptr;
          if (!project || project->model().explorer().Nodes().empty()) return false;
          return project->model().explorer().Nodes().size() != nodesSeen_ || before != rebuilds_;
        },
        60000));
    Model& model = program_.application->project()->model();
    nodesSeen_ = model.explorer().Nodes().size();
    ++rebuilds_;
    return model;
  }

  // Outputs and inputs as the explorer shows them: "name @ [Book]Sheet!$A$1", the cell as the simulation
  // report writes it.
  static std::vector<std::string> Items(const Model& model, NodeType type) {
    const auto where = [](const ModelCell& cell) {
      const auto row = cell.address.find_first_of("0123456789");
      return "[" + cell.workbook().Name + "]" + cell.Parent->Name + "!$" + cell.address.substr(0, row) + "$" +
             cell.address.substr(row);
    };
    std::vector<std::string> items;
    for (const ExplorerNode& node : model.explorer().Nodes()) {
      if (Explorer::TypeOfKey(node.key) != type) continue;
      const NodeObject object = model.explorer().GetNodeObject(node.key);
      if (type == kOutputNode) {
        const ModelOutput* output = std::get<ModelOutput*>(object);
        items.push_back(output->Name() + " @ " + where(*output->Parent));
      } else {
        const ModelInput* input = std::get<ModelInput*>(object);
        items.push_back(input->Name() + " @ " + where(*input->Parent));
      }
    }
    std::sort(items.begin(), items.end());
    return items;
  }

  // The outputs `vexa simulate` reports for the book, as "name @ Sheet!A1".
  static std::vector<std::string> SimulatedOutputs(const std::filesystem::path& book) {
    QProcess vexa;
    vexa.start(VEXA_PROGRAM,
               {"simulate", QString::fromStdString(book.string()), "--iterations", "20", "--format", "tsv"});
    EXPECT_TRUE(vexa.waitForFinished(60000));
    std::istringstream lines(vexa.readAllStandardOutput().toStdString());
    std::vector<std::string> items;
    std::string line;
    std::getline(lines, line);  // the heading
    while (std::getline(lines, line)) {
      std::istringstream fields(line);
      std::string name, cell;
      std::getline(fields, name, '\t');
      std::getline(fields, cell, '\t');
      items.push_back(name + " @ " + cell);
    }
    std::sort(items.begin(), items.end());
    return items;
  }

  std::string CellFormula(const std::string& book, const std::string& sheet, const std::string& cell) {
    auto workbook = get(*excel_, "Workbooks", {book}).toObject();
    auto worksheet = get(*workbook, "Worksheets", {sheet}).toObject();
    return get(*get(*worksheet, "Range", {cell}).toObject(), "Formula").toString();
  }

  // The frame's picture, with the explorer widened as a user drags its edge so that the nodes show whole.
  void Picture(Model& model, const std::string& screenshot) {
    model.project().IOTab()->SetLeftPanelWidth(3600);
    vexa::ui::testing::settle();
    EXPECT_FALSE(vexa::ui::testing::grabToPng(program_.frame(), screenshot).empty());
  }

  void Select(const std::string& key) {
    vexa::ui::TreeView& tree = program_.frame().explorer();
    for (const std::string& selected : tree.selectedKeys()) tree.setSelected(selected, false);
    ASSERT_TRUE(tree.setSelected(key, true)) << key;
  }

  // Answers the next modal dialog: `fill` sets its controls, a screenshot is taken, then OK is clicked.
  // A loaded machine may open the dialog later than the first look: the look is repeated until it is there.
  static void AnswerDialog(const std::string& screenshot, std::function<void(QDialog&)> fill) {
    QTimer::singleShot(50, [screenshot, fill] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!dialog) return AnswerDialog(screenshot, fill);
      fill(*dialog);
      vexa::ui::testing::settle();
      EXPECT_FALSE(vexa::ui::testing::grabToPng(*dialog, screenshot).empty());
      dialog->findChild<QPushButton*>("CommandOK")->click();
    });
  }

  std::size_t nodesSeen_ = 0;
  int rebuilds_ = 0;
};

TEST_F(ExplorerProcessTest, TheExplorerListsTheExampleModelAsTheSimulationReportsIt) {
  const auto book = folder() / "business_model.xlsx";
  std::filesystem::copy_file(std::filesystem::path(VEXA_SOURCE) / "examples/business_model.xlsx", book);
  OpenBook(book);
  Model& model = ListOutputsAndInputs();
  ASSERT_TRUE(program_.hasFrame() && program_.frame().isVisible());

  EXPECT_EQ(Items(model, kOutputNode), SimulatedOutputs(book));
  EXPECT_EQ(
      Items(model, kInputNode),
      (std::vector<std::string>{
          "Annual growth @ [business_model.xlsx]Model!$B$9", "Launch cost @ [business_model.xlsx]Model!$B$8",
          "Market share @ [business_model.xlsx]Model!$B$5", "Market size (units) @ [business_model.xlsx]Model!$B$4",
          "Price per unit @ [business_model.xlsx]Model!$B$6", "Unit cost @ [business_model.xlsx]Model!$B$7"}));
  const auto& nodes = model.explorer().Nodes();
  ASSERT_FALSE(nodes.empty());
  EXPECT_EQ(nodes.front().text, "Outputs") << "one workbook: the roots carry no workbook name";
  EXPECT_EQ(model.ObjectCount(5), 6);
  Picture(model, "vxkmodel_explorer_example");

  // A new input in the workbook joins the list when the model window's own command lists again.
  auto sheet = get(*get(*excel_, "Workbooks", {"business_model.xlsx"}).toObject(), "Worksheets", {"Model"}).toObject();
  put(*get(*sheet, "Range", {"D4"}).toObject(), "Formula", "=VexaExpon(2,VexaName(\"Delay\"))");
  ASSERT_TRUE(vexa::ui::testing::clickTool(program_.frame().toolbar(), "mnuModel_ListOutputsAndInputs"));
  ASSERT_TRUE(waitUntil([&] { return program_.application->project()->model().ObjectCount(5) == 7; }, 60000));
  EXPECT_TRUE(program_.frame().explorer().contains("input:1:'[business_model.xlsx]Model'!D4"));
}

// A cell's formula written back with other spaces or another case (as a run writes it) is the formula the list
// was made from: nothing is asked. Changed in substance, the user is asked to list again; a re-listing while
// that question is up (List Outputs and Inputs pressed meanwhile) replaces the cell, and the answer still lists.
TEST_F(ExplorerProcessTest, OnlyAFormulaChangedInSubstanceAsksForANewList) {
  std::ofstream(folder() / "demand.csv") << "\"=VexaNormal(10,2,VexaLock())\",\"=VexaOutput()+A1*2\"\n";
  auto book = OpenBook(folder() / "demand.csv");
  auto a1 = get(*get(*book, "Worksheets", {int32_t(1)}).toObject(), "Range", {"A1"}).toObject();
  Model& model = ListOutputsAndInputs();
  const auto listedCell = [&] {
    for (const ExplorerNode& node : model.explorer().Nodes())
      if (Explorer::TypeOfKey(node.key) == kInputNode)
        return std::get<ModelInput*>(model.explorer().GetNodeObject(node.key))->Parent;
    return static_cast<ModelCell*>(nullptr);
  };
  // Each listing empties the explorer's tree first; the host lists from its event loop, after its command returns.
  int emptied = 0;
  auto* tree = program_.frame().explorer().findChild<QTreeWidget*>();
  ASSERT_NE(tree, nullptr);
  QObject counting;  // ends the count with this test
  QObject::connect(tree->model(), &QAbstractItemModel::modelReset, &counting, [&] { ++emptied; });
  for (const char* same : {"=VexaNormal(10, 2, VexaLock())", "=vexanormal(10,2,vexalock())"}) {
    put(*a1, "Formula", same);
    ModelCell* cell = listedCell();
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->CheckConsistencyWithExcel(0, 0), 0) << same;
  }
  EXPECT_TRUE(boxes_.shown().empty()) << boxes_.shown().front().text;
  // A listing that comes in while the spreadsheet is asked about the cell replaces the cell under the check: the
  // check tells its caller, who holds the cell, to stop.
  const int emptiedBeforeTheCheck = emptied;
  call(*excel_, "Run", {"Vexa.xla!VexaCommand_ListOutputsAndInputs"});
  EXPECT_EQ(listedCell()->CheckConsistencyWithExcel(0, 0), 2);
  EXPECT_GT(emptied, emptiedBeforeTheCheck) << "the listing came in during the check";
  ASSERT_TRUE(waitUntil([&] { return listedCell() != nullptr; }, 60000));

  put(*a1, "Formula", "=VexaNormal(10,3,VexaLock())");
  ModelCell* cell = listedCell();
  ASSERT_NE(cell, nullptr);
  const auto newFormulaListed = [&] {
    return listedCell() && listedCell()->formula == "=VexaNormal(10,3,VexaLock())";
  };
  std::vector<std::string> asked;
  bool replaced = false;
  int emptiedBeforeTheAnswer = 0;
  const auto scripted = vexa::win::setMessageBoxAnswerer([&](const vexa::win::MessageBoxRequest& request) {
    asked.push_back(request.text);
    if (asked.size() == 1) {
      call(*excel_, "Run", {"Vexa.xla!VexaCommand_ListOutputsAndInputs"});
      // By the formula listed, not by address: the new cell may take the old one's memory.
      replaced = waitUntil(newFormulaListed, 60000);
      emptiedBeforeTheAnswer = emptied;
    }
    return vexa::win::IDYES;
  });
  EXPECT_EQ(cell->CheckConsistencyWithExcel(0, 0), 3);
  vexa::win::setMessageBoxAnswerer(scripted);
  EXPECT_TRUE(replaced) << "the cell asked about was listed anew while the question was up";
  ASSERT_FALSE(asked.empty());
  EXPECT_NE(asked.front().find("has changed since the input and outputs list was generated"), std::string::npos);
  // The answer lists again, and that list agrees with the workbook: nothing more to ask.
  ASSERT_TRUE(waitUntil([&] { return emptied > emptiedBeforeTheAnswer && newFormulaListed(); }, 60000));
  EXPECT_EQ(listedCell()->CheckConsistencyWithExcel(0, 0), 0);
  EXPECT_EQ(asked.size(), 1u);
}

// A book of two sheets, one whose name needs quotes, with inputs inside larger formulas, two inputs in one
// cell, property functions and an output range; then the properties dialogs and the removal of an output.
TEST_F(ExplorerProcessTest, ABookOfTwoSheetsIsListedAndTheDialogsWriteItsCells) {
  auto book = call(*get(*excel_, "Workbooks").toObject(), "Add").toObject();
  auto sheets = get(*book, "Worksheets").toObject();
  auto main = get(*sheets, "Item", {int32_t(1)}).toObject();
  put(*main, "Name", "Main");
  auto costs = call(*sheets, "Add").toObject();
  put(*costs, "Name", "Cost Model");
  const std::map<std::string, std::string> mainCells = {
      {"B1", "=100*(1+VexaNormal(0.1,0.02,VexaName(\"Growth\")))"},
      {"B2", "=VexaTriang(1,2,3,VexaName(\"Units\"),VexaLock())*VexaUniform(5,6,VexaCollect())"},
      {"B3", "=VexaOutput(\"Total revenue\",\"Totals\",1)+B1*B2"},
      {"B4", "=VexaOutput(\"Margin\",\"Totals\",2)+B3-'Cost Model'!B2"}};
  for (const auto& [cell, formula] : mainCells) put(*get(*main, "Range", {cell}).toObject(), "Formula", formula);
  put(*get(*costs, "Range", {"B1"}).toObject(), "Formula", "=VexaNormal(50,5,VexaTruncate(40,60),VexaName(\"Cost\"))");
  put(*get(*costs, "Range", {"B2"}).toObject(), "Formula", "=VexaOutput(\"Cost\")+B1*2");
  // The book as a file, for the simulation, and open under that name.
  const auto copy = folder() / "two_sheets.xlsx";
  call(*book, "SaveCopyAs", {copy.string()});
  call(*book, "Close", {false});
  OpenBook(copy);
  const std::string bookName = "two_sheets.xlsx";

  Model& model = ListOutputsAndInputs();
  EXPECT_EQ(Items(model, kOutputNode), SimulatedOutputs(copy));
  // The second input of B2 has no name of its own, and the cell no label to lend it one.
  const std::string at = " @ [" + bookName + "]";
  EXPECT_EQ(Items(model, kInputNode),
            (std::vector<std::string>{" @ [" + bookName + "]Main!$B$2", "Cost" + at + "Cost Model!$B$1",
                                      "Growth" + at + "Main!$B$1", "Units" + at + "Main!$B$2"}));
  Listing listing;
  for (const ExplorerNode& node : model.explorer().Nodes()) listing.emplace_back(node.parentKey, node.text);
  const std::string outputs = "outputroot:" + bookName, inputs = "inputroot:" + bookName;
  EXPECT_EQ(listing, (Listing{{"", "Outputs"},
                              {outputs, "Totals"},
                              {"outputrange:Totals", "Main!B3 - Total revenue"},
                              {"outputrange:Totals", "Main!B4 - Margin"},
                              {outputs, "Cost Model!B2 - Cost"},
                              {"", "Inputs"},
                              {inputs, "Main!B1 - Growth"},
                              {inputs, "Main!B2 (1) - Units"},
                              {inputs, "Main!B2 (2)"},
                              {inputs, "Cost Model!B1 - Cost"}}));
  Picture(model, "vxkmodel_explorer_two_sheets");

  // The input's dialog, OK without a change: the cell keeps its formula byte for byte.
  const std::string qualified = "'[" + bookName + "]Main'!";
  Select("input:1:" + qualified + "B2");
  EXPECT_TRUE(ModelToolStates(ModelCommands::Facts(model))["mnuModel_FunctionProperties"].enabled);
  AnswerDialog("vxkmodel_input_properties_as_read", [](QDialog&) {});
  EXPECT_EQ(ModelCommands::PropertiesEvent(model), 0);
  EXPECT_EQ(CellFormula(bookName, "Main", "B2"), mainCells.at("B2"));

  // Then a new name and Collect.
  Select("input:1:" + qualified + "B2");
  AnswerDialog("vxkmodel_input_properties", [](QDialog& dialog) {
    dialog.findChild<QComboBox*>("ComboName")->setEditText("Unit count");
    dialog.findChild<QCheckBox*>("CheckCollect")->setChecked(true);
  });
  EXPECT_EQ(ModelCommands::PropertiesEvent(model), 0);
  EXPECT_EQ(CellFormula(bookName, "Main", "B2"),
            "=VexaTriang(1, 2, 3, VexaName(\"Unit count\"), VexaLock(), VexaCollect())*VexaUniform(5,6,VexaCollect())");
  const std::string second = "input:2:" + qualified + "B2";
  EXPECT_EQ(program_.frame().explorer().text(second), "Main!B2 (2)");
  const auto* uniform = std::get<ModelInput*>(model.explorer().GetNodeObject(second));
  EXPECT_EQ(uniform->FunctionString(), "VexaUniform(5,6,VexaCollect())") << "moved with the longer first input";

  // The output's dialog: a new name, and the output leaves its range.
  Select("output:" + qualified + "B4");
  AnswerDialog("vxkmodel_output_properties", [](QDialog& dialog) {
    dialog.findChild<QComboBox*>("ComboName")->setEditText("Net margin");
    dialog.findChild<QCheckBox*>("CheckMemberOfRange")->setChecked(false);
  });
  EXPECT_EQ(ModelCommands::PropertiesEvent(model), 0);
  EXPECT_EQ(CellFormula(bookName, "Main", "B4"), "=VexaOutput(\"Net margin\")+B3-'Cost Model'!B2");
  EXPECT_EQ(program_.frame().explorer().parentKey("output:" + qualified + "B4"), outputs);

  // Removing the output of the other sheet, with Yes to the question.
  Select("output:'[" + bookName + "]Cost Model'!B2");
  boxes_.queueAnswer(vexa::win::IDYES);
  EXPECT_EQ(ModelCommands::RemoveFunctionsEvent(model), 0);
  ASSERT_FALSE(boxes_.shown().empty());
  EXPECT_EQ(boxes_.shown().back().text, "Are you sure you want to remove this output?");
  EXPECT_EQ(CellFormula(bookName, "Cost Model", "B2"), "=B1*2");
  EXPECT_FALSE(program_.frame().explorer().contains("output:'[" + bookName + "]Cost Model'!B2"));
  EXPECT_EQ(model.ObjectCount(3), 2);
  Picture(model, "vxkmodel_explorer_after_edits");
}

// After the inputs and outputs table's pop-up for its input, Model › Function Properties... shows the output the
// user then clicks in the explorer.
TEST_F(ExplorerProcessTest, AfterTheTablesPopUpFunctionPropertiesShowsTheOutputChosenInTheExplorer) {
  namespace kit = vexa::ui::testing;
  const auto book = folder() / "table.csv";
  std::ofstream(book) << "\"=VexaNormal(100,10,VexaName(\"\"Demand\"\"))\",\"=VexaOutput(\"\"Total\"\")+A1*2\"\n";
  OpenBook(book);
  (void)ListOutputsAndInputs();
  WinIOTable* table = WinIOTable::Of(*program_.application->project()->IOTab());
  ASSERT_NE(table, nullptr) << "the table opens with the model";
  kit::settle();
  vexa::ui::Grid* grid = &table->inputsGrid();
  ASSERT_TRUE(kit::clickCell(*grid, 0, 1));
  ASSERT_NE(kit::rightClickMenu(*grid, grid->cellRect(1, 1).center()), nullptr);
  ASSERT_TRUE(kit::pressKey(QKeySequence(Qt::Key_Escape)));
  kit::settle();
  ASSERT_TRUE(kit::selectTreeNode(program_.frame().explorer(), "output:'[table.csv]table'!B1"));
  std::string shown;
  kit::whenDialogShows([&](QWidget& dialog) {
    shown = dialog.windowTitle().toStdString();
    // Escape, as the user closes it; a key that went astray leaves no dialog behind the test.
    (void)kit::pressKey(QKeySequence(Qt::Key_Escape));
    if (dialog.isVisible()) dialog.close();
  });
  ASSERT_TRUE(kit::chooseMenu(program_.frame(), "Model › Function Properties..."));
  kit::settle();
  EXPECT_EQ(shown, "Output Properties");
}

// Formulas the program writes or is told of: the positions of the functions are those of the text the cell
// holds, also where the spreadsheet writes a number in its own way.
TEST_F(ExplorerProcessTest, ACellWrittenByTheProgramKeepsPositionsValidInTheTextTheCellHolds) {
  const auto book = folder() / "business_model.xlsx";
  std::filesystem::copy_file(std::filesystem::path(VEXA_SOURCE) / "examples/business_model.xlsx", book);
  OpenBook(book);
  Model& model = ListOutputsAndInputs();
  ModelCell* cell = model.GetCellObject("'[business_model.xlsx]Model'!B4");
  ASSERT_NE(cell, nullptr);
  ASSERT_EQ(cell->UpdateFormula("=VexaNormal(1.50,2.0)+VexaUniform(0,1,VexaName(\"U\"))", false), 0);
  EXPECT_EQ(cell->formula, CellFormula("business_model.xlsx", "Model", "B4"));
  ASSERT_EQ(cell->Inputs.size(), 2u);
  EXPECT_EQ(cell->Inputs[1]->FunctionString(), "VexaUniform(0,1,VexaName(\"U\"))") << cell->formula;
  EXPECT_EQ(cell->Inputs[1]->Name(), "U");

  // UpdateModel: the cells of a range that changed in the workbook join the model.
  auto workbook = get(*excel_, "Workbooks", {"business_model.xlsx"}).toObject();
  auto sheet = get(*workbook, "Worksheets", {"Model"}).toObject();
  auto range = get(*sheet, "Range", {"D1:D2"}).toObject();
  put(*get(*sheet, "Range", {"D1"}).toObject(), "Formula", "=VexaOutput(\"New\")+1");
  put(*get(*sheet, "Range", {"D2"}).toObject(), "Formula", "=VexaExpon(3)");
  Server server(program_);
  EXPECT_EQ(call(server, "UpdateModel", {range}), Variant(int16_t(0)));
  ASSERT_NE(model.GetCellObject("'[business_model.xlsx]Model'!D1"), nullptr);
  EXPECT_EQ(model.GetCellObject("'[business_model.xlsx]Model'!D1")->Output->Name(), "New");
  EXPECT_EQ(model.ObjectCount(3), 3);
  EXPECT_EQ(model.ObjectCount(5), 8);
  EXPECT_TRUE(program_.frame().explorer().contains("input:1:'[business_model.xlsx]Model'!D2"));
}

// Ticks or clears a check box cell of a grid as a user does, with the space bar on the cell.
void ToggleCheckBox(vexa::ui::Grid& grid, int col, int row) {
  ASSERT_TRUE(vexa::ui::testing::clickCell(grid, col, row));
  auto* cells = grid.findChild<QTableWidget*>("cells");
  ASSERT_NE(cells, nullptr);
  QTest::keyClick(cells, Qt::Key_Space);
  vexa::ui::testing::settle();
}

// The inputs and outputs table opens with the model; names typed into it and its Lock boxes go into the cells'
// formulas, and whole rows selected in it are the model's selection.
TEST_F(ExplorerProcessTest, TheInputsAndOutputsTableWritesItsEditsIntoTheCells) {
  auto book = call(*get(*excel_, "Workbooks").toObject(), "Add").toObject();
  auto sheets = get(*book, "Worksheets").toObject();
  auto main = get(*sheets, "Item", {int32_t(1)}).toObject();
  put(*main, "Name", "Main");
  auto other = call(*sheets, "Add").toObject();
  put(*other, "Name", "Other");
  put(*get(*main, "Range", {"B1"}).toObject(), "Formula", "=VexaNormal(10,1,VexaName(\"Growth\"))");
  put(*get(*main, "Range", {"B2"}).toObject(), "Formula", "=VexaTriang(1,2,3,VexaLock())*VexaUniform(5,6)");
  put(*get(*main, "Range", {"B3"}).toObject(), "Formula", "=VexaOutput(\"Total\")+B1*B2");
  put(*get(*other, "Range", {"A1"}).toObject(), "Formula", "=VexaExpon(2)");
  const auto copy = folder() / "table.xlsx";
  call(*book, "SaveCopyAs", {copy.string()});
  call(*book, "Close", {false});
  OpenBook(copy);
  Model& model = ListOutputsAndInputs();
  PTab& tab = *program_.application->project()->IOTab();
  WinIOTable* table = WinIOTable::Of(tab);
  ASSERT_NE(table, nullptr) << "the table opens with the model";
  vexa::ui::Grid& inputs = table->inputsGrid();
  vexa::ui::Grid& outputs = table->outputsGrid();

  // One row per input in the model's order; one workbook (no Workbook column), two sheets (a Worksheet
  // column), nothing correlated, and the Collect column only while the setting collects marked inputs.
  ASSERT_EQ(inputs.maxRows(), 4);
  const std::vector<std::vector<std::string>> rows = {
      {"Growth", "0", "0", "", "table.xlsx", "Main", "B1", "VexaNormal(10,1,VexaName(\"Growth\"))"},
      {model.GetCellObject("'[table.xlsx]Main'!B2")->Inputs[0]->Name(), "1", "0", "", "table.xlsx", "Main", "B2",
       "VexaTriang(1,2,3,VexaLock())"},
      {model.GetCellObject("'[table.xlsx]Main'!B2")->Inputs[1]->Name(), "0", "0", "", "table.xlsx", "Main", "B2",
       "VexaUniform(5,6)"}};
  for (int row = 1; row <= 3; ++row)
    for (int col = 1; col <= 8; ++col)
      EXPECT_EQ(inputs.text(col, row), rows[row - 1][col - 1]) << "row " << row << " column " << col;
  EXPECT_EQ(inputs.text(kInWorksheet, 4), "Other");
  EXPECT_TRUE(inputs.colHidden(kInWorkbook));
  EXPECT_FALSE(inputs.colHidden(kInWorksheet));
  EXPECT_TRUE(inputs.colHidden(kInCorrelated));
  EXPECT_TRUE(inputs.colHidden(kInCollect));
  ASSERT_EQ(outputs.maxRows(), 1);
  EXPECT_EQ(outputs.text(kOutName, 1), "Total");
  EXPECT_EQ(outputs.text(kOutCell, 1), "B3");
  EXPECT_TRUE(outputs.colHidden(kOutWorkbook));

  // A name typed into the table, a Lock ticked and one cleared: each reaches its cell.
  ASSERT_TRUE(vexa::ui::testing::typeIntoCell(inputs, kInName, 1, "Revenue growth"));
  EXPECT_EQ(CellFormula("table.xlsx", "Main", "B1"), "=VexaNormal(10, 1, VexaName(\"Revenue growth\"))");
  EXPECT_EQ(inputs.text(kInName, 1), "Revenue growth");
  ToggleCheckBox(inputs, kInLock, 1);
  EXPECT_EQ(CellFormula("table.xlsx", "Main", "B1"), "=VexaNormal(10, 1, VexaName(\"Revenue growth\"), VexaLock())");
  EXPECT_EQ(inputs.text(kInLock, 1), "1");
  ToggleCheckBox(inputs, kInLock, 2);
  EXPECT_EQ(CellFormula("table.xlsx", "Main", "B2"), "=VexaTriang(1, 2, 3)*VexaUniform(5,6)");
  EXPECT_EQ(inputs.text(kInFunction, 3), "VexaUniform(5,6)") << "the second input of the cell moved with the first";
  EXPECT_TRUE(program_.frame().explorer().contains("input:1:'[table.xlsx]Main'!B1"));
  EXPECT_EQ(program_.frame().explorer().text("input:1:'[table.xlsx]Main'!B1"), "Main!B1 - Revenue growth");
  vexa::ui::testing::settle();
  EXPECT_FALSE(vexa::ui::testing::grabToPng(program_.frame(), "vxkmodel_io_table_inputs").empty());

  // Whole rows selected in the table are the model's selection; a lone cell is none.
  ASSERT_TRUE(vexa::ui::testing::clickCell(inputs, 0, 3));
  ExplorerSelection selection;
  EXPECT_EQ(table->GetSelectedItems(selection), 1);
  model.SelectionMode = 1;
  selection = model.explorer().GetSelectedItems();
  ASSERT_EQ(selection.count(), 1);
  EXPECT_EQ(selection.types[0], kInputNode);
  EXPECT_EQ(std::get<ModelInput*>(selection.objects[0]), table->inputs()[2]);
  ASSERT_TRUE(vexa::ui::testing::clickCell(inputs, kInName, 3));
  EXPECT_EQ(table->GetSelectedItems(selection), 0);
  model.SelectionMode = 0;

  // The outputs view, chosen in the Show list: a new name for the output.
  auto* show = table->Form()->findChild<QComboBox*>();
  ASSERT_NE(show, nullptr);
  show->setCurrentIndex(1);
  emit show->activated(1);
  EXPECT_TRUE(outputs.isVisible());
  EXPECT_FALSE(inputs.isVisible());
  ASSERT_TRUE(vexa::ui::testing::typeIntoCell(outputs, kOutName, 1, "Grand total"));
  EXPECT_EQ(CellFormula("table.xlsx", "Main", "B3"), "=VexaOutput(\"Grand total\")+B1*B2");
  EXPECT_EQ(outputs.text(kOutName, 1), "Grand total");
  vexa::ui::testing::settle();
  EXPECT_FALSE(vexa::ui::testing::grabToPng(program_.frame(), "vxkmodel_io_table_outputs").empty());

  // A rebuild of the model refills the open table rather than opening a second one.
  auto reopened = get(*get(*excel_, "Workbooks", {"table.xlsx"}).toObject(), "Worksheets", {"Other"}).toObject();
  put(*get(*reopened, "Range", {"A2"}).toObject(), "Formula", "=VexaPoisson(3)");
  ASSERT_TRUE(vexa::ui::testing::clickTool(program_.frame().toolbar(), "mnuModel_ListOutputsAndInputs"));
  ASSERT_TRUE(
      waitUntil([&] { return WinIOTable::Of(tab) && WinIOTable::Of(tab)->inputsGrid().maxRows() == 5; }, 60000));
  EXPECT_EQ(tab.windows().Count(), 1);
}

// A name the formula takes from a cell is edited in the table as that reference: the editor opens on "=A1";
// Esc, or Enter on the reference unchanged, leaves the formula as it was and the cell's text shown; another
// reference typed is written as a reference.
TEST_F(ExplorerProcessTest, ANameTakenFromACellIsEditedAsItsReference) {
  auto book = call(*get(*excel_, "Workbooks").toObject(), "Add").toObject();
  auto main = get(*get(*book, "Worksheets").toObject(), "Item", {int32_t(1)}).toObject();
  put(*main, "Name", "Main");
  const std::map<std::string, std::string> cells = {{"A1", "Demand"},
                                                    {"A2", "Sales"},
                                                    {"A3", "Profit"},
                                                    {"B1", "=VexaNormal(10,1,VexaName(A1))"},
                                                    {"B2", "=VexaOutput(A3)+B1"}};
  for (const auto& [cell, formula] : cells) put(*get(*main, "Range", {cell}).toObject(), "Formula", formula);
  const auto copy = folder() / "names.xlsx";
  call(*book, "SaveCopyAs", {copy.string()});
  call(*book, "Close", {false});
  OpenBook(copy);
  (void)ListOutputsAndInputs();
  WinIOTable* table = WinIOTable::Of(*program_.application->project()->IOTab());
  ASSERT_NE(table, nullptr);
  vexa::ui::Grid& inputs = table->inputsGrid();
  ASSERT_EQ(inputs.maxRows(), 1);
  ASSERT_EQ(inputs.text(kInName, 1), "Demand");

  // The editor a double-click opens: its text, and the cell's once the edit ended.
  const auto edit = [&](vexa::ui::Grid& grid, int col) {
    EXPECT_TRUE(vexa::ui::testing::doubleClickAt(grid, grid.cellRect(col, 1).center()));
    vexa::ui::testing::settle();
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    return editor ? editor->text().toStdString() : std::string("(no editor)");
  };
  EXPECT_EQ(edit(inputs, kInName), "=A1");
  ASSERT_TRUE(vexa::ui::testing::pressKey(QKeySequence("Esc")));
  EXPECT_EQ(inputs.text(kInName, 1), "Demand");
  EXPECT_EQ(edit(inputs, kInName), "=A1");
  ASSERT_TRUE(vexa::ui::testing::pressKey(QKeySequence("Return")));
  EXPECT_EQ(inputs.text(kInName, 1), "Demand");
  EXPECT_EQ(CellFormula("names.xlsx", "Main", "B1"), cells.at("B1"));

  EXPECT_EQ(edit(inputs, kInName), "=A1");
  ASSERT_TRUE(vexa::ui::testing::pressKey(QKeySequence::SelectAll));
  ASSERT_TRUE(vexa::ui::testing::typeText("=A2"));
  ASSERT_TRUE(vexa::ui::testing::pressKey(QKeySequence("Return")));
  EXPECT_EQ(CellFormula("names.xlsx", "Main", "B1"), "=VexaNormal(10, 1, VexaName(A2))");
  EXPECT_EQ(inputs.text(kInName, 1), "Sales");

  // The outputs likewise; a plain name opens as it shows.
  table->ChangeView(1);
  vexa::ui::Grid& outputs = table->outputsGrid();
  ASSERT_EQ(outputs.text(kOutName, 1), "Profit");
  EXPECT_EQ(edit(outputs, kOutName), "=A3");
  ASSERT_TRUE(vexa::ui::testing::pressKey(QKeySequence("Esc")));
  EXPECT_EQ(outputs.text(kOutName, 1), "Profit");
  EXPECT_EQ(CellFormula("names.xlsx", "Main", "B2"), cells.at("B2"));
  ASSERT_TRUE(vexa::ui::testing::typeIntoCell(outputs, kOutName, 1, "Margin"));
  EXPECT_EQ(edit(outputs, kOutName), "Margin");
  ASSERT_TRUE(vexa::ui::testing::pressKey(QKeySequence("Esc")));
}

}  // namespace
}  // namespace vxkmodel
