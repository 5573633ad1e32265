// The sheet tabs of the main window: windows stored and shown again per tab, at most fifty to a tab; tabs
// inserted with their numbered names, deleted after the question with their own graph windows, renamed with
// the input box to a name no other tab has, reordered by dragging; the sheet block of a results file.
#include <QMdiSubWindow>
#include <QMenu>
#include <QTabBar>
#include <QTest>

#include <bit>

#include <vexa/ui/probe_client.h>
#include <vexa/ui/tab_strip.h>
#include <vexa/ui/tree_view.h>

#include "result_windows_fixture.h"
#include "results_file.h"
#include "sheet_tabs.h"
#include "tool_states.h"

namespace vxkrslts {
namespace {

using vexa::ui::testing::clickTab;
using vexa::ui::testing::clickTool;

// Tests here start with a visible main window, results marked as available and the result tools
// enabled. The strip holds what the user sees, captions and the active tab, while the sheets
// object holds a record of windows per tab. The two must agree on the active tab, so many tests
// ask both.
class SheetTabsTest : public ResultWindowsTest {
 protected:
  SheetTabsTest() {
    program.resultsAvailable = 1;  // the report windows open only over results
    window().show();
    SetResultToolsEnabled(program, true);
    vexa::ui::testing::settle();
  }
  vexa::ui::TabStrip& strip() { return window().sheetTabStrip(); }
  SheetTabs& sheets() { return window().sheets(); }
  std::vector<std::string> captions() {
    std::vector<std::string> all;
    for (int tab = 0; tab < strip().count(); ++tab) all.push_back(strip().caption(tab));
    return all;
  }
  // Brings the strip to the given captions whatever tabs it had: it deletes down to one tab,
  // inserts the rest and then names them all. The list needs at least one caption, since the last
  // tab can't be deleted.
  void setCaptions(const std::vector<std::string>& wanted) {
    while (strip().count() > 1) {
      // The answer has to be queued before the action, because the question is asked and answered
      // inside that call. The loop stops at one tab, where no question would come and an answer
      // would be left over.
      boxes.queueAnswer(vexa::win::IDOK);
      sheets().processTabActions(kDeleteTab);
    }
    for (std::size_t i = 1; i < wanted.size(); ++i) sheets().processTabActions(kInsertTab);
    // The captions are set directly on the strip, so they do not pass the check that renaming
    // makes for names already in use.
    for (std::size_t i = 0; i < wanted.size(); ++i) strip().setCaption(static_cast<int>(i), wanted[i]);
  }
};

TEST_F(SheetTabsTest, TheWindowStartsWithEightTabsAndARecordForEachAndASpare) {
  EXPECT_EQ(captions(),
            (std::vector<std::string>{"Tab 1", "Tab 2", "Tab 3", "Tab 4", "Tab 5", "Tab 6", "Tab 7", "Tab 8"}));
  // There is always one record more than there are tabs: eight tabs give nine, and later tests
  // count the same way after inserting, deleting and loading.
  EXPECT_EQ(sheets().recordCount(), 9u);
  EXPECT_EQ(sheets().record(3).windows[0].kind, kEmptySlot);
}

TEST_F(SheetTabsTest, SwitchingTabsHidesTheWindowsOfOneAndShowsThoseOfTheOther) {
  ASSERT_TRUE(clickTool(window().toolbar(), "ID_NewStatisticsWindow"));
  QMdiSubWindow* summary = FindChildWindow(area(), "Summary Statistics");
  summary->setGeometry(30, 20, 300, 200);
  // The tag, row and column get different values so that each can be recognised in the record
  // after the switch.
  summary->setProperty(kTagProperty, 3);
  summary->setProperty(kActiveRowProperty, 4);
  summary->setProperty(kActiveColProperty, 2);
  QMdiSubWindow* graph = openGraph(1, "Graph 1 - Profit");
  graph->setGeometry(340, 20, 420, 280);  // above a graph window's least size
  area().setActiveSubWindow(summary);  // the summary window is the active one when the tab is left

  ASSERT_TRUE(clickTab(strip(), 2));
  EXPECT_EQ(sheets().activeTab(), 2);
  EXPECT_TRUE(shownCaptions().empty());
  const SheetTabRecord& first = sheets().record(0);
  EXPECT_EQ(first.windows[0].caption, "Graph 1 - Profit");  // oldest first
  // A graph's kind is the first graph number plus the graph's index, so graph 1 is stored as
  // kFirstGraphWindow + 1. Report windows have one fixed kind each.
  EXPECT_EQ(first.windows[0].kind, kFirstGraphWindow + 1);
  EXPECT_EQ(first.windows[0].flags, 3);
  // The summary window was opened first but comes second: the order is that of activation, and it
  // was made the active window last. That is also how the right window becomes active again when
  // the tab returns.
  EXPECT_EQ(first.windows[1].caption, "Summary Statistics");
  EXPECT_EQ(first.windows[1].kind, kSummaryWindow);
  EXPECT_EQ(first.windows[1].flags, 1);
  // Places and sizes are stored in units of a fifteenth of a pixel: a left edge at 30 becomes 450
  // and a width of 300 becomes 4500.
  EXPECT_EQ(first.windows[1].left, 30 * 15);
  EXPECT_EQ(first.windows[1].width, 300 * 15);
  EXPECT_EQ(first.windows[1].activeRow, 4);
  EXPECT_EQ(first.summaryTag, 3);

  // Meanwhile the summary window's variable changes and its window moves.
  summary->setProperty(kTagProperty, 9);
  // The window is moved while its tab is out of sight. Coming back at its old place and size
  // proves that the record was used.
  summary->setGeometry(0, 0, 100, 100);
  ASSERT_TRUE(clickTab(strip(), 0));
  EXPECT_EQ(shownCaptions(), (std::vector<std::string>{"Summary Statistics", "Graph 1 - Profit"}));
  EXPECT_EQ(summary->geometry(), QRect(30, 20, 300, 200));
  EXPECT_EQ(graph->geometry(), QRect(340, 20, 420, 280));
  EXPECT_EQ(WindowTag(*summary), 3);
  EXPECT_EQ(area().activeSubWindow(), summary);
  // Showing a tab moves its windows out of the record, so for the active tab the record says
  // nothing about what is on screen.
  EXPECT_EQ(sheets().record(0).windows[0].kind, kEmptySlot) << "the record of the tab on show stays empty";
  shoot("vxkrslts_sheet_tabs");
}

TEST_F(SheetTabsTest, ATabHoldsAtMostFiftyWindows) {
  // All 51 graphs are opened on the first tab, one more than a record has slots.
  for (int i = 1; i <= 51; ++i) openGraph(i, "Graph " + std::to_string(i));
  sheets().activateTab(1);
  // Slots count from 0, so slot 49 holds the fiftieth window. The fifty-first gets no slot and is
  // not shown again when the tab comes back.
  EXPECT_EQ(sheets().record(0).windows[49].caption, "Graph 50");
  sheets().activateTab(0);
  EXPECT_EQ(shownCaptions().size(), 50u);
}

TEST_F(SheetTabsTest, AWindowWithAColonInItsCaptionIsShownAgainWhereItIs) {
  ASSERT_TRUE(clickTool(window().toolbar(), "ID_NewDataWindow"));
  QMdiSubWindow* data = FindChildWindow(area(), "Data");
  data->setWindowTitle("Data:2");
  data->setGeometry(10, 10, 200, 150);
  sheets().activateTab(1);
  // The colon changes the flags to 2 but not the kind, which is still that of the data window.
  EXPECT_EQ(sheets().record(0).windows[0].flags, 2);
  EXPECT_EQ(sheets().record(0).windows[0].kind, kDataWindow);
  data->setGeometry(50, 60, 120, 90);
  sheets().activateTab(0);
  EXPECT_TRUE(data->isVisible());
  // The window moved from (10, 10) to (50, 60) while it was hidden and stays there. With other
  // flags the stored place would have been put back, as the test of switching tabs shows.
  EXPECT_EQ(data->geometry(), QRect(50, 60, 120, 90));
}

TEST_F(SheetTabsTest, AnInsertedTabIsNumberedAfterTheHighestTabNumber) {
  struct Case {
    std::vector<std::string> tabs;
    std::string inserted;
  };
  // The new number is one above the highest found in a caption that begins with "Tab" in this
  // spelling. "Table 5" therefore counts and leads to 6, "tab 7" does not because of its small
  // letter, and captions without a number leave the count at 1.
  const Case cases[] = {
      {{"Tab 3", "Tab 8", "Summary"}, "Tab 9"},
      {{"Summary", "Costs"}, "Tab 1"},
      {{"Table 5", "Tab 2"}, "Tab 6"},
      {{"tab 7", "Tab 2"}, "Tab 3"},
      {{"Tab x", "Tab"}, "Tab 1"},
  };
  for (const Case& c : cases) {
    setCaptions(c.tabs);
    strip().setActiveTab(0);
    sheets().activateTab(static_cast<int>(c.tabs.size()) - 1);
    sheets().processTabActions(kInsertTab);
    // The new tab takes the place of the active one, which moves up by one. With three tabs and
    // the last active, it appears at index 2 and the active tab is then 3.
    const int inserted = static_cast<int>(c.tabs.size()) - 1;
    EXPECT_EQ(strip().caption(inserted), c.inserted) << c.tabs[0];
    EXPECT_EQ(strip().activeTab(), inserted + 1) << "the tab that was active stays active";
    EXPECT_EQ(sheets().activeTab(), inserted + 1);
    // The insertion adds one tab and the spare record adds another, so three tabs end up with five
    // records.
    EXPECT_EQ(sheets().recordCount(), c.tabs.size() + 2);
  }
}

TEST_F(SheetTabsTest, InsertingBeforeATabKeepsEveryTabsWindowsWithIt) {
  openGraph(1, "Graph 1");
  // Graph 2 is opened at index 2. The insertion at index 1 moves that tab to 3, and the window has
  // to be found there, so records must move along with the tabs.
  sheets().activateTab(2);
  openGraph(2, "Graph 2");
  sheets().activateTab(1);
  ASSERT_TRUE(clickTool(window().toolbar(), "ID_Tab"));  // before Tab 2, which stays active
  EXPECT_EQ(captions()[1], "Tab 9");
  EXPECT_EQ(strip().activeTab(), 2);
  sheets().activateTab(3);
  EXPECT_EQ(shownCaptions(), std::vector<std::string>{"Graph 2"});
  sheets().activateTab(0);
  EXPECT_EQ(shownCaptions(), std::vector<std::string>{"Graph 1"});
}

TEST_F(SheetTabsTest, DeletingATabAsksFirstAndUnloadsItsGraphWindows) {
  QMdiSubWindow* own = openGraph(1, "Graph 1");
  ASSERT_TRUE(clickTool(window().toolbar(), "ID_NewStatisticsWindow"));
  sheets().activateTab(1);
  QMdiSubWindow* next = openGraph(2, "Graph 2");
  sheets().activateTab(0);

  // The first attempt is cancelled and must leave the tab and both of its windows as they were.
  boxes.queueAnswer(vexa::win::IDCANCEL);
  ASSERT_TRUE(clickTool(window().toolbar(), "mnuEdit_DeleteTab"));
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].text, "The selected tab will be permanently deleted. Click OK to confirm.");
  EXPECT_EQ(boxes.shown()[0].caption, "VEXA - Results");
  EXPECT_EQ(boxes.shown()[0].flags, vexa::win::MB_OKCANCEL | vexa::win::MB_ICONQUESTION | vexa::win::MB_SYSTEMMODAL);
  EXPECT_EQ(strip().count(), 8);
  EXPECT_EQ(shownCaptions().size(), 2u);

