// A long run in `vexa open` as the user follows it: the host's progress window counts the run, its Cancel asks
// "Halt simulation?" and Yes ends the run early with the iterations done so far; while the run goes on, the calls
// other programs make on the host (the results window's Exit, say) wait until it is over instead of running in
// the middle of an iteration.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <vexa/automation/errors.h>
#include <vexa/automation/objects.h>
#include <vexa/ui/testing.h>
#include <vexa/win/window_registry.h>

#include "open_and_simulate.h"
#include "open_book_test.h"
#include "window_run.h"

namespace {

using vexa::automation::call;
using vexa::automation::Variant;
using vexa::ui::testing::readFile;
using vexa::ui::testing::waitUntil;

constexpr int kProgressLimitMs = 120000;
constexpr int kLongRunIterations = 20000000;  // hours of running: only a halt ends it within the test
constexpr char kProgressTitle[] = "Simulating...";

class ProgressWindowTest : public vxkrslts::testing::OpenBookTest {
 protected:
  // The example book set to run kLongRunIterations, and the run started as the results window's Start starts it.
  void StartLongRun(bool realTimeResults = false) {
    const auto book = environment_.windowsDirectory() / "long_run.xlsx";
    vxkrslts::testing::ExampleBookWithNames(VEXA_SOURCE, book,
                                            {{"VexaHasSettings", "=TRUE"},
                                             {"VexaNumIterations", "=" + std::to_string(kLongRunIterations)},
                                             {"VexaUseFixedSeed", "=TRUE"},
                                             {"VexaFixedSeed", "=4711"},
                                             {"VexaResultsUpdateFreq", "=100"},
                                             {"VexaRealTimeResults", realTimeResults ? "=TRUE" : "=FALSE"}});
    ASSERT_TRUE(OpenBook(book, "Vexa.xla!VexaCommand_AsyncStartSimulation"));
  }

  // The host's windows once they show the progress window; none when they did not.
  std::optional<std::string> ProgressShown() {
    std::string shown;
    const bool found = waitUntil(
        [&] {
          shown = probe_->snapshot("progress-" + std::to_string(++snapshots_), host_.processId()).value_or("");
          return shown.find(std::string("window\t") + kProgressTitle + "\n") != std::string::npos;
        },
        kProgressLimitMs);
    EXPECT_TRUE(found) << shown;
    if (!found) return std::nullopt;
    return shown;
  }

  // Cancel pressed in the progress window, the halt question answered `answer`.
  void PressCancel(const std::string& answer) {
    std::ofstream(probe_->folder() / "buttons.txt") << answer << "\n";
    EXPECT_EQ(probe_->act("cancel-" + std::to_string(++snapshots_), "press\tcancel\n", kProgressLimitMs), "ok");
  }

  // The text of the results window's status panel after the label `label` ("Iter#": "N of M"; "status": the action
  // text), empty when it shows none.
  std::string ResultsPanel(const std::string& label) {
    const long program = vxkrslts::testing::ProcessOfNamespace("vxkrslts");
    if (program == 0) return {};
    resultsSnapshot_ = "results-" + std::to_string(++snapshots_);
    const std::string shown = probe_->snapshot(resultsSnapshot_, program).value_or("");
    resultsShown_ = shown;
    // The first panel ("status" as its label) follows the line's start.
    const std::string key = (label == "status" ? "\n" : "\t") + label + "\t";
    const auto at = shown.find(key);
    if (at == std::string::npos) return {};
    const auto start = at + key.size();
    return shown.substr(start, shown.find_first_of("\t\n", start) - start);
  }
  std::string ResultsIterations() { return ResultsPanel("Iter#"); }

  // Whether the results window comes to count iterations done: the run is past its set-up.
  bool RunCounted() {
    std::string iterations;
    const bool counted = waitUntil(
        [&] {
          iterations = ResultsIterations();
          return std::atol(iterations.c_str()) > 0;
        },
        kProgressLimitMs);
    EXPECT_TRUE(counted) << iterations;
    return counted;
  }

