// The tools of the model window: which model commands the explorer's selection enables, the tool states on
// the model tab and on a fit tab, the dispatcher's handling of names, the Help menu, and the keys that move
// between tabs.
#include <gtest/gtest.h>

#include <QImage>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPalette>
#include <QTest>
#include <QTreeWidget>

#include <fstream>

#include <vexa/ui/grid.h>
#include <vexa/ui/tab_strip.h>
#include <vexa/ui/testing.h>
#include <vexa/ui/toolbar.h>
#include <vexa/ui/toolbar_model.h>
#include <vexa/ui/tree_view.h>
#include <vexa/win/ini.h>
#include <vexa/win/message_box.h>

#include "artist_window.h"
#include "commands.h"
#include "define_distribution.h"
#include "define_distribution_form.h"
#include "explorer.h"
#include "fit_tab.h"
#include "frame_window.h"
#include "input_data.h"
#include "model.h"
#include "model_commands.h"
#include "new_windows.h"
#include "program_fixture.h"
#include "project.h"

namespace vxkmodel {
namespace {

constexpr uint32_t kInputs = 1u << kInputNode, kOutputs = 1u << kOutputNode, kRanges = 1u << kOutputRangeNode,
                   kMatrices = 1u << kCorrelationNode;

TEST(ModelToolStatesTest, TheSelectionDecidesWhichModelCommandsAreEnabled) {
  // Columns: define distribution, properties, remove functions, define correlation, delete correlation.
  struct Case {
    const char* selection;
    SelectionFacts facts;
    bool define, properties, remove, correlate, deleteMatrix;
    const char* removeCaption;
    const char* correlateCaption;
  };
  const Case cases[] = {
      {"nothing", {0, 0, false}, false, false, false, false, false, "Remove Functions", "Edit Correlation Matrix"},
      {"one input", {1, kInputs, true}, true, true, false, true, false, "Remove Functions", "Correlate Distributions"},
      {"one input being edited", {1, kInputs, false}, true, false, false, true, false, "Remove Functions",
       "Correlate Distributions"},
      {"three inputs", {3, kInputs, false}, true, false, false, true, false, "Remove Functions",
       "Correlate Distributions"},
      {"more inputs than a matrix takes", {251, kInputs, false, 250}, true, false, false, false, false,
       "Remove Functions", "Correlate Distributions"},
      {"one output", {1, kOutputs, true}, false, true, true, false, false, "Delete Outputs", "Correlate Distributions"},
      {"outputs and a range", {3, kOutputs | kRanges, false}, false, false, true, false, false, "Delete Outputs",
       "Correlate Distributions"},
      {"an input and an output", {2, kInputs | kOutputs, false}, false, false, false, false, false,
       "Remove Functions", "Correlate Distributions"},
      {"one matrix", {1, kMatrices, false}, false, false, false, true, true, "Remove Functions",
       "Edit Correlation Matrix"},
      {"two matrices", {2, kMatrices, false}, false, false, false, false, true, "Remove Functions",
       "Edit Correlation Matrix"},
      {"explorer hidden", {1, kInputs, true, 250, false}, false, false, false, false, false, "Remove Functions",
       "Correlate Distributions"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selection);
    ToolStates states = ModelToolStates(c.facts);
    EXPECT_TRUE(states["mnuModel_ListOutputsAndInputs"].enabled);
    EXPECT_EQ(states["mnuModel_DefineDistribution"].enabled, c.define);
    EXPECT_EQ(states["mnuModel_FunctionProperties"].enabled, c.properties);
    EXPECT_EQ(states["mnuModel_RemoveFunctions"].enabled, c.remove);
    EXPECT_EQ(states["mnuModel_RemoveFunctions"].caption, c.removeCaption);
    EXPECT_EQ(states["mnuModel_DefineCorrelation"].enabled, c.correlate);
    EXPECT_EQ(states["mnuModel_DefineCorrelation"].caption, c.correlateCaption);
    EXPECT_EQ(states["mnuModel_DeleteCorrelation"].enabled, c.deleteMatrix);
  }
}

class CommandsTest : public testing::ProgramTest {
 protected:
  Project& newProject() {
    Application& application = initialised();
    EXPECT_EQ(application.NewProject(false), 0);
    return *application.project();
  }
  const vexa::ui::Tool& tool(const char* name) { return *program_.frame().toolbar().model().tool(name); }
};

TEST_F(CommandsTest, TheToolsFollowTheActiveTabAndTheExplorersSelection) {
  Project& project = newProject();
  Application& application = *program_.application;
  (void)application.ShowWindow();
  ModelCell* cell = nullptr;
  ASSERT_EQ(project.model().CreateNewCell("'[B.xlsx]S'!A1", cell), 0);
  ASSERT_EQ(cell->UpdateFormula("=VexaOutput()+VexaNormal(1,2)", true), 0);
  vexa::ui::TreeView& explorer = program_.frame().explorer();
  const std::string input = cell->Inputs[0]->NodeKey(), output = cell->Output->NodeKey();
  vexa::ui::testing::settle();

  // The output clicked, then the input reached with the Down key: the tools follow the keys as a click.
  ASSERT_TRUE(vexa::ui::testing::selectTreeNode(explorer, output));
  EXPECT_FALSE(tool("mnuModel_DefineDistribution").enabled);
  EXPECT_TRUE(tool("mnuModel_RemoveFunctions").enabled);
  for (int presses = 0; presses < 4 && !explorer.selected(input); ++presses)
    ASSERT_TRUE(vexa::ui::testing::pressKey(QKeySequence(Qt::Key_Down)));
  ASSERT_EQ(explorer.selectedKeys(), std::vector<std::string>{input});
  EXPECT_TRUE(tool("BuiltInMenu_Model").visible);
  EXPECT_TRUE(tool("mnuModel_DefineDistribution").enabled);
  EXPECT_TRUE(tool("mnuModel_FunctionProperties").enabled);
  EXPECT_FALSE(tool("mnuModel_RemoveFunctions").enabled);
  EXPECT_FALSE(tool("mnuEdit_DeleteTab").enabled);
  EXPECT_EQ(tool("mnuView_LeftPanel").caption, "&Explorer");

  // An input whose cell is open in a distribution window keeps its properties closed.
  cell->BeingEditedInDistributionWindow = true;
  Commands::ConfigureAllInterfaceElements(application, false);
  EXPECT_FALSE(tool("mnuModel_FunctionProperties").enabled);
  cell->BeingEditedInDistributionWindow = false;

  // A right click on the node opens the model menu beside it; off the nodes nothing opens.
  QMenu* menu = vexa::ui::testing::rightClickMenu(explorer, explorer.nodeRect(input).center());
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu, program_.frame().toolbar().menu("mnuModel"));
  EXPECT_EQ(vexa::ui::testing::menuTexts(*menu).front(), "&List Outputs and Inputs");
  menu->hide();
  EXPECT_EQ(vexa::ui::testing::rightClickMenu(explorer, QPoint(explorer.width() / 2, explorer.height() - 4)), nullptr);

