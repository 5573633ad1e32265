// The model window's tabs on a desktop: a click on a tab shows that tab on the screen at once; the model tab's
// explorer shows a name cut at the left panel's edge whole under the pointer.
#include <gtest/gtest.h>

#include <QImage>

#include <map>

#include <sstream>
#include <string>
#include <utility>

#include <vexa/ui/user_input.h>

#include "desktop_book_test.h"

namespace vexa::e2e {
namespace {

// A window on the screen is taken for its own drawing when fewer than 1 % of its pixels differ (a caret may blink).
constexpr double kAlike = 0.01;
// The time a window gets to bring its drawing to the screen.
constexpr int kDrawnMs = 10000;

class ModelTabsDesktopTest : public DesktopBookTest {
 protected:
  // The window's client area on the screen.
  QImage Client(const std::string& title) { return desktop_->grab().copy(desktop_->window(title)->client); }
};

// A fit tab inserted, then the model tab clicked: the screen shows the model tab (its explorer and the Model menu)
// as the window draws it, without waiting for anything else to redraw it.
TEST_F(ModelTabsDesktopTest, AClickOnATabShowsThatTabAtOnce) {
  ASSERT_TRUE(OpenBook(ExampleBook(), "Vexa.xla!VexaCommand_ShowModelWindow"));
  ASSERT_TRUE(desktop_->waitForWindow("VEXA - Model", kLimitMs)) << desktop_->describe();
  ASSERT_TRUE(ActUntilDone("fit-tab", "click\tmnuInsert_FitTab\n"));
  ASSERT_FALSE(Place("tab\tFit1").isEmpty()) << "no fit tab";
  // The fit tab as the screen shows it once the window's drawing of it has reached the screen.
  double unlike = 1;
  ASSERT_TRUE(vexa::ui::testing::waitUntil([&] { return (unlike = Unlike("VEXA - Model")) < kAlike; }, kDrawnMs))
      << unlike * 100 << " % of the window on the screen is not its drawing of the fit tab";
  const QImage fitTab = Client("VEXA - Model");

  // The click is taken when the program comes to it (on a busy machine, a while later): the screen then shows
  // what the window draws, which is no longer the fit tab.
  ASSERT_TRUE(Click("tab\tModel"));
  bool fitTabShown = true;
  EXPECT_TRUE(vexa::ui::testing::waitUntil(
      [&] {
        unlike = Unlike("VEXA - Model");
        fitTabShown = Client("VEXA - Model") == fitTab;
        return unlike < kAlike && !fitTabShown;
      },
      kDrawnMs))
      << unlike * 100 << " % of the window on the screen is not what it draws"
      << (fitTabShown ? "; the screen shows the fit tab" : "");
  KeepScreen("model-tab-clicked");
}

// The left panel dragged by its edge as far right as it goes keeps its edge uncovered, and a drag back narrows it.
TEST_F(ModelTabsDesktopTest, TheLeftPanelAtItsLargestWidthKeepsItsEdgeInReach) {
  ASSERT_TRUE(OpenBook(ExampleBook(), "Vexa.xla!VexaCommand_ShowModelWindow"));
  ASSERT_TRUE(desktop_->waitForWindow("VEXA - Model", kLimitMs)) << desktop_->describe();
  const QRect frame = desktop_->window("VEXA - Model")->client;
  ASSERT_FALSE(Place("control\tPanelData").isEmpty());
  // The pointer over the edge (the last pixel column of the panel) first, as a user's comes there; the program has
  // seen it once it answered another question.
  desktop_->moveMouse(Place("control\tPanelData").topRight() + QPoint(0, 100));
  const QRect narrow = Place("control\tPanelData");
  desktop_->drag(QPoint(narrow.right(), narrow.center().y()), QPoint(frame.right() - 2, narrow.center().y()));
  // The panel as it stands once the drag's moves are all taken: the same at two looks one after another.
  QRect wide, looked;
  ASSERT_TRUE(vexa::ui::testing::waitUntil(
      [&] {
        looked = std::exchange(wide, Place("control\tPanelData"));
        return wide == looked && wide.width() > narrow.width();
      },
      kDrawnMs));
  const QRect client = Place("control\tMDIClient");
  KeepScreen("left-panel-widest");
  EXPECT_LE(wide.right(), client.left()) << "the client area covers the panel's edge";

  desktop_->moveMouse(QPoint(wide.right(), wide.center().y()));
  ASSERT_EQ(Place("control\tPanelData"), wide);
  desktop_->drag(QPoint(wide.right(), wide.center().y()), QPoint(wide.right() - 200, wide.center().y()));
  EXPECT_TRUE(
      vexa::ui::testing::waitUntil([&] { return Place("control\tPanelData").width() < wide.width() - 100; }, kDrawnMs))
      << "the panel's edge cannot be dragged back";
}

// At the left panel's opening width the explorer's longer names run past its edge: the pointer resting on one shows
// it whole in a tip; on a name shown whole, no tip.
TEST_F(ModelTabsDesktopTest, AnExplorerNameCutAtThePanelsEdgeShowsWholeUnderThePointer) {
  ASSERT_TRUE(OpenBook(ExampleBook(), "Vexa.xla!VexaCommand_ShowModelWindow"));
  const auto model = desktop_->waitForWindow("VEXA - Model", kLimitMs);
  ASSERT_TRUE(model) << desktop_->describe();
  const QRect panel = Place("control\tPanelData");
  ASSERT_FALSE(panel.isEmpty());
  // The explorer's nodes by their names, once the model program has read the book; the model program answers alone
  // (the results program shares the probe's folder).
  std::map<std::string, std::string> keys;
  std::string snapshot;
  ASSERT_TRUE(vexa::ui::testing::waitUntil(
      [&] {
        snapshot = probe_->snapshot("explorer-" + std::to_string(++places_), model->pid, kLimitMs).value_or("");
        std::istringstream lines(snapshot);
        for (std::string line; std::getline(lines, line);) {
          if (!line.starts_with("node\tVEXA - Model\t")) continue;
          const std::string rest = line.substr(line.find('\t', 5) + 1);
          keys[rest.substr(rest.find('\t') + 1)] = rest.substr(0, rest.find('\t'));
        }
        return keys.contains("B9 - Annual growth") && keys.contains("B15 - NPV");
      },
      kLimitMs))
      << snapshot;
  // The tip the model program shows now, empty when none.
  const auto tip = [&] {
    const std::string shown = probe_->snapshot("tip-" + std::to_string(++places_), model->pid, kLimitMs).value_or("");
    const auto at = shown.find("\ntip\t");
    return at == std::string::npos ? std::string() : shown.substr(at + 5, shown.find('\n', at + 1) - at - 5);
  };
  for (const auto& [name, cut] : {std::pair{"B9 - Annual growth", true}, {"B15 - NPV", false}}) {
    const QRect node = Place("node\t" + keys[name]);
    ASSERT_FALSE(node.isEmpty()) << name;
    desktop_->moveMouse(QPoint(panel.left() + 60, node.center().y()));
    if (cut) {
      std::string shown;
      EXPECT_TRUE(vexa::ui::testing::waitUntil([&] { return (shown = tip()) == name; }, kDrawnMs))
          << "resting on " << name << " shows the tip \"" << shown << "\"";
      KeepScreen("explorer-name-tip");
    } else {
      EXPECT_TRUE(vexa::ui::testing::waitUntil([&] { return tip().empty(); }, kDrawnMs))
          << "resting on " << name << ", shown whole, shows a tip";
    }
  }
}

}  // namespace
}  // namespace vexa::e2e
