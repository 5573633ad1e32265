/*
 * Checks who answers message and input boxes and which source answers questions about keys. A
 * scripted answerer comes first, then an interactive one if a display can show it, and otherwise
 * the box goes to standard error and takes its default. The tests give each answerer a different
 * reply, so the result tells which one was asked. Answerers, key sources and environment variables
 * belong to the whole process, so each test puts back what it replaced.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "vexa/win/key_state.h"
#include "vexa/win/message_box.h"
#include "vexa/win/testing.h"

namespace vexa::win {
namespace {

TEST(MessageBox, ScriptedAnswererRecordsBoxesAndGivesQueuedAnswers) {
  testing::ScriptedMessageBoxes boxes;
  boxes.queueAnswer(IDYES);
  const uint32_t halt = MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 | MB_TASKMODAL | MB_SETFOREGROUND;
  // The sum of 0x4 for yes/no, 0x20 for the question icon, 0x100 for the second default button,
  // 0x2000 for task modal and 0x10000 for foreground.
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
  // MB_OK is 0, so only the icon's bits are left.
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
  // The caption comes before the text; the second button of OK/Cancel is Cancel, hence the answer
  // above.
  EXPECT_EQ(written, "CorvMem.DLL: Memory error\n");
}

// Sets environment variables for one test and restores them afterwards.
class ScopedVariables {
 public:
  // A null value removes the variable for the test. The names are kept as pointers, so they must
  // outlive the object, as literals do, and a name may be listed only once: a second entry would
  // save the value set by the first and restore that last.
  ScopedVariables(std::initializer_list<std::pair<const char*, const char*>> values) {
    for (const auto& [name, value] : values) {
      const char* old = std::getenv(name);
      // Copied before setenv, which may invalidate the pointer that getenv returned.
      saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
      if (value) {
        setenv(name, value, 1);
      } else {
        unsetenv(name);
      }
    }
  }
  ~ScopedVariables() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name, value->c_str(), 1);
      } else {
        unsetenv(name);
      }
    }
  }

 private:
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST(MessageBox, InteractiveAnswererOnlyWhereSomeoneCanSeeTheBox) {
  struct Case {
    const char* display;
    const char* wayland;
    const char* platform;
    bool interactive;
  };
  // A box can be seen if DISPLAY or WAYLAND_DISPLAY is set and not empty, unless the Qt platform
  // is offscreen or minimal. Anything after a colon in the platform is options, so "minimal:x=1"
  // still counts as minimal.
  const Case cases[] = {
      {":0", nullptr, nullptr, true},
      {nullptr, "wayland-0", "wayland", true},
      {":0", nullptr, "xcb", true},
      {":0", nullptr, "offscreen", false},
      {":0", nullptr, "minimal:x=1", false},
      {nullptr, nullptr, nullptr, false},
      {"", "", nullptr, false},
  };
  // The dialog answers No while the default button of a yes/no box is Yes, so the two paths cannot
  // be confused.
  const MessageBoxAnswerer previous = setInteractiveMessageBoxAnswerer([](const MessageBoxRequest&) { return IDNO; });
  const InputBoxAnswerer previousInput = setInteractiveInputBoxAnswerer([](const InputBoxRequest&) { return "typed"; });
  for (const Case& c : cases) {
    ScopedVariables variables{{"DISPLAY", c.display}, {"WAYLAND_DISPLAY", c.wayland}, {"QT_QPA_PLATFORM", c.platform}};
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(hasInteractiveDisplay(), c.interactive);
    EXPECT_EQ(messageBox("Stop Simulation?", "VEXA", MB_YESNO), c.interactive ? IDNO : IDYES);
    EXPECT_EQ(inputBox("Enter a new name for this tab:", "Rename Tab", "Tab 1"), c.interactive ? "typed" : "Tab 1");
    const std::string written = ::testing::internal::GetCapturedStderr();
    // With a display nothing may reach standard error; without one the box must be written there.
    EXPECT_EQ(written.empty(), c.interactive) << written;
  }
  setInteractiveMessageBoxAnswerer(previous);
  setInteractiveInputBoxAnswerer(previousInput);
}

TEST(MessageBox, ScriptedAnswerersComeBeforeTheDialogs) {
  ScopedVariables variables{{"DISPLAY", ":0"}, {"QT_QPA_PLATFORM", "xcb"}};
  const MessageBoxAnswerer previous = setInteractiveMessageBoxAnswerer([](const MessageBoxRequest&) { return IDNO; });
  const InputBoxAnswerer previousInput = setInteractiveInputBoxAnswerer([](const InputBoxRequest&) { return "typed"; });
  {
    testing::ScriptedMessageBoxes boxes;
    testing::ScriptedInputBoxes inputs;
    inputs.queueAnswer("Results");
    // No answer was queued for this box, yet the script gives the default OK instead of the
    // dialog's No: an empty queue does not pass the box on.
    EXPECT_EQ(messageBox("Stop Simulation?", "VEXA", MB_OKCANCEL), IDOK);
    EXPECT_EQ(inputBox("Enter a new name for this tab:", "Rename Tab", "Tab 1"), "Results");
    EXPECT_EQ(inputBox("Enter a new name for this tab:", "Rename Tab", "Tab 2"), "Tab 2");  // queue empty: default
    ASSERT_EQ(inputs.shown().size(), 2u);
    EXPECT_EQ(inputs.shown()[0].prompt, "Enter a new name for this tab:");
    EXPECT_EQ(inputs.shown()[0].title, "Rename Tab");
    EXPECT_EQ(inputs.shown()[1].defaultText, "Tab 2");
  }
  // Both scripted objects ended with the block above and put back the answerers they had replaced.
  EXPECT_EQ(messageBox("Stop Simulation?", "VEXA", MB_OKCANCEL), IDNO);  // scripts gone: the dialogs again
  setInteractiveMessageBoxAnswerer(previous);
  setInteractiveInputBoxAnswerer(previousInput);
}

TEST(KeyState, DefaultSourceHasNothingPressed) {
  for (Key key : {Key::Escape, Key::Control, Key::Delete, Key::NumLock}) {
    EXPECT_FALSE(keyDown(key));
    EXPECT_FALSE(keyPressedSinceLastAsked(key));
  }
}

TEST(KeyState, ReplaceableSourceReportsPressesOnce) {
  testing::ScopedKeyState scoped;
  // A press is a mark that asking clears, whereas setDown() holds a state that stays until it is
  // changed.
  scoped.keys().press(Key::Escape);
  scoped.keys().setDown(Key::Control, true);
  EXPECT_TRUE(keyPressedSinceLastAsked(Key::Escape));
  EXPECT_FALSE(keyPressedSinceLastAsked(Key::Escape));  // asked: cleared
  EXPECT_FALSE(keyPressedSinceLastAsked(Key::Delete));
  EXPECT_TRUE(keyDown(Key::Control));
  setKeyToggled(Key::NumLock, true);
  EXPECT_TRUE(keyToggled(Key::NumLock));
  // The toggle was set through the global function and must show up in the scoped keys, which
  // proves that both reach the same source.
  EXPECT_TRUE(scoped.keys().isToggled(Key::NumLock));
}

// A thread asks the keys while another installs a source and puts the old one back, as a simulation's
// thread does while a front end or a test replaces the source: each question goes to the source installed
// last, whichever thread asked before.
TEST(KeyState, EveryThreadAsksTheSourceInstalledLast) {
  testing::ScopedKeyState outer;
  // The promises fix the order of the two threads: each replacement of the source waits for the
  // other thread's previous answer, and each of its questions waits for the replacement.
  std::promise<void> replaced, restored;
  std::promise<bool> answers[3];
  // The futures are taken here, on the starting thread, before the new one runs.
  std::thread other([&, replacedNow = replaced.get_future(), restoredNow = restored.get_future()] {
    answers[0].set_value(keyPressedSinceLastAsked(Key::Escape));
    replacedNow.wait();
    answers[1].set_value(keyPressedSinceLastAsked(Key::Escape));
    restoredNow.wait();
    answers[2].set_value(keyPressedSinceLastAsked(Key::Escape));
  });
  // Waits until the other thread has asked the outer source, so that its next question would
  // expose a source remembered per thread.
  EXPECT_FALSE(answers[0].get_future().get());
  EXPECT_FALSE(keyPressedSinceLastAsked(Key::Escape));
  {
    testing::ScopedKeyState inner;
    inner.keys().press(Key::Escape);
    replaced.set_value();
    EXPECT_TRUE(answers[1].get_future().get());
    // The other thread's question used up the first press, so this thread needs another one.
    inner.keys().press(Key::Escape);
    EXPECT_TRUE(keyPressedSinceLastAsked(Key::Escape));
    inner.keys().press(Key::Escape);  // still marked when the source goes
  }
  // Signalled after the block, once the inner source is uninstalled; its unread press must not
  // show up in the outer one.
  restored.set_value();
  EXPECT_FALSE(answers[2].get_future().get());
  other.join();
  EXPECT_FALSE(keyPressedSinceLastAsked(Key::Escape));
  // Shows that the outer source is installed again and still takes presses, not merely that
  // nothing is pressed.
  outer.keys().press(Key::Escape);
  EXPECT_TRUE(keyPressedSinceLastAsked(Key::Escape));
}

}  // namespace
}  // namespace vexa::win