  // On a fit tab every model command is off and the tab commands are on.
  Commands::ExecuteCommand(application, "mnuInsert_FitTab");
  ASSERT_EQ(project.Tabs().Count(), 2);
  ASSERT_EQ(project.ActiveTab()->tabType(), kFitTab);
  EXPECT_FALSE(tool("BuiltInMenu_Model").visible);
  for (const char* model : {"mnuModel_ListOutputsAndInputs", "mnuModel_DefineDistribution",
                            "mnuModel_FunctionProperties", "mnuModel_DefineCorrelation"})
    EXPECT_FALSE(tool(model).enabled) << model;
  EXPECT_TRUE(tool("mnuEdit_DeleteTab").enabled);
  EXPECT_EQ(tool("mnuView_LeftPanel").caption, "&Input Data Grid");
  vexa::ui::testing::settle();
  EXPECT_FALSE(vexa::ui::testing::grabToPng(program_.frame(), "vxkmodel_frame_menus_fit_tab").empty());
}

// A right click on a row of the inputs and outputs table opens the model menu for the table's selection; once
// the menu has gone the explorer's selection sets the tools again.
TEST_F(CommandsTest, AfterTheTablesPopUpTheExplorersSelectionSetsTheTools) {
  Project& project = newProject();
  Application& application = *program_.application;
  (void)application.ShowWindow();
  ModelCell* input = nullptr;
  ModelCell* output = nullptr;
  ASSERT_EQ(project.model().CreateNewCell("'[B.xlsx]S'!B4", input), 0);
  ASSERT_EQ(input->UpdateFormula("=VexaNormal(1,2)", true), 0);
  ASSERT_EQ(project.model().CreateNewCell("'[B.xlsx]S'!B15", output), 0);
  ASSERT_EQ(output->UpdateFormula("=VexaOutput()+B4", true), 0);
  ASSERT_TRUE(vexa::ui::testing::clickTool(program_.frame().toolbar(), "mnuInsert_IOTableWindow"));
  vexa::ui::testing::settle();
  auto* grid = project.IOTab()->ActiveWindow()->Form()->findChild<vexa::ui::Grid*>("SpreadInputs");
  ASSERT_NE(grid, nullptr);
  ASSERT_TRUE(vexa::ui::testing::clickCell(*grid, 0, 1));  // the row of B4
  QMenu* menu = vexa::ui::testing::rightClickMenu(*grid, grid->cellRect(1, 1).center());
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu, program_.frame().toolbar().menu("mnuModel"));
  EXPECT_TRUE(tool("mnuModel_DefineDistribution").enabled) << "for the table's input";
  ASSERT_TRUE(vexa::ui::testing::pressKey(QKeySequence(Qt::Key_Escape)));
  vexa::ui::testing::settle();
  EXPECT_FALSE(menu->isVisible());
  EXPECT_EQ(project.model().SelectionMode, 0);

