// A cell's Define Distribution pop-up, which the model program opens in its window for another program, on a
// desktop: the user's Cancel closes it for good.
#include <gtest/gtest.h>

#include <string>

#include <vexa/automation/dispatch.h>
#include <vexa/automation/objects.h>
#include <vexa/win/window_registry.h>

#include "desktop_book_test.h"

namespace vexa::e2e {
namespace {

using vexa::automation::call;
using vexa::automation::Variant;
using vexa::ui::testing::waitUntil;

// The class under which the model program enters its Define Distribution windows in the window registry.
constexpr char kDistributionClass[] = "ThunderRT6FormDC";
constexpr char kPopupTitle[] = "Define Distribution for C20";
// The model program's answer while it is busy (still reading the book for the window it shows).
constexpr int16_t kBusy = -4009;

using DistributionPopupDesktopTest = DesktopBookTest;

// Cancel leaves no window of the pop-up behind, shown or hidden: the registry of windows, which lists the model
// program's windows for every program, no longer holds it once the program is idle again.
TEST_F(DistributionPopupDesktopTest, ACancelledPopUpLeavesNoWindowBehind) {
  ASSERT_TRUE(OpenBook(ExampleBook(), "Vexa.xla!VexaCommand_ShowModelWindow"));
  ASSERT_TRUE(desktop_->waitForWindow("VEXA - Model", kLimitMs)) << desktop_->describe();
  const auto model = vexa::automation::createObject("VEXAModel.Server");
  Variant opened;
  ASSERT_TRUE(waitUntil(
      [&] {
        opened = call(*model, "PopupDistributionWindow", {"'[business_model.xlsx]Model'!C20", ""});
        return opened != Variant(kBusy);
      },
      kLimitMs));
  ASSERT_EQ(opened, Variant(int16_t(0)));
  const auto popup = [] { return vexa::win::findWindow(kDistributionClass, kPopupTitle); };
  const auto shown = [&] {
    const auto info = vexa::win::windowInfo(popup());
    return info && info->visible;
  };
  ASSERT_TRUE(waitUntil(shown, kLimitMs));
  ASSERT_FALSE(Place("control\tButtonCancel").isEmpty());
  KeepScreen("distribution-popup");
  // Clicked again should the click come while the window manager still places the pop-up.
  ASSERT_TRUE(waitUntil(
      [&] {
        if (!shown()) return true;
        const QRect cancel = Place("control\tButtonCancel");
        if (!cancel.isEmpty()) desktop_->click(cancel.center());
        return waitUntil([&] { return !shown(); }, 2000);
      },
      kLimitMs))
      << desktop_->describe();
  EXPECT_TRUE(waitUntil([&] { return popup() == 0; }, 20000)) << "the pop-up's window is still there, hidden";
  KeepScreen("distribution-popup-cancelled");
  // The program takes calls again: the pop-up opens anew.
  EXPECT_EQ(call(*model, "PopupDistributionWindow", {"'[business_model.xlsx]Model'!C20", ""}), Variant(int16_t(0)));
  EXPECT_TRUE(waitUntil(shown, kLimitMs));
}

}  // namespace
}  // namespace vexa::e2e
