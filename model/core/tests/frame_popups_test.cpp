// What the model window pops up: the pop-up menus of a fit tab's data grid and of the tab strip, the frame carrying only the Define
// Distribution window over a cell (pop-up mode), the placing of new child windows, and the program's own
// message box with its check box. Screenshots go to build/screenshots.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <vexa/ui/clipboard.h>
#include <vexa/ui/grid.h>
#include <vexa/ui/testing.h>
#include <vexa/ui/toolbar.h>
#include <vexa/ui/toolbar_model.h>
#include <vexa/ui/windows.h>
#include <vexa/win/ini.h>

#include "commands.h"
#include "define_distribution.h"
#include "distribution.h"
#include "define_distribution_form.h"
#include "fit_tab.h"
#include "frame_window.h"
#include "graph_view.h"
#include "io_table.h"
#include "message_box_form.h"
#include "new_windows.h"
#include "program_fixture.h"
#include "project.h"
#include "spread_util.h"

namespace vxkmodel {
namespace {

using vexa::ui::twipsToPixels;
using vexa::ui::testing::grabToPng;
using vexa::ui::testing::menuTexts;
using vexa::ui::testing::settle;
using vexa::ui::testing::waitUntil;

class FramePopupsTest : public testing::ProgramTest {
 protected:
  Project& shownProject() {
    Application& application = initialised();
    EXPECT_EQ(application.NewProject(false), 0);
    EXPECT_EQ(application.ShowWindow(), 0);
    return *application.project();
  }
  FrameWindow& frame() { return program_.frame(); }
  // A fit tab of the project fitted to 100 draws of the default normal (its windows open).
  PTab* FittedTab(Project& project) {
    const std::filesystem::path temp = environment_.windowsDirectory() / "temp";
    std::filesystem::create_directories(temp);
    vexa::win::writeProfileString("DIRECTORIES", "Temp", temp.string(), environment_.kestraIni());
    PTab* tab = nullptr;
    EXPECT_EQ(project.Tabs().AddTab(kFitTab, &tab, true, 0, true), 0);
    if (!tab) return nullptr;
    Distribution normal;
    normal.Default(dist_id::Normal);
    EXPECT_EQ(tab->fit()->Input().GenerateData(&normal, 100, 3), 0);
    EXPECT_EQ(tab->RunFit(0), 0);
    return tab;
  }
};

// The pop-up menu that opened last, once it shows.
QMenu* OpenedMenu() {
  QMenu* menu = nullptr;
  waitUntil([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; }, 60000);
  return menu;
}

// The statistics of the pop-up window can be read: its panes lie side by side within the client area's visible
// part, with the statistics grid's label column and first value column in view (the grid not scrolled sideways).
void ExpectStatisticsReadable(FrameWindow& frame, WinDistribution& popup, const char* when) {
  const QWidget& viewport = *frame.clientArea().viewport();
  const QRect visible(viewport.mapTo(&frame, QPoint(0, 0)), viewport.size());
  FormDistribution& form = popup.form();
  EXPECT_EQ(form.width(), viewport.width()) << when << ": the form is no wider than its visible part";
  EXPECT_LT(form.graph->geometry().right(), form.stats->geometry().left()) << when << ": the graph covers the grid";
  const vexa::ui::Grid& stats = *form.stats;
  const QRect firstValue = stats.cellRect(1, 1);
  EXPECT_GE(firstValue.left(), stats.colWidth(0)) << when << ": the grid is scrolled sideways";
  const QRect labelsAndFirstValues(stats.mapTo(&frame, QPoint(0, firstValue.top())),
                                   stats.mapTo(&frame, firstValue.bottomRight()));
  EXPECT_TRUE(visible.contains(labelsAndFirstValues))
      << when << ": labels and first values at " << labelsAndFirstValues.x() << "," << labelsAndFirstValues.y()
      << " to " << labelsAndFirstValues.right() << "," << labelsAndFirstValues.bottom() << ", visible to "
      << visible.right() << "," << visible.bottom();
}

bool EntryEnabled(const QMenu& menu, const char* tool) {
  for (const QAction* action : menu.actions())
    if (action->objectName() == tool) return action->isEnabled();
  ADD_FAILURE() << tool << " is not in " << menu.objectName().toStdString();
  return false;
}

TEST(SelectAtPointTest, ARightClickSelectsWhatItHitsUnlessTheSelectionHoldsIt) {
  vexa::ui::testing::application();
  vexa::ui::Grid grid;
  grid.setMaxCols(3);
  grid.setMaxRows(6);
  grid.resize(400, 300);
  grid.show();
  settle();
  const auto cell = [&](int col, int row) { return grid.cellRect(col, row).center(); };
  const auto rowHeading = [&](int row) { return QPoint(grid.cellRect(1, row).left() - 4, cell(1, row).y()); };
  const auto columnHeading = [&](int col) { return QPoint(cell(col, 1).x(), grid.cellRect(col, 1).top() - 4); };
  struct Case {
    const char* what;
    vexa::ui::GridBlock before;
    QPoint at;
    vexa::ui::GridBlock after;
  };
  const Case cases[] = {
      {"another cell", {1, 1, 1, 1}, cell(2, 3), {2, 3, 2, 3}},
      {"a cell of the block", {1, 2, 2, 4}, cell(2, 3), {1, 2, 2, 4}},
      {"a row heading outside whole rows", {-1, 2, -1, 3}, rowHeading(5), {-1, 5, -1, 5}},
      {"a row heading within whole rows", {-1, 2, -1, 4}, rowHeading(3), {-1, 2, -1, 4}},
      {"a row heading over a block of cells", {1, 2, 2, 4}, rowHeading(3), {-1, 3, -1, 3}},
      {"a column heading within whole columns", {2, -1, 3, -1}, columnHeading(3), {2, -1, 3, -1}},
      {"a column heading over a cell", {1, 1, 1, 1}, columnHeading(1), {1, -1, 1, -1}},
  };
  for (const Case& c : cases) {
    grid.selectBlock(c.before.col, c.before.row, c.before.col2, c.before.row2);
    ASSERT_EQ(grid.selectedBlock(), c.before) << c.what;
    EXPECT_TRUE(SpreadUtil::SelectAtPoint(grid, c.at)) << c.what;
    EXPECT_EQ(grid.selectedBlock(), c.after) << c.what;
  }
  grid.selectBlock(1, 1, 1, 1);
  EXPECT_TRUE(SpreadUtil::SelectAtPoint(grid, QPoint(grid.cellRect(1, 1).left() - 4, grid.cellRect(1, 1).top() - 4)));
  EXPECT_EQ(grid.selectedBlock(), (vexa::ui::GridBlock{-1, -1, -1, -1})) << "the corner takes everything";
  grid.selectBlock(1, 1, 1, 1);
  EXPECT_FALSE(SpreadUtil::SelectAtPoint(grid, QPoint(399, 299))) << "below the last row";
  EXPECT_EQ(grid.selectedBlock(), (vexa::ui::GridBlock{1, 1, 1, 1}));
}

// A right click on a fit tab's data grid opens the frame's edit pop-up, or with the whole grid selected the
// input data pop-up, whose fit commands are enabled as the Fitting menu's are.
TEST_F(FramePopupsTest, AFitTabsDataGridOpensTheFramesPopups) {
  Project& project = shownProject();
  PTab* tab = nullptr;
  ASSERT_EQ(project.Tabs().AddTab(kFitTab, &tab, true, 0, true), 0);
  vexa::ui::Grid& grid = *tab->inputData()->Spread();
  for (int row = 1; row <= 6; ++row) grid.setText(1, row, std::to_string(10 + 2 * row));
  settle();

  ASSERT_TRUE(vexa::ui::testing::clickCell(grid, 1, 3, Qt::RightButton));
  QMenu* menu = OpenedMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->objectName(), "mnuEditPopup");
  EXPECT_EQ(menuTexts(*menu),
            (std::vector<std::string>{"Cu&t\tCtrl+X", "&Copy\tCtrl+C", "&Paste\tCtrl+V", "Cle&ar"}));
  EXPECT_EQ(grid.selectedBlock(), (vexa::ui::GridBlock{-1, 3, -1, 3})) << "the clicked cell (the grid's one column)";
  EXPECT_FALSE(grabToPng(*menu, "vxkmodel_data_grid_edit_popup").empty());
  menu->close();

