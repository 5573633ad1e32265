// The Define Distribution window over a real host (`vexa serve`, a process of its own): from the model's
// selected input and from the add-in's pop-up request, a Triangular distribution defined in the window is
// written into the host's cell. Then the whole chain in processes of their own: the host's "Show Model
// Window" starts the model program, whose server opens the pop-up window for a cell.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <filesystem>

#include <vexa/automation/errors.h>
#include <vexa/automation/objects.h>
#include <vexa/automation/server.h>
#include <vexa/ui/grid.h>
#include <vexa/ui/testing.h>
#include <vexa/ui/tree_view.h>
#include <vexa/ui/user_input.h>
#include <vexa/ui/windows.h>
#include <vexa/win/library.h>
#include <vexa/win/message_box.h>
#include <vexa/win/testing.h>
#include <vexa/win/window_registry.h>

#include "application.h"
#include "commands.h"
#include "define_distribution.h"
#include "define_distribution_form.h"
#include "explorer.h"
#include "fit_function_update.h"
#include "fit_tab.h"
#include "frame_window.h"
#include "io_table.h"
#include "model.h"
#include "model_program.h"
#include "new_windows.h"
#include "number_text.h"
#include "program_fixture.h"
#include "project.h"
#include "saved_book.h"
#include "server.h"

namespace vxkmodel {
namespace {

using vexa::automation::call;
using vexa::automation::get;
using vexa::automation::put;
using vexa::automation::Variant;
using vexa::ui::testing::settle;
using vexa::ui::testing::waitUntil;

class HostFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    vexa::ui::testing::application();
    vxkmodel::testing::KeepUserFilesApart(environment_);
    vexa::automation::registerServerProgram("Excel.Application", VEXA_PROGRAM, {"serve"});
  }
  void TearDown() override {
    try {
      if (excel_) call(*excel_, "Quit");
    } catch (const vexa::automation::AutomationError&) {
    }
    excel_.reset();
  }

  // A saved book of one sheet "Model" with the cells given, open in the host under its file name.
  void OpenBook(const std::string& name, std::initializer_list<std::pair<const char*, const char*>> cells) {
    auto book = call(*get(*excel_, "Workbooks").toObject(), "Add").toObject();
    auto sheet = get(*get(*book, "Worksheets").toObject(), "Item", {int32_t(1)}).toObject();
    put(*sheet, "Name", "Model");
    for (const auto& [cell, formula] : cells) put(*get(*sheet, "Range", {cell}).toObject(), "Formula", formula);
    const auto file = environment_.windowsDirectory() / name;
    call(*book, "SaveCopyAs", {file.string()});
    call(*book, "Close", {false});
    call(*get(*excel_, "Workbooks").toObject(), "Open", {file.string()});
  }

  std::string CellFormula(const std::string& book, const std::string& cell) {
    auto sheet = get(*get(*excel_, "Workbooks", {book}).toObject(), "Worksheets", {"Model"}).toObject();
    return get(*get(*sheet, "Range", {cell}).toObject(), "Formula").toString();
  }

  vexa::win::testing::TestEnvironment environment_;
  vexa::win::testing::ScriptedMessageBoxes boxes_;
  std::shared_ptr<vexa::automation::Dispatch> excel_;
};

// The model program in this process: the host creates its server here, as its add-in workbook does.
class DistributionWindowHostTest : public HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    ASSERT_TRUE(ServeModelClasses(program_));
    excel_ = vexa::automation::createObject("Excel.Application");
  }
  void TearDown() override {
    // The host's add-in shuts the program down as the host quits, by a deferred call: it must run while the
    // program still exists.
    HostFixture::TearDown();
    waitUntil([this] { return !program_.application; }, 60000);
    if (program_.application) ShutDown(program_, false);
    StopServingModelClasses();
    vexa::ui::lockWindowUpdate(nullptr);
  }

  Model& ListOutputsAndInputs(int inputs) {
    EXPECT_EQ(call(*excel_, "Run", {"Vexa.xla!VexaCommand_ListOutputsAndInputs"}), Variant(true));
    EXPECT_TRUE(waitUntil(
        [&] {
          Project* project = program_.application ? program_.application->project() : nullptr;
          return project && project->model().ObjectCount(5) == inputs;
        },
        60000));
    return program_.application->project()->model();
  }

  // Triang(1, 3, 7) typed into the window's panel; true once the formula box follows.
  static bool DefineTriangular(WinDistribution& window) {
    FormDistribution& form = window.form();
    form.distributions->setCurrentText("Triang");
    emit form.distributions->textActivated("Triang");
    const char* arguments[] = {"1", "3", "7"};
    for (int i = 0; i < 3; ++i) {
      form.parameters[static_cast<std::size_t>(i)]->setText(arguments[i]);
      emit form.parameters[static_cast<std::size_t>(i)]->textEdited(arguments[i]);
    }
    return waitUntil([&] { return form.formula->text().contains("VexaTriang(1, 3, 7"); }, 60000);
  }

  ModelProgram program_;
};

