// Where the windows of `vexa open` come up on a desktop: the results window and the spreadsheet's window with
// their whole frames (title bar, its boxes and the system menu) inside the work area, on screens of two sizes.
#include <gtest/gtest.h>

#include <QRect>

#include <sstream>
#include <string>

#include <vexa/ui/user_input.h>

#include "desktop_book_test.h"

namespace vexa::e2e {
namespace {

constexpr int kSettleMs = 20000;

std::string text(const QRect& rect) {
  std::ostringstream out;
  out << rect.x() << "," << rect.y() << " " << rect.width() << "x" << rect.height();
  return out.str();
}

class WindowPlacementDesktopTest : public DesktopBookTest, public ::testing::WithParamInterface<QSize> {
 protected:
  QSize ScreenSize() const override { return GetParam(); }
  // Whether the shown window's frame comes to stand inside `area` (a window may be fitted as it first shows).
  bool Fits(const std::string& title, const QRect& area) {
    return vexa::ui::testing::waitUntil(
        [&] {
          const auto window = desktop_->window(title);
          return window && area.contains(window->frame);
        },
        kSettleMs);
  }
};

TEST_P(WindowPlacementDesktopTest, ResultsAndSpreadsheetWindowsOpenInsideTheWorkArea) {
  ASSERT_TRUE(OpenBook(ExampleBook(), "Vexa.xla!VexaCommand_ShowModelWindow"));
  ASSERT_TRUE(desktop_->waitForWindow("VEXA - Results", kLimitMs)) << desktop_->describe();
  const QRect area = desktop_->workArea();
  EXPECT_TRUE(Fits("VEXA - Results", area))
      << "frame " << text(desktop_->window("VEXA - Results")->frame) << ", work area " << text(area);
  KeepScreen("results-window-" + std::to_string(GetParam().height()));

  // Show Excel Window, clicked in the results window.
  ASSERT_TRUE(Click("tool\tID_ShowExcelWindow"));
  ASSERT_TRUE(desktop_->waitForWindow("Vexa - business_model.xlsx", kLimitMs)) << desktop_->describe();
  EXPECT_TRUE(Fits("Vexa - business_model.xlsx", area))
      << "frame " << text(desktop_->window("Vexa - business_model.xlsx")->frame) << ", work area " << text(area);
}

INSTANTIATE_TEST_SUITE_P(Screens, WindowPlacementDesktopTest, ::testing::Values(QSize(1280, 800), QSize(1280, 1024)),
                         [](const auto& size) {
                           return std::to_string(size.param.width()) + "x" + std::to_string(size.param.height());
                         });

}  // namespace
}  // namespace vexa::e2e
