/*
 * Checks the wording chosen for an error, the reporting call that shows it, and the search for the
 * spreadsheet's window. The texts are compared as plain data, while the reporting tests use
 * scripted message boxes and a real screen lock. Those tests take the lock first, because
 * releasing it is part of what the call must do, whether or not a box appears.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <vexa/ui/testing.h>
#include <vexa/ui/windows.h>
#include <vexa/win/testing.h>

#include "error_reporter.h"
#include "screen_update_lock.h"

namespace vxkrslts {
namespace {

TEST(ErrorReporter, MessageByErrorNumberWithCodeAndNumber) {
  EXPECT_EQ(ErrorReportTexts(20046, 61).text, "Disk full...Free some disk space and re-try!\rCode:  20046:61   ");
  EXPECT_EQ(ErrorReportTexts(5, 76).text, "Bad path or filename...Please try a different name\rCode:  5:76   ");
  // A negative number uses the place of the leading blank: "Code: -3" here against "Code:  5"
  // above.
  EXPECT_EQ(ErrorReportTexts(-3, 9).text, "An Error Has Occurred.. \rPress any key to continue...\rCode: -3:9   ");
  EXPECT_TRUE(ErrorReportTexts(1, 61).linkText.empty());
  EXPECT_EQ(
      ErrorReportTexts(7, 285).linkText,
      "Error communicating with Excel  7: 285   Has Occurred....\rCheck that Excel is Running and in Ready Mode...");
}

class ReportErrorTest : public ::testing::Test {
 protected:
  QApplication& application = vexa::ui::testing::application();  // before any widget
  vexa::win::testing::ScriptedMessageBoxes boxes;
  QWidget window;
  // Declared after the window it points to, so it is destroyed first.
  ScreenUpdateLock lock{&window};
};

TEST_F(ReportErrorTest, LinkErrorsShowTheLinkBoxFirst) {
  lock.lock();
  ReportError(12, 285, false, "VEXA - Results", lock);
  const auto shown = boxes.shown();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].caption, "VEXA - Results");
  EXPECT_EQ(shown[0].flags, vexa::win::MB_SYSTEMMODAL | vexa::win::MB_ICONWARNING);
  EXPECT_EQ(shown[1].caption, "VEXA - Results Error");
  // rfind from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(shown[1].text.rfind("An Error Has Occurred.. ", 0), 0u);
  EXPECT_EQ(lock.depth(), 0);
}

TEST_F(ReportErrorTest, QuietWhileTheGraphServerDrawsButStillReleasesTheLock) {
  lock.lock();
  ReportError(12, 61, true, "VEXA - Results", lock);
  EXPECT_TRUE(boxes.shown().empty());
  EXPECT_EQ(lock.depth(), 0);
  EXPECT_EQ(vexa::ui::screenPointer(), vexa::ui::Pointer::Default);
}

TEST(FindExcelWindow, NoSpreadsheetGivesAnEmptyTitle) {
  vexa::win::testing::TestEnvironment environment;
  const SpreadsheetWindow none = FindExcelWindow();
  EXPECT_EQ(none.handle, 0u);
  EXPECT_EQ(none.title, "");
  const auto window = vexa::win::registerWindow("XLMAIN", "Vexa - a spreadsheet title longer than forty characters");
  const SpreadsheetWindow found = FindExcelWindow();
  EXPECT_EQ(found.handle, window);
  // The title is cut after 39 characters; the blank after "than" is the last one kept.
  EXPECT_EQ(found.title, "Vexa - a spreadsheet title longer than ");
  vexa::win::unregisterWindow(window);
}

}  // namespace
}  // namespace vxkrslts