  ASSERT_TRUE(vexa::ui::testing::selectTreeNode(program_.frame().explorer(), output->Output->NodeKey()));
  EXPECT_FALSE(tool("mnuModel_DefineDistribution").enabled) << "for the explorer's output";
  EXPECT_FALSE(tool("mnuModel_DefineCorrelation").enabled);
  EXPECT_TRUE(tool("mnuModel_RemoveFunctions").enabled);
}

// A right click on the inputs and outputs table selects what it hits unless the selection holds it, and opens the
// model menu for whole rows, else the edit pop-up.
TEST_F(CommandsTest, ARightClickOnTheTableSelectsWhatItHitsAndOpensTheMenuForIt) {
  Project& project = newProject();
  (void)program_.application->ShowWindow();
  for (const auto& [address, formula] : {std::pair{"B4", "=VexaNormal(1,2)"}, std::pair{"B5", "=VexaUniform(0,1)"}}) {
    ModelCell* cell = nullptr;
    ASSERT_EQ(project.model().CreateNewCell(std::string("'[B.xlsx]S'!") + address, cell), 0);
    ASSERT_EQ(cell->UpdateFormula(formula, true), 0);
  }
  ASSERT_TRUE(vexa::ui::testing::clickTool(program_.frame().toolbar(), "mnuInsert_IOTableWindow"));
  vexa::ui::testing::settle();
  auto* grid = project.IOTab()->ActiveWindow()->Form()->findChild<vexa::ui::Grid*>("SpreadInputs");
  ASSERT_NE(grid, nullptr);
  ASSERT_EQ(grid->maxRows(), 2);

  // In turn, each on the selection the one before left.
  const struct {
    const char* what;
    int col, row;
    const char* menu;
    vexa::ui::GridBlock selected;
  } cases[] = {{"a cell", 8, 2, "mnuEditPopup", {8, 2, 8, 2}},
               {"a row's heading", 0, 2, "mnuModel", {-1, 2, -1, 2}},
               {"a cell of the selected row", 7, 2, "mnuModel", {-1, 2, -1, 2}},
               {"a column's heading", 1, 0, "mnuEditPopup", {1, -1, 1, -1}},
               {"a cell of the selected column", 1, 1, "mnuEditPopup", {1, -1, 1, -1}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QMenu* menu = vexa::ui::testing::rightClickCell(*grid, c.col, c.row);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->objectName().toStdString(), c.menu);
    EXPECT_EQ(grid->selectedBlock(), c.selected);
    EXPECT_EQ(tool("mnuModel_DefineDistribution").enabled, std::string(c.menu) == "mnuModel");
    ASSERT_TRUE(vexa::ui::testing::pressKey(QKeySequence(Qt::Key_Escape)));
    vexa::ui::testing::settle();
  }
}

