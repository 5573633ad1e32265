// The boxes of the model program on a desktop: a box opens in front of the window it belongs to and of the dialog
// it blocks, and the user's Return answers it; and the window a command brings forward (Show Excel Window, the
// user's window after a dialog) ends in front, active.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <vexa/ui/user_input.h>

#include "desktop_book_test.h"
#include "open_and_simulate.h"

namespace vexa::e2e {
namespace {

using vexa::ui::testing::DesktopWindow;
using vexa::ui::testing::waitUntil;

class BoxesInFrontDesktopTest : public DesktopBookTest {
 protected:
  // The place in the stacking order (0 at the bottom) of the shown window titled exactly `title`; -1 when none.
  int Stacked(const std::string& title) {
    const auto all = desktop_->windows();
    const auto at =
        std::find_if(all.rbegin(), all.rend(), [&](const DesktopWindow& w) { return w.shown && w.title == title; });
    return at == all.rend() ? -1 : static_cast<int>(all.rend() - at) - 1;
  }
  // The title of the active window; empty when none is active.
  std::string ActiveTitle() {
    const unsigned long active = desktop_->activeWindow();
    for (const DesktopWindow& window : desktop_->windows())
      if (window.id == active) return window.title;
    return {};
  }
  // The middle of the largest part of the window that no other window covers.
  QPoint FreeSpot(const std::string& title) {
    const QRegion free = Uncovered(title);
    const auto largest = std::max_element(free.begin(), free.end(), [](const QRect& a, const QRect& b) {
      return a.width() * a.height() < b.width() * b.height();
    });
    return largest == free.end() ? QPoint() : largest->center();
  }
  // The middle of the largest part of the window's title bar that no other window covers, away from the bar's
  // ends, where its buttons are.
  QPoint FreeTitleBarSpot(const std::string& title) {
    const auto window = desktop_->window(title);
    if (!window) return {};
    const int end = window->frame.width() / 4;
    QRegion bar(QRect(QPoint(window->frame.left() + end, window->frame.top()),
                      QPoint(window->frame.right() - end, window->client.top() - 1)));
    for (const DesktopWindow& other : desktop_->windows())
      if (other.shown && other.title != title) bar -= QRegion(other.frame);
    const auto largest = std::max_element(bar.begin(), bar.end(), [](const QRect& a, const QRect& b) {
      return a.width() * a.height() < b.width() * b.height();
    });
    return largest == bar.end() ? QPoint() : largest->center();
  }
};

// Simulation Settings opened from the results window, then Start pressed there: the model program, busy with the
// dialog, says so in a box in front of the dialog; Return answers it and the dialog takes clicks again.
TEST_F(BoxesInFrontDesktopTest, TheBusyBoxStandsInFrontOfTheDialogItBlocks) {
  ASSERT_TRUE(OpenBook(ExampleBook(), "Vexa.xla!VexaCommand_ShowModelWindow"));
  ASSERT_TRUE(desktop_->waitForWindow("VEXA - Model", kLimitMs)) << desktop_->describe();
  ASSERT_TRUE(Click("tool\tID_SimSettings"));
  ASSERT_TRUE(desktop_->waitForWindow("Simulation Settings", kLimitMs)) << desktop_->describe();
  const QRect start = Place("tool\tID_VexaSimulate");
  KeepScreen("busy-box-settings");
  ASSERT_FALSE(start.isEmpty());
  desktop_->click(start.center());
  ASSERT_TRUE(waitUntil([&] { return Stacked("VEXA") >= 0; }, kLimitMs)) << desktop_->describe();
  KeepScreen("busy-box");
  EXPECT_GT(Stacked("VEXA"), Stacked("Simulation Settings")) << desktop_->describe();

  ASSERT_TRUE(IsActive("VEXA")) << desktop_->describe();
  desktop_->key("Return");
  ASSERT_TRUE(waitUntil([&] { return Stacked("VEXA") < 0; }, kLimitMs)) << desktop_->describe();
  ASSERT_TRUE(Click("control\tcmdCancel"));
  EXPECT_TRUE(waitUntil([&] { return Stacked("Simulation Settings") < 0; }, kLimitMs)) << desktop_->describe();
}

// Start pressed in the results window after a run: the model program's question about saving stands in front of the
// results window, and stays there, with the focus, when the user clicks the results window beside it (the question
// belongs to the other program); its Cancel leaves the results window in front of the spreadsheet's and active.
// Asked again and a third time, the same. The model program shows its window, or has shown none (started by the
// results window's Settings, whose OK the user pressed): a window of its own on the screen changes how the window
// manager treats its new windows.
class QuestionBeforeARunDesktopTest : public BoxesInFrontDesktopTest, public ::testing::WithParamInterface<bool> {};

TEST_P(QuestionBeforeARunDesktopTest, StandsInFrontOfTheResultsWindow) {
  constexpr char kQuestion[] = "VEXA";
  const bool modelWindowShown = GetParam();
  const std::string shot = modelWindowShown ? "question-" : "question-no-model-window-";
  if (modelWindowShown) {
    ASSERT_TRUE(OpenBook(ExampleBook(), "Vexa.xla!VexaCommand_ShowModelWindow"));
    ASSERT_TRUE(desktop_->waitForWindow("VEXA - Model", kLimitMs)) << desktop_->describe();
  } else {
    ASSERT_TRUE(OpenBook(ExampleBook()));
    ASSERT_TRUE(desktop_->waitForWindow("VEXA - Results", kLimitMs)) << desktop_->describe();
    ASSERT_TRUE(Click("tool\tID_SimSettings"));
    ASSERT_TRUE(desktop_->waitForWindow("Simulation Settings", kLimitMs)) << desktop_->describe();
    ASSERT_TRUE(Click("control\tCommandOK"));
    ASSERT_TRUE(waitUntil([&] { return Stacked("Simulation Settings") < 0; }, kLimitMs)) << desktop_->describe();
  }
  ASSERT_TRUE(desktop_->waitForWindow("VEXA - Results", kLimitMs)) << desktop_->describe();
  const QRect start = Place("tool\tID_VexaSimulate");
  ASSERT_FALSE(start.isEmpty());
  desktop_->click(start.center());
  ASSERT_EQ(vxkrslts::testing::EndedRunStatus(*excel_, kLimitMs), vexa::automation::Variant(0.0));
  // The spreadsheet's window shown, then the results window brought in front by a click on its title bar.
  ASSERT_TRUE(Click("tool\tID_ShowExcelWindow"));
  ASSERT_TRUE(desktop_->waitForWindow("Vexa - business_model.xlsx", kLimitMs)) << desktop_->describe();
  // The command ends with the spreadsheet's window active: a click before would be undone by its activation.
  ASSERT_TRUE(IsActive("Vexa - business_model.xlsx")) << desktop_->describe();
  const QPoint titleBar = FreeTitleBarSpot("VEXA - Results");
  ASSERT_FALSE(titleBar.isNull()) << desktop_->describe();
  desktop_->click(titleBar);
  ASSERT_TRUE(waitUntil([&] { return Stacked("VEXA - Results") > Stacked("Vexa - business_model.xlsx"); }, kLimitMs))
      << desktop_->describe();

  // How long the window manager may take to restack after a click.
  constexpr int kSettleMs = 10000;
  for (const char* round : {"first", "again", "third"}) {
    SCOPED_TRACE(round);
    desktop_->click(start.center());
    ASSERT_TRUE(waitUntil([&] { return Stacked(kQuestion) >= 0; }, kLimitMs)) << desktop_->describe();
    KeepScreen(shot + round);
    EXPECT_GT(Stacked(kQuestion), Stacked("VEXA - Results")) << desktop_->describe();
    const QPoint beside = FreeSpot("VEXA - Results");
    ASSERT_FALSE(beside.isNull()) << desktop_->describe();
    desktop_->click(beside);
    EXPECT_TRUE(waitUntil([&] { return Stacked(kQuestion) > Stacked("VEXA - Results") && ActiveTitle() == kQuestion; },
                          kSettleMs))
        << "active: " << ActiveTitle() << "; " << desktop_->describe();
    KeepScreen(shot + "after-click-" + round);
    desktop_->key("Escape");
    ASSERT_TRUE(waitUntil([&] { return Stacked(kQuestion) < 0; }, kLimitMs)) << desktop_->describe();
    double unlike = 1;
    EXPECT_TRUE(waitUntil([&] { return (unlike = Unlike("VEXA - Results")) < 0.01; }, 10000))
        << unlike * 100 << " % of the results window on the screen is not what it draws";
    KeepScreen(shot + "cancelled-" + round);
    EXPECT_GT(Stacked("VEXA - Results"), Stacked("Vexa - business_model.xlsx")) << desktop_->describe();
    EXPECT_TRUE(waitUntil([&] { return ActiveTitle() == "VEXA - Results"; }, kSettleMs))
        << "active: " << ActiveTitle() << "; " << desktop_->describe();
  }
}

INSTANTIATE_TEST_SUITE_P(ModelWindow, QuestionBeforeARunDesktopTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Shown" : "NeverShown";
                         });

// Simulation Settings opened from the results window and closed by the user's key: the results window, where the
// user was, is in front again and active, above the model window.
TEST_F(BoxesInFrontDesktopTest, TheResultsWindowHasTheForegroundBackAfterTheSettingsDialog) {
  constexpr char kResults[] = "VEXA - Results";
  constexpr char kModel[] = "VEXA - Model";
  constexpr char kSettings[] = "Simulation Settings";
  // How long the window manager may take to give the foreground back.
  constexpr int kSettleMs = 20000;
  ASSERT_TRUE(OpenBook(ExampleBook(), "Vexa.xla!VexaCommand_ShowModelWindow"));
  ASSERT_TRUE(desktop_->waitForWindow(kModel, kLimitMs)) << desktop_->describe();
  ASSERT_TRUE(desktop_->waitForWindow(kResults, kLimitMs)) << desktop_->describe();
  // The model program's start ends with its window brought forward, asked of the window manager once the program,
  // busy with its first listing, takes the window system's news that its window is on the screen: after that the
  // program answers the probe. A click on the results window before would be undone, the dialog then opened over
  // the model window and the foreground given back to it.
  ASSERT_FALSE(Place("tool\tmnuModel_ShowExcelWindow").isEmpty());
  const auto isActive = [&](const char* title) { return IsActive(title, 0); };
  for (const char* close : {"Return", "Escape"}) {
    SCOPED_TRACE(close);
    // The results window brought in front by the user's click (again when the window manager took the model
    // program's request after it).
    ASSERT_TRUE(waitUntil([&] { return Activate(kResults, 2000) && Stacked(kResults) > Stacked(kModel); }, kLimitMs))
        << desktop_->describe();
    ASSERT_TRUE(Click("tool\tID_SimSettings"));
    ASSERT_TRUE(IsActive(kSettings)) << desktop_->describe();
    desktop_->key(close);
    ASSERT_TRUE(waitUntil([&] { return Stacked(kSettings) < 0; }, kLimitMs)) << desktop_->describe();
    // The model window shows again, behind.
    EXPECT_TRUE(waitUntil(
        [&] { return isActive(kResults) && Stacked(kModel) >= 0 && Stacked(kResults) > Stacked(kModel); }, kSettleMs))
        << desktop_->describe();
    KeepScreen(std::string("settings-closed-") + close);
  }
}

// Show Excel Window, from the model window's toolbar, from its Model menu by the keys and from the results window:
// the spreadsheet's window comes in front of the window the user was in, and is active, each time.
TEST_F(BoxesInFrontDesktopTest, ShowExcelWindowBringsTheSpreadsheetInFrontEachTime) {
  constexpr char kSheet[] = "Vexa - business_model.xlsx";
  // How long the window manager may take to give the foreground.
  constexpr int kSettleMs = 10000;
  ASSERT_TRUE(OpenBook(ExampleBook(), "Vexa.xla!VexaCommand_ShowModelWindow"));
  ASSERT_TRUE(desktop_->waitForWindow("VEXA - Model", kLimitMs)) << desktop_->describe();
  ASSERT_TRUE(desktop_->waitForWindow("VEXA - Results", kLimitMs)) << desktop_->describe();
  const struct {
    const char* way;
    const char* window;  // where the user is
    const char* tool;    // the probe's name of the tool clicked; none for the keys
  } ways[] = {
      {"model toolbar", "VEXA - Model", "tool\tmnuModel_ShowExcelWindow"},
      {"model menu keys", "VEXA - Model", nullptr},
      {"results toolbar", "VEXA - Results", "tool\tID_ShowExcelWindow"},
  };
  for (const char* round : {"first", "again", "third"}) {
    for (const auto& way : ways) {
      SCOPED_TRACE(std::string(way.way) + ", " + round);
      // The user's window brought in front by a click, the tool in view (again while a program still starting
      // brings its own window up).
      QPoint tool;
      ASSERT_TRUE(waitUntil(
          [&] {
            if (!Activate(way.window, 2000) || Stacked(way.window) < Stacked(kSheet)) return false;
            tool = way.tool ? Place(way.tool).center() : QPoint();
            return ActiveTitle() == way.window && (!way.tool || Uncovered(way.window).contains(tool));
          },
          kLimitMs))
          << desktop_->describe();
      if (way.tool) {
        desktop_->click(tool);
      } else {
        // The Model menu's last entry: Up from its first.
        desktop_->key("alt+m");
        ASSERT_FALSE(Place("control\tmnuModel").isEmpty()) << "the Model menu did not open";
        desktop_->key("Up");
        desktop_->key("Return");
      }
      EXPECT_TRUE(
          waitUntil([&] { return ActiveTitle() == kSheet && Stacked(kSheet) > Stacked(way.window); }, kSettleMs))
          << "active: " << ActiveTitle() << "; " << desktop_->describe();
    }
  }
  KeepScreen("spreadsheet-in-front");
}

// The model window asked for (Show Model Window, as the suite's add-in runs it), then at once Show Excel Window
// clicked in the results window while the model program still starts: the requests take effect in their order,
// so the spreadsheet's window, asked last, ends in front and active, the model window behind it.
TEST_F(BoxesInFrontDesktopTest, ShowExcelWindowAskedWhileTheModelProgramStartsEndsInFront) {
  constexpr char kSheet[] = "Vexa - business_model.xlsx";
  constexpr char kModel[] = "VEXA - Model";
  ASSERT_TRUE(OpenBook(ExampleBook()));
  ASSERT_TRUE(desktop_->waitForWindow("VEXA - Results", kLimitMs)) << desktop_->describe();
  const QRect sheet = Place("tool\tID_ShowExcelWindow");
  ASSERT_FALSE(sheet.isEmpty());
  vexa::automation::call(*excel_, "Run", {"Vexa.xla!VexaCommand_ShowModelWindow"});
  desktop_->click(sheet.center());
  ASSERT_TRUE(waitUntil([&] { return Stacked(kModel) >= 0 && Stacked(kSheet) >= 0; }, kLimitMs))
      << desktop_->describe();
  // The model program shows its window and answers the probe.
  ASSERT_FALSE(Place("tool\tmnuModel_ShowExcelWindow").isEmpty());
  EXPECT_TRUE(waitUntil([&] { return ActiveTitle() == kSheet && Stacked(kSheet) > Stacked(kModel); }, 10000))
      << "active: " << ActiveTitle() << "; " << desktop_->describe();
  KeepScreen("spreadsheet-asked-while-the-model-program-starts");
}

}  // namespace
}  // namespace vexa::e2e
