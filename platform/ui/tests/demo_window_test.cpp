/*
 * Drives a real Qt main window through the test kit and checks what its controls and their models
 * hold afterwards. An input made as a user would make it goes through the control to the window,
 * whose reaction lands in its string log; the tests read that log, the control and often the Qt
 * widget underneath. Each test gets a window of its own from the fixture, so no log entry or model
 * change carries over. Several steps take effect only once events have run, which is why settle()
 * or a bounded wait stands between many actions and their checks.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <functional>

#include <vexa/win/testing.h>
#include <vexa/win/window_registry.h>

#include "demo_window.h"
#include "vexa/ui/clipboard.h"
#include "vexa/ui/dialogs.h"
#include "vexa/ui/testing.h"
#include "vexa/ui/windows.h"

namespace vexa::ui {
namespace {

using namespace vexa::ui::testing;

// Matches a whole entry exactly, wherever it stands in the log and however often. It says nothing
// of order or number, so tests that need those count the entries or compare the whole log. A false
// result covers the time since the window was built or the log was last cleared.
bool logged(const DemoWindow& window, const std::string& entry) {
  return std::find(window.log.begin(), window.log.end(), entry) != window.log.end();
}

// The demo window shown on the offscreen platform, in a namespace of its own (its window registry).
class Demo : public ::testing::Test {
 protected:
  // The window is made in the body, when the application and the environment already exist. The
  // events are then run so that the first geometry a test reads comes from a window that has been
  // shown and laid out.
  Demo() {
    window_ = std::make_unique<DemoWindow>();
    window_->show();
    settle();
  }
  // The window is destroyed here and not left to the member's own destructor, so that events left
  // over from its end are run while the application and the environment still stand.
  ~Demo() override {
    window_.reset();
    settle();
  }
  DemoWindow& window() { return *window_; }

 private:
  // The order of these members matters: they are built from the top down and destroyed from the
  // bottom up. A widget cannot exist without a QApplication, and the environment has to span the
  // window's whole life. The application is held by reference, so the fixture does not own it.
  QApplication& application_ = application();
  win::testing::TestEnvironment environment_;
  std::unique_ptr<DemoWindow> window_;
};

// The selection and the simulation come before the first picture so that it shows a window in use.
// Each grab must yield something that is not empty; what the pictures look like is not compared.
TEST_F(Demo, ScreenshotsOfTheWindowItsMenuAndItsPopUp) {
  // The arguments are column, row, column, row, and -1 leaves a direction open: this selects rows
  // 2 to 3 across all columns.
  window().grid->selectBlock(-1, 2, -1, 3);
  window().tree->setSelected("o1_Profit", true);
  ASSERT_TRUE(clickTool(window().toolbar, "ID_VexaSimulate"));
  QTest::qWait(150);  // the progress timer fills the bar
  EXPECT_FALSE(grabToPng(window(), "demo-window").empty());

  QMenu* edit = window().toolbar.menu("EditMenu");
  ASSERT_NE(edit, nullptr);
  // popup() returns at once, unlike exec(), so the test can read and grab the menu while it is
  // open. It has to be hidden again before the next menu is opened.
  edit->popup(window().mapToGlobal(QPoint(60, 30)));
  settle();
  // The texts keep the & of their access keys, and a separator is given as "-".
  EXPECT_EQ(menuTexts(*edit), (std::vector<std::string>{"&Copy", "&Paste", "-", "&Tab", "Rename Tab"}));
  EXPECT_FALSE(grabToPng(*edit, "demo-edit-menu").empty());
  edit->hide();

  // The right-click goes to the tree, and it is the window that answers by opening the pop-up and
  // logging the node's key. That is why both the menu and the log are checked.
  ASSERT_TRUE(selectTreeNode(*window().tree, "i1_Cost", Qt::NoModifier, Qt::RightButton));
  QMenu* popup = window().toolbar.menu("ID_TreePopupMenu");
  ASSERT_TRUE(popup->isVisible());
  EXPECT_TRUE(logged(window(), "popup i1_Cost"));
  EXPECT_EQ(menuTexts(*popup), (std::vector<std::string>{"&Histogram", "-", "F&it"}));
  EXPECT_FALSE(grabToPng(*popup, "demo-tree-popup").empty());
  popup->hide();
}

// State is changed through the toolbar's model and read back from the Qt actions, menus and bars,
// which have to follow it.
TEST_F(Demo, ToolsAreClickedByNameAndFollowTheirState) {
  Toolbar& toolbar = window().toolbar;
  EXPECT_TRUE(clickTool(toolbar, "ID_Tab"));  // in a menu: through its action
  EXPECT_TRUE(logged(window(), "click ID_Tab"));
  // The window starts with three tabs, so the fourth is the reaction to the click.
  EXPECT_EQ(window().tabs->count(), 4);

  // clickTool gives the same false for a disabled tool, a hidden one and a name that does not
  // exist. The action is therefore looked at as well, to see that the disabling reached Qt.
  toolbar.model().setEnabled("ID_VexaOpen", false);
  EXPECT_FALSE(clickTool(toolbar, "ID_VexaOpen"));
  QAction* open = toolbar.action("ID_VexaOpen");
  EXPECT_FALSE(open->isEnabled());  // one tool in the File menu and the toolbar
  EXPECT_TRUE(toolbar.menu("FileMenu")->actions().contains(open));
  EXPECT_TRUE(toolbar.toolBar("MainVexaToolbar")->actions().contains(open));
  toolbar.model().setVisible("ID_StopSimulation", false);
  EXPECT_FALSE(clickTool(toolbar, "ID_StopSimulation"));
  EXPECT_FALSE(clickTool(toolbar, "ID_Missing"));

  // The tick mark is the program's: a click does not toggle it by itself.
  EXPECT_TRUE(clickTool(toolbar, "ID_rtOnOff"));
  // The first click ticks the tool and the second unticks it, both through the window's reaction.
  // The second also leaves the real-time band hidden, and a hidden band measures 0 while a shown
  // one has a positive width.
  EXPECT_TRUE(toolbar.model().tool("ID_rtOnOff")->checked);
  EXPECT_TRUE(toolbar.action("ID_rtOnOff")->isChecked());
  EXPECT_TRUE(clickTool(toolbar, "ID_rtOnOff"));
  EXPECT_FALSE(toolbar.action("ID_rtOnOff")->isChecked());
  EXPECT_FALSE(toolbar.toolBar("RealTimeToolbar")->isVisible());
  EXPECT_EQ(toolbar.bandWidth("RealTimeToolbar"), 0);
  EXPECT_GT(toolbar.bandWidth("MainVexaToolbar"), 0);

  std::vector<std::string> heard;
  // Serves as the context of both connections. It is declared after `heard` and so destroyed
  // before it, which ends the connections while the vector still exists; the toolbar itself lives
  // on until the fixture is torn down.
  QObject listener;
  QObject::connect(&toolbar, &Toolbar::toolHighlighted, &listener,
                   [&](const QString& tool) { heard.push_back("highlight " + tool.toStdString()); });
  QObject::connect(&toolbar, &Toolbar::bandClosed, &listener,
                   [&](const QString& band) { heard.push_back("close " + band.toStdString()); });
  QMenu* edit = toolbar.menu("EditMenu");
  edit->popup(window().mapToGlobal(QPoint(60, 30)));
  settle();
  // hover() emits the action's signal without a real pointer, so the highlight does not depend on
  // where the mouse stands. The whole list is compared below, so a second highlight or a repeated
  // close would fail.
  toolbar.action("ID_Paste")->hover();
  edit->hide();
  settle();
  EXPECT_EQ(heard, (std::vector<std::string>{"highlight ID_Paste", "close EditMenu"}));
  EXPECT_TRUE(logged(window(), "open EditMenu"));

  // Enabling a tool leaves its bars as they are; a group it begins afterwards still gets its separator.
  QToolBar* main = toolbar.toolBar("MainVexaToolbar");
  // Reads the bar's actions anew at each call, as a new layout may have changed them since the
  // last count.
  const auto separators = [&] {
    const QList<QAction*> shown = main->actions();
    return std::count_if(shown.begin(), shown.end(), [](QAction* a) { return a->isSeparator(); });
  };
  const auto before = separators();
  // The tool was disabled further up, so this is a real change and not a repeated value that the
  // model could pass over.
  toolbar.model().setEnabled("ID_VexaOpen", true);
  EXPECT_TRUE(open->isEnabled());
  EXPECT_EQ(separators(), before);
  // The flag is turned round instead of set to a fixed value, so there is a change whatever the
  // window started with. One separator then comes or goes, and the count must differ.
  toolbar.model().setBeginGroup("ID_VexaSimulate", !toolbar.model().tool("ID_VexaSimulate")->beginGroup);
  EXPECT_NE(separators(), before);

  toolbar.model().setCaption("ID_Copy", "&Copy Cells");
  toolbar.model().setTip("ID_Copy", "Copy the selection");
  EXPECT_EQ(toolbar.action("ID_Copy")->text(), "&Copy Cells");
  EXPECT_EQ(toolbar.action("ID_Copy")->toolTip(), "Copy the selection");
}

// The entries of this list do not stand in the menu from the start: the window fills the band when
// told that it opens. The test therefore opens the menu first and looks at the model afterwards.
TEST_F(Demo, SubBandIsFilledBeforeItShowsAndItsEntriesWork) {
  Toolbar& toolbar = window().toolbar;
  QMenu* list = toolbar.menu("viewToolbars");
  ASSERT_NE(list, nullptr);
  list->popup(window().mapToGlobal(QPoint(40, 40)));
  settle();
  EXPECT_TRUE(logged(window(), "open viewToolbars"));
  // Toolbars only, numbered by band position.
  EXPECT_EQ(toolbar.model().band("viewToolbars")->tools,
            (std::vector<std::string>{"mnuView_Toolbars_List_#6", "mnuView_Toolbars_List_#7"}));
  EXPECT_EQ(menuTexts(*list), (std::vector<std::string>{"VEXA", "Real-Time Results"}));
  // An entry's tick shows whether its band is visible. The entry stays in the model after the menu
  // closes, so it can still be clicked by name, and clicking a ticked one hides its band.
  EXPECT_TRUE(toolbar.action("mnuView_Toolbars_List_#6")->isChecked());
  list->hide();
  EXPECT_TRUE(clickTool(toolbar, "mnuView_Toolbars_List_#6"));
  EXPECT_FALSE(toolbar.model().band("MainVexaToolbar")->visible);
  EXPECT_FALSE(toolbar.toolBar("MainVexaToolbar")->isVisible());
  EXPECT_FALSE(grabToPng(window(), "demo-without-main-toolbar").empty());

  // The call returns with the dialog still open, so its boxes can be worked from here. Each check
  // box is found by its band's name and starts from the band's present state: the main toolbar,
  // hidden just above, is unticked.
  toolbar.showCustomizeDialog();
  settle();
  auto* customize = findControl<QDialog>(window(), "ToolbarCustomize");
  ASSERT_NE(customize, nullptr);
  auto* realTime = findControl<QCheckBox>(*customize, "RealTimeToolbar");
  ASSERT_NE(realTime, nullptr);
  EXPECT_FALSE(findControl<QCheckBox>(*customize, "MainVexaToolbar")->isChecked());
  // Takes effect at once; the dialog has no button to confirm first.
  realTime->click();
  EXPECT_FALSE(toolbar.model().band("RealTimeToolbar")->visible);
  EXPECT_FALSE(toolbar.toolBar("RealTimeToolbar")->isVisible());
  customize->close();
}

// A choice or an entry made by the user goes into the tool's text in the model, and the window
// then writes its answer to the status panel. Both ends are checked.
TEST_F(Demo, ComboAndEditToolsReportChoicesAndCommittedText) {
  Toolbar& toolbar = window().toolbar;
  ASSERT_TRUE(chooseComboEntry(toolbar, "ID_rtIterVal", 1));
  EXPECT_EQ(toolbar.model().tool("ID_rtIterVal")->text, "25");
  EXPECT_EQ(window().status->text("ActionLabel"), "Every 25");

  // Gives the field a known text first, as the log entry below has to carry the text from before
  // the typing and not the new one.
  toolbar.model().setText("ID_X1", "10");
  ASSERT_TRUE(typeIntoTool(toolbar, "ID_X1", "12.5"));
  EXPECT_TRUE(logged(window(), "entered ID_X1 10"));  // the text before editing
  EXPECT_EQ(toolbar.model().tool("ID_X1")->text, "12.5");
  EXPECT_EQ(window().status->text("ActionLabel"), "X1 = 12.5");

  toolbar.model().setText("ID_rtIterVal", "250");
  // The box is looked up before the events run and read after them, so the pointer is good only as
  // long as setting a text keeps the widget. The loop below relies on the same for both fields.
  auto* combo = toolbar.toolBar("RealTimeToolbar")->findChild<QComboBox*>("ID_rtIterVal");
  settle();
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->currentText(), "250");
  EXPECT_EQ(combo->count(), 5);

  // A text set by the program (a live graph's fields at every update) goes into its field as it stands: no
  // field of the toolbar is made anew to measure the bands again.
  struct FieldsMade : QObject {
    int count = 0;
    // Installed on the application, this sees the events of every object in the main thread.
    // ChildPolished reaches the parent when a child widget is made ready to be shown, so a field
    // built anew gives itself away by its object name. Returning false lets each event go on to
    // its receiver.
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::ChildPolished) {
        const QString name = static_cast<QChildEvent*>(event)->child()->objectName();
        if (name == "ID_X1" || name == "ID_rtIterVal") ++count;
      }
      return false;
    }
  } made;
  const QLineEdit* edit = toolbar.toolBar("RealTimeToolbar")->findChild<QLineEdit*>("ID_X1");
  ASSERT_NE(edit, nullptr);
  QApplication::instance()->installEventFilter(&made);
  // The texts differ widely in length, down to none at all, so that any measuring of the fields by
  // their contents would be provoked.
  for (const char* text : {"13", "-250000.75", ""}) {
    toolbar.model().setText("ID_X1", text);
    toolbar.model().setText("ID_rtIterVal", text);
    settle();
    EXPECT_EQ(edit->text(), text);
    EXPECT_EQ(combo->currentText(), text);
  }
  QApplication::instance()->removeEventFilter(&made);
  EXPECT_EQ(made.count, 0);
}

TEST_F(Demo, LayoutSavedAndLoadedThroughTheControlRestoresTheView) {
  Toolbar& toolbar = window().toolbar;
  // The three changes that follow touch a band's visibility, a caption and a menu's contents, so
  // loading has to bring back each kind. Saving once more must give the very same bytes, which
  // means that saving may not depend on anything that varies between two calls.
  const std::vector<std::byte> saved = toolbar.saveLayout();
  toolbar.model().setBandVisible("RealTimeToolbar", false);
  toolbar.model().setCaption("ID_VexaOpen", "changed");
  toolbar.model().removeAllTools("FileMenu");
  ASSERT_TRUE(toolbar.loadLayout(saved));
  EXPECT_EQ(toolbar.saveLayout(), saved);
  EXPECT_TRUE(toolbar.toolBar("RealTimeToolbar")->isVisible());
  EXPECT_EQ(toolbar.action("ID_VexaOpen")->text(), "&Open");
  EXPECT_EQ(menuTexts(*toolbar.menu("FileMenu")), (std::vector<std::string>{"&Open", "-", "E&xit"}));

  // Two bytes are no layout: loading reports false and must leave the present layout whole. Saving
  // again is how the test sees that nothing was half applied.
  EXPECT_FALSE(toolbar.loadLayout({std::byte{1}, std::byte{2}}));
  EXPECT_EQ(toolbar.saveLayout(), saved);
}

// The menu bar shows its tools' captions with their access keys, and takes an access key before the window's
// own key handling; a window that forwards the key gets the same answer from the control.
TEST_F(Demo, AcceleratorKeysGoToTheToolbarFirst) {
  // Qt gives a menu bar's access keys only to the active window, so without this the key below
  // might pass the menu bar by.
  window().activateWindow();
  EXPECT_EQ(window().toolbar.action("ID_VexaEdit")->text(), "&Edit");
  QTest::keyClick(&window(), Qt::Key_E, Qt::AltModifier);
  EXPECT_FALSE(logged(window(), "key to toolbar")) << "the menu bar took the key first";
  EXPECT_EQ(window().menuBar()->activeAction(), window().toolbar.action("ID_VexaEdit"));
  // The return value says whether the toolbar took the key. Alt+E fits the caption "&Edit"; Alt+Q
  // fits no caption, and E without Alt is ordinary typing that the window keeps for itself.
  EXPECT_TRUE(window().toolbar.forwardKey(Qt::Key_E, Qt::AltModifier));
  EXPECT_FALSE(window().toolbar.forwardKey(Qt::Key_Q, Qt::AltModifier));
  EXPECT_FALSE(window().toolbar.forwardKey(Qt::Key_E, Qt::NoModifier));
}

TEST_F(Demo, ShortcutKeysClickTheirShownEnabledToolOnceAndShowInTheMenu) {
  Toolbar& toolbar = window().toolbar;
  // The key becomes part of the action's text, after a tab: "Tile" turns into "Tile\tCtrl+T", and
  // Qt's menus draw what follows the tab in the column for shortcuts.
  ASSERT_TRUE(toolbar.model().setShortcut("ID_Tile", "Ctrl+T"));
  QMenu* menu = toolbar.menu("WindowMenu");
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menuTexts(*menu), (std::vector<std::string>{"Cascade", "Tile\tCtrl+T"}));

  // The clicks are counted, as looking for the entry alone would not notice a key that clicked its
  // tool twice.
  const auto clicks = [this] { return std::count(window().log.begin(), window().log.end(), "click ID_Tile"); };
  EXPECT_TRUE(toolbar.forwardKey(Qt::Key_T, Qt::ControlModifier));
  EXPECT_EQ(clicks(), 1);
  // Only asks whether the key belongs to the toolbar. A window can thus swallow the release of a
  // key whose press it has already forwarded.
  EXPECT_TRUE(toolbar.usesKey(Qt::Key_T, Qt::ControlModifier)) << "the same key going up is the control's";
  EXPECT_EQ(clicks(), 1) << "and does not click again";
  EXPECT_FALSE(toolbar.forwardKey(Qt::Key_T, Qt::NoModifier));
  EXPECT_FALSE(toolbar.forwardKey(Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier));
  // Each pass leaves one reason for refusal. In the first the tool is disabled but visible, in the
  // second enabled but hidden, so neither condition can hide behind the other.
  for (const bool enabled : {false, true}) {
    toolbar.model().setEnabled("ID_Tile", enabled);
    toolbar.model().setVisible("ID_Tile", !enabled);
    EXPECT_FALSE(toolbar.forwardKey(Qt::Key_T, Qt::ControlModifier)) << "a disabled or hidden tool takes no key";
    EXPECT_FALSE(toolbar.usesKey(Qt::Key_T, Qt::ControlModifier));
  }
  EXPECT_EQ(clicks(), 1);

  // A tool on a button band and in a menu: the menu shows its key, the button its caption alone.
  ASSERT_TRUE(toolbar.model().setShortcut("ID_VexaOpen", "Ctrl+O"));
  settle();
  // Counting the matching buttons keeps the loop from passing without having checked one. Exactly
  // one is expected, as the entry in the menu is no tool button.
  int buttons = 0;
  for (const QToolButton* button : window().findChildren<QToolButton*>()) {
    if (!button->defaultAction() || !button->defaultAction()->text().endsWith("\tCtrl+O")) continue;
    ++buttons;
    EXPECT_FALSE(button->text().contains('\t')) << button->text().toStdString();
    EXPECT_FALSE(button->text().contains("Ctrl")) << button->text().toStdString();
  }
  EXPECT_EQ(buttons, 1);
}

// Three ways to set a band's visibility are compared: through the model, which reports nothing; as
// the user but to the state it already has, which reports nothing either; and through the
// customize dialog, which reports each change.
TEST_F(Demo, OnlyTheUsersShowingOrHidingOfABandIsReported) {
  Toolbar& toolbar = window().toolbar;
  std::vector<std::string> reported;
  QObject::connect(&toolbar, &Toolbar::bandVisibilitySetByUser, [&](const QString& band, bool visible) {
    reported.push_back((visible ? "shown " : "hidden ") + band.toStdString());
  });
  toolbar.model().setBandVisible("RealTimeToolbar", false);  // the program's own change
  toolbar.model().setBandVisible("RealTimeToolbar", true);
  EXPECT_TRUE(reported.empty());
  toolbar.setBandVisibleByUser("RealTimeToolbar", true);  // no change
  EXPECT_TRUE(reported.empty());

  toolbar.showCustomizeDialog();
  settle();
  auto* dialog = findControl<QDialog>(window(), "ToolbarCustomize");
  ASSERT_NE(dialog, nullptr);
  auto* box = findControl<QCheckBox>(*dialog, "RealTimeToolbar");
  ASSERT_NE(box, nullptr);
  box->click();
  EXPECT_FALSE(toolbar.model().band("RealTimeToolbar")->visible);
  box->click();
  EXPECT_EQ(reported, (std::vector<std::string>{"hidden RealTimeToolbar", "shown RealTimeToolbar"}));
  EXPECT_FALSE(logged(window(), "open RealTimeToolbar")) << "no band opened, as a menu opens";
  dialog->close();
}

TEST_F(Demo, TreeNodesByKeySelectionInOrderHitTestAndCancel) {
  TreeView& tree = *window().tree;
  EXPECT_EQ(tree.nodeCount(), 8);
  // Keys are unique in the whole tree, so a second o1_Profit is refused. The next one is refused
  // because its parent is not there.
  EXPECT_FALSE(tree.addNode("", "o1_Profit", "again"));
  EXPECT_FALSE(tree.addNode("NoParent", "x", "x"));
  EXPECT_TRUE(tree.bold("Outputs_Model.xlsx"));
  EXPECT_FALSE(tree.bold("o1_Profit"));
  EXPECT_TRUE(tree.expanded("r1"));
  EXPECT_EQ(tree.text("o2_"), "C11");
  EXPECT_EQ(tree.firstVisible(), "Outputs_Model.xlsx");

  ASSERT_TRUE(selectTreeNode(tree, "i2_Rate"));
  ASSERT_TRUE(selectTreeNode(tree, "o1_Profit", Qt::ControlModifier));
  EXPECT_EQ(tree.selectedKeys(), (std::vector<std::string>{"o1_Profit", "i2_Rate"}));  // top of the tree down
  // nodeRect and nodeAt use the same coordinates and undo each other. A point below the last node
  // gives the empty key.
  EXPECT_EQ(tree.nodeAt(tree.nodeRect("o3_Total").center()), "o3_Total");
  EXPECT_EQ(tree.nodeAt(QPoint(5, tree.height() - 3)), "");

  // The window turns down the next selection. selectTreeNode still returns true, as it reports
  // that the click was made and not that the node is selected; the selection from before has to
  // survive.
  window().cancelNextTreeSelection = true;
  ASSERT_TRUE(selectTreeNode(tree, "i1_Cost"));
  EXPECT_TRUE(logged(window(), "cancelled i1_Cost"));
  EXPECT_FALSE(tree.selected("i1_Cost"));
  EXPECT_TRUE(tree.selected("o1_Profit"));

  // A node inside a collapsed parent has no place on the screen and gets an empty rectangle, so a
  // caller has to test for that before using the position.
  tree.setExpanded("Outputs_Model.xlsx", false);
  EXPECT_TRUE(tree.nodeRect("o1_Profit").isEmpty());
  EXPECT_GT(tree.textWidth("C10- Profit"), tree.textWidth("C11"));
  tree.clear();
  EXPECT_EQ(tree.nodeCount(), 0);
  EXPECT_TRUE(tree.selectedKeys().empty());
}

TEST_F(Demo, TabsInsertSwapActivateAndRename) {
  TabStrip& tabs = *window().tabs;
  // Positions count from 0, so this is "Tab 2".
  ASSERT_TRUE(tabs.setActiveTab(1));
  EXPECT_TRUE(window().log.empty());  // set by the program: no event
  // The order now runs 1, 4, 2, 3 and the active tab moves from position 1 to 2. Swapping 2 and 3
  // gives 1, 4, 3, 2, with the active tab at 3; swapping 0 and 3 gives 2, 4, 3, 1.
  ASSERT_TRUE(tabs.insertTab(1, "Tab 4"));
  EXPECT_EQ(tabs.activeTab(), 2);  // the tab that was active stays active
  EXPECT_EQ(tabs.caption(1), "Tab 4");
  ASSERT_TRUE(tabs.swapTabs(2, 3));
  EXPECT_EQ(tabs.caption(3), "Tab 2");
  EXPECT_EQ(tabs.activeTab(), 3);  // with its tab
  ASSERT_TRUE(tabs.swapTabs(0, 3));
  std::vector<std::string> captions;
  for (int i = 0; i < tabs.count(); ++i) captions.push_back(tabs.caption(i));
  EXPECT_EQ(captions, (std::vector<std::string>{"Tab 2", "Tab 4", "Tab 3", "Tab 1"}));
  // With four tabs the last position is 3, so 4 is out of range, as is -1. Both calls report
  // false.
  EXPECT_FALSE(tabs.swapTabs(0, 4));
  EXPECT_FALSE(tabs.removeTab(-1));

  // A click by the user is logged, unlike setActiveTab above. It also makes tab 2 the one that the
  // renaming below works on.
  ASSERT_TRUE(clickTab(tabs, 2));
  EXPECT_TRUE(logged(window(), "tab 2"));
  EXPECT_EQ(tabs.tabAt(tabs.tabRect(1).center()), 1);

  // While this object lives, input boxes are answered from its queue in order and none waits for a
  // user. The empty answer stands for Cancel, so the second renaming must leave the caption alone.
  win::testing::ScriptedInputBoxes inputs;
  inputs.queueAnswer("Results");
  inputs.queueAnswer("");  // Cancel
  ASSERT_TRUE(clickTool(window().toolbar, "mnuEdit_RenameTab"));
  EXPECT_EQ(tabs.caption(2), "Results");
  ASSERT_TRUE(clickTool(window().toolbar, "mnuEdit_RenameTab"));
  EXPECT_EQ(tabs.caption(2), "Results");
  ASSERT_EQ(inputs.shown().size(), 2u);
  // The second box offers the name given in the first, which shows that the caption had already
  // changed when it was opened.
  EXPECT_EQ(inputs.shown()[1].defaultText, "Results");
  EXPECT_EQ(inputs.shown()[1].prompt, "Enter a new name for this tab:");
}

// What the user types into a cell's editor stays there while the program writes the cell again, as a window's
// redraw of its figures does; Enter then takes the typed text.
TEST_F(Demo, AnOpenCellEditorKeepsWhatIsTypedThroughTheProgramsRedraw) {
  Grid& grid = *window().grid;
  auto* cells = grid.findChild<QTableWidget*>("cells");
  ASSERT_NE(cells, nullptr);
  QWidget& viewport = *cells->viewport();
  // cellRect is in the grid's coordinates, while the mouse events go to the table's viewport, a
  // child with an origin of its own. Without the mapping the click could land in another cell.
  const QPoint at = viewport.mapFrom(&grid, grid.cellRect(2, 3).center());
  ASSERT_TRUE(clickAt(viewport, at));
  ASSERT_TRUE(doubleClickAt(viewport, at));
  ASSERT_TRUE(waitUntil([&] { return grid.editing(); }, 5000));
  // Selects what the editor already holds, so that the typing replaces it. Otherwise the 12 could
  // end up beside the old text.
  ASSERT_TRUE(pressKey(QKeySequence(QKeySequence::SelectAll)));
  ASSERT_TRUE(typeText("12"));

  // The cell now holds 99 while the editor still holds 12. Enter must write the editor's text over
  // it and report it as the user's edit.
  grid.setText(2, 3, "99");
  grid.setCellEditable(2, 3, true);  // the flags set again, as a redraw that lays the grid out does
  ASSERT_TRUE(grid.editing()) << "the editor stays open";
  ASSERT_TRUE(pressKey(QKeySequence(Qt::Key_Return)));
  EXPECT_EQ(grid.text(2, 3), "12");
  EXPECT_TRUE(logged(window(), "edited 2,3 = 12"));
}

TEST_F(Demo, GridCellsSelectionHeadingsCopyAndPaste) {
  Grid& grid = *window().grid;
  // Cells are named by column and then row: this is column 2, row 3, as the two checks of the
  // active cell confirm.
  ASSERT_TRUE(typeIntoCell(grid, 2, 3, "21.75"));
  EXPECT_EQ(grid.text(2, 3), "21.75");
  EXPECT_TRUE(logged(window(), "edited 2,3 = 21.75"));
  EXPECT_EQ(grid.activeCol(), 2);
  EXPECT_EQ(grid.activeRow(), 3);
  grid.setText(1, 1, "Net Profit");
  EXPECT_FALSE(logged(window(), "edited 1,1 = Net Profit"));  // the program's own change

  // A cell kept from typing takes no entry, and changing its state is no edit either.
  grid.setCellEditable(1, 2, false);
  grid.setCellEditable(2, 3, true);
  EXPECT_FALSE(grid.cellEditable(1, 2));
  EXPECT_TRUE(grid.cellEditable(2, 3));
  EXPECT_FALSE(typeIntoCell(grid, 1, 2, "9"));
  EXPECT_EQ(grid.text(1, 2), "Cost");
  // Exactly one edit is expected, the typing of 21.75. The text set by the program, the two
  // changes of state and the refused typing must add none.
  EXPECT_EQ(std::count_if(window().log.begin(), window().log.end(),
                          [](const std::string& line) { return line.starts_with("edited"); }),
            1);
  grid.setCellEditable(1, 2, true);
  // A column as wide as asked, or as its widest text.
  grid.setText(1, 3, std::string(40, 'W'));
  // The width is asked for in characters and acts as a least width: 2 is asked, but the forty W in
  // column 1 are wider and decide. Column 3 below gets at least the 30 average characters it asks
  // for.
  grid.setColWidth(1, 2);
  EXPECT_GT(grid.colWidth(1), grid.fontMetrics().horizontalAdvance(QString(40, 'W')));
  grid.setColWidth(3, 30);
  EXPECT_GE(grid.colWidth(3), 30 * grid.fontMetrics().averageCharWidth());
  grid.setText(1, 3, "Sales");

  // A block is first column, first row, last column, last row, with -1 where a direction is left
  // open. Column 0 and row 0 are the headings, so a click there opens the other direction.
  struct Case {
    int col, row;
    GridBlock block;
  };
  const Case clicks[] = {
      {0, 2, {-1, 2, -1, 2}},  // a row heading: the whole row
      {3, 0, {3, -1, 3, -1}},  // a column heading: the whole column
      {2, 4, {2, 4, 2, 4}},    // a cell
  };
  for (const Case& c : clicks) {
    ASSERT_TRUE(clickCell(grid, c.col, c.row));
    EXPECT_EQ(grid.selectedBlock(), c.block) << c.col << "," << c.row;
  }
  EXPECT_EQ(grid.cellAt(grid.cellRect(3, 2).center()), (GridCell{3, 2}));
  EXPECT_EQ(grid.cellAt(QPoint(4, 4)), (GridCell{0, 0}));  // the corner
  // A point beyond the last cell belongs to none and gives a default GridCell, which differs from
  // the corner heading at 0,0.
  EXPECT_EQ(grid.cellAt(QPoint(grid.width() - 2, grid.height() - 2)), (GridCell{}));

  // The copy below takes this block row by row, with a tab between columns and a carriage return
  // and line feed after each row.
  grid.selectBlock(1, 1, 2, 2);
  EXPECT_TRUE(grid.isCellSelected(2, 2));
  EXPECT_FALSE(grid.isCellSelected(3, 2));
  grid.setRowHidden(2, true);
  EXPECT_TRUE(grid.rowHidden(2));
  EXPECT_FALSE(grid.colHidden(2));
  ASSERT_TRUE(clickTool(window().toolbar, "ID_Copy"));
  EXPECT_EQ(clipboardText(), "Net Profit\t12.5\r\nCost\t8.0\r\n");  // hidden rows are the grid's too

  // Pasted at column 2, row 4 of a grid that ends at column 3, row 4: a and b find cells, c and d
  // lie past the last column, and e past the last row. Column 1, left of the start, stays as it
  // is.
  setClipboardText("a\tb\tc\td\r\ne\r\n");
  grid.selectBlock(2, 4, 2, 4);
  ASSERT_TRUE(clickTool(window().toolbar, "ID_Paste"));
  EXPECT_EQ(grid.text(2, 4), "a");
  EXPECT_EQ(grid.text(3, 4), "b");  // cut at the last column and row
  EXPECT_EQ(grid.text(1, 4), "Rate");
  // With all four values -1 nothing is selected, and the block equals a default GridBlock.
  grid.selectBlock(-1, -1, -1, -1);
  EXPECT_EQ(grid.selectedBlock(), (GridBlock{}));
  EXPECT_EQ(grid.text(2, 0), "Mean");
  EXPECT_EQ(grid.text(0, 3), "3");
  EXPECT_EQ(grid.text(9, 9), "");
}

// A pop-up stays open while the program lays its toolbars out again; they are laid out once it has closed. The
// toolbar list, filled as its sub-menu opens under the pointer, is reached and chosen from the menu bar.
TEST_F(Demo, MenusStayOpenWhileTheToolbarsAreLaidOutAgain) {
  Grid& grid = *window().grid;
  Toolbar& toolbar = window().toolbar;
  // Returns the menu only if it is still open a while after the click, so a layout that closed it
  // at once would show up here as null.
  QMenu* menu = rightClickMenu(grid, grid.cellRect(2, 3).center());
  ASSERT_NE(menu, nullptr) << "the pop-up is still open 300 ms later";
  EXPECT_EQ(menu, toolbar.menu("EditMenu"));
  EXPECT_TRUE(logged(window(), "right-click 2,3"));
  // The entry is named without the & that its caption carries.
  ASSERT_TRUE(chooseMenuEntry(*menu, "Copy"));
  EXPECT_TRUE(logged(window(), "click ID_Copy"));
  EXPECT_TRUE(waitUntil([&] { return toolbar.toolBar("MainVexaToolbar")->isVisible(); }, 2000))
      << "the toolbars are placed after the pop-up closed";

  // Walks from the menu bar through the menus named in the path. The same choice is made twice,
  // first hiding the bar and then showing it; each effect is waited for, as the layout is put off
  // until the menus have closed.
  ASSERT_TRUE(chooseMenu(window(), "View › Toolbars › Real-Time Results"));
  EXPECT_TRUE(logged(window(), "open viewToolbars"));
  EXPECT_TRUE(waitUntil([&] { return !toolbar.toolBar("RealTimeToolbar")->isVisible(); }, 2000));
  ASSERT_TRUE(chooseMenu(window(), "View › Toolbars › Real-Time Results"));
  EXPECT_TRUE(waitUntil([&] { return toolbar.toolBar("RealTimeToolbar")->isVisible(); }, 2000));
}

// A drag, a Shift+click or a click on a heading is a block that the grid reports; a single cell is none. A
// right-click on a heading is reported as on the cells. Ctrl+C copies the block; a paste leaves locked cells.
TEST_F(Demo, TheGridReportsTheBlocksTheUserSelects) {
  Grid& grid = *window().grid;
  // Gathers the reported blocks without their prefix of six characters: "block 1,2 2,4" becomes
  // "1,2 2,4".
  const auto blocks = [&] {
    std::vector<std::string> found;
    for (const std::string& line : window().log)
      if (line.starts_with("block ")) found.push_back(line.substr(6));
    return found;
  };
  struct Case {
    const char* what;
    std::function<bool()> act;
    std::string block;  // empty: none reported
  };
  // A block is reported from its top left to its bottom right cell whichever way it was drawn: the
  // drag from 2,4 up to 1,2 comes out as "1,2 2,4".
  const Case cases[] = {
      {"a cell", [&] { return clickCell(grid, 2, 2); }, ""},
      {"a drag ending above its start", [&] { return dragCells(grid, 2, 4, 1, 2); }, "1,2 2,4"},
      {"a Shift+click", [&] { return clickCell(grid, 3, 1) && clickCell(grid, 3, 3, Qt::LeftButton, Qt::ShiftModifier); }, "3,1 3,3"},
      {"a column heading", [&] { return clickCell(grid, 2, 0); }, "2,-1 2,-1"},
      {"a row heading", [&] { return clickCell(grid, 0, 3); }, "-1,3 -1,3"},
  };
  for (const Case& c : cases) {
    // Cleared before each action so that only its own reports count. The comparison allows one
    // report for a whole drag, not one for each cell passed.
    window().log.clear();
    ASSERT_TRUE(c.act()) << c.what;
    settle();
    EXPECT_EQ(blocks(), c.block.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.block}) << c.what;
  }

  // Four pixels above the first row of cells lies the heading, so the window has to report row 0
  // of column 3.
  QMenu* menu = rightClickMenu(grid, QPoint(grid.cellRect(3, 1).center().x(), grid.cellRect(3, 1).top() - 4));
  ASSERT_NE(menu, nullptr);
  menu->close();
  EXPECT_TRUE(logged(window(), "right-click 3,0"));

  ASSERT_TRUE(activate(window()));
  ASSERT_TRUE(dragCells(grid, 1, 1, 2, 2));
  ASSERT_TRUE(pressKey(QKeySequence::Copy));
  // Built from the grid's own texts, so the check does not hang on what the window put into these
  // cells.
  EXPECT_EQ(clipboardText(), grid.text(1, 1) + "\t" + grid.text(2, 1) + "\r\n" + grid.text(1, 2) + "\t" +
                                 grid.text(2, 2) + "\r\n");

  // The paste starts at column 1, row 3, so d would fall on this cell, at column 2, row 4. The
  // three others are written and logged row by row; the locked one leaves neither a new text nor
  // an entry.
  grid.setCellEditable(2, 4, false);
  const std::string locked = grid.text(2, 4);
  setClipboardText("a\tb\r\nc\td\r\n");
  window().log.clear();
  ASSERT_TRUE(clickCell(grid, 1, 3));
  ASSERT_TRUE(clickTool(window().toolbar, "ID_Paste"));
  EXPECT_EQ(grid.text(1, 3), "a");
  EXPECT_EQ(grid.text(2, 4), locked) << "a locked cell keeps its text";
  EXPECT_EQ(grid.text(1, 4), "c");
  EXPECT_EQ(window().log, (std::vector<std::string>{"click ID_Paste", "pasted 1,3", "pasted 2,3", "pasted 1,4"}));
}

TEST_F(Demo, StatusPanelsProgressBarTimerAndSmallControls) {
  StatusBar& status = *window().status;
  EXPECT_EQ(status.text("ActionLabel"), "Ready");
  EXPECT_EQ(status.panelIndex("ProgressBar"), 2);
  EXPECT_EQ(status.panelIndex("Missing"), -1);
  // A panel's key can be used once only, so this second SimNum is refused. Writing to an unknown
  // key is ignored, and reading one gives an empty text or -1 as its position.
  EXPECT_FALSE(status.addPanel("SimNum", "", 10));
  status.setPanelWidth("ActionLabel", 300);
  EXPECT_EQ(status.panelWidth("ActionLabel"), 300);
  status.setBevel("SimNum", Bevel::None);
  EXPECT_EQ(status.bevel("SimNum"), Bevel::None);
  status.setBold(true);
  EXPECT_TRUE(status.bold());
  status.setText("Missing", "ignored");
  EXPECT_EQ(status.text("Missing"), "");

  ASSERT_TRUE(clickTool(window().toolbar, "ID_VexaSimulate"));
  // The progress bar is a child of the status bar and fills the rectangle of panel 2, the one
  // whose key is ProgressBar.
  EXPECT_EQ(window().progress->parentWidget(), &status);
  EXPECT_EQ(window().progress->geometry(), status.panelRect(2));
  // Runs events while it waits, which the timer needs in order to tick, and returns as soon as the
  // bar is full. The minute is only the upper limit. At 100 the timer must have been switched off.
  EXPECT_TRUE(QTest::qWaitFor([&] { return window().progress->value() == 100; }, 60000));
  EXPECT_EQ(status.text("PercLabel"), "100%");
  EXPECT_FALSE(window().progressTimer->enabled());
  // Differs from a plain QTimer, where an interval of 0 fires whenever the event loop is idle. The
  // bar is set back to 0 so that a single tick would be seen.
  window().progressTimer->setInterval(0);
  window().progressTimer->setEnabled(true);  // an interval of 0 never fires
  window().progress->setValue(0);
  QTest::qWait(60);
  EXPECT_EQ(window().progress->value(), 0);

  // The button is never shown, so no mouse could reach it; its reaction has to work when it is
  // pressed by code.
  pressButton(*window().dataButton);
  EXPECT_TRUE(logged(window(), "pressed Data_Button"));
  EXPECT_FALSE(window().dataButton->isVisible());
  ListBox& list = *window().windowList;
  // Selected in reverse on purpose: the indexes come back in the order of the list, not in that of
  // the selecting.
  list.setSelected(1, true);
  list.setSelected(0, true);
  EXPECT_EQ(list.selectedIndexes(), (std::vector<int>{0, 1}));
  list.setCurrentIndex(1);
  EXPECT_EQ(list.currentText(), "Graph 1");
  EXPECT_EQ(findControl<QCheckBox>(window(), "SaveAsDefault")->text(), "Save As Default");
}

TEST_F(Demo, WindowServicesRegistryLockForegroundArrangementAndPointer) {
  ASSERT_NE(window().handle, 0u);
  // Either the class or the title can be left open with nullopt, and both searches must lead to
  // the same window. The handle and the widget are then turned into each other in both directions.
  EXPECT_EQ(win::findWindow(std::nullopt, std::string_view("VEXA - Results")), window().handle);
  EXPECT_EQ(win::findWindow(std::string_view("vexademoframe"), std::nullopt), window().handle);
  EXPECT_EQ(windowOf(window().handle), &window());
  EXPECT_EQ(handleOf(window()), window().handle);
  window().setWindowTitle("VEXA Results");
  EXPECT_EQ(win::windowInfo(window().handle)->title, "VEXA Results");

  // One window at most is locked. Locking the grid releases the main window, and nullptr releases
  // the grid, so updates have to be enabled again each time.
  lockWindowUpdate(&window());
  EXPECT_FALSE(window().updatesEnabled());
  lockWindowUpdate(window().grid);  // a new lock replaces the old
  EXPECT_TRUE(window().updatesEnabled());
  EXPECT_EQ(lockedWindow(), window().grid);
  lockWindowUpdate(nullptr);
  EXPECT_TRUE(window().grid->updatesEnabled());

  window().showMinimized();
  setForegroundWindow(window());
  EXPECT_FALSE(window().isMinimized());

  // Tiling puts the two windows one above the other at full width. QRect::bottom() is the last row
  // inside the rectangle, so a window from 0 with a height of 100 ends at 99 and the next one
  // starts at 100, with neither gap nor overlap.
  ASSERT_TRUE(clickTool(window().toolbar, "ID_Tile"));
  const QRect top = window().summaryWindow->geometry();
  const QRect below = window().graphWindow->geometry();
  EXPECT_EQ(top.width(), window().area->viewport()->width());
  EXPECT_EQ(below.top(), top.bottom() + 1);
  EXPECT_FALSE(grabToPng(window(), "demo-tiled").empty());
  ASSERT_TRUE(clickTool(window().toolbar, "ID_Cascade"));
  EXPECT_LT(window().summaryWindow->geometry().top(), window().graphWindow->geometry().top());

  // Qt keeps override cursors on a stack. Two pointers are set here and one Default has to leave
  // nothing on it, so a pointer may not remain underneath the next.
  setScreenPointer(Pointer::Hourglass);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  setScreenPointer(Pointer::SizeWestEast);
  EXPECT_EQ(screenPointer(), Pointer::SizeWestEast);
  setScreenPointer(Pointer::Default);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  // A twip is 1/1440 inch, which makes 15 to a pixel at 96 pixels per inch: 2955 / 15 = 197 and 16
  // * 15 = 240.
  EXPECT_EQ(twipsToPixels(2955), 197);
  EXPECT_EQ(pixelsToTwips(16), 240);

  // The Qt::Window flag makes this a window of its own on the screen although the main window is
  // its parent. The title search below finds "Graph 1" by "graph 1", so case does not count.
  auto* child = new QWidget(&window(), Qt::Window);
  child->setWindowTitle("Graph 1");
  const win::WindowHandle childHandle = registerWindow(*child, "VexaDemoChild");
  EXPECT_EQ(win::findWindow(std::nullopt, std::string_view("graph 1")), childHandle);
  // Its entry follows where it stands and whether it shows.
  child->setGeometry(40, 50, 300, 200);
  child->show();
  settle();
  // The entry covers the frame as well as the contents. Its right and bottom edges are one past
  // the last pixel, so they are worked out from width and height; QRect::right() would be one
  // less.
  const QRect frame = child->frameGeometry();
  EXPECT_EQ(win::windowInfo(childHandle)->rect,
            (win::WindowRect{frame.left(), frame.top(), frame.left() + frame.width(), frame.top() + frame.height()}));
  EXPECT_TRUE(win::windowInfo(childHandle)->visible);
  child->move(60, 70);
  settle();
  EXPECT_EQ(win::windowInfo(childHandle)->rect.left, child->frameGeometry().left());
  child->hide();
  EXPECT_FALSE(win::windowInfo(childHandle)->visible);
  delete child;  // a window's entry goes with it; the frame's stays
  EXPECT_FALSE(win::windowExists(childHandle));
  EXPECT_EQ(windowOf(childHandle), nullptr);
  EXPECT_TRUE(win::windowExists(window().handle));
}

TEST_F(Demo, ClipboardHoldsTextOrAnSvgPicture) {
  clearClipboard();
  EXPECT_EQ(clipboardText(), "");
  const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"/>";
  // The clipboard holds one kind at a time: setting the text afterwards must make the picture read
  // as empty.
  setClipboardPicture(svg);
  EXPECT_EQ(clipboardPicture(), svg);
  // The text ends in a lone carriage return and has to come back unchanged, so line ends may not
  // be converted on the way.
  setClipboardText("Rank Inputs for Output Profit\tDisplay Significant Inputs Using Values\r");
  EXPECT_EQ(clipboardPicture(), "");
  EXPECT_EQ(clipboardText(), "Rank Inputs for Output Profit\tDisplay Significant Inputs Using Values\r");
}

TEST_F(Demo, BoxesAndFileDialogAnswerThroughTheirServices) {
  {
    win::testing::ScriptedMessageBoxes boxes;
    // Cancel is queued for the first box only, so the same tool gives both outcomes in turn: the
    // simulation goes on, then it is stopped.
    boxes.queueAnswer(win::IDCANCEL);
    ASSERT_TRUE(clickTool(window().toolbar, "ID_StopSimulation"));
    EXPECT_TRUE(logged(window(), "going on"));
    ASSERT_TRUE(clickTool(window().toolbar, "ID_StopSimulation"));  // queue empty: the default, OK
    EXPECT_TRUE(logged(window(), "stopped"));
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_EQ(boxes.shown()[0].caption, "VEXA");
    EXPECT_EQ(boxes.shown()[0].flags, win::MB_OKCANCEL | win::MB_ICONQUESTION | win::MB_SYSTEMMODAL);
  }
  FileDialogRequest asked;
  // Setting an answerer hands back the one before it. The new one keeps the request for the checks
  // below and answers with a path at once, so no dialog waits for a user; the path then has to
  // reach the status panel.
  const FileDialogAnswerer previous = setFileDialogAnswerer([&](const FileDialogRequest& request) {
    asked = request;
    return std::optional<std::string>("/data/run.vxr");
  });
  ASSERT_TRUE(clickTool(window().toolbar, "ID_VexaOpen"));
  EXPECT_EQ(window().status->text("ActionLabel"), "/data/run.vxr");
  EXPECT_EQ(asked.filter, "Results (*.vxr)|*.vxr");
  EXPECT_FALSE(asked.save);
  setFileDialogAnswerer(previous);
}

}  // namespace
}  // namespace vexa::ui
