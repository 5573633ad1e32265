// Keys typed into a window reach the key questions of a run: without this, Esc in the run's progress window
// never asked "Halt simulation?".
#include <gtest/gtest.h>

#include <QDialog>
#include <QElapsedTimer>
#include <QTest>

#include <vexa/win/key_state.h>

#include "vexa/ui/key_events.h"
#include "vexa/ui/testing.h"

namespace vexa::ui {
namespace {

TEST(KeyEvents, EscTypedIntoAWindowCountsAsPressedOnce) {
  testing::application();
  const auto before = win::setKeyStateSource(nullptr);
  win::setKeyToggled(win::Key::NumLock, true);
  followKeyEvents();
  EXPECT_TRUE(win::keyToggled(win::Key::NumLock)) << "the toggles set before stay";
  QDialog window;
  window.show();
  testing::settle();
  EXPECT_FALSE(win::keyPressedSinceLastAsked(win::Key::Escape));
  QTest::keyPress(&window, Qt::Key_Delete);
  EXPECT_TRUE(win::keyDown(win::Key::Delete));
  QTest::keyRelease(&window, Qt::Key_Delete);
  EXPECT_FALSE(win::keyDown(win::Key::Delete));
  QTest::keyClick(&window, Qt::Key_Escape);
  EXPECT_TRUE(win::keyPressedSinceLastAsked(win::Key::Escape));
  EXPECT_FALSE(win::keyPressedSinceLastAsked(win::Key::Escape)) << "asked once";
  QTest::keyClick(&window, Qt::Key_A);
  EXPECT_FALSE(win::keyPressedSinceLastAsked(win::Key::Escape));
  win::setKeyStateSource(before);
}

// Long work on the user-interface thread reads the input between its steps: Esc pressed meanwhile counts, and the
// key goes no further (here it would have closed the dialog).
TEST(KeyEvents, LongWorkReadsAKeyPressedMeanwhileAndTheKeyReachesNoWindow) {
  testing::application();
  const auto before = win::setKeyStateSource(nullptr);
  followKeyEvents();
  QDialog window;
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  EXPECT_FALSE(win::keyPressedSinceLastAsked(win::Key::Escape));
  bool pressed = false;
  {
    const testing::KeyPressDuringWork esc(*window.windowHandle(), Qt::Key_Escape);
    QElapsedTimer clock;
    clock.start();
    while (!pressed && clock.elapsed() < 20000) {
      readKeysDuringWork();
      pressed = win::keyPressedSinceLastAsked(win::Key::Escape);
    }
  }
  EXPECT_TRUE(pressed);
  EXPECT_TRUE(window.isVisible());
  win::setKeyStateSource(before);
}

}  // namespace
}  // namespace vexa::ui