TEST_F(DistributionWindowHostTest, ATriangularDefinedForAModelInputIsWrittenIntoItsCell) {
  OpenBook("demand.xlsx", {{"B2", "=VexaNormal(10,2,VexaName(\"Demand\"))"}, {"B3", "=B2*2+VexaOutput(\"Twice\")"}});
  Model& model = ListOutputsAndInputs(1);
  vexa::ui::TreeView& tree = program_.frame().explorer();
  const std::string input = "input:1:'[demand.xlsx]Model'!B2";
  ASSERT_TRUE(tree.setSelected(input, true));
  PTab* modelTab = model.project().IOTab();
  const auto windowsBefore = modelTab->windows().Count();  // the inputs and outputs table among them
  Commands::ExecuteCommand(*program_.application, "mnuModel_DefineDistribution");
  auto* window = dynamic_cast<WinDistribution*>(modelTab->windows().topWindow());
  ASSERT_NE(window, nullptr) << "the command opened no window";
  EXPECT_EQ(window->WindowMode(), 1);
  EXPECT_EQ(window->form().windowTitle().toStdString(), "Define Distribution for B2");
  EXPECT_TRUE(window->DistributionMode()) << "the cell's distribution function is selected";
  EXPECT_EQ(window->form().formula->selectedText().toStdString(), "VexaNormal(10,2,VexaName(\"Demand\"))")
      << "as the user wrote it";
  EXPECT_EQ(window->form().stats->text(1, 1), "VexaNormal(10, 2)");
  ModelCell* cell = model.GetCellObject("'[demand.xlsx]Model'!B2");
  ASSERT_NE(cell, nullptr);
  EXPECT_TRUE(cell->BeingEditedInOpenWindow());

  ASSERT_TRUE(DefineTriangular(*window));
  EXPECT_EQ(window->form().formula->text().toStdString(), "=VexaTriang(1, 3, 7, VexaName(\"Demand\"))")
      << "the name stays with the input";
  EXPECT_NEAR(std::stod(window->form().stats->text(1, WinDistribution::kStatsFirstRow + 2)), 11.0 / 3, 1e-4);
  settle();
  EXPECT_FALSE(vexa::ui::testing::grabToPng(window->form(), "vxkmodel_define_distribution_cell").empty());

  ASSERT_EQ(window->Apply(), 0);
  EXPECT_EQ(CellFormula("demand.xlsx", "B2"), "=VexaTriang(1, 3, 7, VexaName(\"Demand\"))");
  EXPECT_EQ(modelTab->windows().Count(), windowsBefore) << "Apply closes the window";
  EXPECT_FALSE(cell->BeingEditedInOpenWindow());
  EXPECT_EQ(model.ObjectCount(5), 1);
  EXPECT_EQ(cell->Inputs.size(), 1u);

  // The cell's window again: a key its controls leave reaches the model window's shortcut. Ctrl+N starts a new
  // project (the changed one is not saved), which closes the window with the old project.
  ASSERT_TRUE(tree.setSelected(input, true));
  Commands::ExecuteCommand(*program_.application, "mnuModel_DefineDistribution");
  auto* reopened = dynamic_cast<WinDistribution*>(modelTab->windows().topWindow());
  ASSERT_NE(reopened, nullptr);
  QPointer<QWidget> again = reopened->form().formula;
  ASSERT_NE(again->window(), &program_.frame()) << "the window stands on its own";
  const int32_t projectId = model.project().UniqueID();
  boxes_.queueAnswer(vexa::win::IDNO);
  QTest::keyPress(again, Qt::Key_N, Qt::ControlModifier);
  EXPECT_NE(program_.application->project()->UniqueID(), projectId) << "File New's shortcut";
  settle();
  EXPECT_TRUE(!again || !again->isVisible()) << "the window closed with its project";
}

TEST_F(DistributionWindowHostTest, ThePopUpWindowOffersANormalForAnEmptyOrNumericCellAndWritesIt) {
  OpenBook("cells.xlsx", {{"C4", "5"}});
  ListOutputsAndInputs(0);
  Project& project = *program_.application->project();
  struct Case {
    const char* cell;
    const char* formula;
    const char* offered;
  };
  for (const Case& c : {Case{"C3", "", "=VexaNormal(0, 1)"}, Case{"C4", "5", "=VexaNormal(5, 1)"}}) {
    const std::string reference = "'[cells.xlsx]Model'!" + std::string(c.cell);
    ASSERT_EQ(PopupDistributionWindow(project, reference, c.formula), 0);
    WinDistribution* window = PopupDistWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->WindowMode(), 0);
    EXPECT_EQ(get(*excel_, "Interactive"), Variant(false)) << "the spreadsheet waits while its pop-up is open";
    EXPECT_EQ(window->form().formula->text().toStdString(), c.offered);
    EXPECT_NE(vexa::win::findWindow(WinDistribution::kFormClass, "Define Distribution for " + std::string(c.cell)), 0u);
    ASSERT_TRUE(DefineTriangular(*window));
    ASSERT_EQ(window->Apply(), 0);
    EXPECT_EQ(PopupDistWindow(), nullptr);
    EXPECT_EQ(get(*excel_, "Interactive"), Variant(true));
    EXPECT_EQ(CellFormula("cells.xlsx", c.cell), "=VexaTriang(1, 3, 7)");
  }
  // A formula that does not parse stays in the window with the message.
  ASSERT_EQ(PopupDistributionWindow(project, "'[cells.xlsx]Model'!D2", "=1+"), 0);
  WinDistribution* window = PopupDistWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->Apply(), errors::FormulaSyntaxError);
  ASSERT_FALSE(boxes_.shown().empty());
  EXPECT_EQ(boxes_.shown().back().text, "There is a syntax error in this formula.");
  EXPECT_EQ(PopupDistWindow(), window) << "the window stays open";
  EXPECT_EQ(CellFormula("cells.xlsx", "D2"), "");
  window->CloseWindow();
}

