// The windows of a run in `vexa open` on a desktop, as the user meets them: the keys of the spreadsheet window
// while a run goes on, the progress window beside the results window's tools, the results window kept painted
// during a live run, and the question before a run, whose No runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <vexa/automation/dispatch.h>
#include <vexa/host/host.h>
#include <vexa/host/workbook.h>
#include <vexa/ui/testing.h>

#include "desktop_book_test.h"
#include "open_and_simulate.h"
#include "window_run.h"

namespace vexa::e2e {
namespace {

using vexa::automation::get;
using vexa::automation::put;
using vexa::automation::Variant;
using vexa::ui::testing::DesktopWindow;
using vexa::ui::testing::waitUntil;

constexpr char kResultsTitle[] = "VEXA - Results";
constexpr char kProgressTitle[] = "Simulating...";
// The halt question's box is captioned with the progress window's button.
constexpr char kHaltTitle[] = "Cancel";
// How long a window may take to be framed and placed, or to become the active one after a click.
constexpr int kSettleMs = 20000;

class RunWindowsDesktopTest : public DesktopBookTest {
 protected:
  // The example book set to `iterations`, kept as long_run.xlsx in the test's folder, and opened.
  // With `realTimeEvery` above 0 the run updates its results in real time every so many iterations, and with
  // `convergence` the convergence monitor tests them as often.
  std::filesystem::path OpenRunBook(int iterations, int realTimeEvery = 0, bool convergence = false) {
    const auto book = environment_.windowsDirectory() / "long_run.xlsx";
    vxkrslts::testing::ExampleBookWithNames(
        VEXA_SOURCE, book,
        {{"VexaHasSettings", "=TRUE"},
         {"VexaNumIterations", "=" + std::to_string(iterations)},
         {"VexaRealTimeResults", realTimeEvery > 0 ? "=TRUE" : "=FALSE"},
         {"VexaMonitorConvergence", convergence ? "=TRUE" : "=FALSE"},
         {"VexaResultsUpdateFreq", "=" + std::to_string(std::max(realTimeEvery, 100))}});
    EXPECT_TRUE(OpenBook(book));
    EXPECT_TRUE(desktop_->waitForWindow(kResultsTitle, kLimitMs)) << desktop_->describe();
    return book;
  }

  std::optional<DesktopWindow> ShowSpreadsheetWindow() {
    if (!Click("tool\tID_ShowExcelWindow")) return std::nullopt;
    return desktop_->waitForWindow("Vexa - long_run.xlsx", kLimitMs);
  }

  // The screen's picture of the shown thing: empty when a window covers part of it or it is not shown.
  QImage Painted(const std::string& what, const std::string& title) {
    const QRect place = Place(what);
    if (place.isEmpty() || !Uncovered(title).contains(place)) return {};
    return desktop_->grab().copy(place);
  }