  // A QPointer becomes null when its window is destroyed. The plain pointer would go on pointing
  // at freed memory and could not show that.
  QPointer<QMdiSubWindow> unloaded = own;
  boxes.queueAnswer(vexa::win::IDOK);
  ASSERT_TRUE(clickTool(window().toolbar(), "mnuEdit_DeleteTab"));
  EXPECT_EQ(strip().count(), 7);
  EXPECT_EQ(captions()[0], "Tab 2");
  EXPECT_TRUE(unloaded.isNull()) << "the deleted tab's graph window goes with it";
  // Report windows are shared by all tabs, so deleting one tab may hide such a window but must not
  // destroy it. A graph window belongs to one tab and is unloaded with it.
  EXPECT_NE(FindChildWindow(area(), "Summary Statistics"), nullptr) << "a report window is only hidden";
  EXPECT_EQ(shownCaptions(), std::vector<std::string>{"Graph 2"}) << "the tab that moved into its place shows";
  EXPECT_TRUE(next->isVisible());
  // Seven tabs and the spare make eight records, so the deleted tab's record went too.
  EXPECT_EQ(sheets().recordCount(), 8u);

  // The last tab is kept without a question.
  while (strip().count() > 1) {
    boxes.queueAnswer(vexa::win::IDOK);
    sheets().processTabActions(kDeleteTab);
  }
  // The number of questions is noted before the last attempt, since no answer is queued for it and
  // none may be asked.
  const std::size_t asked = boxes.shown().size();
  sheets().processTabActions(kDeleteTab);
  EXPECT_EQ(strip().count(), 1);
  EXPECT_EQ(boxes.shown().size(), asked);
}