// The listing lets the spreadsheet's calls in while it rebuilds the model, so a cell's pop-up window may open
// before the listing ends: the list's window that the rebuild opens then must not cover the window the user asked
// for. (The Inputs and Outputs window the first listing made is closed first, as a user may close it, so that the
// next listing makes it anew.)
TEST_F(DistributionWindowHostTest, APopUpWindowOpenedWhileTheModelIsListedStaysInFront) {
  OpenBook("listed.xlsx", {{"B2", "=VexaNormal(10,2)"}});
  ListOutputsAndInputs(1);
  Project& project = *program_.application->project();
  PTab* io = project.IOTab();
  ASSERT_NE(io, nullptr);
  for (int i = io->windows().Count(); i >= 1; --i) io->windows().Item(i)->CloseWindow();
  ASSERT_EQ(PopupDistributionWindow(project, "'[listed.xlsx]Model'!B2", "=VexaNormal(10,2)"), 0);
  WinDistribution* window = PopupDistWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(call(*excel_, "Run", {"Vexa.xla!VexaCommand_ListOutputsAndInputs"}), Variant(true));
  ASSERT_TRUE(waitUntil([&] { return WinIOTable::Of(*io) != nullptr && !project.model().Constructing(); }, 60000))
      << "the listing makes its window";
  ASSERT_EQ(PopupDistWindow(), window);
  settle();
  EXPECT_FALSE(vexa::ui::testing::grabToPng(project.frame(), "vxkmodel_popup_after_listing").empty());

  // The user presses Apply where the window shows it.
  ASSERT_TRUE(vexa::ui::testing::clickAt(*window->form().apply, window->form().apply->rect().center()))
      << "Apply is covered";
  EXPECT_TRUE(waitUntil([] { return PopupDistWindow() == nullptr; }, 60000));
  EXPECT_EQ(CellFormula("listed.xlsx", "B2"), "=VexaNormal(10,2)");
}

