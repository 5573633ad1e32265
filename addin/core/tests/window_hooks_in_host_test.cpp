// The add-in's hooks in the host, driven by the host's scripted window events: drags and clicks reach the
// decision-tree workbook through the engine's save point and the "Dend event occurred" atom, a recorded
// click is replayed, and the distribution viewer follows the host's focus.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <vector>

#include <vexa/host/host.h>
#include <vexa/win/atoms.h>
#include <vexa/win/library.h>
#include <vexa/win/testing.h>
#include <vexa/win/window_registry.h>
#include <vexa/xll/application.h>
#include <vexa/xll/xloper.h>

namespace {

constexpr char kDendEvent[] = "Dend event occurred";

// The messages the get-message hooks saw, for a hook the test installs after the add-in's.
std::vector<MSG> seen;
intptr_t RecordMessage(int, uintptr_t, intptr_t lParam) {
  seen.push_back(*reinterpret_cast<const MSG*>(lParam));
  return 0;
}

class WindowHooksInHostTest : public ::testing::Test {
 protected:
  WindowHooksInHostTest() {
    viewer_ = vexa::win::registerWindow("ThunderForm", "VEXAview");
    application_.openAddin(env_.binDirectory() / "KESTRA32.xll");
    addin_.emplace(vexa::win::Library::load(env_.binDirectory(), "KESTRA32.xll"));
    engine_.emplace(vexa::win::Library::load(env_.binDirectory(), "VXKLIB32.DLL"));
    auto& book = host_.addWorkbook("Tree.xlsx");
    application_.activate(book.addSheet("Sheet1"));
    window_ = application_.windows(book).front();
  }
  ~WindowHooksInHostTest() override { vexa::win::unregisterWindow(viewer_); }

  int16_t TrackObjectMoves(int16_t flag) { return addin_->bind<int16_t(int16_t)>("TrackObjectMoves")(flag); }
  int16_t RepostButtonMessages(int16_t mode) { return addin_->bind<int16_t(int16_t)>("RepostButtonMessages")(mode); }
  // The event the decision-tree workbook takes from the engine once the atom tells it of one.
  std::array<int32_t, 3> SavedPoint() {
    std::array<int32_t, 3> point{};
    engine_->bind<void(int16_t, int32_t*, int32_t*, int32_t*)>("VXK4_SavePoint")(0, &point[0], &point[1], &point[2]);
    return point;
  }
  // Whether an event was posted since the last call: the atom is there once, and is taken away.
  bool TakeDendEvent() {
    const vexa::win::Atom atom = vexa::win::globalFindAtom(kDendEvent);
    if (atom == 0) return false;
    EXPECT_TRUE(vexa::win::globalDeleteAtom(atom));
    EXPECT_EQ(vexa::win::globalFindAtom(kDendEvent), 0) << "the atom is added once per event";
    return true;
  }

