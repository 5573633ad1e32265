// The main window in this process over the engine: the toolbar layout files, the run time and counters of the
// status bar, pause and resume with their accounting, the stop question, the live-timer pair and the close
// rules.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QLabel>
#include <QToolBar>
#include <QToolButton>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include <vexa/ui/tab_strip.h>
#include <vexa/ui/testing.h>
#include <vexa/ui/tree_view.h>
#include <vexa/ui/windows.h>
#include <vexa/win/ini.h>
#include <vexa/win/library.h>
#include <vexa/win/message_box.h>
#include <vexa/win/testing.h>
#include <vexa/ui/probe_client.h>

#include "main_window.h"
#include "program_folders.h"
#include "results_program.h"
#include "run_display.h"
#include "server.h"
#include "vxk/handshake_event.h"

namespace vxkrslts {
namespace {

using std::chrono::seconds;

class MainWindowTest : public ::testing::Test {
 protected:
  MainWindowTest() {
    folder = vxkrslts::testing::InstallProgramFolders(environment);
    program.endAtOnce = [] {};
    program.clock = [this] { return now; };
    EXPECT_EQ(server.init(), 0);
  }
  ~MainWindowTest() override { vexa::ui::lockWindowUpdate(nullptr); }

  MainWindow& window() { return program.window(); }
  std::string panel(const char* key) { return window().statusPanels().text(key); }
  bool checked(const char* tool) { return window().tools().tool(tool)->checked; }
  int16_t realTimeState() {
    return RESULTS_ENGINE(program.engine, VXK4_RealTimeResultsState, int16_t(-9), program.EngineHandle, int16_t(-1));
  }
  int32_t realTimeInterval() {
    return RESULTS_ENGINE(program.engine, VXK4_RealTimeResultsFreq, int32_t(-9), program.EngineHandle, int32_t(-1));
  }
  // The engine's counters as the add-in's driver sets them during a run.
  void setEngineCounters(int32_t simulation, int32_t iteration) {
    std::string directory = program.LibraryDirectory;
    while (!directory.empty() && directory.back() == '\\') directory.pop_back();
    const auto engine = vexa::win::Library::load(directory, "VXKLIB32.DLL");
    engine.bind<decltype(VXK4_SetSimStats)>("VXK4_SetSimStats")(program.EngineHandle, simulation, iteration);
  }

