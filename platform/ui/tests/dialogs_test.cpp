/*
 * Checks how file filters, message boxes and the unseen answers to dialogs behave, without a user.
 * The filter test is plain text in, text out. The box tests take one request through two steps:
 * makeMessageBox builds the Qt box from the flags, and messageBoxAnswer turns the button clicked,
 * or none, back into the answer the caller of the service expects. The display test instead goes
 * in through the service, so it installs the answerers first and takes them out at the end.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>
#include <cstdlib>
#include <thread>

#include <vexa/win/message_box.h>

#include "message_box_dialog.h"
#include "vexa/ui/dialogs.h"
#include "vexa/ui/testing.h"

namespace vexa::ui {
namespace {

TEST(Dialogs, FileFilterInQtForm) {
  struct Case {
    const char* filter;
    const char* expected;
  };
  // The input alternates labels and patterns, parted by a bar. Pairs are joined with two
  // semicolons and the semicolons between patterns become spaces. A label that already shows its
  // patterns does not get them twice, and a label with no pattern gives no filter.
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
  // Set only after the application exists, because Qt picks its platform when the application is
  // constructed.
  setenv("DISPLAY", ":0", 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);  // the application already runs offscreen
  // If this did not hold, the service might not turn to the dialogs, and the answers below would
  // say nothing about them.
  ASSERT_TRUE(win::hasInteractiveDisplay());
  ::testing::internal::CaptureStderr();
  // The second button of OK and Cancel is the default here, so the unseen answer is Cancel.
  EXPECT_EQ(win::messageBox("Stop Simulation?", "VEXA", win::MB_OKCANCEL | win::MB_DEFBUTTON2), win::IDCANCEL);
  EXPECT_EQ(win::inputBox("Enter a new name for this tab:", "Rename Tab", "Tab 1"), "Tab 1");
  // Asked from another thread too (the engine's run).
  int fromThread = 0;
  // The join blocks this thread at once, so an answer that waited for its event loop would never
  // come.
  std::thread([&] { fromThread = win::messageBox("Done", "VEXA", win::MB_OK); }).join();
  EXPECT_EQ(fromThread, win::IDOK);
  EXPECT_EQ(showFileDialog(nullptr, {.title = "Open"}), std::nullopt);
  const std::string written = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(written.find("VEXA: Stop Simulation?"), std::string::npos);
  EXPECT_NE(written.find("Rename Tab: Enter a new name for this tab: [Tab 1]"), std::string::npos);
  EXPECT_NE(written.find("Open: no display for the file dialog; cancelled"), std::string::npos);
  // The answerers belong to the whole process; empty ones keep later tests from reaching the
  // dialogs.
  win::setInteractiveMessageBoxAnswerer({});
  win::setInteractiveInputBoxAnswerer({});
}

TEST(Dialogs, MessageBoxButtonsDefaultIconAndAnswer) {
  testing::application();
  struct Case {
    uint32_t flags;
    std::vector<QMessageBox::StandardButton> buttons;
    QMessageBox::StandardButton defaultButton;
    QMessageBox::Icon icon;
    QMessageBox::StandardButton click;
    int answer;
  };
  // clang-format off
  const Case cases[] = {
      {win::MB_OKCANCEL | win::MB_ICONQUESTION | win::MB_SYSTEMMODAL, {QMessageBox::Ok, QMessageBox::Cancel},
       QMessageBox::Ok, QMessageBox::Question, QMessageBox::Cancel, win::IDCANCEL},
      {win::MB_YESNOCANCEL | win::MB_DEFBUTTON2 | win::MB_ICONWARNING,
       {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel}, QMessageBox::No, QMessageBox::Warning,
       QMessageBox::Yes, win::IDYES},
      {win::MB_OK | win::MB_ICONSTOP, {QMessageBox::Ok}, QMessageBox::Ok, QMessageBox::Critical, QMessageBox::Ok,
       win::IDOK},
      {win::MB_RETRYCANCEL, {QMessageBox::Retry, QMessageBox::Cancel}, QMessageBox::Retry, QMessageBox::NoIcon,
       QMessageBox::Retry, win::IDRETRY},
  };
  // clang-format on
  for (const Case& c : cases) {
    const win::MessageBoxRequest request{"Stop Simulation?", "VEXA", c.flags};
    const auto box = makeMessageBox(nullptr, request);
    EXPECT_EQ(box->text(), "Stop Simulation?");
    EXPECT_EQ(box->windowTitle(), "VEXA");
    EXPECT_EQ(box->icon(), c.icon);
    std::vector<QMessageBox::StandardButton> buttons;
    for (QAbstractButton* button : box->buttons()) buttons.push_back(box->standardButton(button));
    // Both lists are sorted because only the set of buttons matters, not the order in which the
    // box lists them.
    std::sort(buttons.begin(), buttons.end());
    std::vector<QMessageBox::StandardButton> expected = c.buttons;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(buttons, expected) << std::hex << c.flags;
    EXPECT_EQ(static_cast<QAbstractButton*>(box->defaultButton()), box->button(c.defaultButton)) << std::hex << c.flags;
    // The box is never shown: the click alone records the button that messageBoxAnswer reads.
    box->button(c.click)->click();
    EXPECT_EQ(messageBoxAnswer(*box, request), c.answer) << std::hex << c.flags;
  }
  // Lines break at a carriage return, as the texts of the suite write them, alone or before a line feed.
  const win::MessageBoxRequest lines{
      "Not right of the other one (P1 = 35.24%).\r\rProbability targets\r\nare percentages.", "VEXA", win::MB_OK};
  // A carriage return with its line feed is one break, while two carriage returns are two.
  EXPECT_EQ(makeMessageBox(nullptr, lines)->text(),
            "Not right of the other one (P1 = 35.24%).\n\nProbability targets\nare percentages.");
  // Closed without a button: Cancel where the box has one, else its default.
  const win::MessageBoxRequest yesNo{"Keep reporting ERRs?", "KESTRA32.XLL", win::MB_YESNO | win::MB_DEFBUTTON2};
  EXPECT_EQ(messageBoxAnswer(*makeMessageBox(nullptr, yesNo), yesNo), win::IDNO);
  const win::MessageBoxRequest okCancel{"Stop Simulation?", "VEXA", win::MB_OKCANCEL};
  // The default here is OK, the first button, yet Cancel wins because the box has one.
  EXPECT_EQ(messageBoxAnswer(*makeMessageBox(nullptr, okCancel), okCancel), win::IDCANCEL);
}

}  // namespace
}  // namespace vexa::ui