// Graph windows used to belong to their tab by its caption: deleting one of two tabs of the same name
// (possible in files) unloaded the graph windows of the other as well.
TEST_F(SheetTabsTest, DeletingOneOfTwoTabsOfTheSameNameKeepsTheOthersWindows) {
  // Two tabs of the same name can't be made by renaming, which refuses them, so the state is built
  // by hand as if it had been read from a file.
  StoredResultsState stored;
  stored.sheetTabs.resize(2);
  stored.sheetTabs[0].caption = stored.sheetTabs[1].caption = "Costs";
  sheets().readSheetData(stored);
  openGraph(1, "Graph 1");
  sheets().activateTab(1);
  QMdiSubWindow* other = openGraph(2, "Graph 2");
  sheets().activateTab(0);
  // Graph 2 must be hidden before the deletion, so that seeing it afterwards shows that its tab
  // moved into the free place and was shown.
  ASSERT_FALSE(other->isVisible());

  QPointer<QMdiSubWindow> kept = other;
  boxes.queueAnswer(vexa::win::IDOK);
  sheets().processTabActions(kDeleteTab);
  ASSERT_FALSE(kept.isNull());
  EXPECT_TRUE(kept->isVisible());
  EXPECT_EQ(captions(), std::vector<std::string>{"Costs"});
}