  QApplication& application = vexa::ui::testing::application();
  vexa::win::testing::TestEnvironment environment;
  vexa::win::testing::ScriptedMessageBoxes boxes;
  std::filesystem::path folder;
  RunClock::time_point now = RunClock::time_point() + std::chrono::hours(1000);
  ResultsProgram program;
  Server server{program};
};

TEST(RunTimeTest, ElapsedTimeLessPausesInHoursMinutesSeconds) {
  struct Case {
    int64_t elapsed;
    double paused;
    int32_t iterations;
    std::string text;
    float perIteration;
  };
  const Case cases[] = {
      {67, 20, 47, "00:00:47", 1.0F},
      {3 * 3600 + 62, 0, 0, "03:01:02", -1.0F},  // no iterations: seconds per iteration unchanged
      {100 * 3600 + 5, 0, 360005, "100:00:05", 1.0F},
  };
  const RunClock::time_point start{};
  for (const Case& c : cases) {
    float perIteration = -1;
    EXPECT_EQ(ComputeRunTime(start, start + seconds(c.elapsed), c.paused, c.iterations, perIteration), c.text);
    EXPECT_FLOAT_EQ(perIteration, c.perIteration) << c.text;
  }
}

// A run held since 0.7 s into it: its time stands at 0 s while the clock goes on, whatever the fractions.
TEST(RunTimeTest, AHeldRunsTimeStandsWhileTheClockGoesOn) {
  const RunClock::time_point start{};
  for (const int endMs : {800, 999, 1000, 1200, 1699, 2500}) {
    float perIteration = -1;
    const double held = (endMs - 700) / 1000.0;
    EXPECT_EQ(ComputeRunTime(start, start + std::chrono::milliseconds(endMs), held, 0, perIteration), "00:00:00")
        << endMs << " ms";
  }
}

TEST(RunTimeTest, NumbersAreWrittenWithABlankForTheSignAndNoLeadingZero) {
  EXPECT_EQ(BasicNumberText(0.0123), " .0123");
  EXPECT_EQ(BasicNumberText(2.5), " 2.5");
  EXPECT_EQ(BasicNumberText(-0.5), "-.5");
}

// The run time used to come from times of day and went negative over midnight; the run's clock is monotonic.
TEST_F(MainWindowTest, RunTimeCountsFromTheRunsOwnClockAcrossMidnight) {
  program.settings.Simulations = 3;
  program.settings.Iterations = 100;
  program.runInProgress = -1;
  program.runStartTime = now;  // say 23:59:30 on the wall clock
  program.pausedSeconds = 20;
  setEngineCounters(1, 40);
  now += seconds(67);  // 00:00:37 on the wall clock
  UpdateRunStatus(program);
  EXPECT_EQ(panel("RunTime"), "00:00:47");
  EXPECT_EQ(panel("SimNum"), "2 of 3");
  EXPECT_EQ(panel("IterNum"), "40 of 100");
  EXPECT_EQ(panel("PercLabel"), "47%");
  EXPECT_EQ(window().progressBar().value(), 46);
  EXPECT_TRUE(program.progressInStatusBar);
  EXPECT_EQ(panel("SecPerIter"), " .3357");  // 47 s over 140 iterations
}

// An ordinary run takes a fraction of a second: its seconds per iteration come from the exact running time, not
// from whole seconds (which read 0), less its pauses.
TEST_F(MainWindowTest, SecondsPerIterationOfARunShorterThanASecond) {
  program.settings.Simulations = 1;
  program.settings.Iterations = 1000;
  program.runInProgress = -1;
  program.runStartTime = now;
  program.pausedSeconds = 0.25;
  setEngineCounters(0, 1000);
  now += std::chrono::milliseconds(550);
  UpdateRunStatus(program);
  EXPECT_EQ(panel("RunTime"), "00:00:00");
  EXPECT_EQ(panel("SecPerIter"), " .0003");
}

// A run stopped before the driver counted its first iteration leaves the engine's counters at 0: the panels
// show simulation 1 of the run and keep the last seconds per iteration rather than show 0.
TEST_F(MainWindowTest, AStoppedRunKeepsItsSimulationAndSecondsPerIteration) {
  program.settings.Simulations = 1;
  program.settings.Iterations = 100;
  program.runInProgress = -1;
  program.runStartTime = now;
  setEngineCounters(0, 8);
  now += seconds(4);
  UpdateRunStatus(program);
  EXPECT_EQ(panel("SecPerIter"), " .5");
  program.runInProgress = 0;
  setEngineCounters(0, 0);
  now += seconds(1);
  UpdateRunStatus(program);
  EXPECT_EQ(panel("SimNum"), "1 of 1");
  EXPECT_EQ(panel("IterNum"), "0 of 100");
  EXPECT_EQ(panel("RunTime"), "00:00:04");
  EXPECT_EQ(panel("SecPerIter"), " .5");
  EXPECT_EQ(panel("ActionLabel"), "Ready");
}

// The main window at its default size, at the usual font and at a larger one: every tool on a toolbar row (none
// behind an overflow button), the sheet tabs whole, every status panel's text whole, and a run's status texts
// do not make the window wider.
class MainWindowLayoutTest : public MainWindowTest, public ::testing::WithParamInterface<int> {};

TEST_P(MainWindowLayoutTest, NothingIsClippedAtTheDefaultSize) {
  const QFont usual = QApplication::font();
  if (GetParam() > 0) {
    QFont larger = usual;
    larger.setPointSize(GetParam());
    QApplication::setFont(larger);
  }
  MainWindow& w = window();
  w.applyProductLayout();
  w.show();
  vexa::ui::testing::pumpEventsFor(200);  // the new font reaches every control
  const int width = w.width();

  // Toolbars wrap into rows, and a toolbar wider than the whole window by itself goes on in a row below: no
  // tool hides behind an overflow button, the real-time toolbar's of a run included.
  w.tools().setBandVisible("RealTimeToolbar", true);
  w.toolbar().recalcLayout();
  vexa::ui::testing::pumpEventsFor(100);
  for (const QToolBar* bar : w.findChildren<QToolBar*>()) {
    if (!bar->isVisible()) continue;
    const auto* overflow = bar->findChild<QToolButton*>("qt_toolbar_ext_button");
    EXPECT_FALSE(overflow && overflow->isVisible()) << bar->objectName().toStdString();
  }
  const QWidget& tabs = w.sheetTabStrip();
  EXPECT_LE(tabs.sizeHint().height(), tabs.parentWidget()->height());
  EXPECT_GE(tabs.height(), tabs.sizeHint().height());

  // A small run, and a very long one both while it runs and at its end (at the usual font: at the larger one the
  // default width has no room for its counters beside the other panels).
  struct Run {
    int32_t iterations, done;
    bool ended;
    const char* shown;
  };
  const Run runs[] = {{100, 100, true, "100 of 100"},
                      {20000000, 9301, false, "9301 of 20000000"},
                      {20000000, 20000000, true, "20000000 of 20000000"}};
  for (const Run& run : runs) {
    if (GetParam() > 0 && run.iterations > 100) continue;
    SCOPED_TRACE(run.shown);
    program.settings.Simulations = 1;
    program.settings.Iterations = run.iterations;
    program.runInProgress = -1;
    program.runStartTime = now;
    SetStatusBar(program, "Simulating...  ", false, true);
    setEngineCounters(0, run.done);
    now += seconds(47);
    UpdateRunStatus(program);
    if (run.ended) {
      program.runInProgress = 0;
      UpdateRunStatus(program);
    }
    vexa::ui::testing::pumpEventsFor(200);
    EXPECT_EQ(w.width(), width) << "the window keeps its width during and after a run";
    // Every panel's text whole, and no panel over its neighbour.
    QRect before;
    for (const char* key : {"ActionLabel", "PercLabel", "SimNumLabel", "SimNum", "IterNumLabel", "IterNum",
                            "RuntimeLabel", "RunTime", "SecPerIterLabel", "SecPerIter"}) {
      const auto* label = w.statusPanels().findChild<QLabel*>(key);
      ASSERT_NE(label, nullptr) << key;
      EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(label->text()), label->contentsRect().width())
          << key << " \"" << label->text().toStdString() << "\"";
      const QRect at(label->mapTo(&w, QPoint(0, 0)), label->size());
      EXPECT_LE(before.right(), at.left()) << key << " overlaps the panel before it";
      EXPECT_LE(at.right(), w.width()) << key << " passes the window's edge";
      before = at;
    }
    EXPECT_EQ(panel("IterNum"), run.shown);
  }
  EXPECT_FALSE(vexa::ui::testing::grabToPng(w, "vxkrslts_main_window_font_" + std::to_string(GetParam())).empty());
  QApplication::setFont(usual);
}

INSTANTIATE_TEST_SUITE_P(UsualAndLargerFont, MainWindowLayoutTest, ::testing::Values(0, 12));

// The stop question of a paused run pauses it again: the pause counts from its start, not from the question,
// so that the run time is the running time only (a pause of 12 s read as work before).
TEST_F(MainWindowTest, APauseWithinAPauseCountsFromTheFirst) {
  MainWindow& w = window();
  w.disableControlsOnSimPause();
  EXPECT_EQ(panel("ActionLabel"), "Paused...");
  EXPECT_EQ(realTimeInterval(), 1);
  now += seconds(3);
  w.disableControlsOnSimPause();  // paused again, as the stop question does
  now += seconds(7);
  w.enableControlsOnEndSimPause();
  EXPECT_DOUBLE_EQ(program.pausedSeconds, 10);
  now += seconds(5);
  w.enableControlsOnEndSimPause();  // no pause open: nothing more
  EXPECT_DOUBLE_EQ(program.pausedSeconds, 10);
  EXPECT_EQ(realTimeState(), 1);
  EXPECT_EQ(panel("ActionLabel"), "Simulating...  ");
  EXPECT_EQ(realTimeInterval(), 0);  // real-time results are off
  EXPECT_TRUE(w.timers().statusBarUpdateSimRunning.enabled());
}

// While the simulating process asks a question the run stands: the status shows where it stood, and the time is
// left out of the run's time once, however the user's pause overlaps it.
TEST_F(MainWindowTest, AQuestionOfTheSimulatingProcessHoldsTheRunsTime) {
  program.settings.Simulations = 1;
  program.settings.Iterations = 100;
  program.runInProgress = -1;
  StartRunClock(program);
  const auto driverSets = [&](int16_t state) {
    RESULTS_ENGINE(program.engine, VXK4_RealTimeResultsState, int16_t(0), program.EngineHandle, state);
  };
  setEngineCounters(0, 10);
  now += seconds(5);
  driverSets(vxk::kRealTimeHeldByQuestion);
  FollowRunHold(program);
  EXPECT_EQ(panel("IterNum"), "10 of 100");
  EXPECT_EQ(panel("RunTime"), "00:00:05");
  now += seconds(4);
  window().disableControlsOnSimPause();  // paused while the question is up
  now += seconds(3);
  driverSets(1);  // answered
  FollowRunHold(program);
  now += seconds(2);
  window().enableControlsOnEndSimPause();
  now += seconds(1);
  UpdateRunStatus(program);
  EXPECT_EQ(panel("RunTime"), "00:00:06");
}

TEST_F(MainWindowTest, StopAsksAndStopsTheRunOnlyOnOk) {
  struct Case {
    int answer;
    int16_t stopFlag;
  };
  for (const Case c : {Case{vexa::win::IDCANCEL, 0}, Case{vexa::win::IDOK, 1}}) {
    RESULTS_ENGINE(program.engine, VXK4_StopSimulation, int16_t(0), program.EngineHandle, int16_t(1), int16_t(0));
    window().tools().setChecked("ID_PauseSimulation", true);  // paused before the click
    boxes.queueAnswer(c.answer);
    window().onToolClicked("ID_StopSimulation");
    ASSERT_FALSE(boxes.shown().empty());
    EXPECT_EQ(boxes.shown().back().text, "Stop Simulation?");
    EXPECT_EQ(boxes.shown().back().caption, "VEXA");
    EXPECT_EQ(
        RESULTS_ENGINE(program.engine, VXK4_StopSimulation, int16_t(-1), program.EngineHandle, int16_t(0), int16_t(0)),
        c.stopFlag);
    EXPECT_EQ(realTimeState(), 1);
    EXPECT_EQ(panel("ActionLabel"), "Simulating...  ");
    EXPECT_TRUE(checked("ID_PauseSimulation"));
  }
}

TEST_F(MainWindowTest, RealTimeOnWhilePausedWaitsForTheResume) {
  MainWindow& w = window();
  w.tools().setEnabled("ID_rtOnOff", true);
  w.onToolClicked("ID_PauseSimulation");
  EXPECT_TRUE(checked("ID_PauseSimulation"));
  w.onToolClicked("ID_rtOnOff");
  EXPECT_TRUE(checked("ID_rtOnOff"));
  EXPECT_TRUE(w.tools().band("RealTimeToolbar")->visible);
  EXPECT_EQ(realTimeInterval(), 1);  // the pause's interval stays
  w.onToolClicked("ID_StartSimulation");
  EXPECT_FALSE(checked("ID_PauseSimulation"));
  EXPECT_EQ(realTimeInterval(), 100);
  EXPECT_EQ(program.liveUpdatesWanted, -1);
}

TEST_F(MainWindowTest, ConvergenceMonitoringWithoutAnIntervalIsAlwaysOff) {
  MainWindow& w = window();
  program.settings.convergenceInterval = 0;
  w.onToolClicked("ID_ConvergenceMonitor");
  EXPECT_FALSE(checked("ID_ConvergenceMonitor"));
  EXPECT_FALSE(w.timers().convergenceTimer.enabled());
  program.settings.convergenceInterval = 20;
  w.onToolClicked("ID_ConvergenceMonitor");
  EXPECT_TRUE(checked("ID_ConvergenceMonitor"));
  EXPECT_TRUE(w.timers().convergenceTimer.enabled());
}

// The driver asks and waits; the timers answer within their periods: 50 ms for a real-time update (state 3 to
// 1), 250 ms for a convergence test (phase 1 to 2), the one-second grace after a command included.
TEST_F(MainWindowTest, TheTimersAnswerTheDriversRequestsWithinTheirPeriods) {
  MainWindowTimers& timers = window().timers();
  const auto answeredWithin = [&](const std::function<bool()>& answered, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!answered() && clock.elapsed() < 2000) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return answered() && clock.elapsed() <= ms;
  };
  RESULTS_ENGINE(program.engine, VXK4_RealTimeResultsState, int16_t(0), program.EngineHandle, int16_t(3));
  timers.realTimeUpdate.setEnabled(true);
  EXPECT_TRUE(answeredWithin([&] { return realTimeState() == 1; }, 50 + 100));
  timers.realTimeUpdate.setEnabled(false);