// Tables given as ranges and as names, arguments given as cells and names, with property functions: the
// pop-up window opened on the host's cell shows the distribution of the cells' values, and Apply unchanged
// leaves every cell's formula and the saved workbook byte for byte as they were. A changed parameter and a
// name changed in the properties dialog reach the cell, and nothing else of its formula changes.
TEST_F(DistributionWindowHostTest, ApplyUnchangedLeavesTheCellsAndTheWorkbookAsTheyWere) {
  const std::vector<std::string> formulas = {
      "=VexaDiscrete(A1:A3,B1:B3)",
      "=VexaDiscrete(Xs,Ps,VexaName(\"Fee\"))",
      "=VexaDiscrete({10,20,50},{0.5,0.3,0.2},VexaName(\"Fee\"))",
      "=VexaGeneral(0,100,$A$1:$A$3,Model!B1:B3,VexaShift(5))",
      "=VexaCumul(0,100,Xs,{0.2,0.5,0.9},VexaCollect())",
      "=VexaHistogrm(0,60,B1:B3,VexaTruncate(10,50),VexaLock())",
      "=VexaDUniform(A1:A3,VexaName(D1))",
      "=VexaNormal(C1,C2,VexaShift(C3),VexaName(D1))",
      "=VexaNormal(Mean,1,VexaCorrmat(M,2))",
      "=VexaNormal(10,1,VexaShift(5),VexaName(\"Lead\"))",
      "=VexaNormal(10,1,VexaTruncate(8,12),VexaName(\"Lead\"))",
      "=2*VexaTriang(1, 2,3,VexaLock(),VexaCollect())+C1",
  };
  std::vector<std::pair<const char*, const char*>> cells = {{"A1", "10"},  {"A2", "20"},  {"A3", "50"}, {"B1", "0.5"},
                                                            {"B2", "0.3"}, {"B3", "0.2"}, {"C1", "12"}, {"C2", "3"},
                                                            {"C3", "4"},   {"D1", "Lead"}};
  std::vector<std::string> addresses;
  for (std::size_t i = 0; i < formulas.size(); ++i) addresses.push_back("F" + std::to_string(i + 1));
  OpenBook("tables.xlsx", {});
  auto book = get(*excel_, "Workbooks", {"tables.xlsx"}).toObject();
  auto sheet = get(*book, "Worksheets", {"Model"}).toObject();
  for (const auto& [cell, value] : cells) put(*get(*sheet, "Range", {cell}).toObject(), "Formula", value);
  for (const auto& [name, refersTo] :
       {std::pair{"Xs", "=Model!$A$1:$A$3"}, {"Ps", "=Model!$B$1:$B$3"}, {"Mean", "=Model!$C$1"}})
    call(*get(*book, "Names").toObject(), "Add", {name, refersTo});
  for (std::size_t i = 0; i < formulas.size(); ++i)
    put(*get(*sheet, "Range", {addresses[i]}).toObject(), "Formula", formulas[i]);
  ListOutputsAndInputs(static_cast<int>(formulas.size()));
  Project& project = *program_.application->project();
  const auto saved = [&](const char* name) {
    const auto file = environment_.windowsDirectory() / name;
    call(*book, "SaveCopyAs", {file.string()});
    return testing::BookBytesWithoutSaveTimes(file);
  };
  const std::string before = saved("before.xlsx");
  ASSERT_FALSE(before.empty());

  for (std::size_t i = 0; i < formulas.size(); ++i) {
    const std::string reference = "'[tables.xlsx]Model'!" + addresses[i];
    ASSERT_EQ(PopupDistributionWindow(project, reference, CellFormula("tables.xlsx", addresses[i])), 0);
    WinDistribution* window = PopupDistWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->Curve(1).status, 0) << formulas[i] << ": the cells' distribution is drawn";
    EXPECT_FALSE(window->form().stats->text(1, WinDistribution::kStatsFirstRow + 2).empty()) << formulas[i];
    EXPECT_EQ(window->form().formula->text().toStdString(), formulas[i]);
    if (i == 1) {
      settle();
      EXPECT_FALSE(vexa::ui::testing::grabToPng(*window->Form(), "vxkmodel_define_distribution_named_tables").empty());
    }
    ASSERT_EQ(window->Apply(), 0) << formulas[i];
    EXPECT_EQ(PopupDistWindow(), nullptr);
    EXPECT_EQ(CellFormula("tables.xlsx", addresses[i]), formulas[i]);
  }
  EXPECT_TRUE(boxes_.shown().empty()) << boxes_.shown().front().text;
  EXPECT_TRUE(saved("after.xlsx") == before) << "the workbook byte for byte";

  // A changed parameter, and a name given in the properties dialog.
  ASSERT_EQ(PopupDistributionWindow(project, "'[tables.xlsx]Model'!F2", formulas[1]), 0);
  WinDistribution* window = PopupDistWindow();
  ASSERT_NE(window, nullptr);
  window->form().table->setText(1, 1, "A1:A3");
  window->UpdateDisplay();
  QTimer::singleShot(0, [] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QComboBox*>("ComboName")->setEditText("Fees");
    dialog->findChild<QPushButton*>("CommandOK")->click();
  });
  window->form().propertiesButton->click();
  ASSERT_EQ(window->Apply(), 0);
  EXPECT_EQ(CellFormula("tables.xlsx", "F2"), "=VexaDiscrete(A1:A3,Ps,VexaName(\"Fees\"))");
  ASSERT_EQ(PopupDistributionWindow(project, "'[tables.xlsx]Model'!F8", formulas[7]), 0);
  window = PopupDistWindow();
  ASSERT_NE(window, nullptr);
  window->form().parameters[1]->setText("3.1");
  window->UpdateDisplay();
  ASSERT_EQ(window->Apply(), 0);
  EXPECT_EQ(CellFormula("tables.xlsx", "F8"), "=VexaNormal(C1,3.1,VexaShift(C3),VexaName(D1))");
}

