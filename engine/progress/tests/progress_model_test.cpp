// The progress window's rules without a window system: texts, percent, redraw steps, Cancel and Esc.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

#include "progress_model.h"
#include "terminal_progress_view.h"

namespace vxk::testing {
namespace {

// Records what the window showed and answers Cancel and focus as the test sets them.
struct RecordingView : ProgressView {
  struct Shared {
    std::vector<ProgressDisplay> shown;
    bool cancelClicked = false;
    bool focusInOwner = true;
  };
  explicit RecordingView(std::shared_ptr<Shared> shared) : shared(std::move(shared)) {}
  void show(const ProgressDisplay& display) override { shared->shown.push_back(display); }
  bool takeCancelClick() override { return std::exchange(shared->cancelClicked, false); }
  bool hasFocusWithin(int32_t) override { return shared->focusInOwner; }
  std::shared_ptr<Shared> shared;
};

const ProgressTexts kTexts = {"Simulating...", "# Sims:", "# Iters:", "Sim #:", "Iter #:", "Auto", "Cancel"};

class ProgressModel : public ::testing::Test {
 protected:
  ProgressWindow open(int32_t simulations, int32_t iterations, uint8_t mode = 0, int32_t owner = 9) {
    return ProgressWindow(state_, std::make_unique<RecordingView>(view_), owner, simulations, iterations, mode, kTexts);
  }
  int16_t update(ProgressWindow& window, int32_t simulation, int32_t iteration, uint32_t now, bool escape = false) {
    tick = now;
    return window.update(state_, simulation, iteration, [] { return tick; }, [&] { return escape; });
  }
  static inline uint32_t tick = 0;
  const ProgressDisplay& shown() const { return view_->shown.back(); }