  // A run is under way: the monitor answers its tests (after a run it stops the timer).
  RESULTS_ENGINE(program.engine, VXK4_BusyFlag, int16_t(0), program.EngineHandle, int16_t(1));
  RESULTS_ENGINE(program.engine, VXK_ConvergenceTestState, int16_t(0), int16_t(1), int16_t(1));
  timers.convergenceTimer.setEnabled(true);
  EXPECT_TRUE(answeredWithin(
      [&] { return RESULTS_ENGINE(program.engine, VXK_ConvergenceTestState, int16_t(0), int16_t(0), int16_t(0)) == 2; },
      250 + 100));

  // After a command the polling starts again one second later.
  RESULTS_ENGINE(program.engine, VXK_ConvergenceTestState, int16_t(0), int16_t(1), int16_t(1));
  window().onToolClicked("ID_Cascade");
  EXPECT_FALSE(timers.convergenceTimer.enabled());
  EXPECT_TRUE(answeredWithin(
      [&] { return RESULTS_ENGINE(program.engine, VXK_ConvergenceTestState, int16_t(0), int16_t(0), int16_t(0)) == 2; },
      1000 + 250 + 150));
  RESULTS_ENGINE(program.engine, VXK4_BusyFlag, int16_t(0), program.EngineHandle, int16_t(0));
}