TEST_F(SheetTabsTest, RenamingAsksForANameThatNoOtherTabHas) {
  sheets().activateTab(2);
  // The input box takes its answer from this queue, so the name has to be there before the command
  // runs.
  inputs.queueAnswer("Costs");
  ASSERT_TRUE(clickTool(window().toolbar(), "mnuEdit_RenameTab"));
  ASSERT_EQ(inputs.shown().size(), 1u);
  EXPECT_EQ(inputs.shown()[0].prompt, "Enter a new name for this tab:");
  EXPECT_EQ(inputs.shown()[0].title, "Rename Tab");
  // The box offers the tab's present name, so the user can edit it instead of typing it anew.
  EXPECT_EQ(inputs.shown()[0].defaultText, "Tab 3");
  EXPECT_EQ(strip().caption(2), "Costs");

  inputs.queueAnswer("");  // an empty name changes nothing
  sheets().processTabActions(kRenameTab);
  EXPECT_EQ(strip().caption(2), "Costs");

  // A name another tab carries is refused with a message.
  sheets().activateTab(0);
  inputs.queueAnswer("Costs");
  sheets().processTabActions(kRenameTab);
  EXPECT_EQ(strip().caption(0), "Tab 1");
  // This is the only box so far: neither the good name nor the empty one led to a message.
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].text, "There is already a tab named \"Costs\". Choose another name.");

  // A double click renames the active tab too.
  inputs.queueAnswer("Summary");
  auto* bar = strip().findChild<QTabBar*>("tabs");
  // The click goes to the tab bar inside the strip, at the centre of the first tab, which is the
  // active one at this point.
  QTest::mouseDClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(0).center());
  vexa::ui::testing::settle();
  EXPECT_EQ(strip().caption(0), "Summary");
}