// The window in front of the active tab, opened as the user opens it from the Insert menu, decides which menus
// show and which tools of windows are enabled. (A correlation window needs the spreadsheet: its menu is seen
// over a host, in CorrelationProcessTest.) The artist draws its curve without a graph of the graph tools.
TEST_F(CommandsTest, TheWindowInFrontDecidesTheMenusAndTheWindowTools) {
  Application& application = initialised();
  struct Case {
    const char* window;  // the Insert command, or none
    bool fitTab;
    bool modelMenu, fittingMenu, artistMenu, correlationMenu;
    bool graphTools, insertTable, insertCorrelation, insertResults;
  };
  const Case cases[] = {
      {nullptr, false, true, false, false, false, false, true, true, false},
      {"mnuInsert_DistributionWindow", false, true, false, false, false, true, true, true, false},
      {"mnuInsert_IOTableWindow", false, true, false, false, false, false, false, true, false},
      {"mnuInsert_ArtistWindow", false, true, false, true, false, false, true, true, false},
      {nullptr, true, false, true, false, false, false, false, false, true},
      {"mnuInsert_ResultsWindow", true, false, true, false, false, true, false, false, true},
      {"mnuInsert_SummaryWindow", true, false, true, false, false, false, false, false, true},
      {"mnuInsert_ArtistWindow", true, false, true, true, false, false, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.window ? c.window : "no window") + (c.fitTab ? " on a fit tab" : " on the model tab"));
    ASSERT_EQ(application.NewProject(false), 0);
    if (c.fitTab) Commands::ExecuteCommand(application, "mnuInsert_FitTab");
    if (c.window) Commands::ExecuteCommand(application, c.window);
    vexa::ui::testing::settle();
    PTab* tab = application.project()->ActiveTab();
    ASSERT_EQ(tab->tabType(), c.fitTab ? kFitTab : kModelTab);
    EXPECT_EQ(tab->ActiveWindow() != nullptr, c.window != nullptr) << "the window opened in front";
    EXPECT_EQ(tool("BuiltInMenu_Model").visible, c.modelMenu);
    EXPECT_EQ(tool("BuiltInMenu_Fitting").visible, c.fittingMenu);
    EXPECT_EQ(tool("mnuFitting_RunFitNow").enabled, c.fittingMenu);
    EXPECT_EQ(tool("BuiltInMenu_Artist").visible, c.artistMenu);
    EXPECT_EQ(tool("mnuArtist_ClearCurve").enabled, c.artistMenu);
    EXPECT_EQ(tool("BuiltInMenu_Correlation").visible, c.correlationMenu);
    EXPECT_EQ(tool("mnuCorrelation_CheckConsistency").enabled, c.correlationMenu);
    EXPECT_EQ(tool("mnuGraph_FormatGraph").enabled, c.graphTools);
    EXPECT_EQ(tool("mnuFile_Print").enabled, c.graphTools);
    EXPECT_EQ(tool("mnuInsert_IOTableWindow").enabled, c.insertTable);
    EXPECT_EQ(tool("mnuInsert_CorrelationWindow").enabled, c.insertCorrelation);
    EXPECT_EQ(tool("mnuInsert_ResultsWindow").enabled, c.insertResults);
    EXPECT_EQ(tool("mnuModel_ListOutputsAndInputs").enabled, c.modelMenu);
  }
}