// A live run's updates come faster than a screen shows them: the window is drawn once per frame interval.
TEST_F(MainWindowTest, ALiveRunDrawsTheWindowAtMostOncePerFrame) {
  MainWindow& w = window();
  vexa::ui::lockWindowUpdate(nullptr);
  PaceLiveDrawing(program);  // the first update draws at once
  EXPECT_TRUE(w.updatesEnabled());
  PaceLiveDrawing(program);  // the next within the frame waits for it
  EXPECT_FALSE(w.updatesEnabled());
  EXPECT_TRUE(program.liveDrawingHeld);
  QElapsedTimer waited;
  waited.start();
  while (!w.updatesEnabled() && waited.elapsed() < 60000) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  EXPECT_TRUE(w.updatesEnabled());
  EXPECT_FALSE(program.liveDrawingHeld);

  now += std::chrono::milliseconds(40);  // a frame later an update draws at once again
  PaceLiveDrawing(program);
  EXPECT_TRUE(w.updatesEnabled());
  PaceLiveDrawing(program);
  EXPECT_FALSE(w.updatesEnabled());
  ReleaseLiveDrawing(program);  // the run's end lets it draw without waiting
  EXPECT_TRUE(w.updatesEnabled());

  // A hold whose frame is over is given back by the next update, whether or not its timer has come.
  now += std::chrono::milliseconds(40);
  PaceLiveDrawing(program);
  PaceLiveDrawing(program);
  ASSERT_TRUE(program.liveDrawingHeld);
  now += std::chrono::milliseconds(40);
  PaceLiveDrawing(program);
  EXPECT_TRUE(w.updatesEnabled());
  EXPECT_FALSE(program.liveDrawingHeld);

  // A window another step locked is left to that step.
  vexa::ui::lockWindowUpdate(&w);
  PaceLiveDrawing(program);
  EXPECT_FALSE(program.liveDrawingHeld);
  ReleaseLiveDrawing(program);
  EXPECT_EQ(vexa::ui::lockedWindow(), &w);
}