// "New Fit...": the window steps aside while the host asks for the data's cells, offering those selected, and
// comes back with curve 1 showing the fits of a new tab linked to them. Cells that cannot be fitted give the
// fit's message, and neither a tab nor a link is left behind.
TEST_F(DistributionWindowHostTest, NewFitFitsTheSelectedCellsAndShowsTheFitInThePopUpWindow) {
  constexpr int kValues = 50;
  OpenBook("newfit.xlsx", {{"C1", "7.5"}, {"D1", "low"}, {"D2", "high"}, {"D3", "low"}, {"D4", "mid"}, {"D5", "high"}});
  auto sheet = get(*get(*excel_, "Workbooks", {"newfit.xlsx"}).toObject(), "Worksheets", {"Model"}).toObject();
  for (int i = 1; i <= kValues; ++i)  // 20 to 69, shuffled
    put(*get(*sheet, "Range", {"A" + std::to_string(i)}).toObject(), "Value", 20.0 + (i * 37) % kValues);
  const auto select = [&](const char* cells) { call(*get(*sheet, "Range", {cells}).toObject(), "Select"); };
  ListOutputsAndInputs(0);
  Project& project = *program_.application->project();
  const int tabsBefore = project.Tabs().Count();
  PTab* activeBefore = project.ActiveTab();

  select("A1:A50");
  ASSERT_EQ(PopupDistributionWindow(project, "'[newfit.xlsx]Model'!F1", ""), 0);
  WinDistribution* window = PopupDistWindow();
  ASSERT_NE(window, nullptr);
  // The spreadsheet is the user's while the cells are chosen: in front, restored from minimised, taking input.
  constexpr int32_t kMinimized = -4140, kNormal = -4143;
  put(*excel_, "WindowState", kMinimized);
  window->form().newFit->click();
  EXPECT_EQ(WinDistribution::WaitingForNewFit(), window);
  EXPECT_FALSE(window->Form()->isVisible());
  EXPECT_EQ(get(*excel_, "Interactive"), Variant(true));
  ASSERT_TRUE(waitUntil([&] { return !window->WaitingForFit(); }, 60000));
  EXPECT_TRUE(window->Form()->isVisible());
  EXPECT_EQ(get(*excel_, "WindowState"), Variant(kNormal));
  EXPECT_EQ(get(*excel_, "Interactive"), Variant(false)) << "the fit is back: the spreadsheet waits again";
  EXPECT_TRUE(boxes_.shown().empty()) << boxes_.shown().front().text;

  ASSERT_EQ(project.Tabs().Count(), tabsBefore + 1);
  PTab* tab = project.Tabs().Item("Fit1");
  ASSERT_NE(tab, nullptr);
  EXPECT_EQ(project.ActiveTab(), activeBefore) << "the fit comes back to the window, not to its tab";
  EXPECT_EQ(tab->inputData()->DataRowCount(), kValues);
  EXPECT_TRUE(tab->inputData()->Link.Active);
  FitResults& fits = tab->fit()->Results();
  ASSERT_GT(fits.ValidFitCount(), 0);
  const CurveDefinition& curve = window->Curve(1);
  EXPECT_EQ(curve.SourceType, kSourceFitResults);
  EXPECT_EQ(curve.ReferencedTab, tab);
  std::string best;
  ASSERT_EQ(fits.RankedFit(1, curve.ActualFitStat())->Dist().GetAtVexaFunctionString(best, true), 0);
  EXPECT_EQ(window->form().stats->text(1, 1), best) << "the window shows the best fit";

  // The fit's messages for cells without numbers, with one value, or with text.
  struct Case {
    const char* cells;
    const char* message;
  };
  for (const Case& c : {Case{"B1:B9", "Insufficient Data."}, Case{"C1", "Insufficient Data."},
                        Case{"D1:D5", "Invalid Value."}}) {
    const std::size_t shown = boxes_.shown().size();
    select(c.cells);
    window->form().newFit->click();
    ASSERT_TRUE(waitUntil([&] { return !window->WaitingForFit(); }, 60000)) << c.cells;
    ASSERT_EQ(boxes_.shown().size(), shown + 1) << c.cells;
    EXPECT_EQ(boxes_.shown().back().text, c.message) << c.cells;
    EXPECT_EQ(project.Tabs().Count(), tabsBefore + 1) << c.cells;
    EXPECT_EQ(PopupDistWindow(), window);
    EXPECT_TRUE(window->Form()->isVisible());
  }
  auto links = get(*get(*excel_, "Workbooks", {"newfit.xlsx"}).toObject(), "Worksheets", {"CorvellFitLinks"}).toObject();
  EXPECT_EQ(get(*get(*links, "Range", {"B1"}).toObject(), "Value"), Variant(1.0)) << "only the fitted tab's link";

  // Empty cells among the selected ones are no data: ten values beside an empty column, above ten empty rows.
  select("A41:B60");
  window->form().newFit->click();
  ASSERT_TRUE(waitUntil([&] { return !window->WaitingForFit(); }, 60000));
  ASSERT_EQ(project.Tabs().Count(), tabsBefore + 2);
  EXPECT_EQ(window->Curve(1).ReferencedTab->inputData()->DataRowCount(), 10);
  window->CloseWindow();
  EXPECT_EQ(get(*excel_, "Interactive"), Variant(true)) << "closed, the pop-up gives the spreadsheet back";
}

