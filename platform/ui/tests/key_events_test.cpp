// Keys typed into a window reach the key questions of a run: without this, Esc in the run's progress window
// never asked "Halt simulation?".
#include <gtest/gtest.h>

#include <QDialog>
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

}  // namespace
}  // namespace vexa::ui