  bool HaltAsked() {
    return waitUntil(
        [&] { return readFile(probe_->folder() / "boxes.txt").find("\tHalt simulation?\n") != std::string::npos; },
        kProgressLimitMs);
  }

  // The box that asks `question` kept up while the results window is looked at for kHeldMs by the test's clock: what
  // the window showed ("Iter#" and "Runtime") a second after the box came, and at the end of the hold, whose
  // pictures of the box and the window are kept as `as`-box and `as`-results. The box is then answered `answer`.
  struct HeldQuestion {
    std::string iterations, runTimeFirst, runTimeLast;
    std::chrono::steady_clock::time_point answeredAt;
  };
  static constexpr int kHeldMs = 5000;
  HeldQuestion HoldQuestion(const std::string& question, const std::string& answer, const std::string& as) {
    HeldQuestion seen;
    std::string boxes;
    EXPECT_TRUE(waitUntil(
        [&] {
          boxes = readFile(probe_->folder() / "boxes.txt");
          return boxes.find("\t" + question + "\n") != std::string::npos;
        },
        kProgressLimitMs))
        << boxes;
    const auto box =
        std::count(boxes.begin(), boxes.begin() + static_cast<std::ptrdiff_t>(boxes.find(question)), '\n') + 1;
    const auto shownAt = std::chrono::steady_clock::now();
    const auto heldFor = [&](int ms) {
      return std::chrono::steady_clock::now() - shownAt >= std::chrono::milliseconds(ms);
    };
    // A status that shows no counters (the window busy with work of its own) is not read.
    EXPECT_TRUE(waitUntil(
        [&] {
          seen.iterations = ResultsIterations();
          seen.runTimeFirst = ResultsPanel("Runtime");
          return heldFor(1000) && !seen.iterations.empty() && !seen.runTimeFirst.empty();
        },
        kProgressLimitMs));
    seen.runTimeLast = seen.runTimeFirst;
    waitUntil(
        [&] {
          if (const std::string runTime = ResultsPanel("Runtime"); !runTime.empty()) seen.runTimeLast = runTime;
          return heldFor(kHeldMs);
        },
        kProgressLimitMs);
    Keep("box-" + std::to_string(box) + ".png", as + "-box");
    const auto title = resultsShown_.find("window\t");
    if (title != std::string::npos)
      Keep(resultsShown_, resultsSnapshot_,
           resultsShown_.substr(title + 7, resultsShown_.find('\n', title) - title - 7), as + "-results");
    seen.answeredAt = std::chrono::steady_clock::now();
    std::ofstream(probe_->folder() / "buttons.txt") << answer << "\n";
    return seen;
  }

  // Once the run is over: while the question held it, the window showed the iterations it had reached (the one
  // under way may end, and a paused run may do one more), and the run's time stood, so that the run's time at its
  // end leaves the held seconds out: it grew by no more than the time from the answer to the end of the run.
  void ExpectTheWindowShowedTheRunAsItStood(const HeldQuestion& held) {
    EXPECT_EQ(held.runTimeLast, held.runTimeFirst) << "the run's time went on while the run stood";
    std::string iterations;
    ASSERT_TRUE(waitUntil(
        [&] {
          if (ResultsPanel("status") != "Ready") return false;
          iterations = ResultsIterations();
          return true;
        },
        kProgressLimitMs));
    const auto untilEnd = std::chrono::ceil<std::chrono::seconds>(std::chrono::steady_clock::now() - held.answeredAt);
    const long shown = std::atol(held.iterations.c_str()), done = std::atol(iterations.c_str());
    EXPECT_GT(shown, 0) << held.iterations;
    EXPECT_GE(done, shown);
    EXPECT_LE(done, shown + 2) << "the window showed " << held.iterations << " while the run stood at " << iterations;
    const std::string runTime = ResultsPanel("Runtime");
    EXPECT_LE(Seconds(runTime) - Seconds(held.runTimeFirst), untilEnd.count() + 1)
        << runTime << " at the end, " << held.runTimeFirst << " as the question came, " << untilEnd.count()
        << " s from the answer to the end";
  }