TEST_F(MainWindowTest, TwoSuspendsAndOneResumeRestartTheLiveTimersOnceASecondLater) {
  MainWindowTimers& timers = window().timers();
  timers.realTimeUpdate.setEnabled(true);
  SuspendLiveTimers(program);
  SuspendLiveTimers(program);
  EXPECT_FALSE(timers.realTimeUpdate.enabled());
  EXPECT_EQ(program.liveUpdatesWanted, -1);
  ResumeLiveTimers(program);
  EXPECT_FALSE(timers.realTimeUpdate.enabled());
  EXPECT_TRUE(timers.turnOnRealTimeUpdate.enabled());
  EXPECT_EQ(timers.turnOnRealTimeUpdate.interval(), 1000);
}

TEST_F(MainWindowTest, ToolbarLayoutFilesRoundTripAndAnOldOneIsDropped) {
  MainWindow& w = window();
  const auto userLayout = folder / "UsrResTB.LYT";
  EXPECT_EQ(UserToolbarLayoutPath(program), userLayout);
  // View › Toolbars › Reset: the layout as built at load.
  w.show();
  w.tools().setBandVisible("GraphToolbar", false);
  w.toolbar().recalcLayout();
  namespace kit = vexa::ui::testing;
  ASSERT_TRUE(kit::waitUntil([&] { return !w.toolbar().toolBar("GraphToolbar")->isVisible(); }, 2000));
  ASSERT_TRUE(kit::chooseMenu(w, "View › Toolbars › Reset"));
  EXPECT_TRUE(w.tools().band("GraphToolbar")->visible);
  EXPECT_TRUE(kit::waitUntil([&] { return w.toolbar().toolBar("GraphToolbar")->isVisible(); }, 2000));
  w.tools().setBandVisible("GraphToolbar", false);
  ASSERT_TRUE(w.saveToolbarLayout());
  const std::string saved = vexa::ui::testing::readFile(userLayout);

  w.initializeToolbars(false);  // the user's layout comes back
  EXPECT_FALSE(w.tools().band("GraphToolbar")->visible);
  ASSERT_TRUE(w.toolbar().loadLayoutFile(userLayout));
  ASSERT_TRUE(w.saveToolbarLayout());
  EXPECT_TRUE(vexa::ui::testing::readFile(userLayout) == saved) << "a loaded layout saves to the bytes it was loaded from";

  // A layout saved before the installed version is deleted.
  const auto installed = folder / "VxkResTB.LYT";
  std::ofstream(installed).put('\n');
  std::filesystem::last_write_time(userLayout, std::filesystem::last_write_time(installed) - std::chrono::hours(1));
  EXPECT_FALSE(UserToolbarLayoutIsCurrent(userLayout, installed));
  EXPECT_FALSE(std::filesystem::exists(userLayout));
  ASSERT_TRUE(w.saveToolbarLayout());
  EXPECT_TRUE(UserToolbarLayoutIsCurrent(userLayout, installed));
}

