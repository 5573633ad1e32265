#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>
#include <thread>

#include <vexa/win/message_box.h>

#include "vexa/ui/dialogs.h"
#include "vexa/ui/testing.h"

namespace vexa::ui {
namespace {

TEST(Dialogs, FileFilterInQtForm) {
  struct Case {
    const char* filter;
    const char* expected;
  };
  const Case cases[] = {
      {"Results (*.vxr)|*.vxr", "Results (*.vxr)"},
      {"Results|*.vxr|All files|*.*", "Results (*.vxr);;All files (*.*)"},
      {"Workbooks|*.xlsx;*.xls", "Workbooks (*.xlsx *.xls)"},
      {"No patterns|", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(qtFileFilter(c.filter), c.expected) << c.filter;
}

// A program with dialogs installed that runs offscreen while its environment claims a display: the service
// would use the dialogs, but Qt could only show them where nobody sees them, so they answer unseen.
TEST(Dialogs, ProgramWithoutAVisibleDisplayIsNeverHeldByABox) {
  testing::application();
  installDialogAnswerers();
  setenv("DISPLAY", ":0", 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);  // the application already runs offscreen
  ASSERT_TRUE(win::hasInteractiveDisplay());
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(win::messageBox("Stop Simulation?", "VEXA", win::MB_OKCANCEL | win::MB_DEFBUTTON2), win::IDCANCEL);
  EXPECT_EQ(win::inputBox("Enter a new name for this tab:", "Rename Tab", "Tab 1"), "Tab 1");
  // Asked from another thread too (the engine's run).
  int fromThread = 0;
  std::thread([&] { fromThread = win::messageBox("Done", "VEXA", win::MB_OK); }).join();
  EXPECT_EQ(fromThread, win::IDOK);
  EXPECT_EQ(showFileDialog(nullptr, {.title = "Open"}), std::nullopt);
  const std::string written = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(written.find("VEXA: Stop Simulation?"), std::string::npos);
  EXPECT_NE(written.find("Rename Tab: Enter a new name for this tab: [Tab 1]"), std::string::npos);
  EXPECT_NE(written.find("Open: no display for the file dialog; cancelled"), std::string::npos);
  win::setInteractiveMessageBoxAnswerer({});
  win::setInteractiveInputBoxAnswerer({});
}

}  // namespace
}  // namespace vexa::ui