TEST_F(SheetTabsTest, DraggingTheActiveTabOverANeighbourSwapsThemWithTheirWindows) {
  openGraph(1, "Graph 1");
  sheets().activateTab(1);
  openGraph(2, "Graph 2");
  sheets().activateTab(0);

  ASSERT_TRUE(vexa::ui::testing::dragTab(strip(), 0, 1));
  EXPECT_EQ((std::vector<std::string>{captions()[0], captions()[1]}), (std::vector<std::string>{"Tab 2", "Tab 1"}));
  // The dragged tab stays active at its new index, and the strip and the sheets object must both
  // follow it, or the next switch would store its windows in the wrong record.
  EXPECT_EQ(strip().activeTab(), 1);
  EXPECT_EQ(sheets().activeTab(), 1);
  EXPECT_EQ(shownCaptions(), std::vector<std::string>{"Graph 1"});
  // The pointer may change during a drag, so it must be back to the default once the button is
  // released.
  EXPECT_EQ(vexa::ui::screenPointer(), vexa::ui::Pointer::Default);
  sheets().activateTab(0);
  EXPECT_EQ(shownCaptions(), std::vector<std::string>{"Graph 2"});

  // Dragged on, the tab passes each tab it is moved over, one place at a time.
  ASSERT_TRUE(vexa::ui::testing::dragTab(strip(), 0, 2));
  // From Tab 2, Tab 1, Tab 3 the first step gives Tab 1, Tab 2, Tab 3 and the second Tab 1, Tab 3,
  // Tab 2. Swapping only the two ends would have given Tab 3, Tab 1, Tab 2.
  EXPECT_EQ((std::vector<std::string>{captions()[0], captions()[1], captions()[2]}),
            (std::vector<std::string>{"Tab 1", "Tab 3", "Tab 2"}));
  EXPECT_EQ(strip().activeTab(), 2);
}

TEST_F(SheetTabsTest, ARightClickOnAnotherTabActivatesIt) {
  openGraph(1, "Graph 1");
  // The right button has to switch the tab before the menu opens, because the menu's commands work
  // on the active tab.
  ASSERT_TRUE(clickTab(strip(), 3, Qt::RightButton));
  EXPECT_EQ(sheets().activeTab(), 3);
  EXPECT_TRUE(shownCaptions().empty());
  if (QMenu* menu = window().toolbar().menu("TabPopupMenu")) {
    EXPECT_TRUE(menu->isVisible());
    // The menu is closed again so that it does not stay open over the tests that follow.
    menu->hide();
  }
}

// The tab pop-up names its commands by what they do to the tab; the Edit menu keeps its own captions for them.
TEST_F(SheetTabsTest, TheTabPopupOffersInsertRenameAndDeleteAndInsertsATab) {
  const QRect first = strip().findChild<QTabBar*>()->tabRect(0);
  // The tab's centre is given in the tab bar's coordinates while the click goes to the strip, so
  // the point has to be converted first.
  QMenu* menu = vexa::ui::testing::rightClickMenu(strip(), strip().findChild<QTabBar*>()->mapTo(&strip(), first.center()));
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(vexa::ui::testing::menuTexts(*menu), (std::vector<std::string>{"&Insert", "Rename", "Delete"}));
  ASSERT_TRUE(vexa::ui::testing::chooseMenuEntry(*menu, "Insert"));
  EXPECT_EQ(strip().count(), 9);
  // The first tab is active, so the new one goes in before it, and it gets the number 9 because
  // the highest so far is 8.
  EXPECT_EQ(strip().caption(0), "Tab 9");
  ASSERT_TRUE(vexa::ui::testing::showsMenuPath(window(), "Edit › Delete Tab"));
  ASSERT_TRUE(vexa::ui::testing::showsMenuPath(window(), "Edit › Rename Tab"));
  ASSERT_TRUE(vexa::ui::testing::showsMenuPath(window(), "Insert › Tab"));
}

