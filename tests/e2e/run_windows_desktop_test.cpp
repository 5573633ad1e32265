// The windows of a run in `vexa open` on a desktop, as the user meets them: the keys of the spreadsheet window
// while a run goes on, and the progress window beside the results window's tools.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include <vexa/automation/dispatch.h>
#include <vexa/host/host.h>
#include <vexa/host/workbook.h>
#include <vexa/ui/testing.h>

#include "desktop_book_test.h"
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
  // With `realTimeEvery` above 0 the run updates its results in real time every so many iterations.
  std::filesystem::path OpenRunBook(int iterations, int realTimeEvery = 0) {
    const auto book = environment_.windowsDirectory() / "long_run.xlsx";
    vxkrslts::testing::ExampleBookWithNames(
        VEXA_SOURCE, book,
        {{"VexaHasSettings", "=TRUE"},
         {"VexaNumIterations", "=" + std::to_string(iterations)},
         {"VexaRealTimeResults", realTimeEvery > 0 ? "=TRUE" : "=FALSE"},
         {"VexaMonitorConvergence", "=FALSE"},
         {"VexaResultsUpdateFreq", "=" + std::to_string(std::max(realTimeEvery, 100))}});
    EXPECT_TRUE(OpenBook(book));
    EXPECT_TRUE(desktop_->waitForWindow(kResultsTitle, kLimitMs)) << desktop_->describe();
    return book;
  }

  std::optional<DesktopWindow> ShowSpreadsheetWindow() {
    if (!Click("tool\tID_ShowExcelWindow")) return std::nullopt;
    return desktop_->waitForWindow("Vexa - long_run.xlsx", kLimitMs);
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

  ASSERT_TRUE(Click("tool\tID_VexaSimulate"));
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
  desktop_->key("alt+y");
  EXPECT_TRUE(waitUntil([&] { return !desktop_->window(kProgressTitle); }, kLimitMs)) << desktop_->describe();
}

// A run with real-time results keeps the results window painted: twice while it goes on, the screen shows what the
// window draws (its iteration panel among it), and the iterations it shows have moved on in between.
TEST_F(RunWindowsDesktopTest, ARealTimeRunKeepsTheResultsWindowPainted) {
  constexpr int kIterations = 20000000;
  OpenRunBook(kIterations, 100);
  ASSERT_TRUE(Click("tool\tID_VexaSimulate"));
  // What the screen shows of the window once it matches the window's own drawing: the iterations of its panel.
  auto paintedIterations = [&](const std::string& name) -> long {
    std::string shown, painted;
    double unlike = 1;
    // The window redraws as the run goes on: the two pictures are taken apart and may fall on either side of a
    // redraw, but a window that is painted matches its drawing in one of the tries (on a busy machine, later).
    const bool alike = waitUntil(
        [&] {
          unlike = Unlike(kResultsTitle, &shown);
          const auto at = shown.find("\tIter#\t");
          painted = at == std::string::npos ? "" : shown.substr(at + 7, shown.find_first_of("\t\n", at + 7) - at - 7);
          return unlike < 0.002 && std::atol(painted.c_str()) > 0;
        },
        kLimitMs);
    KeepScreen(name);
    EXPECT_TRUE(alike) << name << ": " << unlike << " of the window differs on the screen; the panel holds \""
                       << painted << "\"";
    return alike ? std::atol(painted.c_str()) : 0;
  };
  const long first = paintedIterations("real-time-run-first");
  const long second = paintedIterations("real-time-run-second");
  EXPECT_GT(first, 0);
  EXPECT_GT(second, first) << "the painted iterations did not move on";
  EXPECT_LT(second, kIterations) << "the run ended before the second look";
}

}  // namespace
}  // namespace vexa::e2e