  vexa::win::testing::TestEnvironment env_;
  vexa::win::testing::ScriptedMessageBoxes boxes_;
  vexa::win::WindowHandle viewer_ = 0;
  vexa::host::Host host_;
  vexa::xll::Application application_{host_};
  std::optional<vexa::win::Library> addin_;
  std::optional<vexa::win::Library> engine_;
  vexa::win::WindowHandle window_ = 0;
};

TEST_F(WindowHooksInHostTest, DragsInWorkbookWindowsAreReportedWhileTracked) {
  ASSERT_TRUE(boxes_.shown().empty()) << boxes_.shown()[0].text;
  // Not tracked: nothing is reported.
  ASSERT_TRUE(application_.drag(window_, 10, 20, 60, 80));
  EXPECT_FALSE(TakeDendEvent());

  EXPECT_EQ(TrackObjectMoves(1), 0);
  ASSERT_TRUE(application_.drag(window_, 10, 20, 25, 5));
  EXPECT_TRUE(TakeDendEvent());
  EXPECT_EQ(SavedPoint(), (std::array<int32_t, 3>{0, 15, -15}));
  // Recording clicks, a click without a move is no drag; a second event posts the atom once again.
  ASSERT_TRUE(application_.click(window_, 30, 30));
  EXPECT_FALSE(TakeDendEvent());
  ASSERT_TRUE(application_.drag(window_, 0, 0, -3, 4));
  EXPECT_TRUE(TakeDendEvent());
  EXPECT_EQ(SavedPoint(), (std::array<int32_t, 3>{0, -3, 4}));
  // A release in another window than the press ends the drag unreported.
  ASSERT_TRUE(application_.mouseButton(window_, true, 1, 1));
  ASSERT_TRUE(application_.mouseButton(application_.commandBarWindow(), false, 9, 9));
  EXPECT_FALSE(TakeDendEvent());

  // Reporting clicks: a click on a command bar and a click without a move are events too.
  EXPECT_EQ(RepostButtonMessages(2), 2);
  ASSERT_TRUE(application_.click(application_.commandBarWindow(), 4, 4));
  EXPECT_TRUE(TakeDendEvent());
  EXPECT_EQ(SavedPoint(), (std::array<int32_t, 3>{1, 1, 1}));
  ASSERT_TRUE(application_.click(window_, 30, 30));
  EXPECT_TRUE(TakeDendEvent());
  EXPECT_EQ(SavedPoint(), (std::array<int32_t, 3>{0, 0, 0}));

  EXPECT_EQ(TrackObjectMoves(0), 1);
  ASSERT_TRUE(application_.drag(window_, 10, 20, 60, 80));
  EXPECT_FALSE(TakeDendEvent());
  EXPECT_EQ(RepostButtonMessages(3), 3);  // no such mode: nothing changes
}

TEST_F(WindowHooksInHostTest, ARecordedClickIsReplayedAndClicksAreReportedAfterwards) {
  ASSERT_TRUE(boxes_.shown().empty()) << boxes_.shown()[0].text;
  const uintptr_t hook = VexaSetWindowsHook(WH_GETMESSAGE, &RecordMessage);
  ASSERT_NE(hook, 0u);
  EXPECT_EQ(RepostButtonMessages(0), 0);
  ASSERT_TRUE(application_.click(application_.commandBarWindow(), 7, 9));
  seen.clear();

  EXPECT_EQ(RepostButtonMessages(1), 1);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].message, uint32_t(WM_LBUTTONDOWN));
  EXPECT_EQ(seen[1].message, uint32_t(WM_LBUTTONUP));
  for (const MSG& message : seen) {
    EXPECT_EQ(message.hwnd, application_.commandBarWindow());
    EXPECT_EQ(message.pt.x, 7);
    EXPECT_EQ(message.pt.y, 9);
  }
  // The replay leaves the hooks reporting clicks on command bars.
  EXPECT_FALSE(TakeDendEvent());
  ASSERT_TRUE(application_.click(application_.commandBarWindow(), 1, 1));
  EXPECT_TRUE(TakeDendEvent());
  VexaUnhookWindowsHook(hook);
}

TEST_F(WindowHooksInHostTest, TheViewerStaysAboveTheHostWhileTheHostHasTheFocus) {
  ASSERT_TRUE(boxes_.shown().empty()) << boxes_.shown()[0].text;
  ASSERT_TRUE(application_.focusWindow(window_));
  EXPECT_TRUE(vexa::win::windowInfo(viewer_)->topmost);
  ASSERT_TRUE(application_.focusWindow(0));  // the user went to another program
  EXPECT_FALSE(vexa::win::windowInfo(viewer_)->topmost);
  EXPECT_FALSE(application_.focusWindow(viewer_)) << "not one of the host's windows";
  // A drag begun before the focus moved is forgotten.
  EXPECT_EQ(TrackObjectMoves(1), 0);
  ASSERT_TRUE(application_.mouseButton(window_, true, 0, 0));
  ASSERT_TRUE(application_.focusWindow(window_));
  ASSERT_TRUE(application_.mouseButton(window_, false, 50, 50));
  EXPECT_FALSE(TakeDendEvent());
  TrackObjectMoves(0);
}

}  // namespace