  struct Case {
    bool linked;
    bool dataToolsEnabled;
  };
  for (const Case c : {Case{false, true}, Case{true, false}}) {
    tab->inputData()->Link.Active = c.linked;
    grid.selectBlock(-1, -1, -1, -1);  // as the corner button selects
    ASSERT_TRUE(vexa::ui::testing::clickCell(grid, 1, 2, Qt::RightButton));
    menu = OpenedMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->objectName(), "mnuDataGridPopup");
    const std::vector<std::string> texts = menuTexts(*menu);
    ASSERT_EQ(texts.size(), 13u);
    EXPECT_EQ(texts[4], "-");
    EXPECT_EQ(texts[5], "&Run Fit Now");
    EXPECT_EQ(texts[8], "&Transform Data...");
    EXPECT_TRUE(EntryEnabled(*menu, "mnuFitting_RunFitNow"));
    for (const char* tool : {"mnuFitting_Sort", "mnuFitting_Generate", "mnuFitting_Transform"})
      EXPECT_EQ(EntryEnabled(*menu, tool), c.dataToolsEnabled) << tool << (c.linked ? " linked" : "");
    if (!c.linked) {
      EXPECT_FALSE(grabToPng(*menu, "vxkmodel_data_grid_popup").empty());
    }
    menu->close();
  }
  tab->inputData()->Link.Active = false;
}