// A fit tab's data linked to a range of the host's workbook: the hidden links sheet, the data read from the
// range and read again after the range changed, and the sheet gone with the last link.
TEST_F(DistributionWindowHostTest, AFitTabLinkedToAHostRangeReadsItsData) {
  OpenBook("linked.xlsx", {{"A1", "1.5"}, {"A2", "2.5"}, {"A3", "4"}, {"A4", "8"}, {"A5", "9.25"}});
  ListOutputsAndInputs(0);
  Project& project = *program_.application->project();
  PTab* tab = nullptr;
  ASSERT_EQ(project.Tabs().AddTab(kFitTab, &tab, true, 0, true), 0);
  InputData& data = *tab->inputData();
  ASSERT_EQ(data.SetLink("Model!$A$1:$A$5"), 0);
  EXPECT_TRUE(data.Link.Active);
  auto links = get(*get(*excel_, "Workbooks", {"linked.xlsx"}).toObject(), "Worksheets", {"CorvellFitLinks"}).toObject();
  ASSERT_NE(links, nullptr);
  const auto cell = [&](const char* at) { return get(*get(*links, "Range", {at}).toObject(), "Formula").toString(); };
  EXPECT_EQ(get(*links, "Visible").toInt32(), 0) << "the links sheet is hidden";
  EXPECT_EQ(cell("A1"), "Num Links");
  EXPECT_EQ(cell("B1"), "1");
  EXPECT_EQ(cell("A2"), "=FitLink([linked.xlsx]Model!$A$1:$A$5," + std::to_string(project.UniqueID()) + "," +
                            std::to_string(tab->UniqueID()) + ",1)");

  bool changed = false;
  ASSERT_EQ(data.RefreshLinkedData(&changed), 0);
  EXPECT_TRUE(changed);
  EXPECT_EQ(data.DataRowCount(), 5);
  EXPECT_EQ(data.Spread()->text(1, 5), "9.25");
  put(*get(*get(*get(*excel_, "Workbooks", {"linked.xlsx"}).toObject(), "Worksheets", {"Model"}).toObject(), "Range",
           {"A3"}).toObject(),
      "Formula", "40");
  ASSERT_EQ(data.RefreshLinkedData(&changed), 0);
  EXPECT_TRUE(changed);
  EXPECT_EQ(data.Spread()->text(1, 3), "40");
  ASSERT_EQ(data.RefreshLinkedData(&changed), 0);
  EXPECT_FALSE(changed) << "the same data again";

  ASSERT_EQ(data.SetLink(""), 0);
  EXPECT_FALSE(data.Link.Active);
  EXPECT_THROW(get(*get(*excel_, "Workbooks", {"linked.xlsx"}).toObject(), "Worksheets", {"CorvellFitLinks"}),
               vexa::automation::AutomationError)
      << "the last link took its sheet with it";
}

// Edit > Delete Tab on a fit tab linked to a range asks about the link too; Yes deletes the tab and its entry on
// the workbook's links sheet (the last one: the sheet goes), No keeps both.
TEST_F(DistributionWindowHostTest, DeletingALinkedFitTabAsksAboutTheLinkAndRemovesIt) {
  OpenBook("deleted.xlsx", {{"A1", "1.5"}, {"A2", "2.5"}, {"A3", "4"}});
  ListOutputsAndInputs(0);
  Project& project = *program_.application->project();
  PTab* tab = nullptr;
  ASSERT_EQ(project.Tabs().AddTab(kFitTab, &tab, true, 0, true), 0);
  ASSERT_EQ(tab->inputData()->SetLink("Model!$A$1:$A$3"), 0);
  const auto linksSheet = [&] {
    try {
      return get(*get(*excel_, "Workbooks", {"deleted.xlsx"}).toObject(), "Worksheets", {"CorvellFitLinks"}).toObject();
    } catch (const vexa::automation::AutomationError&) {
      return std::shared_ptr<vexa::automation::Dispatch>();
    }
  };
  ASSERT_NE(linksSheet(), nullptr);
  const int tabs = project.Tabs().Count();
  const std::string question =
      "This tab, all its windows, and the link to Microsoft Excel will be permanently deleted.  Are you sure?";

  boxes_.queueAnswer(vexa::win::IDNO);
  ASSERT_TRUE(vexa::ui::testing::chooseMenu(program_.frame(), "Edit › Delete Tab"));
  ASSERT_EQ(boxes_.shown().size(), 1u);
  EXPECT_EQ(boxes_.shown().back().text, question);
  EXPECT_EQ(project.Tabs().Count(), tabs);
  EXPECT_NE(linksSheet(), nullptr);

  boxes_.queueAnswer(vexa::win::IDYES);
  ASSERT_TRUE(vexa::ui::testing::chooseMenu(program_.frame(), "Edit › Delete Tab"));
  ASSERT_EQ(boxes_.shown().size(), 2u);
  EXPECT_EQ(boxes_.shown().back().text, question);
  EXPECT_EQ(project.Tabs().Count(), tabs - 1);
  EXPECT_EQ(linksSheet(), nullptr) << "the tab's entry, the last, took the links sheet with it";
}

