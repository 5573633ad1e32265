/*
 * Checks that nested screen locks keep a window frozen under the hourglass until the outermost
 * unlock. The frozen window and pointer are global state outside the lock object, so teardown
 * resets both.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <vexa/ui/testing.h>
#include <vexa/ui/windows.h>

#include "screen_update_lock.h"

namespace vxkrslts {
namespace {

using vexa::ui::Pointer;

class ScreenUpdateLockTest : public ::testing::Test {
 protected:
  QApplication& application = vexa::ui::testing::application();  // before any widget
  void TearDown() override {
    vexa::ui::lockWindowUpdate(nullptr);
    vexa::ui::setScreenPointer(Pointer::Default);
  }
  QWidget window;
  // Declared after the window it points to, so it is destroyed first.
  ScreenUpdateLock lock{&window};
};

TEST_F(ScreenUpdateLockTest, OnlyTheOutermostClosingThaws) {
  lock.lock();
  lock.lock();
  lock.unlock();
  EXPECT_EQ(lock.depth(), 1);
  EXPECT_EQ(vexa::ui::lockedWindow(), &window);
  EXPECT_EQ(vexa::ui::screenPointer(), Pointer::Hourglass);
  lock.unlock();
  EXPECT_EQ(lock.depth(), 0);
  EXPECT_EQ(vexa::ui::lockedWindow(), nullptr);
  EXPECT_EQ(vexa::ui::screenPointer(), Pointer::Default);
}

TEST_F(ScreenUpdateLockTest, SurplusClosingThawsAndStaysAtZero) {
  // Frozen without lock(), so the depth is still 0 when unlock() comes and must not drop to -1.
  vexa::ui::lockWindowUpdate(&window);
  lock.unlock();
  EXPECT_EQ(lock.depth(), 0);
  EXPECT_EQ(vexa::ui::lockedWindow(), nullptr);
}

TEST_F(ScreenUpdateLockTest, TheSizingPointerSurvivesTheLastClosing) {
  lock.lock();
  vexa::ui::setScreenPointer(Pointer::SizeWestEast);
  lock.unlock();
  EXPECT_EQ(vexa::ui::screenPointer(), Pointer::SizeWestEast);
}

TEST_F(ScreenUpdateLockTest, ABracketClosesOnceWhateverRoadItTakes) {
  {
    ScreenUpdateBracket bracket(lock);
    bracket.close();
    bracket.close();
  }
  EXPECT_EQ(lock.depth(), 0);
  // From depth 1 the bracket goes to 2 and its destructor back to 1; a missed close would leave 2,
  // a double one 0.
  lock.lock();
  { ScreenUpdateBracket bracket(lock); }
  EXPECT_EQ(lock.depth(), 1);
  lock.unlock();
}

}  // namespace
}  // namespace vxkrslts