  // The iterations the results window's iteration panel holds ("n of m"), as the program says; -1 when not shown.
  long HeldIterations() {
    const auto snapshot = SnapshotOf(kResultsTitle);
    if (!snapshot) return -1;
    const auto at = snapshot->find("\tIter#\t");
    return at == std::string::npos ? -1 : std::atol(snapshot->c_str() + at + 7);
  }
};

// Ctrl+S, which the File menu shows beside Save, saves the book; Esc pressed in the spreadsheet window while a run
// goes on asks whether to halt it, as Esc in the progress window does.
TEST_F(RunWindowsDesktopTest, TheSpreadsheetWindowTakesCtrlSAndEscDuringARun) {
  const auto book = OpenRunBook(20000000);
  const auto sheet = ShowSpreadsheetWindow();
  ASSERT_TRUE(sheet) << desktop_->describe();
  // A change the file does not hold yet (a save of an unchanged book leaves its file alone).
  auto workbook = get(*excel_, "Workbooks", {int32_t(1)}).toObject();
  auto first = get(*get(*workbook, "Worksheets").toObject(), "Item", {int32_t(1)}).toObject();
  put(*get(*first, "Range", {"D2"}).toObject(), "Value", Variant(42.0));
  const auto before = std::filesystem::last_write_time(book);
  ASSERT_TRUE(Activate(sheet->title)) << desktop_->describe();
  desktop_->key("ctrl+s");
  EXPECT_TRUE(waitUntil([&] { return std::filesystem::last_write_time(book) != before; }, kLimitMs))
      << "Ctrl+S saved nothing";
  vexa::host::Host host;
  EXPECT_EQ(host.openWorkbook(book).sheets().front()->value(1, 3), vexa::host::Value(42.0)) << "D2 as saved";

  ASSERT_TRUE(ClickEnabled(kResultsTitle, "ID_VexaSimulate"));
  auto progress = desktop_->waitForWindow(kProgressTitle, kLimitMs);
  ASSERT_TRUE(progress) << desktop_->describe();
  // The progress window leaves the results window's tools free, the run's Pause and Stop above all, once the
  // window system has framed it.
  EXPECT_TRUE(waitUntil(
      [&] {
        progress = desktop_->window(kProgressTitle);
        return progress && desktop_->workArea().contains(progress->frame);
      },
      kSettleMs));
  ASSERT_TRUE(progress) << desktop_->describe();
  for (const char* tool : {"ID_StartSimulation", "ID_PauseSimulation", "ID_StopSimulation", "ID_rtOnOff",
                           "ID_ConvergenceMonitor", "ID_SimSettings", "ID_ShowExcelWindow"}) {
    const QRect place = Place(std::string("tool\t") + tool);
    EXPECT_FALSE(place.isEmpty()) << tool << " not shown";
    EXPECT_FALSE(place.intersects(progress->frame)) << tool << " under the progress window";
  }
  KeepScreen("progress-window-beside-the-tools");
  // The run brings the results window over the spreadsheet window: the user drags it down by its title bar.
  ASSERT_TRUE(waitUntil(
      [&] {
        const auto results = desktop_->window(kResultsTitle);
        if (results && results->frame.top() < desktop_->screenSize().height() / 3) {
          const QPoint title(results->frame.center().x(), (results->frame.top() + results->client.top()) / 2);
          desktop_->drag(title, title + QPoint(0, results->frame.height() / 2));
        }
        return Activate(sheet->title, kSettleMs);
      },
      kLimitMs))
      << desktop_->describe();
  desktop_->key("Escape");
  const auto halt = desktop_->waitForWindow(kHaltTitle, kLimitMs);
  KeepScreen("spreadsheet-window-escape");
  ASSERT_TRUE(halt) << desktop_->describe();
  EXPECT_EQ(halt->pid, host_.processId());
  // Yes halts the run: its progress window goes.
  ASSERT_TRUE(IsActive(kHaltTitle)) << desktop_->describe();
  desktop_->key("alt+y");
  EXPECT_TRUE(waitUntil([&] { return !desktop_->window(kProgressTitle); }, kLimitMs)) << desktop_->describe();
}

// Two threads that keep two processors busy while they live: the run and the window's drawing compete with them as
// on a loaded machine (a machine of two processors, as CI's, is then busy throughout).
class BusyProcessors {
 public:
  BusyProcessors() {
    for (int i = 0; i < 2; ++i)
      threads_.emplace_back([this] {
        while (!stop_) {
        }
      });
  }
  ~BusyProcessors() {
    stop_ = true;
    for (std::thread& thread : threads_) thread.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

// A run with real-time results and the convergence monitor, started where the summary list shows the run before,
// keeps the results window painted on a busy machine with the mouse going over the window: the screen's iteration
// panel shows one count after another while the run goes on, and the summary list on the screen is no longer the
// run before's. The screen alone is the judge: a window whose drawing is held shows what it drew before.
TEST_F(RunWindowsDesktopTest, ARealTimeRunKeepsTheResultsWindowPainted) {
  constexpr int kIterations = 20000000;
  OpenRunBook(kIterations, 100, true);
  const auto running = [&] { return desktop_->window(kProgressTitle).has_value(); };
  // The run before: stopped by the user once it has counted; its summary stays.
  ASSERT_TRUE(ClickEnabled(kResultsTitle, "ID_VexaSimulate"));
  ASSERT_TRUE(waitUntil([&] { return running() && HeldIterations() > 0; }, kLimitMs)) << desktop_->describe();
  ASSERT_TRUE(Click("tool\tID_StopSimulation"));
  // Its question, "Stop Simulation?", captioned with the program's name.
  ASSERT_TRUE(
      waitUntil([&] { return desktop_->window("VEXA") && desktop_->window("VEXA")->title == "VEXA"; }, kLimitMs))
      << desktop_->describe();
  ASSERT_TRUE(IsActive("VEXA")) << desktop_->describe();
  desktop_->key("Return");
  ASSERT_TRUE(waitUntil([&] { return !running(); }, kLimitMs)) << desktop_->describe();
  QImage before;
  ASSERT_TRUE(waitUntil([&] { return !(before = Painted("control\tInputList", kResultsTitle)).isNull(); }, kLimitMs))
      << "the summary list of the run before is not in sight: " << desktop_->describe();
  KeepScreen("real-time-run-before");

  const BusyProcessors busy;
  ASSERT_TRUE(ClickEnabled(kResultsTitle, "ID_VexaSimulate"));
  ASSERT_TRUE(waitUntil(running, kLimitMs)) << desktop_->describe();
  const auto window = desktop_->window(kResultsTitle);
  ASSERT_TRUE(window);
  constexpr int kCounts = 5;
  std::vector<QImage> counts;
  bool summaryRenewed = false;
  long held = 0;
  int passes = 0, covered = 0;
  std::string outOfSight;  // why the panel was out of sight at the last such look
  const bool painted = waitUntil(
      [&] {
        // The pointer crosses the tree panel, as a user's hand does while watching.
        const QPoint tree = window->client.topLeft() + QPoint(60, 200 + 40 * (++passes % 5));
        desktop_->moveMouse(tree);
        desktop_->moveMouse(tree + QPoint(40, 20));
        const QImage panel = Painted("control\tIterNum", kResultsTitle);
        const QImage summary = Painted("control\tInputList", kResultsTitle);
        held = HeldIterations();
        // Counted only while the run goes on: its end paints the window whatever happened before.
        if (!running() || held >= kIterations) return false;
        if (panel.isNull()) {
          ++covered;
          const QRect place = Place("control\tIterNum");
          outOfSight = "the panel at " + std::to_string(place.x()) + "," + std::to_string(place.y()) + " " +
                       std::to_string(place.width()) + "x" + std::to_string(place.height()) + ", the windows " +
                       desktop_->describe();
        }
        if (!panel.isNull() && (counts.empty() || panel != counts.back())) counts.push_back(panel);
        summaryRenewed = summaryRenewed || (!summary.isNull() && summary != before);
        return static_cast<int>(counts.size()) >= kCounts && summaryRenewed;
      },
      kLimitMs);
  KeepScreen("real-time-run");
  EXPECT_TRUE(painted) << "while the run went on to " << held << " iterations the screen showed " << counts.size()
                       << " different iteration panels in " << passes << " looks (" << covered
                       << " with the panel out of sight" << (outOfSight.empty() ? "" : ", the last: " + outOfSight)
                       << ")"
                       << (summaryRenewed ? "" : " and the summary list of the run before");
}

// The question before a run in a session whose model program was started by the results window's Settings… and
// never showed its window: the first run leaves results its project has not saved, so each Start after Update Real
// Time was ticked in Settings… asks "Save current VEXA model and results before simulating?", and No runs, answered
// by a click on the button and by its key. Each run is stopped once its progress window shows: live, it goes on
// far longer than the test.
TEST_F(RunWindowsDesktopTest, NoToTheQuestionBeforeARunRuns) {
  using vxkrslts::testing::BookSetting;
  using vxkrslts::testing::EndedRunStatus;
  // The caption of the question, and of the results window's "Stop Simulation?".
  constexpr char kBox[] = "VEXA";
  const auto shown = [&](const std::string& title) {
    const auto all = desktop_->windows();
    return std::any_of(all.begin(), all.end(), [&](const DesktopWindow& w) { return w.shown && w.title == title; });
  };
  const auto running = [&] { return desktop_->window(kProgressTitle).has_value(); };
  const auto openSettings = [&] { return Click("tool\tID_SimSettings") && IsActive("Simulation Settings"); };
  ASSERT_TRUE(OpenBook(ExampleBook()));
  ASSERT_TRUE(desktop_->waitForWindow(kResultsTitle, kLimitMs)) << desktop_->describe();

  // Settings…: 3,000,000 iterations typed in, OK clicked; a run of them left to end.
  ASSERT_TRUE(openSettings()) << Describe();
  ASSERT_TRUE(TypeInto("Simulation Settings", "ComboIterations", "3000000")) << Describe();
  ASSERT_TRUE(Click("control\tCommandOK"));
  ASSERT_TRUE(waitUntil([&] { return BookSetting(*excel_, "VexaNumIterations") == "=3000000"; }, kLimitMs))
      << BookSetting(*excel_, "VexaNumIterations");
  ASSERT_TRUE(ClickEnabled(kResultsTitle, "ID_VexaSimulate"));
  ASSERT_EQ(EndedRunStatus(*excel_, kLimitMs), Variant(0.0));

  // Settings… again: Update Real Time ticked by a click on its box, OK clicked.
  ASSERT_TRUE(openSettings()) << desktop_->describe();
  ASSERT_TRUE(Click("tab\tMonitoring"));
  const QRect realTime = Place("control\tCheckRealTime");
  ASSERT_FALSE(realTime.isEmpty());
  desktop_->click({realTime.left() + realTime.height() / 2, realTime.center().y()});
  ASSERT_TRUE(Click("control\tCommandOK"));
  ASSERT_TRUE(waitUntil([&] { return BookSetting(*excel_, "VexaRealTimeResults") == "=TRUE"; }, kLimitMs))
      << BookSetting(*excel_, "VexaRealTimeResults");

  for (const bool byKey : {false, true}) {
    SCOPED_TRACE(byKey ? "No by its key" : "No clicked");
    ASSERT_TRUE(ClickEnabled(kResultsTitle, "ID_VexaSimulate"));
    ASSERT_TRUE(waitUntil([&] { return shown(kBox); }, kLimitMs)) << desktop_->describe();
    KeepScreen(byKey ? "question-before-a-run-no-key" : "question-before-a-run-no-click");
    if (byKey) {
      ASSERT_TRUE(IsActive(kBox)) << desktop_->describe();
      desktop_->key("n");
    } else {
      ASSERT_TRUE(Click("control\tNo"));
    }
    // The run's progress window. The host answers no call while a run goes on: it is not asked before.
    ASSERT_TRUE(waitUntil(running, kLimitMs)) << "No ran nothing: " << desktop_->describe();
    ASSERT_TRUE(Click("tool\tID_StopSimulation"));
    // "Stop Simulation?", unless the run ended by itself meanwhile.
    ASSERT_TRUE(waitUntil([&] { return shown(kBox) || !running(); }, kLimitMs)) << desktop_->describe();
    if (shown(kBox)) desktop_->key("Return");
    EXPECT_EQ(EndedRunStatus(*excel_, kLimitMs), Variant(0.0));
    ASSERT_TRUE(waitUntil([&] { return !running(); }, kLimitMs)) << desktop_->describe();
  }
}

}  // namespace
}  // namespace vexa::e2e