// The keys the Edit menu shows act in a fit tab's data grid as its commands do: Ctrl+C copies the selected
// block (not only the active cell), Ctrl+V pastes it where the selection starts, Ctrl+X cuts.
TEST_F(FramePopupsTest, AFitTabsDataGridTakesTheEditMenusKeys) {
  Project& project = shownProject();
  PTab* tab = nullptr;
  ASSERT_EQ(project.Tabs().AddTab(kFitTab, &tab, true, 0, true), 0);
  vexa::ui::Grid& grid = *tab->inputData()->Spread();
  for (int row = 1; row <= 4; ++row) grid.setText(1, row, std::to_string(10 + row));
  settle();
  QWidget* cells = grid.findChild<QWidget*>("cells");
  ASSERT_NE(cells, nullptr);
  const vexa::ui::Band* edit = frame().toolbar().model().band("mnuEdit");
  ASSERT_NE(edit, nullptr);
  for (const auto& [tool, key] : {std::pair{"mnuEdit_Cut", "Ctrl+X"}, {"mnuEdit_Copy", "Ctrl+C"},
                                  {"mnuEdit_Paste", "Ctrl+V"}})
    EXPECT_EQ(frame().toolbar().model().tool(tool)->shortcut, key) << tool;

  ASSERT_TRUE(vexa::ui::testing::clickCell(grid, 1, 1));
  grid.selectBlock(1, 1, 1, 2);
  grid.setFocus();
  cells->setFocus();
  settle();
  QTest::keyClick(cells, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(vexa::ui::clipboardText(), "11\r\n12\r\n") << "the block, not the active cell";
  grid.selectBlock(1, 3, 1, 3);
  QTest::keyClick(cells, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(grid.text(1, 3), "11");
  EXPECT_EQ(grid.text(1, 4), "12");
  EXPECT_FALSE(grabToPng(frame(), "vxkmodel_data_grid_pasted_by_key").empty());
  grid.selectBlock(1, 1, 1, 1);
  QTest::keyClick(cells, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(grid.text(1, 1), "");
  EXPECT_EQ(vexa::ui::clipboardText(), "11\r\n");
}

// The right button on a tab that is not in front brings it to the front and shows the tab commands.
TEST_F(FramePopupsTest, TheRightButtonOnATabActivatesItAndShowsTheTabCommands) {
  Project& project = shownProject();
  PTab* fit = nullptr;
  ASSERT_EQ(project.Tabs().AddTab(kFitTab, &fit, true, 0, true), 0);
  project.IOTab()->Activate();
  settle();
  ASSERT_EQ(project.ActiveTab(), project.IOTab());
  ASSERT_TRUE(vexa::ui::testing::clickTab(frame().tabStrip(), fit->index() - 1, Qt::RightButton));
  EXPECT_EQ(project.ActiveTab(), fit);
  QMenu* menu = OpenedMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->objectName(), "mnuTabPopup");
  EXPECT_EQ(menuTexts(*menu), (std::vector<std::string>{"&Fit Tab", "-", "&Rename Tab...", "&Delete Tab"}));
  EXPECT_TRUE(EntryEnabled(*menu, "mnuEdit_DeleteTab"));
  EXPECT_FALSE(grabToPng(*menu, "vxkmodel_tab_popup").empty());
  menu->close();
}

// The Define Distribution window over a cell: the frame moves and shrinks to carry it alone, without bands,
// panels or minimise and maximise boxes, keeps a least size, and gets everything back when the window closes
// (also when its close box is used). New child windows keep the size the client area had.
TEST_F(FramePopupsTest, ThePopUpModeCarriesTheDistributionWindowAloneAndGivesTheFrameBack) {
  Project& project = shownProject();
  FrameWindow& frame = this->frame();
  frame.setGeometry(40, 30, 900, 600);
  settle();
  const QRect before = frame.geometry();
  const QSize client = frame.clientArea().viewport()->size();
  std::shared_ptr<WinDistribution> own = NewDistributionWindow(*project.ActiveTab(), 2, "=VexaUniform(0,1)");
  ASSERT_NE(own, nullptr);
  auto* child = qobject_cast<QMdiSubWindow*>(own->Form());
  ASSERT_NE(child, nullptr);
  child->showMaximized();
  settle();

  frame.toolbar().model().setTag("mnuArtist_ClearCurve", 1);  // the user's choice: the artist band always shown
  ASSERT_EQ(PopupDistributionWindow(project, "'[Plan.xlsx]Model'!B2", "5"), 0);
  WinDistribution* popup = PopupDistWindow();
  ASSERT_NE(popup, nullptr);
  settle();
  EXPECT_TRUE(frame.popupMode());
  EXPECT_TRUE(frame.isVisible());
  // Placed where the pop-up goes, at least as wide as its window's panes need.
  EXPECT_EQ(frame.geometry().topLeft(), QPoint(twipsToPixels(100), twipsToPixels(100)));
  EXPECT_GE(frame.width(), twipsToPixels(8000));
  EXPECT_EQ(frame.height(), twipsToPixels(6500));
  EXPECT_GE(popup->form().graph->width(), popup->form().graph->minimumWidth()) << "the graph keeps its least width";
  Commands::ConfigureAllInterfaceElements(*program_.application, false);
  for (const vexa::ui::Band& band : frame.toolbar().model().bands()) EXPECT_FALSE(band.visible) << band.name;
  EXPECT_FALSE(frame.bottomPanel().isVisible());
  EXPECT_FALSE(frame.leftPanel().isVisible());
  EXPECT_TRUE(frame.windowFlags() & Qt::CustomizeWindowHint);
  EXPECT_FALSE(frame.windowFlags() & (Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint));
  EXPECT_FALSE(child->isMaximized()) << "the tab's window in front is made normal";
  EXPECT_EQ(popup->Form()->geometry(), QRect(QPoint(0, 0), frame.clientArea().viewport()->size()));
  EXPECT_EQ(frame.windowTitle(), "VEXA - Model");
  ExpectStatisticsReadable(frame, *popup, "as it pops up");
  EXPECT_FALSE(grabToPng(frame, "vxkmodel_popup_mode").empty());

  // A new window is placed by the client area the frame had before.
  QWidget placed;
  frame.CenterChildWindowInClientArea(placed, false);
  const int inset = twipsToPixels(25);
  EXPECT_EQ(placed.geometry(), QRect(inset, inset, client.width() - 2 * inset, client.height() - 2 * inset));

  frame.resize(200, 150);
  settle();
  EXPECT_GE(frame.width(), twipsToPixels(5080)) << "the pop-up frame keeps its least width";
  EXPECT_GE(frame.height(), twipsToPixels(4450) - twipsToPixels(100));
  EXPECT_EQ(popup->Form()->geometry(), QRect(QPoint(0, 0), frame.clientArea().viewport()->size()));
  frame.resize(1100, 600);
  settle();
  ExpectStatisticsReadable(frame, *popup, "widened");
  EXPECT_EQ(popup->form().stats->width(), static_cast<int>(popup->SeparatorPosition() / 15))
      << "with room, the statistics pane is as wide as the separator's place gives";

  frame.close();  // the close box closes the pop-up window, not the frame
  settle();
  EXPECT_EQ(PopupDistWindow(), nullptr);
  EXPECT_FALSE(frame.popupMode());
  EXPECT_TRUE(frame.isVisible());
  EXPECT_EQ(frame.geometry(), before);
  EXPECT_TRUE(frame.toolbar().model().band("TBStandard")->visible);
  EXPECT_TRUE(frame.toolbar().model().band("mnuMain")->visible);
  EXPECT_TRUE(frame.toolbar().model().band("TBArtist")->visible);
  EXPECT_TRUE(frame.bottomPanel().isVisible());
  EXPECT_TRUE(frame.leftPanel().isVisible());
  EXPECT_TRUE(child->isMaximized()) << "the window in front gets its state back";
  EXPECT_NE(program_.application, nullptr);
  own->CloseWindow();

  // A hidden frame is hidden again afterwards, unless the model window was asked for meanwhile.
  for (const bool askedFor : {false, true}) {
    frame.hide();
    ASSERT_EQ(PopupDistributionWindow(project, "'[Plan.xlsx]Model'!B4", ""), 0);
    ASSERT_TRUE(frame.isVisible());
    if (askedFor) {
      EXPECT_EQ(program_.application->ShowWindow(), 0);
    }
    PopupDistWindow()->CloseWindow();
    EXPECT_EQ(frame.isVisible(), askedFor);
  }

  // A layout saved in pop-up mode would hide every band at the next start: shutting down then keeps none.
  ASSERT_EQ(PopupDistributionWindow(project, "'[Plan.xlsx]Model'!B3", ""), 0);
  ASSERT_TRUE(frame.popupMode());
  const std::filesystem::path layout = environment_.windowsDirectory() / "UsrModTB.LYT";
  std::filesystem::remove(layout);
  ShutDown(program_, false);
  EXPECT_FALSE(std::filesystem::exists(layout));
}

TEST_F(FramePopupsTest, ANewWindowFillsTheClientAreaWithinItsMargin) {
  Project& project = shownProject();
  FrameWindow& frame = this->frame();
  frame.resize(1000, 700);
  settle();
  const QSize client = frame.clientArea().viewport()->size();
  const int inset = twipsToPixels(25);
  ASSERT_EQ(WinIOTable::NewIOTableWindow(*project.ActiveTab()), 0);
  WinIOTable* table = WinIOTable::Of(*project.ActiveTab());
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->Form()->geometry(), QRect(inset, inset, client.width() - 2 * inset, client.height() - 2 * inset));
  QWidget half;
  frame.CenterChildWindowInClientArea(half, true);
  EXPECT_EQ(half.geometry(), QRect(inset, inset, client.width() - 2 * inset, static_cast<int>(0.6 * client.height())));
  frame.showMinimized();
  const QRect kept = half.geometry();
  frame.CenterChildWindowInClientArea(half, false);
  EXPECT_EQ(half.geometry(), kept) << "a minimised frame places nothing";
}

// A Fit Results window saved in a large frame and reopened in a small one lies whole within the client area.
TEST_F(FramePopupsTest, AReopenedFitResultsWindowLiesWithinTheClientArea) {
  Project& project = shownProject();
  FrameWindow& frame = this->frame();
  frame.resize(1280, 800);
  settle();
  ASSERT_NE(FittedTab(project), nullptr);
  settle();
  ASSERT_NE(frame.clientArea().activeSubWindow(), nullptr);
  frame.clientArea().activeSubWindow()->setGeometry(300, 200, 900, 500);
  const std::filesystem::path file = environment_.windowsDirectory() / "results.vxk";
  ASSERT_EQ(project.Save(file.string(), false), 0);
  frame.resize(800, 760);
  settle();
  ASSERT_EQ(program_.application->LoadProject(file.string(), false, false, false), 0);
  settle();
  QMdiSubWindow* results = nullptr;
  for (QMdiSubWindow* window : frame.clientArea().subWindowList())
    if (window->isVisible() && window->windowTitle().startsWith("Fit Results")) results = window;
  ASSERT_NE(results, nullptr);
  const QRect place = results->geometry();
  EXPECT_TRUE(frame.clientArea().viewport()->rect().contains(place))
      << place.x() << "," << place.y() << " " << place.width() << "x" << place.height() << " in "
      << frame.clientArea().viewport()->width() << "x" << frame.clientArea().viewport()->height();
  EXPECT_FALSE(grabToPng(frame, "vxkmodel_fit_results_800x760").empty());
}

// Window › Tile on a fit tab: every window's graph keeps a useful share of its window, in a large frame and a
// small one (a distribution window's panes once squeezed its graph to a sliver).
TEST_F(FramePopupsTest, TiledWindowsKeepTheirGraphsInView) {
  Project& project = shownProject();
  FrameWindow& frame = this->frame();
  PTab* tab = FittedTab(project);
  ASSERT_NE(tab, nullptr);
  std::shared_ptr<WinDistribution> distribution = NewDistributionWindow(*tab, 2, "=VexaNormal(10,2)");
  ASSERT_NE(distribution, nullptr);
  for (const auto& [width, height] : {std::pair{1280, 800}, {800, 760}}) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    frame.resize(width, height);
    settle();
    Commands::ExecuteCommand(*program_.application, "mnuWindow_Tile");
    settle();
    const QRect client = frame.clientArea().viewport()->rect();
    int shown = 0;
    for (QMdiSubWindow* window : frame.clientArea().subWindowList()) {
      if (!window->isVisible()) continue;
      ++shown;
      const std::string title = size + " " + window->windowTitle().toStdString();
      EXPECT_TRUE(client.contains(window->geometry())) << title;
      // The window's largest graph (a results window keeps others on its hidden pages).
      QSize graph;
      for (const GraphView* view : window->findChildren<GraphView*>())
        if (view->isVisible() && view->width() * view->height() > graph.width() * graph.height()) graph = view->size();
      EXPECT_GE(graph.width(), window->width() / 4) << title;
      EXPECT_GE(graph.height(), window->height() / 2) << title;
    }
    EXPECT_EQ(shown, 2) << size;
    EXPECT_FALSE(grabToPng(frame, "vxkmodel_tiled_" + size).empty());
  }
  distribution->CloseWindow();
}

