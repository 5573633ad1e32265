// The convergence monitor against a scripted engine: the handshake, the counting against the threshold,
// the highlights and auto-stop.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QTableWidget>

#include <algorithm>
#include <array>
#include <climits>
#include <bit>
#include <deque>

#include <vexa/ui/testing.h>

#include "vxkrslts/stats/convergence_monitor.h"
#include "vxkrslts/stats/convergence_window.h"

namespace vxkrslts {
namespace {

// An engine that requests a test on every tick and hands out the next scripted changes.
class ScriptedConvergenceEngine : public ConvergenceEngine {
 public:
  bool busy() override { return running; }
  void simStats(int32_t& simulation, int32_t& done) override {
    simulation = simulationNumber;
    done = iterations;
  }
  int16_t testState() override { return state; }
  void setTestState(int16_t value) override {
    state = value;
    states.push_back(value);
    if (value == 2 && released == Released{}) released = stopped ? Released::Stopped : Released::GoingOn;
  }
  std::vector<float> testConvergence(int32_t outputs) override {
    ++tests;
    std::vector<float> values;
    const float change = changes.empty() ? 0 : changes.front();
    if (!changes.empty()) changes.pop_front();
    for (int32_t i = 0; i < std::min(outputs, testedOutputs); ++i) {
      values.insert(values.end(), statistics.begin(), statistics.end());
      values.insert(values.end(), {change, change, change});
    }
    return values;
  }
  void testDone() override { ++done; }
  void stopSimulation() override { stopped = true; }

  bool running = true, stopped = false;
  // How the driver found the run when its first wait ended: it reads the stop right after the answer.
  enum class Released { GoingOn = 1, Stopped } released{};
  int16_t state = 1;
  int32_t simulationNumber = 1, iterations = 1000;
  int tests = 0, done = 0;
  int32_t testedOutputs = INT32_MAX;  // the outputs after these get no values, as outputs without a valid one
  std::deque<float> changes;
  std::array<float, 4> statistics{1, 9, 5, 2};  // minimum, maximum, mean, standard deviation
  std::vector<int16_t> states;
};

class ConvergenceMonitorTest : public ::testing::Test {
 protected:
  ConvergenceMonitor::Tick requestAndTick() {
    engine.state = 1;
    return monitor.tick();
  }