// Ctrl+Page Up and Down reach the result windows' key handling from the tab strip and from the tree.
TEST_F(SheetTabsTest, CtrlPageUpAndDownFromTheStripAndTheTreeMoveBetweenTabs) {
  ASSERT_TRUE(clickTab(strip(), 2));
  // Page Up moves to the higher index here: from 2 to 3, and the two Page Downs then lead back to
  // 1.
  ASSERT_TRUE(vexa::ui::testing::pressKey(QKeySequence("Ctrl+PgUp")));
  EXPECT_EQ(sheets().activeTab(), 3) << "to the higher index";
  ASSERT_TRUE(vexa::ui::testing::pressKey(QKeySequence("Ctrl+PgDown")));
  ASSERT_TRUE(vexa::ui::testing::pressKey(QKeySequence("Ctrl+PgDown")));
  EXPECT_EQ(sheets().activeTab(), 1);
  EXPECT_EQ(strip().activeTab(), 1);

  vexa::ui::TreeView& tree = window().tree();
  // The click gives the tree the keyboard focus, so the next key press has to find its way from
  // there and not from the strip.
  ASSERT_TRUE(vexa::ui::testing::clickAt(tree, QPoint(tree.width() / 2, tree.height() - 5)));
  const int before = sheets().activeTab();
  ASSERT_TRUE(vexa::ui::testing::pressKey(QKeySequence("Ctrl+PgUp")));
  EXPECT_EQ(sheets().activeTab(), before + 1);
}

TEST_F(SheetTabsTest, MovingToTheTabOfAGraphAndRelinkingRecreatedGraphs) {
  openGraph(7, "Graph 7");
  sheets().activateTab(4);
  // An unknown graph answers false. The call for Graph 7 answers true and also changes to the tab
  // that holds it.
  EXPECT_FALSE(sheets().moveToSheetAndActivateGraph("Graph 8"));
  EXPECT_TRUE(sheets().moveToSheetAndActivateGraph("Graph 7"));
  EXPECT_EQ(sheets().activeTab(), 0);
  // The graph's tab is left again, because only a tab out of sight has its windows in its record.
  sheets().activateTab(4);

  // The graph window goes and comes back: it is linked into the slot that recorded its graph index.
  GraphWindows& graphs = program.graphWindows();
  graphs.unloadGraphWindow(7);
  // The slot loses its window but not the graph's index, and this lets the new window find its
  // place.
  EXPECT_FALSE(sheets().record(0).windows[0].window);
  graphs.createGraphWindow(7);
  ResultWindow* again = ChildFrame(*graphs.window(7));
  // The new frame is given its caption by hand, as the test creates it directly and not through
  // the fixture's openGraph.
  again->setWindowTitle("Graph 7");
  EXPECT_EQ(sheets().record(0).windows[0].window, again);
  sheets().activateTab(0);
  EXPECT_TRUE(again->isVisible());
}