// A window activated again by the user brings back its menu and toolbar; the artist's tools follow its curve as
// the mouse draws it, and Delete over the drawing clears it.
TEST_F(CommandsTest, AWindowActivatedAgainBringsBackItsMenusAndTools) {
  Application& application = initialised();
  ASSERT_EQ(application.NewProject(false), 0);
  (void)application.ShowWindow();
  ASSERT_TRUE(vexa::ui::testing::chooseMenu(program_.frame(), "Insert › Fit Tab"));
  ASSERT_TRUE(vexa::ui::testing::chooseMenu(program_.frame(), "Insert › Artist Window"));
  PTab& tab = *application.project()->ActiveTab();
  auto* artist = dynamic_cast<WinArtist*>(tab.ActiveWindow());
  ASSERT_NE(artist, nullptr);
  ASSERT_TRUE(vexa::ui::testing::chooseMenu(program_.frame(), "Insert › Fit Summary Window"));
  ModelWindow* summary = tab.ActiveWindow();
  ASSERT_NE(summary, artist);
  EXPECT_FALSE(tool("BuiltInMenu_Artist").visible);
  const auto artistBand = [&] { return program_.frame().toolbar().model().band("TBArtist")->visible; };

  ASSERT_TRUE(vexa::ui::testing::activate(*artist->Form()));
  EXPECT_EQ(tab.ActiveWindow(), artist);
  EXPECT_TRUE(tool("BuiltInMenu_Artist").visible);
  EXPECT_TRUE(artistBand());
  ASSERT_TRUE(vexa::ui::testing::activate(*summary->Form()));
  EXPECT_EQ(tab.ActiveWindow(), summary);
  EXPECT_FALSE(tool("BuiltInMenu_Artist").visible);
  EXPECT_FALSE(artistBand());
  ASSERT_TRUE(vexa::ui::testing::activate(*artist->Form()));
  EXPECT_TRUE(tool("BuiltInMenu_Artist").visible);

  // Delete after a click on the drawing, the keys having been in the X Min box, clears the curve (after the
  // question); the tools go off. While the drawing has the keys it is framed.
  ArtistCanvas& canvas = artist->canvas();
  const QRect box = canvas.plotBox();
  const auto framed = [&] {
    return canvas.grab().toImage().pixelColor(1, canvas.height() / 2) == canvas.palette().color(QPalette::Highlight);
  };
  auto* xMin = vexa::ui::testing::findControl<QLineEdit>(*artist->Form(), "TextXMin");
  ASSERT_NE(xMin, nullptr);
  ASSERT_TRUE(vexa::ui::testing::clickAt(*xMin, xMin->rect().center()));
  EXPECT_FALSE(framed()) << "the keys went to the X Min box";
  ASSERT_TRUE(vexa::ui::testing::clickAt(canvas, box.center()));
  EXPECT_TRUE(framed());
  EXPECT_FALSE(vexa::ui::testing::grabToPng(*artist->Form(), "vxkmodel_artist_focus_frame").empty());
  boxes_.queueAnswer(vexa::win::IDYES);
  ASSERT_TRUE(vexa::ui::testing::pressKey(QKeySequence(Qt::Key_Delete)));
  ASSERT_FALSE(boxes_.shown().empty());
  EXPECT_EQ(boxes_.shown().back().text, "Are you sure you want to erase this curve?");
  EXPECT_EQ(artist->curve().state(), ArtistCurve::kEmpty);
  EXPECT_FALSE(tool("mnuArtist_ClearCurve").enabled);

  // A curve drawn across the plot: the artist's tools come on.
  ASSERT_TRUE(vexa::ui::testing::dragMouse(canvas, QPoint(box.left() + 1, box.bottom() - 2),
                                           QPoint(box.right() - 1, box.top() + 2)));
  EXPECT_EQ(artist->curve().state(), ArtistCurve::kComplete);
  EXPECT_TRUE(tool("mnuArtist_ClearCurve").enabled);
  EXPECT_TRUE(tool("mnuArtist_CreateDistribution").enabled);
}

// Close asks before discarding changes, and only when there are some: right after a save there are none.
TEST_F(CommandsTest, CloseAsksOnlyWhenThereAreChangesToDiscard) {
  Project& project = newProject();
  const std::filesystem::path temp = environment_.windowsDirectory() / "temp";
  std::filesystem::create_directories(temp);
  vexa::win::writeProfileString("DIRECTORIES", "Temp", temp.string(), environment_.kestraIni());
  PTab* tab = nullptr;
  ASSERT_EQ(project.Tabs().AddTab(kFitTab, &tab, true, 0, true), 0);
  tab->inputData()->Spread()->setText(1, 1, "12.5");
  ASSERT_EQ(project.Save((environment_.windowsDirectory() / "closed.vxk").string(), false), 0);
  program_.application->Poll();  // a tick of the poll timer after the save
  EXPECT_FALSE(project.FileIsDirty()) << "the save took the grid's edit";
  Commands::ExecuteCommand(*program_.application, "mnuFile_Close");
  EXPECT_TRUE(boxes_.shown().empty()) << boxes_.shown().front().text;
  EXPECT_EQ(program_.application->project(), nullptr);

  ASSERT_EQ(program_.application->NewProject(false), 0);
  program_.application->project()->SetDirt();
  boxes_.queueAnswer(vexa::win::IDNO);
  Commands::ExecuteCommand(*program_.application, "mnuFile_Close");
  ASSERT_EQ(boxes_.shown().size(), 1u);
  EXPECT_EQ(boxes_.shown().front().text,
            "Are you sure you want to close the active simulation file and discard all its changes?");
  EXPECT_NE(program_.application->project(), nullptr);
}

