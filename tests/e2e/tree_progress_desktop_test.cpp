// The progress window of a long tree recalculation in `vexa open` on a desktop, as the user meets it: in the
// corner of the work area from its opening, on the screen while the evaluation lasts, and its Esc key and Cancel
// button stop the evaluation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <vexa/addins/tree_sheets.h>
#include <vexa/automation/dispatch.h>
#include <vexa/automation/objects.h>
#include <vexa/host/host.h>
#include <vexa/host/workbook.h>
#include <vexa/ui/testing.h>

#include "desktop_book_test.h"

namespace vexa::e2e {
namespace {

using vexa::ui::testing::DesktopWindow;
using vexa::ui::testing::waitUntil;

constexpr char kResultsWindowTitle[] = "VEXA - Results";
constexpr int kTrees = 21;
const std::string kLastTreeTitle = "Recalculating tree " + std::to_string(kTrees) + "...";

// Tree 1 a chance between two ends of value 1; every later tree a chance between links to the one before, each of
// value 1, so that the trees grow fast and the last one's evaluation takes long: two links, but three in the tree
// before the last, whose evaluation then lasts long enough to show a window too, and the last tree links once to
// it and once to the tree before it. One output reads the last tree's value.
std::filesystem::path ChainedTreesBook(const std::filesystem::path& folder) {
  const auto path = folder / "chained_trees.xlsx";
  vexa::host::Host host;
  vexa::host::Workbook& book = host.addWorkbook(path.filename().string());
  book.addSheet("Report").setFormula(
      0, 0, "=VexaOutput(\"Tree\")+treeValue(treeCalc_" + std::to_string(kTrees) + "!A1,1)");
  for (int n = 1; n <= kTrees; ++n) {
    const auto branch = [&](int linked) {
      return linked == 0 ? addins::TreeSheetNode{"4,0,0,0,1,0,0", "1", "1"}
                         : addins::TreeSheetNode{"5,0,0,0,1," + std::to_string(linked) + ",1", "1", "1"};
    };
    addins::TreeSheet tree;
    tree.number = n;
    tree.settings = "0," + std::to_string(n) + ",1,0,0,,0,0,1";
    if (n == kTrees)
      tree.nodes = {{"1,0,0,2,2,3,0,0,0", "0"}, branch(n - 1), branch(n - 2)};
    else if (n == kTrees - 1)
      tree.nodes = {{"1,0,0,3,2,3,4,0,0,0", "0"}, branch(n - 1), branch(n - 1), branch(n - 1)};
    else
      tree.nodes = {{"1,0,0,2,2,3,0,0,0", "0"}, branch(n - 1), branch(n - 1)};
    addins::writeTreeSheet(book, tree);
  }
  book.defineName("VexaHasSettings", "=TRUE");
  book.defineName("VexaNumIterations", "=1");
  host.saveWorkbook(book, path);
  return path;
}

// The value of tree n is n (each link adds its value 1 to the value of the tree it links to); the last tree's is
// the mean of 1 + (kTrees - 1) and 1 + (kTrees - 2).
constexpr double kCompleteValue = kTrees - 0.5;
// How long a window may take to be framed and placed.
constexpr int kPlacedWithinMs = 20000;
// How long the evaluation of the tree before the last may take: seconds alone, but work for the processor that on
// a machine of two processors shared with a suite's other jobs lasts more than ten times as long.
constexpr int kEvaluationWithinMs = 480000;

class TreeProgressDesktopTest : public DesktopBookTest {
 protected:
  void OpenAndStart() {
    ASSERT_TRUE(OpenBook(ChainedTreesBook(environment_.windowsDirectory())));
    ASSERT_TRUE(desktop_->waitForWindow(kResultsWindowTitle, kLimitMs)) << desktop_->describe();
    ASSERT_TRUE(Click("tool\tID_VexaSimulate"));
  }
  // The window of that title as the window manager holds it, shown or not; none when there is no such window.
  std::optional<DesktopWindow> Managed(const std::string& title) const {
    for (const DesktopWindow& window : desktop_->windows())
      if (window.title == title) return window;
    return std::nullopt;
  }
  // The last tree's value that the report's first cell reads.
  double TreeValue() const {
    using vexa::automation::get;
    auto workbook = get(*excel_, "Workbooks", {int32_t(1)}).toObject();
    auto report = get(*get(*workbook, "Worksheets").toObject(), "Item", {int32_t(1)}).toObject();
    return get(*get(*report, "Range", {"A1"}).toObject(), "Value").toDouble();
  }
  // Whether the frame stands in the bottom right corner of the work area.
  bool InTheCorner(const QRect& frame) const {
    const QRect area = desktop_->workArea();
    return area.contains(frame) && frame.bottomRight() == area.bottomRight();
  }
};

// The window of a long evaluation stands in the corner of the work area from its opening and stays on the screen
// until the evaluation ends, which then gives the last tree's value. How long the evaluation lasts, and so how long
// the window is shown, is the machine's: the test holds no figure of it.
TEST_F(TreeProgressDesktopTest, TheWindowOfALongEvaluationStandsInTheCornerFromItsFirstSecondsToItsEnd) {
  OpenAndStart();
  const std::string before = "Recalculating tree " + std::to_string(kTrees - 1) + "...";
  ASSERT_TRUE(desktop_->waitForWindow(before, kEvaluationWithinMs)) << desktop_->describe();
  // The last tree's evaluation starts as the window of the one before goes.
  ASSERT_TRUE(waitUntil([&] { return !Managed(before); }, kEvaluationWithinMs)) << desktop_->describe();
  auto window = desktop_->waitForWindow(kLastTreeTitle, kLimitMs);
  ASSERT_TRUE(window) << desktop_->describe();
  EXPECT_TRUE(waitUntil(
      [&] {
        window = desktop_->window(kLastTreeTitle);
        return window && InTheCorner(window->frame);
      },
      kPlacedWithinMs))
      << "frame " << (window ? window->frame : QRect()).x() << "," << (window ? window->frame : QRect()).y();
  KeepScreen("tree-progress-window-in-the-corner");
  // From then on, till it goes, the window is shown and stays in its corner. The window manager lets go of a
  // window being closed in steps (hidden first, its frame taken off, then unmanaged), which on a busy machine last:
  // a wrong state is a fault once the window is seen shown after it, not closing then.
  std::string fault, wrong;
  while (fault.empty()) {
    const auto now = Managed(kLastTreeTitle);
    if (!now) break;
    if (now->shown && !wrong.empty())
      fault = wrong;
    else if (!now->shown)
      wrong = "hidden while the evaluation goes on";
    else if (!InTheCorner(now->frame))
      wrong = "moved out of the corner, to " + std::to_string(now->frame.x()) + "," + std::to_string(now->frame.y());
  }
  EXPECT_EQ(fault, "");
  EXPECT_NEAR(TreeValue(), kCompleteValue, 1e-9);
}

// Esc pressed in the window and a click on its Cancel button stop the evaluation: the window goes and the tree
// keeps no value of an evaluation.
TEST_F(TreeProgressDesktopTest, EscAndCancelStopTheEvaluation) {
  for (const bool escape : {true, false}) {
    SCOPED_TRACE(escape ? "Esc" : "Cancel");
    if (escape == false) {
      // The programs of the killed host end as they see it gone; until then they still show their windows and
      // answer the probe, and the next session's tools would be looked for among theirs.
      std::vector<pid_t> session{static_cast<pid_t>(host_.processId())};
      for (const DesktopWindow& shown : desktop_->windows()) session.push_back(static_cast<pid_t>(shown.pid));
      excel_.reset();
      host_.kill();
      host_.waitForFinished();
      ASSERT_TRUE(waitUntil([&] { return std::none_of(session.begin(), session.end(), vexa::automation::processRuns); },
                            kLimitMs))
          << desktop_->describe();
    }
    OpenAndStart();
    auto window = desktop_->waitForWindow(kLastTreeTitle, kEvaluationWithinMs);
    ASSERT_TRUE(window) << desktop_->describe();
    ASSERT_TRUE(waitUntil(
        [&] {
          window = desktop_->window(kLastTreeTitle);
          return window && InTheCorner(window->frame);
        },
        kPlacedWithinMs))
        << desktop_->describe();
    // The key goes to the active window: a window the manager did not activate the user clicks on its title bar.
    if (escape && window->id != desktop_->activeWindow())
      desktop_->click({window->frame.center().x(), (window->frame.top() + window->client.top()) / 2});
    ASSERT_TRUE(!escape || waitUntil([&] { return window->id == desktop_->activeWindow(); }, kPlacedWithinMs))
        << desktop_->describe();
    if (escape)
      desktop_->key("Escape");
    else
      ASSERT_TRUE(Click("control\tcancel")) << desktop_->describe();
    EXPECT_TRUE(waitUntil([&] { return !Managed(kLastTreeTitle); }, kLimitMs)) << desktop_->describe();
    EXPECT_GT(std::abs(TreeValue() - kCompleteValue), 1e-3);
  }
}

}  // namespace
}  // namespace vexa::e2e