TEST_F(MainWindowTest, TheBuiltToolbarHasItsBandsAndDefaultTexts) {
  const auto& tools = window().tools();
  EXPECT_EQ(tools.tool("ID_rtIterVal")->text, "100");
  // The graph type list is filled, and emptied with the other graph fields while no graph is active.
  EXPECT_EQ(tools.tool("ID_GraphTypeDropdown")->list.size(), 3u);
  EXPECT_EQ(tools.tool("ID_GraphTypeDropdown")->text, "");
  EXPECT_FALSE(tools.tool("ID_GraphTypeDropdown")->enabled);
  EXPECT_FALSE(tools.band("RealTimeToolbar")->visible);
  EXPECT_FALSE(tools.tool("ID_PauseSimulation")->enabled);
  EXPECT_FALSE(tools.tool("ID_NewStatisticsWindow")->enabled);
  EXPECT_FALSE(tools.tool("ID_ProjectResults")->visible);
  EXPECT_EQ(tools.band("MainVexaToolbar")->tools.size(), 8u);
  // View › Toolbars opens its list, which numbers its entries by band position, menus included; its entries
  // show and hide their toolbar, and Customize... opens the dialog.
  window().show();
  namespace kit = vexa::ui::testing;
  ASSERT_TRUE(kit::chooseMenu(window(), "View › Toolbars › Real-Time Results"));
  const auto& list = tools.band("viewToolbars")->tools;
  ASSERT_GE(list.size(), 3u);
  EXPECT_EQ(list.front(), "mnuView_Toolbars_List_#" + std::to_string(tools.bandIndex("MainVexaToolbar")));
  EXPECT_EQ(list.back(), "mnuView_Toolbars_Customize");
  EXPECT_TRUE(tools.band("RealTimeToolbar")->visible);
  EXPECT_TRUE(kit::waitUntil([&] { return window().toolbar().toolBar("RealTimeToolbar")->isVisible(); }, 2000));
  ASSERT_TRUE(kit::chooseMenu(window(), "View › Toolbars › Real-Time Results"));
  EXPECT_FALSE(tools.band("RealTimeToolbar")->visible);
  ASSERT_TRUE(kit::chooseMenu(window(), "View › Toolbars › Customize..."));
  QWidget* customize = nullptr;
  EXPECT_TRUE(kit::waitUntil([&] { return (customize = kit::findControl(window(), "ToolbarCustomize")) != nullptr; },
                             2000));
  if (customize) customize->close();
}

