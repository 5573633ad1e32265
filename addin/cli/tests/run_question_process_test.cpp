// The question before a run, as a user meets it in `vexa open` with the model window open: the first Start asks
// nothing (there are no results yet); a Start after a run whose results are not saved asks "Save current VEXA
// model and results before simulating?", in front of the results window where Start was pressed, and No runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>

#include <vexa/automation/objects.h>
#include <vexa/ui/desktop.h>
#include <vexa/ui/probe_client.h>
#include <vexa/ui/testing.h>
#include <vexa/win/window_registry.h>

#include "open_and_simulate.h"
#include "open_book_test.h"

namespace run_question {

using vexa::automation::Variant;
using vexa::ui::testing::readFile;
using vexa::ui::testing::waitUntil;
using vxkrslts::testing::BookSetting;
using vxkrslts::testing::EndedRunStatus;

constexpr int kLimitMs = 120000;
constexpr char kQuestion[] = "Save current VEXA model and results before simulating?";

class RunQuestionProcessTest : public vxkrslts::testing::OpenBookTest {
 protected:
  std::string boxes() { return readFile(probe_->folder() / "boxes.txt"); }
  // What stood in front of the box that showed `text` as it showed ("boxes-above.txt"): empty when nothing did.
  std::string InFrontOf(const std::string& text) {
    const std::string shown = boxes();
    const auto at = shown.find(text);
    if (at == std::string::npos) return "(not shown)";
    const auto number = std::count(shown.begin(), shown.begin() + static_cast<std::ptrdiff_t>(at), '\n') + 1;
    std::istringstream lines(readFile(probe_->folder() / "boxes-above.txt"));
    for (std::string line; std::getline(lines, line);) {
      const auto tab = line.find('\t');
      if (line.substr(0, tab) == std::to_string(number)) return tab == std::string::npos ? "" : line.substr(tab + 1);
    }
    return "(no line)";
  }
};

TEST_F(RunQuestionProcessTest, IsAskedOnlyOfUnsavedResultsInFrontOfTheWindowWhereStartWasPressed) {
  const auto book = environment_.windowsDirectory() / "demand.csv";
  std::ofstream(book) << "\"=VexaNormal(10,2)\",\"=VexaOutput(\"\"Total\"\")+A1*2\"\n";
  ASSERT_TRUE(OpenBook(book, "Vexa.xla!VexaCommand_ShowModelWindow"));
  ASSERT_TRUE(waitUntil([] { return vexa::win::findWindow("ThunderRT6MDIForm", "VEXA - Model") != 0; }, kLimitMs));

  // Start pressed in the results window.
  ASSERT_EQ(probe_->act("first", "click\tID_VexaSimulate\n", kLimitMs), "ok");
  ASSERT_EQ(EndedRunStatus(*excel_, kLimitMs), Variant(0.0));
  EXPECT_EQ(boxes().find(kQuestion), std::string::npos) << "asked with no results to save: " << boxes();

  std::ofstream(probe_->folder() / "buttons.txt") << "No\n";
  ASSERT_EQ(probe_->act("second", "click\tID_VexaSimulate\n", kLimitMs), "ok");
  ASSERT_TRUE(waitUntil([&] { return boxes().find(kQuestion) != std::string::npos; }, kLimitMs)) << boxes();
  EXPECT_EQ(EndedRunStatus(*excel_, kLimitMs), Variant(0.0)) << "No runs";
  EXPECT_EQ(InFrontOf(kQuestion), "") << boxes();
}

// How the user answers the question: with the N key, or with a click on its No button.
enum class Answer { Key, Click };
struct Road {
  const char* name;
  const char* iterations;
  Answer answer;
};
void PrintTo(const Road& road, std::ostream* out) { *out << road.name; }

class RunQuestionRoadTest : public RunQuestionProcessTest, public ::testing::WithParamInterface<Road> {};

// The model program started by Settings… alone, its window never shown, on a desktop of its own: the run makes its
// project, and the question's No runs on every Start that follows a change made in Settings….
TEST_P(RunQuestionRoadTest, NoRunsWhenTheModelWindowWasNeverShown) {
  const Road& road = GetParam();
  vexa::ui::testing::Desktop desktop;
  ASSERT_EQ(desktop.failure(), "");
  hostEnvironment_ = desktop.environment();
  hostEnvironment_.insert("VEXA_UI_PROBE_BOXES", "user");
  const auto book = environment_.windowsDirectory() / "business_model.xlsx";
  std::filesystem::copy_file(std::filesystem::path(VEXA_SOURCE) / "examples/business_model.xlsx", book);
  ASSERT_TRUE(OpenBook(book, "Vexa.xla!VexaCommand_SimulationSettings"));
  ASSERT_TRUE(ActUntilDone("settings", std::string("type\tComboIterations\t") + road.iterations + "\npress\tCommandOK\n"))
      << desktop.describe();
  // The book takes the settings as the dialog has closed.
  ASSERT_TRUE(waitUntil(
      [&] { return BookSetting(*excel_, "VexaNumIterations") == std::string("=") + road.iterations; }, kLimitMs));
  ASSERT_TRUE(ActUntilDone("first", "click\tID_VexaSimulate\n"));
  ASSERT_EQ(EndedRunStatus(*excel_, kLimitMs), Variant(0.0));
  ASSERT_EQ(probe_->act("settings-again", "click\tID_SimSettings\n", kLimitMs), "ok");
  ASSERT_TRUE(ActUntilDone("page", "tab\tMonitoring\n"));
  // Update Real Time ticked by a click on its box, then OK.
  const auto realTime = probe_->place("real-time", "control\tCheckRealTime", kLimitMs);
  ASSERT_TRUE(realTime.has_value());
  desktop.click({realTime->left() + realTime->height() / 2, realTime->center().y()});
  ASSERT_TRUE(ActUntilDone("ok", "press\tCommandOK\n"));
  ASSERT_TRUE(waitUntil([&] { return BookSetting(*excel_, "VexaRealTimeResults") == "=TRUE"; }, kLimitMs))
      << BookSetting(*excel_, "VexaRealTimeResults");

  for (const std::string start : {"second", "third"}) {
    SCOPED_TRACE(start);
    const auto before = desktop.windows().size();
    ASSERT_EQ(probe_->act(start, "click\tID_VexaSimulate\n", kLimitMs), "ok");
    std::optional<vexa::ui::testing::DesktopWindow> box;
    ASSERT_TRUE(waitUntil(
        [&] {
          const auto shown = desktop.windows();
          if (shown.size() <= before) return false;
          for (const auto& window : shown)
            if (window.shown && window.client.width() < 600 && window.title.starts_with("VEXA")) box = window;
          return box.has_value();
        },
        kLimitMs))
        << desktop.describe();
    desktop.grabToPng(std::string("run_question_no_") + road.name + "_" + start);
    if (road.answer == Answer::Key) {
      // The key goes to the active window: the click on the box's title bar must have made it so first.
      desktop.click({box->frame.center().x(), box->frame.top() + 6});
      ASSERT_TRUE(waitUntil([&] { return desktop.activeWindow() == box->id; }, kLimitMs)) << desktop.describe();
      desktop.key("n");
    } else {
      const auto no = probe_->place(start + "-no", "control\tNo", kLimitMs);
      ASSERT_TRUE(no.has_value());
      desktop.click(no->center());
    }
    EXPECT_EQ(EndedRunStatus(*excel_, kLimitMs), Variant(0.0)) << "No runs";
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, RunQuestionRoadTest,
                         ::testing::Values(Road{"key", "50000", Answer::Key}, Road{"click", "100000", Answer::Click}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace run_question
