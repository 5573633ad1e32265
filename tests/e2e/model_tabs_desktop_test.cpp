// The model window's tabs on a desktop: a click on a tab shows that tab on the screen at once.
#include <gtest/gtest.h>

#include <QImage>

#include <string>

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

}  // namespace
}  // namespace vexa::e2e