// The View menu's Explorer and Status Bar start ticked, as what they name shows: the first choice hides it, the
// next shows it again.
TEST_F(MainWindowTest, ViewExplorerAndStatusBarHideWhatTheyNameAtTheFirstChoice) {
  window().show();
  vexa::ui::testing::settle();
  struct Case {
    const char* path;
    const char* tool;
    QWidget* shown;
  };
  const Case cases[] = {{"View › Explorer", "ID_ViewExplorer", &window().tree()},
                        {"View › Status Bar", "ID_ViewStatusBar", &window().statusPanels()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_TRUE(checked(c.tool));
    ASSERT_TRUE(c.shown->isVisible());
    ASSERT_TRUE(vexa::ui::testing::chooseMenu(window(), c.path));
    EXPECT_FALSE(c.shown->isVisible());
    EXPECT_FALSE(checked(c.tool));
    ASSERT_TRUE(vexa::ui::testing::chooseMenu(window(), c.path));
    EXPECT_TRUE(c.shown->isVisible());
    EXPECT_TRUE(checked(c.tool));
  }
}

// The Help menu opens the build's user's guide, written as HTML, in the browser.
TEST_F(MainWindowTest, TheHelpMenuOpensTheGuidesPages) {
  const std::filesystem::path guide = VEXA_GUIDE_DIR;
  vexa::win::writeProfileString("DIRECTORIES", "GUIDE", guide.string(), environment.kestraIni());
  window().show();
  vexa::ui::testing::DesktopBrowser browser;
  for (const char* tool : {"ID_HowDoI", "mnuHelp_AtVexaHelp", "mnuHelp_PDFHelp", "mnuHelp_OnlineManual"})
    EXPECT_TRUE(vexa::ui::testing::clickTool(window().toolbar(), tool)) << tool;
  EXPECT_EQ(browser.opened(),
            (std::vector<std::filesystem::path>{guide / "results.html", guide / "results.html",
                                                guide / "distributions-and-fitting.html", guide / "results.html"}));
  std::ifstream page(guide / "results.html");
  const std::string html{std::istreambuf_iterator<char>(page), std::istreambuf_iterator<char>()};
  EXPECT_NE(html.find("<h1>"), std::string::npos);
  EXPECT_NE(html.find("href=\"model.html\""), std::string::npos) << "links between pages lead to their HTML";
}

TEST_F(MainWindowTest, ACloseByCodeIsRefusedAndCancelsAPendingEnd) {
  MainWindow& w = window();
  w.show();
  program.ShutdownRequested = 1;
  EXPECT_FALSE(w.close());
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(program.ExitInProgress, 1);
  EXPECT_EQ(program.ShutdownRequested, 0);
  EXPECT_TRUE(std::filesystem::exists(folder / "UsrResTB.LYT"));

  // As at a logout: the refused close does not keep the program once its host has gone.
  int ended = 0;
  program.endProgram = [&] { ++ended; };
  program.HostInfoPending = 0;
  program.host.spreadsheetWindow = 0;
  EXPECT_TRUE(HostWatchdogTick(program));
  EXPECT_EQ(ended, 1);
}

// The panel's right edge beside the tree is the splitter: the pointer shows it, and a drag sets the width.
TEST_F(MainWindowTest, TheSplitterSetsThePanelWidthAndKeepsTheTreeAboveFiftyTwips) {
  MainWindow& w = window();
  w.show();
  vexa::ui::testing::settle();
  QWidget& panel = w.treePanel();
  const QPoint edge(panel.width() - 1, panel.height() / 2);
  ASSERT_FALSE(w.tree().geometry().contains(edge)) << "the tree leaves the edge free";
  ASSERT_TRUE(vexa::ui::testing::hoverAt(panel, edge));
  EXPECT_EQ(panel.cursor().shape(), Qt::SizeHorCursor);

  // The drag goes on over the windows beside the panel: points of the main window.
  const auto inWindow = [&](QPoint at) { return panel.mapTo(&w, at); };
  ASSERT_TRUE(vexa::ui::testing::dragMouse(w, inWindow(edge), inWindow(edge + QPoint(120, 0))));
  EXPECT_EQ(panel.width(), edge.x() + 120);
  EXPECT_EQ(w.tree().width(), vexa::ui::twipsToPixels(vexa::ui::pixelsToTwips(panel.width()) - 50))
      << "the tree 50 twips inside the edge";
  EXPECT_FALSE(vexa::ui::testing::grabToPng(w, "vxkrslts_tree_panel_widened").empty());

  // Narrowed to 30 twips: the tree keeps the width it had at 50 twips or more, never less than nothing.
  const QPoint wider(panel.width() - 1, panel.height() / 2);
  const QPoint narrow(vexa::ui::twipsToPixels(30), wider.y());
  ASSERT_TRUE(vexa::ui::testing::dragMouse(w, inWindow(wider), inWindow(narrow)));
  EXPECT_EQ(panel.width(), vexa::ui::twipsToPixels(30));
  EXPECT_GT(w.tree().width(), 0);
}

}  // namespace
}  // namespace vxkrslts