  ScriptedConvergenceEngine engine;
  NumberTexts texts{"."};
  ConvergenceMonitor monitor{engine, texts};
};

TEST_F(ConvergenceMonitorTest, ChangesWithinTheThresholdTwiceInARowConverge) {
  monitor.start({"Profit"}, {.monitor = true, .thresholdPercent = 1.5F, .autoStop = false});
  const struct {
    float change;
    int16_t count;
    bool highlighted;
    const char* text;
  } steps[] = {{0.015F, 1, false, "1.5%"},
               {0.0151F, 0, false, "1.51%"},
               {0.01F, 1, false, "1%"},
               {-0.012F, 2, true, "-1.2%"},
               {0.3F, 0, false, "30%"}};
  for (const auto& step : steps) {
    engine.changes.push_back(step.change);
    EXPECT_EQ(requestAndTick(), ConvergenceMonitor::Tick::Running);
    EXPECT_EQ(monitor.counter(1, 1), step.count) << step.change;
    EXPECT_EQ(monitor.rows()[1].highlighted[4], step.highlighted) << step.change;
    EXPECT_EQ(monitor.rows()[1].cells[4], step.text);
    EXPECT_EQ(monitor.rows()[1].cells[1], step.highlighted ? "Smile" : "Frown");
    EXPECT_EQ(engine.state, 2);  // the driver goes on
  }
  EXPECT_EQ(monitor.rows()[1].cells[8], "5");
  EXPECT_FALSE(engine.stopped);
}

TEST_F(ConvergenceMonitorTest, AutoStopEndsTheRunOnceEveryOutputHasConverged) {
  monitor.start({"Profit", "Cost"},
                {.monitor = true, .thresholdPercent = 1, .autoStop = true, .iterationsPerSimulation = 500});
  engine.changes = {0.001F, 0.002F};
  EXPECT_EQ(requestAndTick(), ConvergenceMonitor::Tick::Running);
  EXPECT_FALSE(engine.stopped);
  engine.iterations = 321;
  engine.released = {};
  EXPECT_EQ(requestAndTick(), ConvergenceMonitor::Tick::Stopped);
  EXPECT_TRUE(engine.stopped);
  EXPECT_EQ(engine.released, ScriptedConvergenceEngine::Released::Stopped) << "the driver went on past the converged test";
  EXPECT_EQ(monitor.headingPicture(), "Tall_Smile");
  EXPECT_EQ(monitor.counter(4, 2), 1);
  EXPECT_EQ(monitor.simulationCount(), 1);
  EXPECT_EQ(monitor.iterationCount(), 321);
  EXPECT_EQ(engine.state, 2);
}

TEST_F(ConvergenceMonitorTest, WithoutAutoStopTheRunGoesOn) {
  monitor.start({"Profit"}, {.monitor = true, .thresholdPercent = 1, .autoStop = false});
  for (int i = 0; i < 4; ++i) EXPECT_EQ(requestAndTick(), ConvergenceMonitor::Tick::Running);
  EXPECT_EQ(monitor.headingPicture(), "Tall_Smile");
  EXPECT_FALSE(engine.stopped);
}

TEST_F(ConvergenceMonitorTest, WithoutMonitoringARequestIsAnsweredAtOnce) {
  monitor.start({"Profit"}, {.monitor = false, .thresholdPercent = 1, .autoStop = true});
  EXPECT_EQ(requestAndTick(), ConvergenceMonitor::Tick::Running);
  EXPECT_EQ(engine.state, 2);
  EXPECT_EQ(engine.tests, 0);
  EXPECT_EQ(monitor.rows()[1].cells[4], "");
}

// The monitor is asked at every handshake of a run; its rows (and so its window) change only with a test.
TEST_F(ConvergenceMonitorTest, TheShownTestsCountOnlyTests) {
  monitor.start({"Profit"}, {.monitor = true, .thresholdPercent = 1.5F, .autoStop = false});
  const int32_t before = monitor.testsShown();
  engine.state = 2;  // answered: nothing requested
  EXPECT_EQ(monitor.tick(), ConvergenceMonitor::Tick::Running);
  EXPECT_EQ(monitor.testsShown(), before);
  EXPECT_EQ(requestAndTick(), ConvergenceMonitor::Tick::Running);
  EXPECT_EQ(monitor.testsShown(), before + 1);
}

// A request before any run was started asks the engine to test no output, and is answered.
TEST_F(ConvergenceMonitorTest, ARequestBeforeAnyStartTestsNoOutput) {
  engine.changes = {0.5F};
  EXPECT_EQ(requestAndTick(), ConvergenceMonitor::Tick::Running);
  EXPECT_EQ(engine.tests, 1);
  EXPECT_EQ(engine.state, 2);
  EXPECT_EQ(monitor.rows().size(), 1U);
}

// No earlier test (99, or the engine's error marker after its first test): blank early in the run and not
// below the threshold, counted as no change once the run is well under way.
TEST_F(ConvergenceMonitorTest, AChangeWithoutEarlierTestIsBlankThenNone) {
  for (const float noEarlierTest : {99.0F, std::bit_cast<float>(0xFFFFFFFFU)}) {
    SCOPED_TRACE(noEarlierTest);
    monitor.start({"Profit"}, {.monitor = true, .thresholdPercent = 1, .autoStop = false, .testInterval = 100});
    engine.iterations = 200;
    engine.changes = {noEarlierTest, noEarlierTest};
    requestAndTick();
    for (const int column : {3, 4, 5}) EXPECT_EQ(monitor.rows()[1].cells[static_cast<std::size_t>(column)], " ");
    EXPECT_EQ(monitor.counter(1, 1), 0);
    engine.iterations = 201;
    requestAndTick();
    EXPECT_EQ(monitor.rows()[1].cells[4], "0%");
    EXPECT_EQ(monitor.counter(1, 1), 1);
  }
}

// An output's statistics reach the largest float: every one is shown, and only an output the engine left
// without values shows blanks and does not converge.
TEST_F(ConvergenceMonitorTest, StatisticsUpToTheLargestFloatAreShown) {
  monitor.start({"Large", "Untested"}, {.monitor = true, .thresholdPercent = 1, .autoStop = false});
  engine.statistics = {1e38F, 3.4028235e38F, 2.2e38F, 1e38F};
  engine.testedOutputs = 1;
  engine.changes = {0, 0};
  requestAndTick();
  requestAndTick();
  const std::array<const char*, 4> shown{"1E+38", "3.402823E+38", "2.2E+38", "1E+38"};
  for (std::size_t j = 0; j < 4; ++j) {
    EXPECT_EQ(monitor.rows()[1].cells[6 + j], shown[j]) << j;
    EXPECT_EQ(monitor.rows()[2].cells[6 + j], " ") << j;
  }
  EXPECT_EQ(monitor.rows()[1].cells[1], "Smile");
  EXPECT_EQ(monitor.rows()[2].cells[1], "Frown");
}

TEST_F(ConvergenceMonitorTest, TheEndOfARunLeavesItsCounts) {
  monitor.start({"Profit"}, {.monitor = true, .iterationsPerSimulation = 500});
  engine.running = false;
  engine.simulationNumber = 3;
  engine.iterations = 120;
  engine.state = 0;
  EXPECT_EQ(monitor.tick(), ConvergenceMonitor::Tick::Ended);
  EXPECT_EQ(monitor.simulationCount(), 3);
  EXPECT_EQ(monitor.iterationCount(), 500);
  EXPECT_EQ(monitor.lastSimulationIterations(), 120);
  EXPECT_EQ(engine.state, 2);
}

// The window over the monitor: its list and check box decide the next tick; its grid shows the tests.
TEST_F(ConvergenceMonitorTest, TheWindowShowsTheTestsAndSetsThresholdAndAutoStop) {
  vexa::ui::testing::application();
  ConvergenceWindow window;
  window.resize(760, 200);
  window.layOut({"B5", "B6"}, {"Profit", "Cost"}, false);
  QTableWidget& grid = window.grid();
  ASSERT_EQ(grid.rowCount(), 3);
  EXPECT_EQ(grid.item(0, 0)->text(), "Cell");
  EXPECT_EQ(grid.item(0, 3)->text(), "% Chg in Perc%");
  EXPECT_EQ(grid.item(2, 2)->text(), "Cost");
  EXPECT_EQ(grid.item(0, 1)->data(Qt::UserRole).toString(), "Tall_Frown");
  auto* threshold = vexa::ui::testing::findControl<QComboBox>(window, "convergencePercent");
  auto* autoStop = vexa::ui::testing::findControl<QCheckBox>(window, "chkAutoStop");
  ASSERT_TRUE(threshold && autoStop);
  EXPECT_EQ(threshold->currentText(), "1.5%");

  monitor.start({"Profit", "Cost"}, {.monitor = true, .thresholdPercent = 1, .autoStop = false});
  threshold->setCurrentText("2.5%");
  autoStop->setChecked(true);
  // 2 % is within 2.5 %: two such tests converge both outputs, and auto-stop ends the run.
  engine.changes = {0.02F, 0.02F};
  for (const auto expected : {ConvergenceMonitor::Tick::Running, ConvergenceMonitor::Tick::Stopped}) {
    window.applySettings(monitor);
    EXPECT_EQ(requestAndTick(), expected);
    window.refresh(monitor);
  }
  EXPECT_TRUE(engine.stopped);
  EXPECT_EQ(grid.item(1, 4)->text(), "2%");
  EXPECT_EQ(grid.item(1, 8)->text(), "5");
  EXPECT_EQ(grid.item(1, 1)->data(Qt::UserRole).toString(), "Smile");
  EXPECT_EQ(grid.item(0, 1)->data(Qt::UserRole).toString(), "Tall_Smile");
  EXPECT_EQ(grid.item(1, 2)->background(), window.palette().highlight());

  // An empty list text keeps the threshold.
  threshold->setCurrentText("");
  monitor.setThresholdPercent(4);
  window.applySettings(monitor);
  window.show();
  EXPECT_FALSE(vexa::ui::testing::grabToPng(window, "vxkrslts_convergence_monitor").empty());
}

// Figures of any size show whole: the columns take them, and the child window grows to its grid where the
// frame has room, so that no scroll bar hides the last columns.
TEST_F(ConvergenceMonitorTest, TheFiguresShowWholeWithoutAScrollBar) {
  vexa::ui::testing::application();
  QMdiArea area;
  area.resize(1200, 400);
  auto* window = new ConvergenceWindow;
  QMdiSubWindow* holder = area.addSubWindow(window);
  holder->setGeometry(0, 0, 560, 260);
  area.show();
  window->layOut({"B14", "B15"}, {"Profit year 1", "NPV"}, false);
  monitor.start({"Profit year 1", "NPV"}, {.monitor = true, .thresholdPercent = 1.5F});
  engine.statistics = {-47957.125F, 1654321.5F, 123456.789F, 98765.4321F};
  engine.changes = {0.0123456F, -0.0234567F};
  for (int test = 0; test < 2; ++test) {
    requestAndTick();
    window->refresh(monitor);
  }
  vexa::ui::testing::settle();
  QTableWidget& grid = window->grid();
  const QFontMetrics metrics(grid.font());
  for (int r = 1; r < grid.rowCount(); ++r)  // below the headings, which wrap
    for (int c = 2; c < grid.columnCount(); ++c)
      EXPECT_GE(grid.columnWidth(c), metrics.horizontalAdvance(grid.item(r, c)->text())) << r << "," << c;
  EXPECT_FALSE(grid.horizontalScrollBar()->isVisible());
  EXPECT_LE(holder->geometry().right(), area.viewport()->width());
  EXPECT_FALSE(vexa::ui::testing::grabToPng(area, "vxkrslts_convergence_figures_whole").empty());
}

}  // namespace
}  // namespace vxkrslts
