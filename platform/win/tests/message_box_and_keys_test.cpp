#include <gtest/gtest.h>

#include "vexa/win/key_state.h"
#include "vexa/win/message_box.h"
#include "vexa/win/testing.h"

namespace vexa::win {
namespace {

TEST(MessageBox, ScriptedAnswererRecordsBoxesAndGivesQueuedAnswers) {
  testing::ScriptedMessageBoxes boxes;
  boxes.queueAnswer(IDYES);
  const uint32_t halt = MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 | MB_TASKMODAL | MB_SETFOREGROUND;
  EXPECT_EQ(halt, 0x12124u);
  EXPECT_EQ(messageBox("Halt simulation?", "Cancel", halt), IDYES);
  EXPECT_EQ(messageBox("Halt simulation?", "Cancel", halt), IDNO);  // queue empty: the default button
  EXPECT_EQ(messageBox("Could not load /x/VXKLIB32.DLL", "KESTRA32.XLL - Error", MB_OK | MB_ICONSTOP), IDOK);
  const auto shown = boxes.shown();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].text, "Halt simulation?");
  EXPECT_EQ(shown[0].caption, "Cancel");
  EXPECT_EQ(shown[0].flags, halt);
  EXPECT_EQ(shown[2].caption, "KESTRA32.XLL - Error");
  EXPECT_EQ(shown[2].flags, MB_ICONSTOP);
}

TEST(MessageBox, DefaultButtonFollowsTypeAndDefaultFlag) {
  struct Case {
    uint32_t flags;
    int expected;
  };
  const Case cases[] = {
      {MB_OK, IDOK},
      {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
      {MB_YESNOCANCEL, IDYES},
      {MB_YESNO | MB_DEFBUTTON3, IDYES},  // no third button: the first
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
      {MB_RETRYCANCEL, IDRETRY},
  };
  for (const auto& c : cases) EXPECT_EQ(defaultButton(c.flags), c.expected) << std::hex << c.flags;
}

TEST(MessageBox, DefaultAnswererWritesToStandardErrorAndTakesTheDefault) {
  ::testing::internal::CaptureStderr();
  const int answer = messageBox("Memory error", "CorvMem.DLL", MB_OKCANCEL | MB_DEFBUTTON2 | MB_ICONERROR);
  const std::string written = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(answer, IDCANCEL);
  EXPECT_EQ(written, "CorvMem.DLL: Memory error\n");
}

TEST(KeyState, DefaultSourceHasNothingPressed) {
  for (Key key : {Key::Escape, Key::Control, Key::Delete, Key::NumLock}) {
    EXPECT_FALSE(keyDown(key));
    EXPECT_FALSE(keyPressedSinceLastAsked(key));
  }
}

TEST(KeyState, ReplaceableSourceReportsPressesOnce) {
  testing::ScopedKeyState scoped;
  scoped.keys().press(Key::Escape);
  scoped.keys().setDown(Key::Control, true);
  EXPECT_TRUE(keyPressedSinceLastAsked(Key::Escape));
  EXPECT_FALSE(keyPressedSinceLastAsked(Key::Escape));  // asked: cleared
  EXPECT_FALSE(keyPressedSinceLastAsked(Key::Delete));
  EXPECT_TRUE(keyDown(Key::Control));
  setKeyToggled(Key::NumLock, true);
  EXPECT_TRUE(keyToggled(Key::NumLock));
  EXPECT_TRUE(scoped.keys().isToggled(Key::NumLock));
}

}  // namespace
}  // namespace vexa::win
