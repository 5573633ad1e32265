// The result windows in the main window of this process: the activation list and the Window menu, report
// windows shown, placed and hidden, the Window menu's dialogs and arrangement, the show-results and summary
// graph commands with their refusals, tool states, the grid pop-up menu and keys, and the windows around a run.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QWindow>

#include <filesystem>
#include <functional>
#include <new>
#include <tuple>

#include <vexa/ui/clipboard.h>
#include <vexa/ui/controls.h>
#include <vexa/ui/dialogs.h>
#include <vexa/ui/grid.h>
#include <vexa/ui/tab_strip.h>
#include <vexa/ui/testing.h>
#include <vexa/ui/windows.h>
#include <vexa/win/ini.h>
#include <vexa/win/key_state.h>
#include <vexa/win/message_box.h>
#include <vexa/win/testing.h>

#include "analysis_windows.h"
#include "failing_allocation.h"
#include "graph_window.h"
#include "main_window.h"
#include "print_file.h"
#include "report_windows.h"
#include "result_views.h"
#include "result_windows.h"
#include "result_windows_fixture.h"
#include "results_program.h"
#include "run_display.h"
#include "run_windows.h"
#include "sensitivity_graphs.h"
#include "server.h"
#include "sheet_tabs.h"
#include "show_results.h"
#include "statistics_windows.h"
#include "tool_states.h"
#include "window_activation.h"
#include "window_menu.h"

namespace vxkrslts {
namespace {

namespace kit = vexa::ui::testing;

class ResultWindowStateTest : public ResultWindowsTest {
 protected:
  ResultWindowStateTest() {
    window().resize(1200, 800);
    window().show();
    kit::settle();
  }

  // Results of `outputs` outputs (the ones listed in `ranged` in range 1) and `inputs` inputs.
  void giveResults(int32_t outputs, int32_t inputs, int32_t simulations, std::vector<int32_t> ranged = {}) {
    ResultLists& lists = program.lists;
    lists.OutputCount = outputs;
    lists.InputCount = inputs;
    lists.outputs.assign(outputs + 1, OutputResultRecord());
    lists.inputs.assign(inputs + 1, InputResultRecord());
    for (int32_t i = 1; i <= outputs; ++i) lists.outputs[i].Name = "Out" + std::to_string(i);
    for (int32_t i = 1; i <= inputs; ++i) lists.inputs[i].Name = "In" + std::to_string(i);
    lists.RangeMemberLists.assign(1, "");
    if (!ranged.empty()) lists.RangeMemberLists.emplace_back();
    for (int32_t i : ranged) {
      lists.outputs[i].RangeNumber = 1;
      lists.outputs[i].RangeName = "Profit";
      lists.outputs[i].Cell = "C" + std::to_string(i);
      lists.RangeMemberLists[1] += std::to_string(i) + "#";
    }
    lists.ResultsDocumentName = "Model.xlsx";
    program.SimulationCount = simulations;
    program.IterationCount = 100;
    program.resultsAvailable = 1;
  }

