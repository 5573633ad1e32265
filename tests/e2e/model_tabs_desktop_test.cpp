// The model window's tabs on a desktop: a click on a tab shows that tab on the screen at once.
#include <gtest/gtest.h>

#include <QImage>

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
  const QImage fitTab = Client("VEXA - Model");

  ASSERT_TRUE(Click("tab\tModel"));
  double unlike = 1;
  EXPECT_TRUE(vexa::ui::testing::waitUntil([&] { return (unlike = Unlike("VEXA - Model")) < kAlike; }, kDrawnMs))
      << unlike * 100 << " % of the window on the screen is not what it draws";
  KeepScreen("model-tab-clicked");
  EXPECT_NE(Client("VEXA - Model"), fitTab) << "the window still draws the fit tab";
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

}  // namespace
}  // namespace vexa::e2e