// Arguments given as cells of the host's worksheet: the window shows the references, draws and lists the
// distribution of the cells' values, and writes the references back.
TEST_F(DistributionWindowHostTest, CellArgumentsAreReadFromTheHostAndWrittenBackAsReferences) {
  OpenBook("arguments.xlsx", {{"B1", "12"}, {"B2", "3"}, {"C3", "=VexaNormal(B1,B2)"}, {"D1", "1"}, {"D2", "4"}});
  ListOutputsAndInputs(1);
  Project& project = *program_.application->project();
  ASSERT_EQ(PopupDistributionWindow(project, "'[arguments.xlsx]Model'!C3", "=VexaNormal(B1,B2)"), 0);
  WinDistribution* window = PopupDistWindow();
  ASSERT_NE(window, nullptr);
  FormDistribution& form = window->form();
  EXPECT_EQ(form.parameters[0]->text().toStdString(), "=B1");
  EXPECT_EQ(form.parameters[1]->text().toStdString(), "=B2");
  vexa::ui::Grid& stats = *form.stats;
  constexpr int kMean = WinDistribution::kStatsFirstRow + 2, kStdDev = WinDistribution::kStatsFirstRow + 5;
  EXPECT_EQ(stats.text(1, 1), "VexaNormal(B1, B2)");
  EXPECT_NEAR(std::stod(stats.text(1, kMean)), 12, 1e-9);
  EXPECT_NEAR(std::stod(stats.text(1, kStdDev)), 3, 1e-9);

  // A reference typed in place of a number, and an expression of cells.
  form.parameters[0]->setText("D2*5");
  emit form.parameters[0]->textEdited("D2*5");
  form.parameters[1]->setText("D1");
  emit form.parameters[1]->textEdited("D1");
  ASSERT_TRUE(waitUntil([&] { return form.formula->text() == "=VexaNormal(D2*5,D1)"; }, 60000))
      << form.formula->text().toStdString();
  EXPECT_NEAR(std::stod(stats.text(1, kMean)), 20, 1e-9);
  EXPECT_NEAR(std::stod(stats.text(1, kStdDev)), 1, 1e-9);
  settle();
  EXPECT_FALSE(vexa::ui::testing::grabToPng(window->form(), "vxkmodel_define_distribution_cell_arguments").empty());
  ASSERT_EQ(window->Apply(), 0);
  EXPECT_EQ(CellFormula("arguments.xlsx", "C3"), "=VexaNormal(D2*5,D1)") << "the user's own spacing kept";

  // A reference that names no number cannot be drawn: the column stays empty and nothing is written.
  ASSERT_EQ(PopupDistributionWindow(project, "'[arguments.xlsx]Model'!C3", "=VexaNormal(D2*5, D1)"), 0);
  window = PopupDistWindow();
  ASSERT_NE(window, nullptr);
  window->form().parameters[1]->setText("Z99");
  emit window->form().parameters[1]->textEdited("Z99");
  ASSERT_TRUE(waitUntil([&] { return window->Curve(1).status != 0; }, 60000));
  EXPECT_EQ(window->form().stats->text(1, kMean), "");
  EXPECT_EQ(window->form().formula->text().toStdString(), "=VexaNormal(D2*5, D1)");
  window->CloseWindow();
}

// A fit written into a cell from the window stays linked to its tab: when the linked range's values change, the
// host's recalculation tells the tab (FitLink), the tab fits again, and the add-in workbook's update brings the
// cell's function up to date through the fit server.
TEST_F(DistributionWindowHostTest, AFitAppliedIntoACellFollowsTheDataOfItsRange) {
  constexpr int kValues = 40;
  const auto normalQuantile = [](double p) {  // by bisection of the error function
    double low = -10, high = 10;
    for (int i = 0; i < 80; ++i) {
      const double mid = (low + high) / 2;
      (0.5 * std::erfc(-mid / std::sqrt(2.0)) < p ? low : high) = mid;
    }
    return low;
  };
  OpenBook("fitted.xlsx", {{"C1", "1"}});
  ListOutputsAndInputs(0);
  Project& project = *program_.application->project();
  auto sheet = get(*get(*excel_, "Workbooks", {"fitted.xlsx"}).toObject(), "Worksheets", {"Model"}).toObject();
  const auto fill = [&](double mean) {
    for (int i = 1; i <= kValues; ++i)
      put(*get(*sheet, "Range", {"A" + std::to_string(i)}).toObject(), "Value",
          mean + 2 * normalQuantile((i - 0.5) / kValues));
  };
  fill(10);
  PTab* tab = nullptr;
  ASSERT_EQ(project.Tabs().AddTab(kFitTab, &tab, true, 0, true), 0);
  InputData& data = *tab->inputData();
  ASSERT_EQ(data.SetLink("Model!$A$1:$A$" + std::to_string(kValues)), 0);
  ASSERT_EQ(data.RefreshLinkedData(), 0);
  data.settings.AutoRefit = true;
  ASSERT_EQ(tab->RunFit(0), 0);
  ASSERT_FALSE(tab->ScanExcelOnReFit());

  // The cell shows the tab's Normal fit, chosen by name.
  ASSERT_EQ(PopupDistributionWindow(project, "'[fitted.xlsx]Model'!B2", ""), 0);
  WinDistribution* window = PopupDistWindow();
  ASSERT_NE(window, nullptr);
  FormDistribution& form = window->form();
  emit form.source->textActivated("Fit Results");
  emit form.rankBy->textActivated("Name");
  const auto normal = form.results->findItems("Normal", Qt::MatchExactly);
  ASSERT_EQ(normal.size(), 1);
  form.results->setCurrentItem(normal.front());
  emit form.results->itemClicked(normal.front());
  const std::string link = "VexaFit(" + std::to_string(project.UniqueID()) + ", " + std::to_string(tab->UniqueID()) +
                           ", \"Normal\")";
  EXPECT_TRUE(form.formula->text().toStdString().ends_with(link + ")")) << form.formula->text().toStdString();
  EXPECT_TRUE(form.fitDetails->isVisibleTo(&form) && form.fitDetails->isEnabled());
  ASSERT_EQ(window->Apply(), 0);
  EXPECT_TRUE(tab->ScanExcelOnReFit()) << "a cell now depends on the tab's fits";

  // The function's mean and standard deviation, as the cell holds them.
  const auto cellArguments = [&] {
    std::string formula = CellFormula("fitted.xlsx", "B2");
    std::string name;
    std::vector<std::string> arguments;
    if (!formula.starts_with("=VexaNormal(") || !SplitCallArguments(formula.substr(1), name, arguments) ||
        arguments.size() != 3)
      return std::pair{0.0, 0.0};
    return std::pair{std::stod(arguments[0]), std::stod(arguments[1])};
  };
  EXPECT_NEAR(cellArguments().first, 10, 0.01);
  EXPECT_NEAR(cellArguments().second, 2, 0.1);
  EXPECT_TRUE(CellFormula("fitted.xlsx", "B2").ends_with(link + ")"));

  fill(110);
  EXPECT_TRUE(waitUntil([&] { return std::abs(cellArguments().first - 110) < 0.01; }, 60000))
      << CellFormula("fitted.xlsx", "B2");
  EXPECT_NEAR(cellArguments().second, 2, 0.1);
  // (The add-in writes the formula in the host's own spacing.)
  const auto linked = [&] {
    std::string formula = CellFormula("fitted.xlsx", "B2"), wanted = link + ")";
    std::erase(formula, ' ');
    std::erase(wanted, ' ');
    return formula.ends_with(wanted);
  };
  EXPECT_TRUE(linked()) << CellFormula("fitted.xlsx", "B2");
  EXPECT_TRUE(boxes_.shown().empty()) << boxes_.shown().front().text;

  // The cell's window shows the linked fit; "Fit Details..." applies and closes it (when the user agrees) and
  // brings up the fit's tab.
  if (PTab* other = project.IOTab()) other->Activate();
  ASSERT_EQ(PopupDistributionWindow(project, "'[fitted.xlsx]Model'!B2", CellFormula("fitted.xlsx", "B2")), 0);
  window = PopupDistWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->Curve(1).SourceType, kSourceFitResults);
  EXPECT_EQ(window->Curve(1).ReferencedTab, tab);
  EXPECT_EQ(window->form().results->currentItem()->text(), "Normal");
  settle();
  EXPECT_FALSE(vexa::ui::testing::grabToPng(window->form(), "vxkmodel_define_distribution_linked_fit").empty());
  boxes_.queueAnswer(vexa::win::IDNO);
  window->form().fitDetails->click();
  EXPECT_EQ(PopupDistWindow(), window) << "No keeps the window open";
  ASSERT_EQ(boxes_.shown().size(), 1u);
  EXPECT_EQ(boxes_.shown()[0].text,
            "To view fit details, you must close this editing window and accept changes.  Proceed?");
  boxes_.queueAnswer(vexa::win::IDYES);
  window->form().fitDetails->click();
  EXPECT_EQ(PopupDistWindow(), nullptr);
  EXPECT_EQ(project.ActiveTab(), tab);
  EXPECT_TRUE(linked()) << CellFormula("fitted.xlsx", "B2");
}