  static int Seconds(const std::string& runTime) {
    int hours = 0, minutes = 0, seconds = 0;
    return std::sscanf(runTime.c_str(), "%d:%d:%d", &hours, &minutes, &seconds) == 3
               ? hours * 3600 + minutes * 60 + seconds
               : -1;
  }

  int snapshots_ = 0;
  std::string resultsSnapshot_, resultsShown_;  // the last snapshot of the results window
};

TEST_F(ProgressWindowTest, CancelAsksToHaltAndYesEndsTheRunEarlyWithTheIterationsDone) {
  ASSERT_NO_FATAL_FAILURE(StartLongRun());
  ASSERT_TRUE(ProgressShown());
  // Asked again, the window shows the run under way (the first answer may come before its first iteration).
  const std::optional<std::string> shown = ProgressShown();
  ASSERT_TRUE(shown);
  Keep(*shown, "progress-" + std::to_string(snapshots_), kProgressTitle, "vexa_open_progress_window_during_run");

  PressCancel("Yes");
  ASSERT_TRUE(HaltAsked()) << readFile(probe_->folder() / "boxes.txt");
  // Asked during the run, the status answers once the run is over: a run the user halted (44).
  const Variant status = vxkrslts::testing::EndedRunStatus(*excel_, kProgressLimitMs);
  ASSERT_FALSE(status.isEmpty());
  EXPECT_EQ(status, Variant(44.0));
  // The results hold the iterations run before the halt.
  std::string iterations;
  EXPECT_TRUE(waitUntil(
      [&] {
        iterations = ResultsIterations();
        return iterations.ends_with(" of " + std::to_string(kLongRunIterations));
      },
      kProgressLimitMs))
      << iterations;
  const long done = std::atol(iterations.c_str());
  EXPECT_GT(done, 0) << iterations;
  EXPECT_LT(done, kLongRunIterations) << iterations;
}

// Esc in the progress window asks "Halt simulation?" as Cancel does, and Yes ends the run. While the question is up
// the run stands: the results window, whose live results drew it every 100 iterations, shows the iterations the
// run reached, and the run's time stands too.
TEST_F(ProgressWindowTest, EscAsksToHaltAndTheTimeTheQuestionIsUpIsNotRunTime) {
  ASSERT_NO_FATAL_FAILURE(StartLongRun(true));
  ASSERT_TRUE(ProgressShown());
  ASSERT_TRUE(RunCounted());

  std::ofstream(probe_->folder() / "buttons.txt") << "hold\n";
  probe_->post("esc", "process\t" + std::to_string(host_.processId()) + "\nkey\tEsc\n");
  const HeldQuestion held = HoldQuestion("Halt simulation?", "Yes", "vexa_open_halt_question_held");
  EXPECT_EQ(probe_->answer("esc", kProgressLimitMs), "ok");
  EXPECT_EQ(vxkrslts::testing::EndedRunStatus(*excel_, kProgressLimitMs), Variant(44.0));
  ExpectTheWindowShowedTheRunAsItStood(held);
}

// The results window's Stop asks "Stop Simulation?" and holds the run meanwhile; OK ends it. The window shows the run
// as it stands while asked, and the time the question is up is not the run's time either.
TEST_F(ProgressWindowTest, WhileStopIsAskedTheResultsWindowShowsTheRunAsItStands) {
  ASSERT_NO_FATAL_FAILURE(StartLongRun());
  ASSERT_TRUE(ProgressShown());
  ASSERT_TRUE(RunCounted());

  std::ofstream(probe_->folder() / "buttons.txt") << "hold\n";
  const long results = vxkrslts::testing::ProcessOfNamespace("vxkrslts");
  probe_->post("stop", "process\t" + std::to_string(results) + "\nclick\tID_StopSimulation\n");
  const HeldQuestion held = HoldQuestion("Stop Simulation?", "OK", "vexa_open_stop_question_held");
  EXPECT_EQ(probe_->answer("stop", kProgressLimitMs), "ok");
  EXPECT_FALSE(vxkrslts::testing::EndedRunStatus(*excel_, kProgressLimitMs).isEmpty());
  ExpectTheWindowShowedTheRunAsItStood(held);
}

// The results window the user clicks during the run comes forward, but not over the progress window: its Cancel
// stays within reach.
TEST_F(ProgressWindowTest, TheProgressWindowStaysInFrontOfTheResultsWindowTheUserClicks) {
  ASSERT_NO_FATAL_FAILURE(StartLongRun(true));
  ASSERT_TRUE(ProgressShown());
  EXPECT_TRUE(RunCounted());
  EXPECT_EQ(probe_->act("results-" + std::to_string(++snapshots_), "activate\tSummary Statistics\n", kProgressLimitMs),
            "ok");

  const auto results = static_cast<uint32_t>(vxkrslts::testing::ProcessOfNamespace("vxkrslts"));
  vexa::win::WindowHandle progress = 0, resultsFrame = 0;
  for (const vexa::win::WindowInfo& window : vexa::win::topLevelWindows()) {
    if (window.title == kProgressTitle && window.processId == static_cast<uint32_t>(host_.processId()) &&
        window.visible)
      progress = window.handle;
    if (window.className == "ThunderRT6MDIForm" && window.processId == results) resultsFrame = window.handle;
  }
  EXPECT_NE(progress, 0u) << "the window system knows no progress window";
  EXPECT_NE(resultsFrame, 0u);
  if (progress != 0 && resultsFrame != 0) {
    for (const vexa::win::WindowInfo& above : vexa::win::windowsAbove(progress))
      EXPECT_NE(above.processId, results) << above.title << " covers the progress window";
    EXPECT_FALSE(vexa::win::windowsAbove(resultsFrame).empty()) << "the results window is not behind it";
  }

  // Whatever was seen, the run ends here: a session can end only after it.
  PressCancel("Yes");
  ASSERT_TRUE(HaltAsked()) << readFile(probe_->folder() / "boxes.txt");
  EXPECT_EQ(vxkrslts::testing::EndedRunStatus(*excel_, kProgressLimitMs), Variant(44.0));
}

TEST_F(ProgressWindowTest, ACommandCalledDuringTheRunWaitsUntilTheRunIsOver) {
  ASSERT_NO_FATAL_FAILURE(StartLongRun());
  ASSERT_TRUE(ProgressShown());
  // Past its set-up, whose calls to the results program let an Exit end the run before its iterations: the
  // results window counts the iterations done.
  ASSERT_TRUE(RunCounted());
  {
    // The results window's Exit: during a run it would stop the run from the middle of an iteration.
    const vexa::automation::ScopedCallTimeout limit(std::chrono::seconds(3));
    EXPECT_THROW(call(*excel_, "Run", {"Vexa.xla!VexaCommand_Exit", false}), vexa::automation::AutomationError);
  }
  // The run goes on.
  ASSERT_TRUE(ProgressShown());
  // No first: the run goes on; Yes: it ends, and then the Exit that waited ends the session.
  PressCancel("No");
  ASSERT_TRUE(HaltAsked());
  EXPECT_TRUE(ProgressShown());
  PressCancel("Yes");
  excel_.reset();
  ASSERT_TRUE(vexa::ui::testing::ended(host_, kProgressLimitMs));
  EXPECT_EQ(host_.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(host_.exitCode(), 0);
}

}  // namespace