// The program's own box: OK and Cancel with the caller's captions and the check box, or Cancel, No and Yes.
TEST_F(FramePopupsTest, TheMessageBoxFormAnswersByItsButtonsAndCheckBox) {
  Application& application = initialised();
  // Fills the next box, pictures it, and presses a button (none: closes it by its frame).
  const auto answerNext = [](std::function<void(QDialog&)> fill, const char* button, const std::string& picture) {
    QTimer::singleShot(50, [=] {
      auto* form = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(form, nullptr);
      EXPECT_EQ(form->objectName(), "FormMsgBox");
      EXPECT_EQ(form->windowTitle(), "VEXA");
      fill(*form);
      settle();
      if (!picture.empty()) {
        EXPECT_FALSE(grabToPng(*form, picture).empty());
      }
      if (button)
        form->findChild<QPushButton*>(button)->click();
      else
        form->reject();
    });
  };
  const auto tick = [](bool on) { return [on](QDialog& form) { form.findChild<QCheckBox*>("CheckDontDisplayAgain")->setChecked(on); }; };
  struct Case {
    bool ticked;
    const char* button;
    int answer;
    bool dontDisplayAgain;
  };
  for (const Case& c : {Case{true, "CommandOK", 1, true}, Case{false, "CommandOK", 1, false},
                        Case{true, "CommandCancel", 0, false}, Case{true, nullptr, 0, false}}) {
    answerNext(
        [&, c](QDialog& form) {
          EXPECT_EQ(application.ExecutionMode(), kModalDialog);
          EXPECT_FALSE(frame().pollRunning());
          EXPECT_FALSE(form.findChild<QPushButton*>("CommandYes")->isVisible());
          EXPECT_EQ(form.findChild<QPushButton*>("CommandOK")->text(), "Proceed");
          EXPECT_EQ(form.findChild<QLabel*>("LabelMain")->text(), "The bins are only nearly equal.");
          tick(c.ticked)(form);
        },
        c.button, c.ticked && c.answer == 1 ? "vxkmodel_message_box_form" : "");
    bool dontDisplayAgain = !c.dontDisplayAgain;
    EXPECT_EQ(FormMsgBox::ShowDialog(application, "The bins are only nearly equal.", true, dontDisplayAgain,
                                     "Proceed", "Stop"),
              c.answer);
    EXPECT_EQ(dontDisplayAgain, c.dontDisplayAgain);
    EXPECT_EQ(application.ExecutionMode(), kIdle);
    EXPECT_TRUE(frame().pollRunning());
  }

  for (const auto& [button, answer] : {std::pair{"CommandYes", 2}, {"CommandOK", 1}, {"CommandCancel", 0}}) {
    answerNext(
        [](QDialog& form) {
          EXPECT_TRUE(form.findChild<QPushButton*>("CommandYes")->isVisible());
          EXPECT_EQ(form.findChild<QPushButton*>("CommandOK")->text(), "No");
          EXPECT_FALSE(form.findChild<QCheckBox*>("CheckDontDisplayAgain")->isVisible());
        },
        button, answer == 2 ? "vxkmodel_message_box_cancel_no_yes" : "");
    EXPECT_EQ(FormMsgBox::CancelNoYesDialog(application, "Remove the link?"), answer) << button;
  }

  // A fit tab asks its warning about discrete data in this box.
  ASSERT_EQ(application.NewProject(false), 0);
  PTab* tab = nullptr;
  ASSERT_EQ(application.project()->Tabs().AddTab(kFitTab, &tab, true, 0, true), 0);
  answerNext(tick(true), "CommandOK", "");
  bool dontShowAgain = false;
  EXPECT_TRUE(tab->fit()->host().AskDiscreteBinsWarning(dontShowAgain));
  EXPECT_TRUE(dontShowAgain);

  application.SetExecutionMode(kSimulating);
  bool unused = true;
  EXPECT_EQ(FormMsgBox::ShowDialog(application, "text", false, unused, "OK", "Cancel"), 0);
  EXPECT_FALSE(unused);
  EXPECT_EQ(FormMsgBox::CancelNoYesDialog(application, "text"), 0);
  ASSERT_EQ(boxes_.shown().size(), 2u) << "the busy message instead";
  EXPECT_EQ(boxes_.shown().back().text, "VEXA - Model is busy performing another action.");
  application.SetExecutionMode(kIdle);
}

}  // namespace
}  // namespace vxkmodel
