#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include "vexa/win/process.h"
#include "vexa/win/testing.h"
#include "vexa/win/window_registry.h"

namespace vexa::win {
namespace {

using testing::ChildProcess;
using testing::TestEnvironment;

TEST(WindowRegistry, RegisterRetitleFindUnregister) {
  TestEnvironment environment;
  const WindowHandle excel = registerWindow("XLMAIN", "Microsoft Excel - Book1");
  const WindowHandle results = registerWindow("ThunderForm", "VEXA - Results");
  ASSERT_NE(excel, 0u);
  ASSERT_NE(results, 0u);
  EXPECT_NE(excel, results);

  EXPECT_EQ(findWindow("xlmain", std::nullopt), excel);
  EXPECT_EQ(findWindow(std::nullopt, "vexa - results"), results);
  EXPECT_EQ(findWindow("XLMAIN", "VEXA - Results"), 0u);
  EXPECT_EQ(findWindow(std::nullopt, "VEXA"), 0u);

  EXPECT_TRUE(setWindowTitle(results, "VEXA"));
  EXPECT_EQ(findWindow(std::nullopt, "VEXA"), results);
  const auto info = windowInfo(results);
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->className, "ThunderForm");
  EXPECT_EQ(info->title, "VEXA");
  EXPECT_EQ(info->processId, processId());
  EXPECT_EQ(topLevelWindows().size(), 2u);
  EXPECT_EQ(topLevelWindows().front().handle, results);  // newest first
  EXPECT_FALSE(info->topmost);
  EXPECT_TRUE(setWindowTopmost(results, true));
  EXPECT_TRUE(windowInfo(results)->topmost);
  EXPECT_TRUE(setWindowTopmost(results, false));
  EXPECT_FALSE(windowInfo(results)->topmost);

  EXPECT_TRUE(unregisterWindow(results));
  EXPECT_FALSE(windowExists(results));
  EXPECT_FALSE(unregisterWindow(results));
  EXPECT_FALSE(setWindowTitle(results, "x"));
  EXPECT_FALSE(setWindowTopmost(results, true));
  EXPECT_TRUE(windowExists(excel));
}

// The Z order: new windows and activated ones on top of their band, topmost windows above the others, a
// window taken out of the topmost band at the bottom; places and visibility as their programs give them.
TEST(WindowRegistry, WindowsKeepTheirPlaceAndZOrder) {
  TestEnvironment environment;
  const WindowHandle a = registerWindow("A", "a"), b = registerWindow("B", "b"), c = registerWindow("C", "c");
  auto above = [](WindowHandle window) {
    std::vector<WindowHandle> handles;
    for (const WindowInfo& info : windowsAbove(window)) handles.push_back(info.handle);
    return handles;
  };
  EXPECT_EQ(above(a), (std::vector<WindowHandle>{b, c}));  // nearest first
  EXPECT_TRUE(above(c).empty());
  EXPECT_TRUE(bringWindowToTop(a));
  EXPECT_EQ(above(b), (std::vector<WindowHandle>{c, a}));
  EXPECT_TRUE(setWindowTopmost(b, true));
  EXPECT_EQ(above(a), (std::vector<WindowHandle>{b}));
  EXPECT_TRUE(bringWindowToTop(c));
  EXPECT_EQ(above(a), (std::vector<WindowHandle>{c, b}));
  EXPECT_TRUE(setWindowTopmost(b, false));
  EXPECT_EQ(above(b), (std::vector<WindowHandle>{a, c}));
  EXPECT_TRUE(above(0x7FFFFFFF).empty());

  EXPECT_FALSE(windowInfo(a)->visible);
  EXPECT_TRUE(setWindowPlacement(a, {10, 20, 110, 220}, true));
  EXPECT_EQ(windowInfo(a)->rect, (WindowRect{10, 20, 110, 220}));
  EXPECT_TRUE(windowInfo(a)->visible);
  EXPECT_TRUE(unregisterWindow(a));
  EXPECT_FALSE(setWindowPlacement(a, {}, false));
  EXPECT_FALSE(bringWindowToTop(a));
  EXPECT_TRUE((WindowRect{0, 0, 10, 10}).intersects({9, 9, 20, 20}));
  EXPECT_FALSE((WindowRect{0, 0, 10, 10}).intersects({10, 0, 20, 10}));  // right edge excluded
}

TEST(WindowRegistry, WindowsAreSeenAcrossProcessesAndGoWithTheirProcess) {
  TestEnvironment environment;
  // This process's window first, and a child started a few clock ticks later: the child's windows carry the
  // child's own start, not one this process knew before the fork.
  const WindowHandle own = registerWindow("VexaOwn", "VexaOwn");
  ASSERT_NE(own, 0u);
  usleep(30000);
  ChildProcess child([](ChildProcess::Channel& channel) {
    prctl(PR_SET_NAME, "a) Z (b 1 2 3");  // a process name that looks like the fields after it
    if (registerWindow("VexaAccelerator", "VexaAccelerator") == 0) return 1;
    channel.notifyParent();
    pause();
    return 0;
  });
  ASSERT_TRUE(child.awaitChild());
  const WindowHandle window = findWindow(std::nullopt, "VexaAccelerator");
  ASSERT_NE(window, 0u);
  EXPECT_EQ(windowInfo(window)->processId, static_cast<uint32_t>(child.pid()));
  child.kill(SIGKILL);
  child.wait();
  EXPECT_FALSE(windowExists(window));
  EXPECT_EQ(findWindow(std::nullopt, "VexaAccelerator"), 0u);
  EXPECT_TRUE(windowExists(own));
}

// WM_CLOSE posted to another process's window reaches that process alone, once.
TEST(WindowRegistry, ACloseMessageIsTakenOnceByTheWindowsOwnProcess) {
  TestEnvironment environment;
  ChildProcess child([](ChildProcess::Channel& channel) {
    const WindowHandle window = registerWindow("VexaAccelerator", "VexaAccelerator");
    if (window == 0) return 1;
    channel.notifyParent();
    while (!takeCloseMessage(window)) usleep(1000);
    if (takeCloseMessage(window)) return 2;
    unregisterWindow(window);
    return 0;
  });
  ASSERT_TRUE(child.awaitChild());
  const WindowHandle window = findWindow(std::nullopt, "VexaAccelerator");
  ASSERT_NE(window, 0u);
  EXPECT_FALSE(takeCloseMessage(window));  // not this process's window
  EXPECT_TRUE(postCloseMessage(window));
  EXPECT_EQ(child.wait(), 0);
  EXPECT_FALSE(windowExists(window));
  EXPECT_FALSE(postCloseMessage(window));
}

TEST(WindowRegistry, LongTextsAreCut) {
  TestEnvironment environment;
  const WindowHandle window = registerWindow(std::string(300, 'c'), std::string(600, 't'));
  const auto info = windowInfo(window);
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->className.size(), MaxWindowClassLength);
  EXPECT_EQ(info->title.size(), MaxWindowTitleLength);
}

}  // namespace
}  // namespace vexa::win