TEST_F(SheetTabsTest, TheSheetBlockRoundTripsThroughAResultsFile) {
  ASSERT_TRUE(clickTool(window().toolbar(), "ID_NewStatisticsWindow"));
  FindChildWindow(area(), "Summary Statistics")->setGeometry(15, 25, 320, 210);
  sheets().activateTab(1);
  ASSERT_TRUE(clickTool(window().toolbar(), "ID_NewDetailedStatisticsWindow"));
  openGraph(2, "Graph 2 - Cost")->setGeometry(100, 40, 200, 160);
  inputs.queueAnswer("Detail");
  sheets().processTabActions(kRenameTab);
  program.resultsAvailable = 0;
  const auto file = folder / "run.SIM";
  server->save(file.string());
  EXPECT_EQ(shownCaptions().size(), 2u) << "storing shows the windows again";
  // Only the eight real tabs are stored. The spare record stays out of the file.
  EXPECT_EQ(program.stored.sheetTabs.size(), 8u);
  EXPECT_EQ(program.stored.currentTab, 1);

  // Another session reads the file: tabs, captions and windows come back, the stored tab active.
  ResultsProgram second;
  // A fatal message during init would otherwise end the whole test process, so ending is replaced
  // by nothing before the server starts.
  second.endAtOnce = [] {};
  Server other{second};
  ASSERT_EQ(other.init(), 0);
  second.window().show();
  other.load(file.string());
  vexa::ui::TabStrip& tabs = second.window().sheetTabStrip();
  ASSERT_EQ(tabs.count(), 8);
  EXPECT_EQ(tabs.caption(1), "Detail");
  EXPECT_EQ(tabs.activeTab(), 1);
  QMdiSubWindow* detailed = FindChildWindow(second.window().childArea(), "Detailed Statistics");
  ASSERT_NE(detailed, nullptr);
  EXPECT_TRUE(detailed->isVisible());
  const SheetTabRecord& first = second.window().sheets().record(0);
  EXPECT_EQ(first.windows[0].caption, "Summary Statistics");
  // The file keeps the scaled values: the left edge of 15 pixels is stored as 225 and the height
  // of 210 as 3150.
  EXPECT_EQ(first.windows[0].left, 15 * 15);
  EXPECT_EQ(first.windows[0].height, 210 * 15);
  ASSERT_TRUE(first.windows[0].window);
  // The graph is looked up in the stored state and not among the windows. Its slot must keep
  // caption, kind and flags from the file.
  const SheetWindowSlot& graph = second.stored.sheetTabs[1].windows[1];
  EXPECT_EQ(graph.caption, "Graph 2 - Cost");
  EXPECT_EQ(graph.kind, kFirstGraphWindow + 2);
  EXPECT_EQ(graph.flags, 3);
  second.window().sheets().activateTab(0);
  // The reference taken before the switch still leads to record 0, so this sees the slot being
  // emptied as its window is shown.
  EXPECT_EQ(first.windows[0].window, nullptr) << "shown, the record empties";
  EXPECT_EQ(FindChildWindow(second.window().childArea(), "Summary Statistics")->geometry(), QRect(15, 25, 320, 210));
  // The lock on window updates belongs to the whole process, so it is released here and can't
  // freeze the windows of later tests.
  vexa::ui::lockWindowUpdate(nullptr);
}

// A results program serving a model program reads and saves files with its main window hidden: the windows
// of the file's tabs are stored again as they were read, every slot's kind, flags, place and caption.
TEST_F(SheetTabsTest, AProgramWhoseMainWindowIsHiddenSavesTheSheetBlockItRead) {
  ASSERT_TRUE(clickTool(window().toolbar(), "ID_NewStatisticsWindow"));
  FindChildWindow(area(), "Summary Statistics")->setGeometry(15, 25, 320, 210);
  sheets().activateTab(2);
  ASSERT_TRUE(clickTool(window().toolbar(), "ID_NewDetailedStatisticsWindow"));
  program.resultsAvailable = 0;
  const auto file = folder / "run.SIM", again = folder / "again.SIM";
  server->save(file.string());

  ResultsProgram second;
  second.endAtOnce = [] {};
  Server other{second};
  ASSERT_EQ(other.init(), 0);
  // The hidden window is the point of this test: windows that belong to the active tab are not on
  // screen either, so saving can't go by what is visible.
  ASSERT_FALSE(second.window().isVisible());
  other.load(file.string());
  other.save(again.string());
  ASSERT_EQ(second.stored.sheetTabs.size(), 8u);
  const SheetWindowSlot& summary = second.stored.sheetTabs[0].windows[0];
  EXPECT_EQ(summary.kind, kSummaryWindow);
  EXPECT_EQ(summary.flags, 1);
  EXPECT_EQ(summary.caption, "Summary Statistics");
  // The slot's values are integers that carry the bits of a float, so they are read with bit_cast.
  // A plain conversion would give a huge number instead of 225.
  EXPECT_EQ(std::bit_cast<float>(summary.values[0]), 15 * 15);
  EXPECT_EQ(second.stored.sheetTabs[2].windows[0].caption, "Detailed Statistics");
  EXPECT_EQ(second.stored.currentTab, 2);
  // The files are compared as a condition, so a failure does not print their whole binary content.
  EXPECT_TRUE(vexa::ui::testing::readFile(again) == vexa::ui::testing::readFile(file)) << "saved again as read";
  vexa::ui::lockWindowUpdate(nullptr);
}