  EngineInstanceState state_{};
  std::shared_ptr<RecordingView::Shared> view_ = std::make_shared<RecordingView::Shared>();
};

TEST(ProgressPercent, CountsTheWholeRunWithoutOverflowOrDivisionByZero) {
  struct Case {
    int32_t simulations, iterations, simulation, iteration;
    int16_t percent;
  };
  const Case cases[] = {
      {3, 100, 1, 50, 50},       // (1 x 100 + 50) x 100 / 300
      {3, -100, 1, 50, 50},      // run until stopped: counted by the size
      {1, 0, 0, 0, 0},           // no iterations
      {0, 100, 0, 10, 0},        // no simulations
      {2, INT32_MAX, 1, 0, 50},  // beyond 2^31 iterations in the run
      {1, 30000000, 0, 29999999, 99},
      {1, 10, 0, 20, 100},  // past the end shows a full bar
  };
  for (const Case& c : cases)
    EXPECT_EQ(ProgressPercent(c.simulations, c.iterations, c.simulation, c.iteration), c.percent)
        << c.simulations << " x " << c.iterations << " at " << c.simulation << "/" << c.iteration;
}

TEST_F(ProgressModel, OpeningShowsTheCountsAndResetsTheRecord) {
  ProgressWindow window = open(3, 100);
  EXPECT_EQ(shown().title, "Simulating...");
  EXPECT_EQ(shown().simulationsLabel, "# Sims:");
  EXPECT_EQ(shown().simulations, "3");
  EXPECT_EQ(shown().iterations, "100");
  EXPECT_EQ(shown().cancel, "Cancel");
  EXPECT_EQ(state_.progressLastPercent, -1);
  EXPECT_EQ(state_.progressLastIteration, -1);
  EXPECT_EQ(state_.progressOwner, 9);

  EXPECT_EQ(update(window, 1, 50, 1000), 0);
  EXPECT_EQ(shown().simulation, "2");
  EXPECT_EQ(shown().iteration, "50");
  EXPECT_EQ(shown().percent, 50);
  EXPECT_EQ(state_.progressLastPercent, 50);

  ProgressWindow automatic = open(1, -1);
  EXPECT_EQ(shown().iterations, "Auto");
}

TEST_F(ProgressModel, IterationsOnlyModeLeavesTitleAndLabelsEmpty) {
  ProgressWindow window = open(2, 10, kIterationsOnlyMode);
  update(window, 1, 4, 0);
  EXPECT_EQ(shown().title, "");
  EXPECT_EQ(shown().simulationLabel, "");
  EXPECT_EQ(shown().simulation, "");
  EXPECT_EQ(shown().iteration, "4");
}

// Fast updates raise the redraw step so the iteration text changes about once a second; after a pause
// of more than three seconds the step comes down again.
TEST_F(ProgressModel, TheRedrawStepFollowsTheUpdateRate) {
  ProgressWindow window = open(1, 1000000);
  uint32_t now = 5000;
  int redraws = 0;
  std::string last;
  for (int32_t iteration = 0; iteration < 20000; ++iteration, ++now) {  // one update per millisecond
    update(window, 0, iteration, now);
    if (shown().iteration != last) ++redraws, last = shown().iteration;
  }
  EXPECT_GE(window.stepIndex(), 8);
  EXPECT_LT(redraws, 60);  // 20 seconds of updates
  int16_t fast = window.stepIndex();
  const int32_t step = kProgressSteps[fast];
  now += 4000;
  update(window, 0, 20000 + step, now);  // the first redraw after the pause
  EXPECT_EQ(window.stepIndex(), fast - 1);
}

// A run that slows down (a live display turned on after a fast start) leaves the text behind no longer than the
// three seconds after which the step comes down: a step raised for the fast start is lowered even though the
// slow run does not reach its next multiple.
TEST_F(ProgressModel, ASlowerRunLowersARaisedStepWithoutWaitingForItsNextMultiple) {
  ProgressWindow window = open(1, 20000000);
  uint32_t now = 5000;
  int32_t iteration = 0;
  for (; iteration < 2000000; ++iteration)  // 1,000 updates a millisecond for two seconds
    update(window, 0, iteration, now + static_cast<uint32_t>(iteration / 1000));
  now += 2000;
  ASSERT_GE(kProgressSteps[window.stepIndex()], 100000) << "the fast start raises the step";
  std::string last = shown().iteration;
  uint32_t changedAt = now, longest = 0;
  for (int ms = 0; ms < 30000; ++ms, ++now) {  // then 5 updates a millisecond for 30 seconds
    for (int i = 0; i < 5; ++i) update(window, 0, iteration++, now);
    if (shown().iteration != last) last = shown().iteration, changedAt = now;
    longest = std::max(longest, now - changedAt);
  }
  EXPECT_LE(longest, 3001u) << "milliseconds the iteration text stood still; it shows " << last << " of "
                            << iteration;
  EXPECT_LT(kProgressSteps[window.stepIndex()], 100000);
}

TEST_F(ProgressModel, CancelAndEscStopTheRun) {
  ProgressWindow window = open(1, 100);
  view_->cancelClicked = true;
  EXPECT_EQ(update(window, 0, 1, 10), 2);
  EXPECT_EQ(update(window, 0, 2, 20), 0);
  EXPECT_EQ(update(window, 0, 3, 30, true), 1);
  view_->focusInOwner = false;  // Esc pressed in another application
  EXPECT_EQ(update(window, 0, 4, 40, true), 0);

  ProgressWindow unowned = open(1, 100, 0, 0);
  view_->focusInOwner = true;
  EXPECT_EQ(update(unowned, 0, 1, 10, true), 0);
}

TEST_F(ProgressModel, TextsAndPercentByHand) {
  ProgressWindow window = open(1, 100);
  const std::size_t shows = view_->shown.size();
  window.setTexts("Correlating...", nullptr, nullptr, nullptr, "Pass:");
  EXPECT_EQ(shown().title, "Correlating...");
  EXPECT_EQ(shown().iterationLabel, "Pass:");
  EXPECT_EQ(shown().simulationsLabel, "# Sims:");
  window.drawPercent(state_, 40);
  window.drawPercent(state_, 40);  // the same percent is not drawn again
  EXPECT_EQ(view_->shown.size(), shows + 2);
  EXPECT_EQ(shown().percent, 40);
}

TEST(TerminalProgressView, OneLineWithBarAndPercent) {
  ProgressDisplay display{"Simulating...", "# Sims:", "# Iters:", "Sim #:", "Iter #:", "3",
                          "100",           "2",       "50",       50,       "Cancel"};
  EXPECT_EQ(TerminalProgressLine(display),
            "Simulating...  # Sims: 3  # Iters: 100  Sim #: 2  Iter #: 50  [##########          ] 50%");
  ProgressDisplay iterationsOnly;
  iterationsOnly.iteration = "7";
  iterationsOnly.percent = 100;
  EXPECT_EQ(TerminalProgressLine(iterationsOnly), "7  [####################] 100%");

  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* stream = open_memstream(&text, &size);
  {
    TerminalProgressView view(stream, true);
    view.show(display);
    display.iteration = "5";
    view.show(display);
  }
  std::fclose(stream);
  std::string written(text, size);
  std::free(text);
  EXPECT_EQ(written.front(), '\r');
  EXPECT_EQ(written.back(), '\n');
  EXPECT_EQ(std::count(written.begin(), written.end(), '\r'), 2);
  // The shorter second line blanks out the end of the first.
  const std::size_t second = written.find('\r', 1);
  const std::string firstLine = written.substr(1, second - 1);
  const std::string secondLine = written.substr(second + 1, written.size() - second - 2);
  EXPECT_EQ(secondLine.size(), firstLine.size());
  EXPECT_EQ(secondLine.back(), ' ');
}

// Written to a log, a whole run's progress is its first and its last line, without carriage returns.
TEST(TerminalProgressView, ALogGetsPlainLinesNotOneLineRewrittenThousandsOfTimes) {
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* stream = open_memstream(&text, &size);
  {
    TerminalProgressView view(stream, false);
    ProgressDisplay display;
    for (int i = 1; i <= 5000; ++i) {
      display.iteration = std::to_string(i);
      display.percent = i / 50;
      view.show(display);
    }
  }
  std::fclose(stream);
  const std::string written(text, size);
  std::free(text);
  EXPECT_EQ(written, "1  [                    ] 0%\n5000  [####################] 100%\n");
}

}  // namespace
}  // namespace vxk::testing
