// The desktop of the window tests, with two plain windows of their own processes on it: what the X server holds of
// them, and the user's input that reaches them through the X server.
#include <gtest/gtest.h>

#include <QProcess>

#include <algorithm>

#include <vexa/ui/desktop.h>
#include <vexa/ui/testing.h>

namespace {

using vexa::ui::testing::Desktop;
using vexa::ui::testing::DesktopWindow;
using vexa::ui::testing::waitUntil;

constexpr int kLimitMs = 60000;

class DesktopTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(desktop_.failure(), ""); }
  void TearDown() override {
    for (QProcess* window : {&first_, &second_})
      if (window->state() != QProcess::NotRunning) window->kill(), window->waitForFinished();
  }
  void Start(QProcess& window, const QString& title, const QString& colour) {
    window.setProcessEnvironment(desktop_.environment());
    window.setProcessChannelMode(QProcess::ForwardedChannels);
    window.start(PLAIN_WINDOW_PROGRAM, {title, colour});
    ASSERT_TRUE(window.waitForStarted());
  }
  // The place of the window `title` in the stacking order, 0 at the bottom; -1 when it is not shown.
  int Place(const std::string& title) {
    const auto all = desktop_.windows();
    const auto at =
        std::find_if(all.begin(), all.end(), [&](const DesktopWindow& w) { return w.shown && w.title == title; });
    return at == all.end() ? -1 : static_cast<int>(at - all.begin());
  }

  Desktop desktop_;
  QProcess first_, second_;
};

TEST_F(DesktopTest, HoldsTheWindowsOfTheProgramsItRunsAndGivesThemTheUsersInput) {
  const QSize screen = desktop_.screenSize();
  EXPECT_EQ(screen, QSize(1280, 800));
  EXPECT_TRUE(QRect(QPoint(), screen).contains(desktop_.workArea())) << "work area";

  Start(first_, "First", "#ff0000");
  const auto first = desktop_.waitForWindow("First", kLimitMs);
  ASSERT_TRUE(first) << desktop_.describe();
  Start(second_, "Second", "#0000ff");
  ASSERT_TRUE(desktop_.waitForWindow("Second", kLimitMs)) << desktop_.describe();
  // The newest window is placed beside the first and takes the focus.
  ASSERT_TRUE(waitUntil([&] { return desktop_.window("Second")->id == desktop_.activeWindow(); }, kLimitMs))
      << desktop_.describe();
  const auto second = desktop_.window("Second");
  EXPECT_EQ(first->pid, first_.processId());
  EXPECT_EQ(second->pid, second_.processId());
  EXPECT_GT(Place("Second"), Place("First"));
  for (const auto& window : {*first, *second}) {
    EXPECT_EQ(window.client.size(), QSize(400, 300)) << window.title;
    EXPECT_TRUE(window.frame.contains(window.client)) << window.title;
    EXPECT_GT(window.client.top(), window.frame.top()) << window.title << ": no title bar above the client";
    EXPECT_TRUE(desktop_.workArea().contains(window.frame)) << window.title;
  }

  // The screen shows each window's own colour in the part of it that nothing covers, once the programs painted.
  const QRegion firstUncovered = QRegion(first->client) - QRegion(second->frame);
  ASSERT_FALSE(firstUncovered.isEmpty()) << "the second window covers the first";
  const QPoint firstVisible = firstUncovered.begin()->center();
  const auto shown = [&](QPoint at) { return desktop_.grab().pixelColor(at).name().toStdString(); };
  EXPECT_TRUE(waitUntil([&] { return shown(second->client.center()) == "#0000ff"; }, kLimitMs))
      << shown(second->client.center());
  EXPECT_TRUE(waitUntil([&] { return shown(firstVisible) == "#ff0000"; }, kLimitMs)) << shown(firstVisible);
  ASSERT_FALSE(desktop_.grabToPng("desktop-two-windows").empty());

  // A click on the first brings it in front and makes it the active window; Return then ends its program alone.
  desktop_.click(firstVisible);
  ASSERT_TRUE(waitUntil([&] { return desktop_.activeWindow() == first->id; }, kLimitMs)) << desktop_.describe();
  EXPECT_GT(Place("First"), Place("Second"));
  desktop_.key("Return");
  ASSERT_TRUE(vexa::ui::testing::ended(first_, kLimitMs));
  EXPECT_EQ(first_.exitCode(), 0);
  EXPECT_EQ(second_.state(), QProcess::Running);
  ASSERT_TRUE(waitUntil([&] { return Place("First") == -1; }, kLimitMs)) << desktop_.describe();
}

TEST(DesktopStartTest, SaysWhatIsMissingWhenTheXServerCannotBeFound) {
  const QByteArray path = qgetenv("PATH");
  qputenv("PATH", "/nonexistent");
  const Desktop desktop;
  qputenv("PATH", path);
  EXPECT_NE(desktop.failure().find("Xvfb"), std::string::npos) << desktop.failure();
  EXPECT_TRUE(desktop.windows().empty());
}

}  // namespace