TEST_F(SheetTabsTest, ABlockWithoutTabsGivesTheEightStartTabsAndMoreTabsAreReadWhole) {
  // Eleven tabs are more than the eight the window starts with, so the strip and the records have
  // to grow to fit the file.
  StoredResultsState stored;
  stored.sheetTabs.resize(11);
  for (std::size_t i = 0; i < stored.sheetTabs.size(); ++i) {
    stored.sheetTabs[i].caption = "S" + std::to_string(i);
    // This value comes back as the record's summary tag, which is checked for tab 9 because tab 10
    // is the one on show.
    stored.sheetTabs[i].value = static_cast<int32_t>(i);
  }
  stored.currentTab = 10;
  sheets().readSheetData(stored);
  EXPECT_EQ(strip().count(), 11);
  EXPECT_EQ(sheets().recordCount(), 12u);
  EXPECT_EQ(strip().caption(10), "S10");
  EXPECT_EQ(strip().activeTab(), 10);
  EXPECT_EQ(sheets().record(9).summaryTag, 9);

  // A state without tabs is not read as an empty strip. The eight start tabs return with the first
  // active, and none of the eleven read before remains.
  sheets().readSheetData(StoredResultsState());
  EXPECT_EQ(captions(),
            (std::vector<std::string>{"Tab 1", "Tab 2", "Tab 3", "Tab 4", "Tab 5", "Tab 6", "Tab 7", "Tab 8"}));
  EXPECT_EQ(strip().activeTab(), 0);
}

TEST_F(SheetTabsTest, ClearingTheResultsRemovesTheGraphWindowsHidesTheOthersAndReturnsToTheFirstTab) {
  ASSERT_TRUE(clickTool(window().toolbar(), "ID_NewStatisticsWindow"));
  openGraph(1, "Graph 1");
  sheets().activateTab(2);
  openGraph(2, "Graph 2");
  // The call is made from the third tab with a graph on each of two tabs, so it has to reach
  // windows that are out of sight as well.
  ClearAllDataAndWindows(program);
  EXPECT_TRUE(shownCaptions().empty());
  // The report windows stay for the next results; nothing else does.
  for (QMdiSubWindow* child : area().subWindowList()) {
    const auto* result = dynamic_cast<const ResultWindow*>(child);
    ASSERT_NE(result, nullptr) << child->windowTitle().toStdString();
    EXPECT_FALSE(result->isGraph());
  }
  // There is one window for every report kind, although the test opened only one of them. They are
  // kept hidden and used again.
  EXPECT_EQ(area().subWindowList().size(), std::size_t{kReportKinds});
  EXPECT_EQ(strip().activeTab(), 0);
  EXPECT_EQ(sheets().record(0).windows[0].kind, kEmptySlot);
  // The fixture enabled the result tools, so finding this one disabled shows that clearing the
  // results switched them off.
  EXPECT_FALSE(window().tools().tool("ID_Tab")->enabled);
}

}  // namespace
}  // namespace vxkrslts