TEST_F(CommandsTest, TheDispatcherActsOnlyWhereItsConditionHolds) {
  Project& project = newProject();
  Application& application = *program_.application;
  Commands::ExecuteCommand(application, "mnuEdit_DeleteTab");
  EXPECT_EQ(project.Tabs().Count(), 1) << "the model tab is not deleted";
  Commands::ExecuteCommand(application, "mnuNoSuchCommand");
  Commands::ExecuteCommand(application, "mnuview_statusbar");
  EXPECT_TRUE(application.DisplayStatusBar()) << "names compare with case";
  Commands::ExecuteCommand(application, "mnuView_StatusBar");
  EXPECT_FALSE(application.DisplayStatusBar());
  EXPECT_TRUE(tool("mnuView_StatusBar").enabled);
  EXPECT_FALSE(tool("mnuView_StatusBar").checked);
  Commands::ExecuteCommand(application, "mnuView_LeftPanel");
  EXPECT_FALSE(project.ActiveTab()->DisplayLeftPanel());
  EXPECT_FALSE(tool("mnuModel_DefineDistribution").enabled) << "the explorer is hidden";
  EXPECT_TRUE(tool("mnuModel_ListOutputsAndInputs").enabled);
}

// The Fitting menu's three update tools set how fit-linked functions are updated, and the one ticked follows.
TEST_F(CommandsTest, TheUpdateToolsSetAndTickTheProjectsUpdateMode) {
  Project& project = newProject();
  PTab* tab = nullptr;
  ASSERT_EQ(project.Tabs().AddTab(kFitTab, &tab, true, 0, true), 0);
  const char* tools[] = {"mnuFitting_UpdateVexaFitAlways", "mnuFitting_UpdateVexaFitSometimes",
                         "mnuFitting_UpdateVexaFitNever"};
  Commands::ConfigureAllInterfaceElements(*program_.application, false);
  EXPECT_TRUE(tool(tools[0]).checked) << "a new project updates always";
  for (int mode : {2, 1, 0}) {
    ASSERT_TRUE(vexa::ui::testing::clickTool(program_.frame().toolbar(), tools[mode])) << tools[mode];
    EXPECT_EQ(project.UpdateVexaFitFunctions(), mode);
    for (int other = 0; other < 3; ++other) EXPECT_EQ(tool(tools[other]).checked, other == mode) << tools[other];
  }
}

// The Help menu opens the build's user's guide, written as HTML, in the browser; without one the user is told,
// under the program's caption, where the page is.
TEST_F(CommandsTest, TheHelpMenuOpensTheGuidesPages) {
  newProject();
  const std::filesystem::path guide = VEXA_GUIDE_DIR;
  vexa::win::writeProfileString("DIRECTORIES", "GUIDE", guide.string(), environment_.kestraIni());
  vexa::ui::Toolbar& toolbar = program_.frame().toolbar();
  {
    vexa::ui::testing::DesktopBrowser browser;
    for (const char* tool : {"mnuHelp_HowDoI", "mnuHelp_AtVexaHelp", "mnuHelp_PDFHelp", "mnuHelp_OnlineManual"})
      EXPECT_TRUE(vexa::ui::testing::clickTool(toolbar, tool)) << tool;
    EXPECT_EQ(browser.opened(), (std::vector<std::filesystem::path>{guide / "model.html", guide / "model.html",
                                                                     guide / "distributions-and-fitting.html",
                                                                     guide / "model.html"}));
    EXPECT_TRUE(boxes_.shown().empty());
  }
  EXPECT_TRUE(vexa::ui::testing::clickTool(toolbar, "mnuHelp_PDFHelp"));
  ASSERT_EQ(boxes_.shown().size(), 1u);
  EXPECT_NE(boxes_.shown().front().text.find((guide / "distributions-and-fitting.html").string()), std::string::npos);
  EXPECT_EQ(boxes_.shown().front().caption, "VEXA");
}

