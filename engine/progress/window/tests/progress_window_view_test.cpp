#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <QPlatformSurfaceEvent>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <vexa/win/testing.h>
#include <vxk/progress.h>

#include <vexa/ui/key_events.h>
#include <vexa/ui/testing.h>
#include <vexa/win/key_state.h>
#include <vexa/ui/windows.h>

#include "vxk/progress_window_view.h"

namespace vxk {
namespace {

using namespace vexa::ui::testing;
using vexa::ui::registerWindow;

ProgressDisplay running() {
  return {.title = "Simulating...",
          .simulationsLabel = "# Sims:",
          .iterationsLabel = "# Iters:",
          .simulationLabel = "Sim #:",
          .iterationLabel = "Iter #:",
          .simulations = "3",
          .iterations = "100",
          .simulation = "2",
          .iteration = "40",
          .percent = 46,
          .cancel = "Cancel"};
}

QDialog* topLevelProgressWindow() {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top->objectName() == "ProgressWindow") return static_cast<QDialog*>(top);
  }
  return nullptr;
}

class ProgressViewTest : public ::testing::Test {
 protected:
  QApplication& application_ = application();
  vexa::win::testing::TestEnvironment environment_;
  QWidget owner_;
  vexa::win::WindowHandle ownerHandle_ = registerWindow(owner_, "VexaDemoFrame");
  std::unique_ptr<ProgressView> view_;

  // The owner on screen and over it the window of a new view (view_) showing a run under way; null without one.
  QDialog* showRunning() {
    owner_.show();
    view_.reset(MakeProgressWindowView(static_cast<int32_t>(ownerHandle_), nullptr));
    if (!view_) return nullptr;
    view_->show(running());
    return owner_.findChild<QDialog*>("ProgressWindow");
  }
};

TEST_F(ProgressViewTest, ShowsTheTextsAndTakesOneCancelClick) {
  QDialog* window = showRunning();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->windowTitle(), "Simulating...");
  const std::pair<const char*, const char*> texts[] = {
      {"label1", "# Sims:"}, {"value1", "3"}, {"label2", "# Iters:"}, {"value2", "100"},
      {"label3", "Sim #:"},  {"value3", "2"}, {"label4", "Iter #:"},  {"value4", "40"},
  };
  for (const auto& [name, text] : texts) EXPECT_EQ(findControl<QLabel>(*window, name)->text(), text) << name;
  EXPECT_EQ(findControl<QProgressBar>(*window, "bar")->value(), 46);
  EXPECT_FALSE(grabToPng(*window, "progress-window").empty());

  EXPECT_FALSE(view_->takeCancelClick());
  QTest::mouseClick(findControl<QPushButton>(*window, "cancel"), Qt::LeftButton);
  EXPECT_TRUE(view_->takeCancelClick());
  EXPECT_FALSE(view_->takeCancelClick());  // taken

  owner_.activateWindow();
  owner_.setFocus();
  settle();
  EXPECT_TRUE(view_->hasFocusWithin(static_cast<int32_t>(ownerHandle_)));
  EXPECT_FALSE(view_->hasFocusWithin(0));
}

// The window shows in the bottom right corner of the screen's work area, clear of the results window's run
// tools at its bottom left; moved by the user, it stays where it was put through the run's later updates.
TEST_F(ProgressViewTest, TheWindowSitsInTheBottomRightCornerOfTheWorkArea) {
  QDialog* window = showRunning();
  ASSERT_NE(window, nullptr);
  settle();
  const QRect area = window->screen()->availableGeometry();
  const QRect frame = window->frameGeometry();
  EXPECT_EQ(frame.right(), area.right());
  EXPECT_EQ(frame.bottom(), area.bottom());
  EXPECT_GT(frame.top(), area.top());
  EXPECT_FALSE(grabToPng(*window, "progress-window-placed").empty());

  window->move(area.left() + 40, area.top() + 30);
  settle();
  view_->show(running());
  settle();
  EXPECT_EQ(window->frameGeometry().topLeft(), QPoint(area.left() + 40, area.top() + 30));
}