// Every program in a process of its own, as a user reaches the window.
class DistributionWindowProcessTest : public HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    vexa::automation::registerServerProgram("VEXAModel.Server", VXKMODEL_PROGRAM);
    excel_ = vexa::automation::createObject("Excel.Application");
  }
  void TearDown() override {
    if (model_) try {
        call(*model_, "ShutDown", {false, false});
      } catch (const vexa::automation::AutomationError&) {
      }
    model_.reset();
    HostFixture::TearDown();
  }
  std::shared_ptr<vexa::automation::Dispatch> model_;
};

TEST_F(DistributionWindowProcessTest, TheModelProgramOfTheHostOpensThePopUpWindowForACell) {
  OpenBook("popup.xlsx", {{"B2", "=VexaNormal(10,2)"}});
  EXPECT_EQ(call(*excel_, "Run", {"Vexa.xla!VexaCommand_ShowModelWindow"}), Variant(true));
  ASSERT_TRUE(waitUntil([] { return vexa::win::findWindow("ThunderRT6MDIForm", "VEXA - Model") != 0; }, 60000));
  model_ = vexa::automation::createObject("VEXAModel.Server");
  // The program answers Busy while it still reads the book for the window it shows: the call is made again.
  Variant opened;
  EXPECT_TRUE(waitUntil(
      [&] {
        opened = call(*model_, "PopupDistributionWindow", {"'[popup.xlsx]Model'!B2", "=VexaNormal(10,2)"});
        return opened != Variant(int16_t(errors::Busy));
      },
      60000));
  EXPECT_EQ(opened, Variant(int16_t(0)));
  ASSERT_TRUE(waitUntil(
      [] { return vexa::win::findWindow(WinDistribution::kFormClass, "Define Distribution for B2") != 0; }, 60000));
  const auto window = vexa::win::windowInfo(vexa::win::findWindow(WinDistribution::kFormClass, "Define Distribution for B2"));
  ASSERT_TRUE(window.has_value());
  EXPECT_EQ(static_cast<int32_t>(window->processId), call(*model_, "GetProcessID").toInt32())
      << "the window belongs to the model program";
}

}  // namespace
}  // namespace vxkmodel