  ResultWindow& report(ResultWindowKind kind) { return *ReportFrame(program, kind); }
  std::vector<std::string> windowMenu() {
    std::vector<std::string> captions;
    for (const std::string& tool : window().tools().band("WindowMenu")->tools)
      captions.push_back(window().tools().tool(tool)->caption);
    return captions;
  }
  std::vector<std::string> activation() {
    std::vector<std::string> captions;
    for (const auto& entry : program.windows.activation) captions.push_back(entry ? entry->caption() : "");
    return captions;
  }
  ResultWindow* active() { return ActiveResultWindow(program); }
  bool enabled(const char* tool) { return window().tools().tool(tool)->enabled; }
};

// A child window that was maximised when the graph server minimised the main window is maximised again when the
// user restores the window.
TEST_F(ResultWindowStateTest, ARestoreByTheUserMaximisesTheChildThatWasMaximised) {
  window().show();
  GraphWindow& graph = openGraph(0);
  QMdiSubWindow& child = *ChildFrame(graph);
  window().showMinimized();
  vexa::ui::testing::settle();
  child.showNormal();
  program.restoreChildMaximised = -1;
  window().showNormal();
  vexa::ui::testing::settle();
  EXPECT_TRUE(child.isMaximized());
  EXPECT_EQ(program.restoreChildMaximised, 0);
}

// The user minimises the main window and restores it: a convergence window left too narrow to read (below 300
// twips) is laid out anew across the upper part of the area, 100 twips short of its right edge; one of 300 twips
// or more keeps its size and place.
TEST_F(ResultWindowStateTest, ARestoreLaysOutAConvergenceWindowTooNarrowToRead) {
  giveResults(2, 1, 1);
  program.settings.convergenceInterval = 10;
  program.settings.monitorConvergence = 1;
  StartConvergenceMonitor(program);
  kit::settle();
  ResultWindow& monitor = *program.windows.convergence;
  ASSERT_TRUE(monitor.isVisible());
  const int narrowest = vexa::ui::twipsToPixels(300);
  struct Case {
    int width;
    bool laidOut;
  };
  for (const Case c : {Case{narrowest - 1, true}, Case{narrowest, false}}) {
    SCOPED_TRACE(c.width);
    const QRect before(30, 200, c.width, 150);
    monitor.setGeometry(before);
    ASSERT_EQ(monitor.geometry(), before);
    window().windowHandle()->showMinimized();
    ASSERT_TRUE(kit::waitUntil([&] { return window().isMinimized(); }, 5000));
    window().windowHandle()->showNormal();
    ASSERT_TRUE(kit::waitUntil([&] { return !window().isMinimized(); }, 5000));
    kit::settle();
    if (!c.laidOut) {
      EXPECT_EQ(monitor.geometry(), before);
      continue;
    }
    const QMdiArea& area = window().childArea();
    EXPECT_EQ(monitor.geometry().topLeft(), QPoint(0, 0));
    EXPECT_NEAR(monitor.width(), area.width() - vexa::ui::twipsToPixels(100), 2);
    EXPECT_GT(monitor.height(), area.height() * 40 / 100);
    EXPECT_LT(monitor.height(), area.height() * 60 / 100);
  }
}

TEST_F(ResultWindowStateTest, TheActivationListMovesAWindowToItsEndAndNeverDuplicatesOne) {
  ResultWindow* summary = &report(kSummaryWindow);
  ResultWindow* detail = &report(kDetailedWindow);
  ResultWindow* data = &report(kDataWindow);
  PushWindowActivation(program, summary, true);
  PushWindowActivation(program, detail, true);
  PushWindowActivation(program, data, true);
  PushWindowActivation(program, summary, false);
  EXPECT_EQ(activation(), (std::vector<std::string>{"Detailed Statistics", "Data", "Summary Statistics"}));
  // A window opened anew that its activation has pushed already.
  PushWindowActivation(program, data, true);
  EXPECT_EQ(activation(), (std::vector<std::string>{"Detailed Statistics", "Summary Statistics", "Data"}));
  RemoveWindowActivation(program, data);
  RemoveWindowActivation(program, data);  // not in the list: nothing else goes
  EXPECT_EQ(activation(), (std::vector<std::string>{"Detailed Statistics", "Summary Statistics"}));
}

TEST_F(ResultWindowStateTest, TheWindowMenuListsNineWindowsThenMoreWindowsAndActivatesTheOneClicked) {
  giveResults(3, 0, 1);
  for (int index = 0; index < 11; ++index)
    CreateGraphWindow(program, index, "Graph " + std::to_string(index + 1)).show();
  RebuildWindowMenu(program);
  const auto menu = windowMenu();
  ASSERT_EQ(menu.size(), 4u + 9u + 1u);
  EXPECT_EQ(menu[4], "&1 Graph 1");
  EXPECT_EQ(menu[12], "&9 Graph 9");
  EXPECT_EQ(menu[13], "&More Windows...");
  EXPECT_TRUE(window().tools().tool("ID_Window1")->beginGroup);

  ASSERT_TRUE(kit::clickTool(window().toolbar(), "ID_Window3"));
  ASSERT_NE(active(), nullptr);
  EXPECT_EQ(active()->caption(), "Graph 3");
  EXPECT_TRUE(window().tools().tool("ID_Window3")->checked);
  EXPECT_FALSE(window().tools().tool("ID_Window1")->checked);
  EXPECT_EQ(program.windows.currentGraph, 2);
  EXPECT_TRUE(enabled("ID_GraphFormat"));  // a graph is active
  shoot("vxkrslts_window_menu");

  // A window outside the menu unchecks every entry.
  std::string caption = "Graph 11";
  MarkActiveWindow(program, caption);
  EXPECT_TRUE(caption.empty());
  for (int n = 1; n <= 9; ++n) EXPECT_FALSE(window().tools().tool("ID_Window" + std::to_string(n))->checked);
}

// A target the user is typing into the summary list when the list is laid out again (as at a run's end) stays in
// its editor as typed; Enter then takes it.
TEST_F(ResultWindowStateTest, ATargetBeingTypedIntoTheSummaryListOutlastsItsRedraw) {
  giveResults(2, 1, 1);
  SetResultToolsEnabled(program, true);
  ASSERT_TRUE(kit::clickTool(window().toolbar(), "ID_NewStatisticsWindow"));
  ResultWindow& summary = report(kSummaryWindow);
  vexa::ui::Grid& grid = summary.grid();
  auto* cells = grid.findChild<QTableWidget*>("cells");
  ASSERT_NE(cells, nullptr);
  ASSERT_TRUE(kit::clickCell(grid, 10, 2));  // scrolled into sight
  QWidget& viewport = *cells->viewport();
  ASSERT_TRUE(kit::doubleClickAt(viewport, viewport.mapFrom(&grid, grid.cellRect(10, 2).center())));
  ASSERT_TRUE(grid.editing());
  ASSERT_TRUE(kit::pressKey(QKeySequence(QKeySequence::SelectAll)));
  ASSERT_TRUE(kit::typeText("30"));

  FillReportGrid(program, summary);
  ASSERT_TRUE(grid.editing()) << "the editor stays open";
  ASSERT_TRUE(kit::pressKey(QKeySequence(Qt::Key_Return)));
  EXPECT_EQ(program.lists.outputs[2].SimPairs[1].lowPercent, 30);
  EXPECT_EQ(grid.text(10, 2), "30%");
}

// A percentage typed into the summary list shows whole in its column, "100%" (a value at the maximum) too.
TEST_F(ResultWindowStateTest, ATypedTargetShowsWholeInItsColumn) {
  giveResults(2, 1, 1);
  SetResultToolsEnabled(program, true);
  ASSERT_TRUE(kit::clickTool(window().toolbar(), "ID_NewStatisticsWindow"));
  vexa::ui::Grid& grid = report(kSummaryWindow).grid();
  auto* cells = grid.findChild<QTableWidget*>("cells");
  ASSERT_NE(cells, nullptr);
  // The item view leaves this much of a cell's width on either side of its text.
  const int margins = 2 * (cells->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, cells) + 1);
  for (const auto& [col, typed, shown] : {std::tuple{12, "100", "100%"}, {10, "0", "0%"}, {12, "99.5", "99.5%"}}) {
    ASSERT_TRUE(kit::typeIntoCell(grid, col, 2, typed)) << typed;
    ASSERT_EQ(grid.text(col, 2), shown);
    const QFont font = cells->item(1, col - 1)->font();
    EXPECT_LE(QFontMetrics(font).horizontalAdvance(QString::fromUtf8(shown)) + margins, cells->columnWidth(col - 1))
        << "\"" << shown << "\" is cut in column " << col;
  }
}

TEST_F(ResultWindowStateTest, AClosedReportWindowHidesLeavesTheMenuAndComesBackAsTheSameWindow) {
  giveResults(2, 1, 1);
  SetResultToolsEnabled(program, true);
  ASSERT_TRUE(kit::clickTool(window().toolbar(), "ID_NewDetailedStatisticsWindow"));
  ResultWindow* detail = &report(kDetailedWindow);
  ASSERT_TRUE(detail->shown());
  EXPECT_EQ(active(), detail);
  EXPECT_TRUE(program.windows.ReportWindowCurrent[1]);
  EXPECT_EQ(windowMenu().back(), "&1 Detailed Statistics");
  EXPECT_FALSE(enabled("ID_GraphFormat"));  // a report window is active

  EXPECT_FALSE(detail->close());
  EXPECT_FALSE(detail->shown());
  EXPECT_EQ(windowMenu().size(), 4u);
  EXPECT_TRUE(activation().empty());
  ASSERT_TRUE(kit::clickTool(window().toolbar(), "ID_NewDetailedStatisticsWindow"));
  EXPECT_EQ(&report(kDetailedWindow), detail);
  EXPECT_TRUE(detail->shown());
}

TEST_F(ResultWindowStateTest, ANewReportWindowFromAGraphSitsBelowTheSummaryWindowOrAtTheTop) {
  giveResults(2, 1, 1);
  ResultWindow& summary = report(kSummaryWindow);
  ResultWindow& graph = CreateGraphWindow(program, 0, "Graph 1");
  graph.show();
  struct Case {
    double summaryTop;
    double expectedTop;
  };
  const double areaHeight = vexa::ui::pixelsToTwips(window().childArea().height());
  for (const Case c : {Case{600, 1000}, Case{areaHeight - 1500, 400}}) {
    SCOPED_TRACE(c.summaryTop);
    SetGeometry(summary, {c.summaryTop, 300, 3000, 6000});
    program.windows.ReportWindowCurrent[2] = false;
    report(kDataWindow).hide();
    window().childArea().setActiveSubWindow(&graph);
    ShowReportWindow(program, "ID_Data", true, false, true);
    const WindowGeometry placed = GeometryOf(report(kDataWindow));
    EXPECT_NEAR(placed.top, c.expectedTop, 15);
    EXPECT_NEAR(placed.left, 300, 15);
    EXPECT_NEAR(placed.width, 6000, 15);
  }
  // Shown and current already: activated where it is.
  const WindowGeometry before = GeometryOf(report(kDataWindow));
  window().childArea().setActiveSubWindow(&graph);
  ShowReportWindow(program, "ID_Data", true, false, true);
  EXPECT_EQ(active(), &report(kDataWindow));
  EXPECT_NEAR(GeometryOf(report(kDataWindow)).top, before.top, 15);
}

// Each Print asks for its file (the stand-in printer prints to PDF): first in the user's documents or home
// folder, named for the window, then in the folder of the last print; the dialog's own question guards a file
// that is there already.
TEST_F(ResultWindowStateTest, EachPrintAsksForItsFileNamedForTheWindow) {
  giveResults(2, 1, 1);
  ResultWindow& summary = report(kSummaryWindow);
  summary.show();
  std::vector<vexa::ui::FileDialogRequest> asked;
  const auto printed = folder / "prints" / "list.pdf";
  std::filesystem::create_directories(printed.parent_path());
  const auto previous = vexa::ui::setFileDialogAnswerer([&](const vexa::ui::FileDialogRequest& request) {
    asked.push_back(request);
    return std::optional<std::string>(printed.string());
  });
  EXPECT_TRUE(PrintReportWindow(program, summary));
  EXPECT_TRUE(PrintReportWindow(program, summary));
  vexa::ui::setFileDialogAnswerer(previous);
  ASSERT_EQ(asked.size(), 2u) << "a later Print overwrote the file without asking";
  EXPECT_TRUE(asked[0].save);
  EXPECT_EQ(asked[0].fileName, "Summary Statistics.pdf");
  EXPECT_FALSE(asked[0].directory.empty());
  EXPECT_NE(asked[0].directory, "/");
  EXPECT_EQ(asked[1].directory, printed.parent_path().string());
  EXPECT_TRUE(std::filesystem::exists(printed));
  EXPECT_EQ(PrintFileName("Graph 1 - C14: Profit/Loss?"), "Graph 1 - C14_ Profit_Loss_.pdf");
}

TEST_F(ResultWindowStateTest, AReportWindowIsNotShownWithoutResultsOrWhileAnotherIsPlaced) {
  giveResults(2, 1, 1);
  program.resultsAvailable = 0;
  ShowReportWindow(program, "ID_Data", true, false, true);
  EXPECT_FALSE(report(kDataWindow).shown());
  program.resultsAvailable = 1;
  program.windows.reportDisplaySuppressed = true;
  ShowReportWindow(program, "ID_Data", true, false, true);
  EXPECT_FALSE(report(kDataWindow).shown());
}

TEST_F(ResultWindowStateTest, MenuTextsAndTreeEntriesFindTheirWindows) {
  giveResults(2, 1, 1);
  ShowResults(program);
  window().sheetTabStrip().setCaption(1, "Tab 2");
  ResultWindow& hiddenGraph = CreateGraphWindow(program, 0, "Graph 1");
  GraphDefinition(program, 0).sheetTabName = "Tab 2";
  struct Case {
    const char* text;
    bool treeEntry;
    bool found;
  };
  const Case cases[] = {
      {"&3 Summary Statistics", false, true},
      {"&3 Summary", false, false},
      {"1 Graph 1 [Tab 2]", false, false},  // the Window menu's text of a hidden graph: not found
      {"1 Graph 1", false, true},           // no tab part: the graph gets the focus
      {"1 Graph 1 [Tab 2]", true, true},    // a tree entry switches to the graph's tab
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    hiddenGraph.hide();
    program.windows.useTreeVariable = c.treeEntry;
    EXPECT_EQ(activateWindowFromMenu(program, c.text), c.found);
  }
  EXPECT_TRUE(hiddenGraph.shown());
  EXPECT_EQ(window().sheetTabStrip().activeTab(), 1);
  EXPECT_EQ(program.windows.activeWindowCaption, "Graph 1");
}

TEST_F(ResultWindowStateTest, MoreWindowsListsTheOpenWindowsAndActivatesTheChosenOne) {
  giveResults(2, 1, 1);
  ShowResults(program);
  CreateGraphWindow(program, 0, "Graph 1").show();
  window().childArea().setActiveSubWindow(program.windows.graphs[0].window);
  std::vector<std::string> listed;
  kit::whenDialogShows([&](QWidget& dialog) {
    auto* list = kit::findControl<vexa::ui::ListBox>(dialog, "windowList");
    for (int i = 0; i < list->count(); ++i) listed.push_back(list->text(i));
    list->setCurrentIndex(0);
    kit::grabToPng(dialog, "vxkrslts_more_windows");
    vexa::ui::pressButton(*kit::findControl<QPushButton>(dialog, "OK_Button"));
  });
  activateWindowFromDlgMoreWindows(program);
  EXPECT_EQ(listed, (std::vector<std::string>{"Summary Statistics", "Graph 1"}));
  EXPECT_EQ(active()->caption(), "Summary Statistics");

  kit::whenDialogShows([](QWidget& dialog) { EXPECT_TRUE(HandleDialogEnterEscape(dialog, Qt::Key_Escape)); });
  window().childArea().setActiveSubWindow(program.windows.graphs[0].window);
  activateWindowFromDlgMoreWindows(program);
  EXPECT_EQ(active()->caption(), "Graph 1");  // Cancel activates nothing
}

TEST_F(ResultWindowStateTest, MoveOrCopyTakesTheActiveWindowToANewOrAnExistingTab) {
  giveResults(2, 1, 1);
  vexa::ui::TabStrip& tabs = window().sheetTabStrip();
  window().sheets().activateTab(2);
  ResultWindow& graph = CreateGraphWindow(program, 0, "Graph 1");
  graph.show();
  window().childArea().setActiveSubWindow(&graph);
  kit::whenDialogShows([](QWidget& dialog) {
    auto* name = kit::findControl<QLineEdit>(dialog, "newSheetName");
    auto* list = kit::findControl<vexa::ui::ListBox>(dialog, "sheetList");
    list->setCurrentIndex(0);
    name->setText("Results");
    EXPECT_FALSE(list->isEnabled());  // a typed name disables the list
    name->clear();
    EXPECT_TRUE(list->isEnabled());
    list->setCurrentIndex(0);
    name->setText("Results");  // both given: the typed name wins
    kit::grabToPng(dialog, "vxkrslts_move_or_copy");
    vexa::ui::pressButton(*kit::findControl<QPushButton>(dialog, "OK_Button"));
  });
  moveOrCopyWindowToNewSheet(program);
  ASSERT_EQ(tabs.count(), 9);
  EXPECT_EQ(tabs.caption(2), "Results");  // in front of the tab that was active
  EXPECT_EQ(tabs.activeTab(), 2);
  EXPECT_TRUE(graph.shown());
  EXPECT_EQ(activation().back(), "Graph 1");

  // A copy of a graph window stays on the tab; the window itself goes to the chosen tab.
  kit::whenDialogShows([](QWidget& dialog) {
    kit::findControl<QCheckBox>(dialog, "makeCopyOfWindow")->setChecked(true);
    kit::findControl<vexa::ui::ListBox>(dialog, "sheetList")->setCurrentIndex(5);
    vexa::ui::pressButton(*kit::findControl<QPushButton>(dialog, "OK_Button"));
  });
  moveOrCopyWindowToNewSheet(program);
  EXPECT_EQ(tabs.activeTab(), 5);
  EXPECT_TRUE(graph.shown());
  const SheetSlot& left = window().sheets().record(2).windows[0];
  ASSERT_NE(left.window, nullptr);
  EXPECT_NE(left.window, &graph);
  EXPECT_EQ(left.caption, "Graph 1");
  EXPECT_EQ(window().childArea().subWindowList().size(), std::size_t{kReportKinds} + 2);
  window().sheets().activateTab(2);

  // A copy of a window that is not a graph is that same window, shown on the chosen tab.
  ShowResults(program);
  ResultWindow& summary = report(kSummaryWindow);
  window().childArea().setActiveSubWindow(&summary);
  kit::whenDialogShows([](QWidget& dialog) {
    kit::findControl<QCheckBox>(dialog, "makeCopyOfWindow")->setChecked(true);
    kit::findControl<vexa::ui::ListBox>(dialog, "sheetList")->setCurrentIndex(0);
    vexa::ui::pressButton(*kit::findControl<QPushButton>(dialog, "OK_Button"));
  });
  const auto windows = window().childArea().subWindowList().size();
  moveOrCopyWindowToNewSheet(program);
  EXPECT_EQ(tabs.activeTab(), 0);
  EXPECT_TRUE(summary.shown());
  EXPECT_EQ(window().childArea().subWindowList().size(), windows);
}

TEST_F(ResultWindowStateTest, CascadeAndTileArrangeTheShownWindowsAndRemeasureTheGraphs) {
  giveResults(2, 1, 1);
  ShowResults(program);
  for (int index = 0; index < 3; ++index)
    CreateGraphWindow(program, index, "Graph " + std::to_string(index + 1)).show();
  // More windows than the area holds at their least size: none covers another, the area scrolls to the rest.
  report(kSummaryWindow).show();
  ASSERT_TRUE(kit::clickTool(window().toolbar(), "ID_Tile"));
  kit::settle();
  QMdiArea& area = window().childArea();
  const int width = area.viewport()->width();
  for (const GraphRecord& graph : program.windows.graphs) {
    EXPECT_EQ(graph.window->width(), width);
    EXPECT_EQ(graph.rememberedWidth, width);
  }
  const QList<QMdiSubWindow*> tiled = area.subWindowList();
  int bottom = 0;
  for (const QMdiSubWindow* one : tiled) {
    if (!one->isVisible()) continue;
    SCOPED_TRACE(one->windowTitle().toStdString());
    EXPECT_GE(one->height(), one->minimumHeight());
    for (const QMdiSubWindow* other : tiled) {
      if (other != one && other->isVisible()) {
        EXPECT_FALSE(one->geometry().intersects(other->geometry()));
      }
    }
    bottom = std::max(bottom, one->geometry().bottom());
  }
  ASSERT_GT(bottom, area.viewport()->height()) << "the windows fit without scrolling: the test shows nothing";
  EXPECT_TRUE(area.verticalScrollBar()->isVisible());
  EXPECT_GE(area.verticalScrollBar()->maximum(), bottom - area.viewport()->height());
  shoot("vxkrslts_tiled");
  ASSERT_TRUE(kit::clickTool(window().toolbar(), "ID_Cascade"));
  EXPECT_LT(program.windows.graphs[0].window->y(), program.windows.graphs[2].window->y());
  EXPECT_EQ(program.screenLock.depth(), 0);
}

// The convergence monitor opens under the summary list, which gives up rows where the room below is too small
// for all the monitor's: it opens showing every output, inside the area, covering no summary row.
TEST_F(ResultWindowStateTest, TheConvergenceMonitorOpensShowingAllItsRows) {
  giveResults(6, 1, 1);
  program.settings.convergenceInterval = 10;
  program.settings.monitorConvergence = 1;
  ResultWindow& summary = report(kSummaryWindow);
  summary.show();
  const QMdiArea& area = window().childArea();
  for (const int roomBelow : {area.height() / 2, 40}) {
    SCOPED_TRACE(roomBelow);
    summary.setGeometry(0, 0, area.width(), area.height() - roomBelow);
    if (QMdiSubWindow* monitor = program.windows.convergence) monitor->hide();
    StartConvergenceMonitor(program);
    kit::settle();
    const ResultWindow& monitor = *program.windows.convergence;
    ASSERT_TRUE(monitor.isVisible());
    EXPECT_TRUE(QRect(QPoint(0, 0), area.size()).contains(monitor.geometry()));
    EXPECT_FALSE(monitor.geometry().intersects(summary.geometry()));
    const QTableWidget& grid = monitor.convergence()->grid();
    EXPECT_EQ(grid.rowCount(), 7);
    EXPECT_EQ(grid.verticalScrollBar()->maximum(), 0) << "rows out of sight";
  }
  shoot("vxkrslts_convergence_monitor");
}

TEST_F(ResultWindowStateTest, TheSummaryGraphRefusesWithItsMessages) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string message;
  };
  const Case cases[] = {
      {"no results", [&] { program.resultsAvailable = 0; }, "No current VEXA - Results results for Model.xlsx!"},
      {"summary never shown", [&] { program.summaryShown = 0; },
       "Summary graphs available only for simulation results!"},
      {"an input", [&] { program.windows.summarySelectedVariable = 4; },
       "Summary graphs available only for simulation output cells, not sampled distributions!"},
      {"a single-cell output", [&] { program.windows.summarySelectedVariable = 1; },
       "No summary graph available for single cell output ranges!"},
      {"a single-cell output for the graph server",
       [&] {
         program.windows.summarySelectedVariable = 1;
         program.serverGraphingActive = 1;
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    giveResults(3, 1, 1, {2, 3});
    program.summaryShown = 1;
    program.SavedFlag = 1;
    program.serverGraphingActive = 0;
    program.windows.summarySelectedVariable = 2;
    c.arrange();
    const size_t shownBefore = boxes.shown().size();
    window().onToolClicked("ID_SummaryGraph");
    if (c.message.empty()) {
      EXPECT_EQ(boxes.shown().size(), shownBefore);
    } else {
      ASSERT_EQ(boxes.shown().size(), shownBefore + 1);
      EXPECT_EQ(boxes.shown().back().text, c.message);
    }
    EXPECT_TRUE(program.windows.graphs.empty());
    EXPECT_EQ(program.screenLock.depth(), 0);
  }
  EXPECT_EQ(program.SavedFlag, 0);  // marked as changed

  // An output of a range: a summary graph window, active and in the Window menu.
  giveResults(3, 1, 1, {2, 3});
  program.summaryShown = 1;
  program.windows.summarySelectedVariable = 3;
  window().onToolClicked("ID_SummaryGraph");
  ASSERT_NE(active(), nullptr);
  ASSERT_TRUE(active()->isGraph());
  EXPECT_EQ(active()->caption(), "Summary Graph - Profit (C2 - C3)");
  EXPECT_EQ(GraphDefinition(program, active()->graphIndex()).graphType, graphs::kSummaryGraph);
  EXPECT_EQ(windowMenu().back(), "&1 Summary Graph - Profit (C2 - C3)");
  EXPECT_EQ(activation().back(), "Summary Graph - Profit (C2 - C3)");
}

TEST_F(ResultWindowStateTest, ShowResultsDuringAFileLoadLeavesTheLockForTheLoader) {
  giveResults(2, 1, 1);
  program.windows.loadingResultsFile = true;
  ShowResults(program);
  EXPECT_EQ(program.screenLock.depth(), 1);
  program.screenLock.unlock();
  program.windows.loadingResultsFile = false;
  ShowResults(program);
  EXPECT_EQ(program.screenLock.depth(), 0);
  EXPECT_TRUE(report(kSummaryWindow).shown());
  EXPECT_EQ(GeometryOf(report(kDataWindow)).top, GeometryOf(report(kSummaryWindow)).top);
}

TEST_F(ResultWindowStateTest, GraphToolsFollowTheActiveWindowAndResultToolsTheResults) {
  giveResults(2, 1, 1);
  SetResultToolsEnabled(program, true);
  for (const char* tool : {"ID_Copy", "ID_Tab", "ID_NewScenariosWindow", "ID_FitInVxkModel"})
    EXPECT_TRUE(enabled(tool));
  EXPECT_TRUE(program.windows.resultToolsEnabled);
  ResultWindow& graph = CreateGraphWindow(program, 0, "Graph 1");
  graph.show();
  window().childArea().setActiveSubWindow(&graph);
  for (const char* tool : {"ID_GraphInXL", "ID_X1", "ID_GraphHisto", "ID_GraphPoints"}) EXPECT_TRUE(enabled(tool));
  window().tools().setText("ID_X1", "12");
  window().tools().setChecked("ID_GraphHisto", true);
  ShowResults(program);
  window().childArea().setActiveSubWindow(&report(kSummaryWindow));
  EXPECT_FALSE(enabled("ID_X1"));
  EXPECT_EQ(window().tools().tool("ID_X1")->text, "");
  EXPECT_FALSE(window().tools().tool("ID_GraphHisto")->checked);
  EXPECT_FALSE(enabled("ID_GraphHisto"));
  SetResultToolsEnabled(program, false);
  EXPECT_FALSE(enabled("ID_Copy"));
}

TEST_F(ResultWindowStateTest, ToolEventsAreDroppedWhileTheProgramChangesTheToolbar) {
  giveResults(2, 1, 1);
  program.windows.windowMenuBusy = true;
  window().onToolClicked("ID_NewStatisticsWindow");
  EXPECT_FALSE(report(kSummaryWindow).shown());
  program.windows.windowMenuBusy = false;
  window().onToolClicked("ID_NewStatisticsWindow");
  EXPECT_TRUE(report(kSummaryWindow).shown());
}

TEST_F(ResultWindowStateTest, TypedDelimitersAndScaleLimitsReachTheActiveGraphOnlyWhenTheTextChanged) {
  giveResults(2, 1, 1);
  ResultWindow& graph = CreateGraphWindow(program, 0, "Graph 1");
  graph.show();
  window().childArea().setActiveSubWindow(&graph);
  // The graph toolbars in full view.
  window().tools().setBandVisible("MainVexaToolbar", false);
  window().tools().setBandVisible("NewReportWindowToolbar", false);
  window().tools().setBandDock("GraphScalingToolbar", vexa::ui::DockArea::Bottom, 0);
  window().tools().setBandVisible("GraphScalingToolbar", true);
  window().toolbar().recalcLayout();
  kit::settle();
  GraphRecord& record = program.windows.graphs[0];
  graphs::ResultGraphRecord& definition = GraphDefinition(program, 0);
  ASSERT_TRUE(kit::typeIntoTool(window().toolbar(), "ID_X1", "12.5"));
  EXPECT_DOUBLE_EQ(definition.delimiter1Value, 12.5);
  EXPECT_EQ(record.delimiterKind[0], 1);
  ASSERT_TRUE(kit::typeIntoTool(window().toolbar(), "ID_P2", ".9"));
  EXPECT_DOUBLE_EQ(definition.delimiter2Percent, 0.9);
  EXPECT_EQ(record.delimiterKind[1], 2);
  definition.delimiter1Value = 3;  // the user dragged the delimiter meanwhile
  ASSERT_TRUE(kit::typeIntoTool(window().toolbar(), "ID_X1", "12.5"));
  EXPECT_DOUBLE_EQ(definition.delimiter1Value, 3);  // the same text again moves nothing
  ASSERT_TRUE(kit::typeIntoTool(window().toolbar(), "ID_XMax", "40"));
  EXPECT_EQ(record.recomputations, 1);
  shoot("vxkrslts_graph_fields");

  // The graph type list re-types the active graph and checks the style tool of what it draws: the bars' style
  // fills the curve.
  window().tools().setList("ID_GraphTypeDropdown", {"Histogram", "Cuml.Asc", "Cuml.Des"});
  ASSERT_TRUE(kit::chooseComboEntry(window().toolbar(), "ID_GraphTypeDropdown", 2));
  EXPECT_EQ(definition.graphType, graphs::kCumulativeDescending);
  EXPECT_TRUE(window().tools().tool("ID_GraphCumulDescendArea")->checked);
  EXPECT_FALSE(window().tools().tool("ID_CumulDescendLine")->checked);
  EXPECT_EQ(program.screenLock.depth(), 0);

  // With a report window active the fields change no graph.
  ShowResults(program);
  window().childArea().setActiveSubWindow(&report(kSummaryWindow));
  window().tools().setEnabled("ID_X1", true);
  ASSERT_TRUE(kit::typeIntoTool(window().toolbar(), "ID_X1", "99"));
  EXPECT_DOUBLE_EQ(definition.delimiter1Value, 3);
}

TEST(SelectedVariableTest, SummaryRowsStandForOutputsBySimulationThenInputs) {
  ResultsProgram program;
  program.lists.OutputCount = 3;
  program.SimulationCount = 2;
  struct Case {
    int32_t row;
    SelectedVariable variable;
  };
  const Case cases[] = {
      {1, {1, 1, true, 1}}, {4, {2, 2, true, 1}}, {6, {3, 2, true, 1}}, {7, {1, 1, false, 1}}, {10, {2, 2, false, 1}}};
  for (const Case& c : cases) {
    program.windows.selectedVariables.clear();
    AddSelectedVariable(program, c.row, 1);
    EXPECT_EQ(program.windows.selectedVariables.at(0), c.variable) << c.row;
  }
}

TEST_F(ResultWindowStateTest, ARightClickSelectsWhatItHitsAndThePopUpOffersGraphsForWholeRows) {
  giveResults(4, 0, 1, {2, 3});
  ShowResults(program);
  ResultWindow& summary = report(kSummaryWindow);
  window().childArea().setActiveSubWindow(&summary);
  vexa::ui::Grid& grid = summary.grid();
  kit::settle();
  const auto popup = [&] { return window().tools().band("EditPopupMenu")->tools; };
  // The pop-up stays open until the user leaves it.
  const auto rightClick = [](vexa::ui::Grid& on, QPoint at) {
    QMenu* menu = kit::rightClickMenu(on, at);
    if (menu) menu->close();
    return menu != nullptr;
  };

  // Rows 2 and 3 selected whole; a right-click inside keeps them.
  ASSERT_TRUE(kit::clickCell(grid, 0, 2));
  ASSERT_TRUE(kit::clickCell(grid, 0, 3, Qt::LeftButton, Qt::ShiftModifier));
  ASSERT_TRUE(rightClick(grid, grid.cellRect(1, 3).center()));
  EXPECT_EQ(grid.selectedBlock(), (vexa::ui::GridBlock{-1, 2, -1, 3}));
  EXPECT_EQ(program.windows.selectedVariables, (std::vector<SelectedVariable>{{2, 1, true, 1}, {3, 1, true, 1}}));
  EXPECT_EQ(popup().front(), "ID_VexaNewGraph");
  EXPECT_TRUE(enabled("ID_SummaryGraph"));
  EXPECT_TRUE(program.windows.popupSelectionActive);
  EXPECT_FALSE(enabled("ID_AddOverlay"));

  // An unselected cell: that cell alone, no graphs.
  ASSERT_TRUE(rightClick(grid, grid.cellRect(1, 4).center()));
  EXPECT_EQ(grid.selectedBlock(), (vexa::ui::GridBlock{1, 4, 1, 4}));
  EXPECT_EQ(popup(),
            (std::vector<std::string>{"ID_Copy", "ID_Paste", "ID_FillDown", "ID_FillRight", "ID_MoveOrCopyWindow"}));

  // A row header of a single-cell output: graphs, but no summary graph.
  const QRect cell14 = grid.cellRect(1, 4), cell11 = grid.cellRect(1, 1);
  ASSERT_TRUE(rightClick(grid, QPoint(cell14.left() - 5, cell14.center().y())));
  EXPECT_EQ(grid.selectedBlock(), (vexa::ui::GridBlock{-1, 4, -1, 4}));
  EXPECT_EQ(popup().front(), "ID_VexaNewGraph");
  EXPECT_FALSE(enabled("ID_SummaryGraph"));
  EXPECT_TRUE(enabled("ID_GraphTornado"));

  // The corner: everything, no graphs.
  ASSERT_TRUE(rightClick(grid, QPoint(cell11.left() - 5, cell11.top() - 5)));
  EXPECT_EQ(grid.selectedBlock(), (vexa::ui::GridBlock{-1, -1, -1, -1}));
  EXPECT_EQ(popup().size(), 5u);

  // Every result grid, a graph window's statistics grid too, keeps its pop-up open, and its entries work.
  ShowResults(program);
  // (The sensitivity grid of results without samples has no rows.)
  for (const ResultWindowKind kind : {kDetailedWindow, kDataWindow, kScenariosWindow}) {
    ResultWindow& shown = report(kind);
    FillReportGrid(program, shown);
    shown.show();
    shown.setGeometry(0, 0, 600, 400);
    ASSERT_TRUE(kit::activate(shown)) << shown.caption();
    kit::settle();
    EXPECT_TRUE(rightClick(shown.grid(), shown.grid().cellRect(1, 1).center())) << shown.caption();
  }
  GraphWindows& graphs = program.graphWindows();
  const int32_t index = graphs.createGraphWindow(-1);
  graphs.definitions().commitGraph(index);
  ResultWindow& graph = *ChildFrame(*graphs.window(index));
  graph.setWindowTitle("Graph 1 - Out1");
  graph.show();
  graph.setGeometry(0, 0, 600, 400);
  ASSERT_TRUE(kit::activate(graph));
  kit::settle();
  vexa::ui::Grid& stats = graph.grid();
  QMenu* menu = kit::rightClickMenu(stats, stats.cellRect(1, 1).center());
  ASSERT_NE(menu, nullptr) << "the statistics grid's pop-up";
  kit::grabToPng(window(), "vxkrslts_stats_grid_popup");
  ASSERT_TRUE(kit::chooseMenuEntry(*menu, "Copy"));
  EXPECT_EQ(vexa::ui::clipboardText(), stats.text(0, 1) + "\t" + stats.text(1, 1) + "\t\r") << "the row, as Copy gives it";
}

// A block the user selects sets the tools Fill Down and Fill Right: each is on only where it would act, never
// over the read-only statistics.
TEST_F(ResultWindowStateTest, FillDownAndFillRightFollowTheBlockTheUserSelects) {
  giveResults(6, 0, 1);
  ShowResults(program);
  for (const ResultWindowKind kind : {kDetailedWindow, kDataWindow}) FillReportGrid(program, report(kind));
  struct Case {
    const char* what;
    ResultWindowKind kind;
    int col1, row1, col2, row2;
    bool fillDown, fillRight;
  };
  const Case cases[] = {
      {"summary p1 rows 2-5", kSummaryWindow, 10, 5, 10, 2, true, false},
      {"summary Minimum rows 1-3", kSummaryWindow, 6, 1, 6, 3, false, false},
      {"summary p1 and x2", kSummaryWindow, 10, 1, 11, 3, false, false},
      {"detailed target 1 over three columns", kDetailedWindow, 3, 40, 1, 40, false, true},
      {"detailed Mean over three columns", kDetailedWindow, 1, 6, 3, 6, false, false},
      {"detailed values filtered", kDetailedWindow, 1, 35, 3, 35, false, false},
      {"data", kDataWindow, 1, 1, 2, 3, false, false},
  };
  for (const Case& c : cases) {
    ResultWindow& shown = report(c.kind);
    shown.show();
    ASSERT_TRUE(kit::activate(shown)) << c.what;
    SetResultToolsEnabled(program, true);
    shown.grid().scrollToCell(c.col1, std::min(c.row1, c.row2));
    kit::settle();
    ASSERT_TRUE(kit::dragCells(shown.grid(), c.col1, c.row1, c.col2, c.row2)) << c.what;
    kit::settle();
    EXPECT_EQ(enabled("ID_FillDown"), c.fillDown) << c.what;
    EXPECT_EQ(enabled("ID_FillRight"), c.fillRight) << c.what;
  }
  // A click on a column heading is a block too.
  SetResultToolsEnabled(program, true);
  ASSERT_TRUE(kit::activate(report(kDataWindow)));
  ASSERT_TRUE(kit::clickCell(report(kDataWindow).grid(), 2, 0));
  kit::settle();
  EXPECT_FALSE(enabled("ID_FillDown"));
}

// A click on the detailed grid's "Name" heading selects the whole grid: the copy key then copies every row, not
// the names alone. Another row heading still selects its row.
TEST_F(ResultWindowStateTest, AClickOnTheNameHeadingSelectsTheWholeDetailedGrid) {
  giveResults(3, 1, 1);
  ShowResults(program);
  ResultWindow& detailed = report(kDetailedWindow);
  FillReportGrid(program, detailed);
  detailed.show();
  detailed.setGeometry(0, 0, 600, 400);
  ASSERT_TRUE(kit::activate(detailed));
  kit::settle();
  vexa::ui::Grid& grid = detailed.grid();
  ASSERT_EQ(grid.text(0, 1), "Name  ");
  ASSERT_TRUE(kit::clickCell(grid, 0, 1));
  EXPECT_EQ(grid.selectedBlock(), (vexa::ui::GridBlock{-1, -1, -1, -1}));
  ASSERT_TRUE(kit::pressKey(QKeySequence::Copy));
  const auto copied = vexa::ui::parseGridText(vexa::ui::clipboardText());
  ASSERT_EQ(copied.size(), static_cast<std::size_t>(grid.maxRows()));
  EXPECT_EQ(copied[3].at(1), grid.text(1, 4)) << "the minima are copied with the names";
  ASSERT_TRUE(kit::clickCell(grid, 0, 2));
  EXPECT_EQ(grid.selectedBlock(), (vexa::ui::GridBlock{-1, 2, -1, 2}));
}

// While the user types a target into the summary list, a run's live figures wait: the editor that a double-click
// opens stops the live redraw, and leaving it (Escape here) brings the redraw back a moment later.
TEST_F(ResultWindowStateTest, TheLiveFiguresWaitWhileATargetIsTyped) {
  giveResults(3, 0, 1);
  ShowResults(program);
  ResultWindow& summary = report(kSummaryWindow);
  ASSERT_TRUE(kit::activate(summary));
  kit::settle();
  MainWindowTimers& timers = window().timers();
  timers.realTimeUpdate.setEnabled(true);
  vexa::ui::Grid& grid = summary.grid();
  ASSERT_TRUE(kit::doubleClickAt(grid, grid.cellRect(10, 2).center()));
  kit::settle();
  EXPECT_FALSE(timers.realTimeUpdate.enabled()) << "suspended while the editor is open";
  EXPECT_FALSE(timers.turnOnRealTimeUpdate.enabled());
  ASSERT_TRUE(kit::pressKey(QKeySequence(Qt::Key_Escape)));
  kit::settle();
  EXPECT_TRUE(timers.turnOnRealTimeUpdate.enabled()) << "resumed once the editor closed";
}

// The summary window opens as tall as its rows need: every row of a small model in sight, no empty half.
TEST_F(ResultWindowStateTest, TheSummaryWindowOpensTallEnoughForItsRows) {
  giveResults(5, 3, 1);
  ShowResults(program);
  kit::settle();
  ResultWindow& summary = report(kSummaryWindow);
  const vexa::ui::Grid& grid = summary.grid();
  ASSERT_EQ(grid.maxRows(), 8);
  kit::grabToPng(window(), "vxkrslts_summary_rows");
  const int rowHeight = grid.cellRect(1, 1).height();
  const int lastRowBottom = grid.cellRect(1, 8).bottom();
  EXPECT_LT(lastRowBottom, grid.height() - rowHeight / 2) << "the last row is in sight";
  EXPECT_LT(grid.height() - lastRowBottom, 3 * rowHeight) << "no rows' worth of empty space below the last";
  EXPECT_LE(summary.geometry().bottom(), window().childArea().height());
}

TEST_F(ResultWindowStateTest, SensitivityColumnsStandForOutputPairsFromColumnFour) {
  giveResults(2, 2, 1);
  ResultWindow& sensitivity = report(kSensitivityWindow);
  FillReportGrid(program, sensitivity);
  // Both measures shown: "Regression & Correlation".
  sensitivity.report()->findChild<QComboBox*>("DisplayMode")->setCurrentIndex(2);
  vexa::ui::Grid& grid = sensitivity.grid();
  grid.selectBlock(4, -1, 5, -1);
  EXPECT_TRUE(CollectSelectedVariables(program, grid, "Sensitivity Analysis"));
  EXPECT_EQ(program.windows.selectedVariables, (std::vector<SelectedVariable>{{1, 1, true, 1}, {1, 1, true, 2}}));
  grid.selectBlock(3, -1, 4, -1);
  EXPECT_FALSE(CollectSelectedVariables(program, grid, "Sensitivity Analysis"));
  // The scenario window's selections are never graphed.
  EXPECT_FALSE(CollectSelectedVariables(program, grid, "Scenario Analysis"));
  EXPECT_TRUE(program.windows.selectedVariables.empty());
}

TEST_F(ResultWindowStateTest, CtrlPageKeysMoveBetweenSheetTabsAndStopAtTheEnds) {
  giveResults(2, 0, 1);
  vexa::ui::TabStrip& tabs = window().sheetTabStrip();
  SheetTabs& sheets = window().sheets();
  struct Case {
    int from;
    int key;
    int to;
  };
  const int last = tabs.count() - 1;
  for (const Case c : {Case{0, Qt::Key_PageUp, 1}, Case{last, Qt::Key_PageUp, last}, Case{3, Qt::Key_PageDown, 2},
                       Case{0, Qt::Key_PageDown, 0}}) {
    sheets.activateTab(c.from);
    HandleResultWindowKeyDown(program, c.key, Qt::ControlModifier);
    EXPECT_EQ(tabs.activeTab(), c.to) << c.from << " " << c.key;
    EXPECT_EQ(sheets.activeTab(), c.to) << "the sheet tabs follow";
  }
  HandleResultWindowKeyDown(program, Qt::Key_PageUp, Qt::NoModifier);
  EXPECT_EQ(tabs.activeTab(), 0);

  // Dialog keys: Enter and Escape press OK and Cancel, others nothing.
  QWidget dialog;
  auto* ok = new QPushButton(&dialog);
  ok->setObjectName("OK_Button");
  int presses = 0;
  QObject::connect(ok, &QPushButton::clicked, [&] { ++presses; });
  EXPECT_FALSE(HandleDialogEnterEscape(dialog, Qt::Key_A));
  EXPECT_TRUE(HandleDialogEnterEscape(dialog, Qt::Key_Return));
  EXPECT_EQ(presses, 1);
}

TEST_F(ResultWindowStateTest, ADataWindowShowingResultsLeavesForTheRunAndComesBackFilled) {
  giveResults(2, 1, 1);
  ShowReportWindow(program, "ID_Data", true, false, true);
  ASSERT_TRUE(report(kDataWindow).shown());
  report(kScenariosWindow).show();  // shown but not current: stays as it is
  CreateGraphWindow(program, 0, "Graph 1").show();
  GraphDefinition(program, 0).graphType = graphs::kSensitivityGraph;
  program.windows.graphs[0].statsTab = 1;
  CreateGraphWindow(program, 1, "Graph 2 of an input").show();
  GraphDefinition(program, 1).variableKind = graphs::kInputVariable;

  PrepareResultWindowsForRun(program);
  EXPECT_FALSE(report(kDataWindow).shown());
  EXPECT_TRUE(report(kScenariosWindow).shown());
  EXPECT_TRUE(program.windows.ReopenAfterRun[2]);
  EXPECT_EQ(program.windows.graphs[0].statsTab, 2);
  EXPECT_EQ(program.windows.graphs[0].statsTabEnabled, (std::array<bool, 4>{true, false, true, false}));
  // The windows' tab strips show what can be chosen: the pages a graph's variable allows, less what the run
  // keeps off; an input has no tornado and an output outside every range no range summary.
  const auto enabled = [&](vexa::ui::TabStrip& tabs) {
    std::vector<bool> states;
    for (int tab = 0; tab < tabs.count(); ++tab) states.push_back(tabs.tabEnabled(tab));
    return states;
  };
  GraphWindow& output = *program.graphWindows().window(0);
  GraphWindow& input = *program.graphWindows().window(1);
  EXPECT_EQ(enabled(output.statsTabs()), (std::vector<bool>{true, false, true, false}));

  EnableGraphStatsTabsAfterRun(program);
  EXPECT_EQ(program.windows.graphs[0].statsTabEnabled, (std::array<bool, 4>{true, true, true, true}));
  EXPECT_EQ(program.windows.graphs[1].statsTabEnabled, (std::array<bool, 4>{true, true, false, false}));
  EXPECT_EQ(enabled(output.statsTabs()), (std::vector<bool>{true, true, true, true}));
  EXPECT_EQ(enabled(input.statsTabs()), (std::vector<bool>{true, true, false, false}));
  EXPECT_EQ(enabled(input.graphTabs()), (std::vector<bool>{true, false, false}));
  EXPECT_EQ(enabled(output.graphTabs()), (std::vector<bool>{true, true, false}));
  ReopenReportWindowsAfterRun(program);
  EXPECT_TRUE(report(kDataWindow).shown());
  EXPECT_EQ(report(kDataWindow).grid().text(1, 1), "Out1") << "the name row of the first output's column";
  EXPECT_EQ(activation().back(), "Data");

  // Without inputs the sensitivity and scenario tabs stay off after the run.
  program.lists.InputCount = 0;
  EnableGraphStatsTabsAfterRun(program);
  EXPECT_EQ(program.windows.graphs[0].statsTabEnabled, (std::array<bool, 4>{true, true, false, false}));
}

TEST_F(ResultWindowStateTest, TheAfterRunDisplayFillsEmptyScenarioTextsAndShowsTheSummaryWithoutLiveDisplay) {
  for (const int16_t live : {int16_t(-1), int16_t(0)}) {
    SCOPED_TRACE(live);
    giveResults(2, 1, 1);
    program.lists.outputs[1].ScenarioText = {"", ">50%", "", ">95%"};
    program.liveUpdatesWanted = live;
    report(kSummaryWindow).hide();
    FinishResultsDisplay(program);
    EXPECT_EQ(program.lists.outputs[1].ScenarioText, (std::array<std::string, 4>{"", ">50%", "<25%", ">95%"}));
    EXPECT_EQ(program.lists.outputs[2].ScenarioText[1], ">75%");
    EXPECT_EQ(report(kSummaryWindow).shown(), live == 0);
  }
  EXPECT_TRUE(program.windows.ReportWindowCurrent[0]);
  EXPECT_EQ(activation().back(), "Summary Statistics");
}

// A refresh leaves no output's sensitivities marked current unless the refresh after a run found the
// sensitivity window open (filled just before): a graph's sensitivity page computes again from the results as
// they now stand. A live refresh marks the report windows out of date, except while the detail window shows.
TEST_F(ResultWindowStateTest, ARefreshLeavesTheSensitivitiesToComputeAgainUnlessTheirWindowWasJustFilled) {
  struct Case {
    bool duringRun, sensitivityShown, detailedShown;
    int16_t sensCurrent;
    bool reportsCurrent;
  };
  const Case cases[] = {
      {true, false, false, 0, false}, {true, true, false, 0, false}, {false, false, false, 0, true},
      {false, true, false, -1, true}, {false, false, true, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "during run " << c.duringRun << ", sensitivity window "
                                      << c.sensitivityShown << ", detail window " << c.detailedShown);
    giveResults(2, 1, 1);
    report(kSummaryWindow).hide();
    c.sensitivityShown ? report(kSensitivityWindow).show() : report(kSensitivityWindow).hide();
    c.detailedShown ? report(kDetailedWindow).show() : report(kDetailedWindow).hide();
    for (OutputResultRecord& output : program.lists.outputs) output.sensCurrent = -1;
    program.windows.ReportWindowCurrent.fill(true);
    program.runInProgress = c.duringRun ? -1 : 0;
    RefreshResultWindows(program, c.duringRun);
    for (int32_t o = 1; o <= 2; ++o) EXPECT_EQ(program.lists.outputs[o].sensCurrent, c.sensCurrent) << o;
    for (int kind = 0; kind < kReportKinds; ++kind)
      EXPECT_EQ(program.windows.ReportWindowCurrent[kind], c.reportsCurrent) << kind;
  }
  program.runInProgress = 0;
}

// A drawn graph of window 1, as the results file keeps it.
void MakeDrawnGraph(ResultsProgram& program) {
  CreateGraphWindow(program, 1, "Graph 1").show();
  graphs::GraphRegistry& definitions = program.graphWindows().definitions();
  definitions.commitGraph(1);
  definitions.record(1).xMax = 100;
}

TEST_F(ResultWindowStateTest, ANewModelClearsEveryResultWindow) {
  giveResults(2, 1, 1);
  ShowResults(program);
  MakeDrawnGraph(program);
  program.lists.outputs[1].ScenarioText = {"", "a", "b", "c"};
  ClearResultWindows(program);
  kit::settle();
  EXPECT_TRUE(program.windows.graphs.empty());
  // The graph goes with its definition: a results file saved later holds no graph the user no longer sees.
  EXPECT_EQ(program.graphWindows().definitions().graphCount(), 0);
  EXPECT_EQ(program.graphWindows().window(1), nullptr);
  EXPECT_FALSE(report(kSummaryWindow).shown());
  EXPECT_EQ(program.lists.outputs[1].ScenarioText, (std::array<std::string, 4>{"", ">75%", "<25%", ">90%"}));
  EXPECT_TRUE(activation().empty());
}

TEST_F(ResultWindowStateTest, ClearingTheResultsTakesTheirWindowsAndTools) {
  giveResults(2, 1, 1);
  ShowResults(program);
  SetResultToolsEnabled(program, true);
  MakeDrawnGraph(program);
  RebuildWindowMenu(program);
  ClearAllDataAndWindows(program);
  EXPECT_FALSE(report(kSummaryWindow).shown());
  EXPECT_TRUE(program.windows.graphs.empty());
  // The definition stays, closed with its window.
  EXPECT_EQ(program.graphWindows().definitions().graphCount(), 1);
  EXPECT_EQ(program.graphWindows().definitions().record(1).isClosed, 1);
  EXPECT_EQ(program.graphWindows().window(1), nullptr);
  EXPECT_EQ(windowMenu().size(), 4u);
  EXPECT_FALSE(enabled("ID_NewStatisticsWindow"));
}

TEST_F(ResultWindowStateTest, TheHostWatchdogEndsTheProgramOnlyWhenTheHostWindowHasGone) {
  int ended = 0;
  program.endProgram = [&] { ++ended; };
  program.host.spreadsheetWindow = 0;
  struct Case {
    int16_t hostPending, shutdown;
    bool ends;
  };
  for (const Case c : {Case{1, 0, false}, Case{0, 1, false}, Case{0, 0, true}}) {
    program.HostInfoPending = c.hostPending;
    program.ShutdownRequested = c.shutdown;
    EXPECT_EQ(HostWatchdogTick(program), c.ends);
  }
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(program.ShutdownRequested, 1);
  // A host window that is there keeps the program.
  program.ShutdownRequested = 0;
  program.host.spreadsheetWindow = vexa::ui::handleOf(window());
  EXPECT_FALSE(HostWatchdogTick(program));
}

// While a run's results are put on show, the windows filled take the statistics pass made for them, but not once
// its layout changed: the end of a run of two simulations lists them by simulation only after that pass. Once
// the results are on show, a pass is made again.
TEST_F(ResultWindowsTest, TheWindowsFilledWhileNewResultsAreShownTakeTheirPassUnlessItsLayoutChanged) {
  fillResults();
  program.settings.CollectInputSamples = 0;
  program.settings.Simulations = program.SimulationCount = 2;
  program.stored.listBySimulation = 0;
  const auto entries = [&] { return Views(program).statistics.size(); };
  {
    const NewResultsStatistics statistics(program);
    ASSERT_EQ(entries(), 2u) << "an entry of each output";
    program.stored.listBySimulation = 1;
    FillReportGrid(program, *ReportFrame(program, kSummaryWindow));
    EXPECT_EQ(entries(), 4u) << "an entry of each output in each simulation";
  }
  program.lists.outputs.resize(2);
  program.lists.OutputCount = 1;
  FillReportGrid(program, *ReportFrame(program, kSummaryWindow));
  EXPECT_EQ(entries(), 2u) << "the one output left in each simulation";
}

// The Graph command without results: a list of a run's variables has lost its results; an empty list, without
// any input function of a results file, has no distribution to graph either.
TEST_F(ResultWindowsTest, TheGraphCommandWithoutResultsSaysWhatIsMissing) {
  struct Case {
    bool variablesListed;
    const char* message;
  };
  const Case cases[] = {{true, "No current results to graph!"}, {false, "No current distributions to graph!"}};
  for (const Case& c : cases) {
    fillResults();
    program.resultsAvailable = 0;
    if (!c.variablesListed) program.lists = ResultLists{};
    const std::size_t before = boxes.shown().size();
    GraphCommand(program);
    ASSERT_EQ(boxes.shown().size(), before + 1) << c.message;
    EXPECT_EQ(boxes.shown().back().text, c.message);
  }
}

// A failure within the Graph command (memory running out under its box) is told by the error reporter with the
// command's place, and ends the command.
TEST_F(ResultWindowsTest, AFailureOfTheGraphCommandIsReportedWithItsPlace) {
  fillResults();
  program.resultsAvailable = 0;
  bool failed = false;
  vexa::win::MessageBoxAnswerer scripted = vexa::win::setMessageBoxAnswerer({});
  vexa::win::setMessageBoxAnswerer([&](const vexa::win::MessageBoxRequest& request) {
    if (!failed) {
      failed = true;
      throw std::bad_alloc();
    }
    return scripted(request);
  });
  GraphCommand(program);
  vexa::win::setMessageBoxAnswerer(scripted);
  ASSERT_FALSE(boxes.shown().empty());
  EXPECT_EQ(boxes.shown().back().text,
            "Out of memory...Try freeing additional memory\rby shutting down some running applications\r"
            "Code:  20207:7   ");
  EXPECT_EQ(boxes.shown().back().caption, program.ProgramTitle + " Error");
}

// The sensitivity window opened from the toolbar lies within the area, at least half the area high, whatever
// window was active above it: it is placed under that window and reaches the area's bottom, and moves up where
// the room left there is short.
TEST_F(ResultWindowStateTest, TheSensitivityWindowOpensWithinTheAreaAtAUsableHeight) {
  giveResults(30, 10, 1);
  window().enableToolsForActiveSimResults();
  ShowResults(program);
  kit::settle();
  ResultWindow& summary = report(kSummaryWindow);
  ResultWindow& sensitivity = report(kSensitivityWindow);
  const QMdiArea& area = window().childArea();
  struct Case {
    const char* name;
    std::function<ResultWindow&()> arrange;  // the window active when the tool is clicked
  };
  const Case cases[] = {
      {"the summary list filling the area",
       [&]() -> ResultWindow& {
         summary.setGeometry(0, 0, area.width(), area.height());
         return summary;
       }},
      {"a short summary list low in the area",
       [&]() -> ResultWindow& {
         summary.setGeometry(0, area.height() - 240, area.width(), 40);
         return summary;
       }},
      {"the convergence monitor under the summary list",
       [&]() -> ResultWindow& {
         summary.setGeometry(0, 0, area.width(), area.height() - 100);
         program.settings.convergenceInterval = 10;
         program.settings.monitorConvergence = 1;
         StartConvergenceMonitor(program);
         kit::settle();
         return *program.windows.convergence;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sensitivity.close();
    ASSERT_TRUE(kit::activate(c.arrange()));
    ASSERT_TRUE(kit::clickTool(window().toolbar(), "ID_NewSensitivityWindow"));
    kit::settle();
    ASSERT_TRUE(sensitivity.isVisible());
    EXPECT_TRUE(QRect(QPoint(0, 0), area.size()).contains(sensitivity.geometry()))
        << "placed at " << sensitivity.y() << ", " << sensitivity.height() << " high in an area " << area.height()
        << " high";
    EXPECT_GE(sensitivity.height(), area.height() / 2 - 1);
  }
  shoot("vxkrslts_sensitivity_under_the_monitor");
}

// A failure while the scenarios are worked out (the allocator refuses the scenario table's rows, as memory running
// out would) is reported with the scenario command's place and ends the command, whichever way the user asked for
// them: the tool, the menu, a definition typed into the scenario window or into the detailed statistics window.
TEST_F(ResultWindowStateTest, AFailureWhileTheScenariosAreWorkedOutIsReportedWithTheirPlace) {
  constexpr int32_t kOutputs = 37;
  giveResults(kOutputs, 2, 1);
  window().enableToolsForActiveSimResults();
  // Nine columns per output after the cell and the name, from column 0.
  const std::size_t rowBytes = (9 * kOutputs + 3) * sizeof(std::string);
  ResultWindow& scenarios = report(kScenariosWindow);
  ResultWindow& detailed = report(kDetailedWindow);
  const auto openScenarios = [&] {
    program.windows.ReportWindowCurrent[kScenariosWindow] = false;
    scenarios.hide();
  };
  struct Path {
    const char* name;
    std::function<void()> before;
    std::function<bool()> ask;
  };
  const Path paths[] = {
      {"the tool", openScenarios, [&] { return kit::clickTool(window().toolbar(), "ID_NewScenariosWindow"); }},
      {"the menu", openScenarios, [&] { return kit::chooseMenu(window(), "Insert › Scenarios"); }},
      {"the scenario window",
       [&] {
         openScenarios();
         ASSERT_TRUE(kit::clickTool(window().toolbar(), "ID_NewScenariosWindow"));
         ASSERT_TRUE(kit::activate(scenarios));
       },
       [&] { return kit::typeIntoCell(scenarios.grid(), 4, 1, ">50%"); }},
      {"the detailed window",
       [&] {
         ASSERT_TRUE(kit::clickTool(window().toolbar(), "ID_NewDetailedStatisticsWindow"));
         ASSERT_TRUE(kit::activate(detailed));
         detailed.grid().scrollToCell(1, 36);
       },
       [&] { return kit::typeIntoCell(detailed.grid(), 1, 36, ">60"); }},
  };
  for (const Path& path : paths) {
    SCOPED_TRACE(path.name);
    path.before();
    kit::settle();
    const std::size_t shown = boxes.shown().size();
    {
      const testing::FailingAllocation refused(rowBytes);
      ASSERT_TRUE(path.ask());
      kit::settle();
      EXPECT_TRUE(refused.failed()) << "the scenarios were not worked out";
    }
    ASSERT_EQ(boxes.shown().size(), shown + 1);
    EXPECT_EQ(boxes.shown().back().text,
              "Out of memory...Try freeing additional memory\rby shutting down some running applications\r"
              "Code:  20033:7   ");
    EXPECT_EQ(boxes.shown().back().caption, program.ProgramTitle + " Error");
  }
  // The window of a failed command is worked out again at the next: the tool fills it, here with a definition that
  // came after the window was last filled.
  openScenarios();
  program.lists.outputs[1].ScenarioText[2] = ">70%";
  const std::size_t shown = boxes.shown().size();
  {
    const testing::FailingAllocation refused(rowBytes);
    ASSERT_TRUE(kit::clickTool(window().toolbar(), "ID_NewScenariosWindow"));
    kit::settle();
    ASSERT_TRUE(refused.failed());
  }
  ASSERT_TRUE(kit::clickTool(window().toolbar(), "ID_NewScenariosWindow"));
  kit::settle();
  EXPECT_EQ(boxes.shown().size(), shown + 1);
  EXPECT_EQ(scenarios.grid().text(6, 1), ">70%");
}

// A run that kept no input samples has no sensitivities: the sensitivity window and the tornado command say
// why and how to keep them.
TEST_F(ResultWindowsTest, WithoutKeptInputsTheSensitivityWindowAndTheTornadoSayWhy) {
  fillResults();
  showWindow();
  program.lists.InputCount = 0;
  program.lists.inputs.resize(1);
  ResultWindow& sensitivity = *program.windows.reports[kSensitivityWindow];
  FillSensitivityWindow(program, sensitivity);
  sensitivity.show();
  vexa::ui::testing::settle();
  const auto* note = sensitivity.findChild<QLabel*>("NoInputsNote");
  ASSERT_NE(note, nullptr);
  EXPECT_TRUE(note->isVisible());
  EXPECT_NE(note->text().toStdString().find("VexaCollect()"), std::string::npos);
  const std::size_t before = boxes.shown().size();
  EXPECT_LT(OpenTornadoGraph(program, 1, 1, 1, false, true), 0);
  ASSERT_EQ(boxes.shown().size(), before + 1);
  EXPECT_NE(boxes.shown().back().text.find("Mark the inputs to analyse with VexaCollect()"), std::string::npos)
      << boxes.shown().back().text;
  shoot("vxkrslts_sensitivity_without_kept_inputs");
}

// A graph window keeps its least size (6000 x 4000 twips); a change of its width goes to the graph while the
// statistics pane keeps its width, and to the pane while Ctrl is held.
// Closing a graph window by its close box numbers the shown windows of its title again, in the order they were
// made: "T", "T:2", "T:3" less the first are "T" and "T:2".
TEST_F(ResultWindowsTest, ClosingAGraphWindowNumbersTheOthersOfItsTitleAgain) {
  showWindow();
  const std::string title = "Output Graph - Cell B15";
  ResultWindow* first = openGraph(1, title, 1);
  openGraph(2, title + ":2", 1);
  openGraph(3, title + ":3", 1);
  openGraph(4, "Output Graph - Cell B150", 2);
  for (int32_t index = 1; index <= 4; ++index) program.graphWindows().definitions().commitGraph(index);
  area().tileSubWindows();  // side by side, each close box in view
  ASSERT_TRUE(kit::clickCloseBox(*first));
  vexa::ui::testing::settle();
  EXPECT_EQ(shownCaptions(), (std::vector<std::string>{title, title + ":2", "Output Graph - Cell B150"}));
  graphs::GraphRegistry& definitions = program.graphWindows().definitions();
  EXPECT_EQ(definitions.record(1).isClosed, 1);
  EXPECT_EQ(definitions.record(2).windowCaption, title);
  EXPECT_EQ(definitions.record(3).windowCaption, title + ":2");
  shoot("vxkrslts_graph_captions_after_close");
}

TEST_F(ResultWindowsTest, AGraphWindowKeepsItsLeastSizeAndAWidthChangeGoesToTheGraph) {
  showWindow();
  window().resize(1280, 900);
  ResultWindow& frame = CreateGraphWindow(program, 1, "Graph 1");
  frame.show();
  frame.resize(700, 400);
  vexa::ui::testing::settle();
  QSplitter& splitter = frame.graph()->splitter();
  const QList<int> before = splitter.sizes();
  ASSERT_GT(before.value(1), 0);
  frame.resize(900, 400);
  vexa::ui::testing::settle();
  EXPECT_EQ(splitter.sizes().value(1), before.value(1)) << "the pane changed its width";
  EXPECT_EQ(splitter.sizes().value(0), before.value(0) + 200);
  const auto keys = std::make_shared<vexa::win::ManualKeyState>();
  keys->setDown(vexa::win::Key::Control, true);
  const auto previous = vexa::win::setKeyStateSource(keys);
  frame.resize(1000, 400);
  vexa::ui::testing::settle();
  vexa::win::setKeyStateSource(previous);
  EXPECT_EQ(splitter.sizes().value(0), before.value(0) + 200) << "with Ctrl held the graph keeps its width";
  frame.resize(100, 100);
  vexa::ui::testing::settle();
  EXPECT_GE(frame.width(), vexa::ui::twipsToPixels(6000));
  EXPECT_GE(frame.height(), vexa::ui::twipsToPixels(4000));
}

}  // namespace
}  // namespace vxkrslts