TEST_F(CommandsTest, CtrlPageUpAndDownMoveBetweenTabsAndAreSwallowedAtTheEnds) {
  Project& project = newProject();
  Application& application = *program_.application;
  Commands::ExecuteCommand(application, "mnuInsert_FitTab");
  PTab* model = project.IOTab();
  PTab* fit = project.ActiveTab();
  ASSERT_NE(fit, model);
  struct Case {
    int key;
    PTab* before;
    PTab* after;
  };
  for (const Case& c : {Case{34, fit, model}, Case{34, model, model}, Case{33, model, fit}, Case{33, fit, fit}}) {
    c.before->Activate();
    int keyCode = c.key, shift = 2;
    EXPECT_TRUE(Commands::HandleKey(application, 1, keyCode, shift));
    EXPECT_EQ(keyCode, 0);
    EXPECT_EQ(shift, 0);
    EXPECT_EQ(project.ActiveTab(), c.after);
  }
  int keyCode = 33, shift = 2;
  EXPECT_FALSE(Commands::HandleKey(application, 0, keyCode, shift)) << "only on key-up";
  EXPECT_EQ(keyCode, 33);
}

// Keys the handler does not use itself go to the toolbar control, whose shortcut keys click their tool as the key
// goes down; the key coming up again is swallowed without a second click.
TEST_F(CommandsTest, KeysTheHandlerLeavesReachTheToolbarsShortcuts) {
  Project& first = newProject();
  Application& application = *program_.application;
  const int32_t firstId = first.UniqueID();
  int keyCode = 'N', shift = 2;
  EXPECT_TRUE(Commands::HandleKey(application, 0, keyCode, shift)) << "Ctrl+N is File New's key";
  EXPECT_EQ(keyCode, 0);
  EXPECT_EQ(shift, 0);
  ASSERT_NE(application.project(), nullptr);
  const int32_t secondId = application.project()->UniqueID();
  EXPECT_NE(secondId, firstId) << "a new project";
  keyCode = 'N', shift = 2;
  EXPECT_TRUE(Commands::HandleKey(application, 1, keyCode, shift)) << "swallowed going up";
  EXPECT_EQ(application.project()->UniqueID(), secondId) << "without a second new project";

  struct Case {
    int keyCode, shift;
  };
  for (const Case& c : {Case{'N', 0}, Case{'N', 4}, Case{'Q', 2}}) {
    keyCode = c.keyCode, shift = c.shift;
    EXPECT_FALSE(Commands::HandleKey(application, 0, keyCode, shift)) << c.keyCode << " " << c.shift;
    EXPECT_EQ(keyCode, c.keyCode) << "an unused key is left as it was";
  }
  EXPECT_EQ(application.project()->UniqueID(), secondId);

  // As the user presses it in the explorer.
  auto* tree = program_.frame().explorer().findChild<QTreeWidget*>();
  ASSERT_NE(tree, nullptr);
  QTest::keyClick(tree, Qt::Key_N, Qt::ControlModifier);
  const int32_t thirdId = application.project()->UniqueID();
  EXPECT_NE(thirdId, secondId);

  // As the user presses it in a control of a window in the client area, which leaves the key.
  auto* edit = new QLineEdit;
  QMdiSubWindow* window = program_.frame().clientArea().addSubWindow(edit);
  window->show();
  QTest::keyClick(edit, Qt::Key_N, Qt::ControlModifier);
  EXPECT_NE(application.project()->UniqueID(), thirdId) << "the window's unused key reached the shortcut";
  QTest::keyClick(edit, Qt::Key_A);
  EXPECT_EQ(edit->text(), "a") << "a key the control uses stays there";
  delete window;

  // As the user presses it in the formula of a cell's Define Distribution window, which stands on its own
  // beside the spreadsheet, outside the client area.
  const int32_t fourthId = application.project()->UniqueID();
  std::shared_ptr<WinDistribution> cellWindow =
      NewDistributionWindow(*application.project()->IOTab(), 1, "=VexaNormal(0,1)");
  ASSERT_NE(cellWindow, nullptr);
  ASSERT_TRUE(cellWindow->form().isWindow());
  QTest::keyClick(cellWindow->form().formula, Qt::Key_N, Qt::ControlModifier);
  EXPECT_NE(application.project()->UniqueID(), fourthId) << "the stand-alone window's unused key reached the shortcut";
}

}  // namespace
}  // namespace vxkmodel