// The window system gets the window at the size it shows at: a window made at a new window's default size and
// resized as it shows can be framed and kept at that size on a busy machine (half the screen, over the results
// window's counters and tools).
TEST_F(ProgressViewTest, TheWindowIsMadeAtItsOwnSize) {
  class MadeSize : public QObject {
   public:
    std::optional<QSize> size;

   protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
      const auto* window = qobject_cast<QWindow*>(watched);
      if (window && event->type() == QEvent::PlatformSurface &&
          static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() == QPlatformSurfaceEvent::SurfaceCreated &&
          window->objectName().startsWith("ProgressWindow"))
        size = window->geometry().size();
      return false;
    }
  } made;
  application_.installEventFilter(&made);
  QDialog* window = showRunning();
  application_.removeEventFilter(&made);
  ASSERT_NE(window, nullptr);
  settle();
  ASSERT_TRUE(made.size.has_value());
  const auto text = [](QSize size) { return std::to_string(size.width()) + "x" + std::to_string(size.height()); };
  EXPECT_EQ(text(*made.size), text(window->size())) << "made at one size, shown at another";
  EXPECT_EQ(text(window->size()), text(window->sizeHint()));
}

// Esc typed into the run's progress window reaches the run's key question, with the focus in the window, and
// leaves the window on screen.
TEST_F(ProgressViewTest, EscInTheWindowCountsForTheRunAndKeepsTheWindow) {
  const auto before = vexa::win::setKeyStateSource(nullptr);
  vexa::ui::followKeyEvents();
  QDialog* window = showRunning();
  ASSERT_NE(window, nullptr);
  window->activateWindow();
  window->setFocus();
  settle();
  QTest::keyClick(window, Qt::Key_Escape);
  EXPECT_TRUE(vexa::win::keyPressedSinceLastAsked(vexa::win::Key::Escape));
  EXPECT_TRUE(view_->hasFocusWithin(static_cast<int32_t>(ownerHandle_)));
  EXPECT_TRUE(window->isVisible());
  vexa::win::setKeyStateSource(before);
}

// While the window is up, a click on another window's button (the spreadsheet's Save, say) would start work in
// the middle of an iteration: it is dropped, and reaches the button again once the window is gone. The window's
// own Cancel and the Esc key go through.
TEST_F(ProgressViewTest, ClicksOnOtherWindowsWaitForTheWindowToGoButCancelAndEscGoThrough) {
  auto* save = new QPushButton("Save", &owner_);
  int saves = 0;
  QObject::connect(save, &QPushButton::clicked, [&] { ++saves; });
  QDialog* window = showRunning();
  ASSERT_NE(window, nullptr);

  QTest::mouseClick(save, Qt::LeftButton);
  EXPECT_EQ(saves, 0);
  QTest::mouseClick(findControl<QPushButton>(*window, "cancel"), Qt::LeftButton);
  EXPECT_TRUE(view_->takeCancelClick());
  bool escapeSeen = false;
  // Watches the owner's own input, which comes after the program's filters.
  struct Watch : QObject {
    bool* seen;
    explicit Watch(bool* s) : seen(s) {}
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::KeyPress) *seen = true;
      return false;
    }
  } watch(&escapeSeen);
  owner_.installEventFilter(&watch);
  QTest::keyClick(&owner_, Qt::Key_Escape);
  EXPECT_TRUE(escapeSeen);
  owner_.removeEventFilter(&watch);

  view_.reset();
  QTest::mouseClick(save, Qt::LeftButton);
  EXPECT_EQ(saves, 1);
}

TEST_F(ProgressViewTest, UpdatesFromTheSimulationThreadReachTheWindow) {
  std::unique_ptr<ProgressView> view(MakeProgressWindowView(0, nullptr));
  ASSERT_NE(view, nullptr);
  std::atomic<bool> shown{false};
  std::thread run([&] {
    ProgressDisplay display = running();
    display.iteration = "99";
    display.percent = 66;
    view->show(display);
    shown = true;
  });
  // The user-interface thread keeps its event loop running while the run waits for it.
  EXPECT_TRUE(QTest::qWaitFor([&] { return shown.load(); }, 60000));
  run.join();
  QDialog* window = topLevelProgressWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(findControl<QLabel>(*window, "value4")->text(), "99");
  EXPECT_EQ(findControl<QProgressBar>(*window, "bar")->value(), 66);
  view.reset();
  settle();
  EXPECT_EQ(topLevelProgressWindow(), nullptr);
}

}  // namespace
}  // namespace vxk
