// A process test's wait for a program's end, where the program ended while an earlier wait ran the event loop.
#include <gtest/gtest.h>

#include <QProcess>

#include <vexa/ui/testing.h>

namespace {

using vexa::ui::testing::ended;

TEST(ProcessEndTest, AnEndTakenInByTheEventLoopCountsAsEnded) {
  vexa::ui::testing::application();
  QProcess program;
  program.start("true", {});
  ASSERT_TRUE(program.waitForStarted(60000));
  // As a call that waits for an answer does: the event loop takes in the end.
  ASSERT_TRUE(vexa::ui::testing::waitUntil([&] { return program.state() == QProcess::NotRunning; }, 60000));
  EXPECT_TRUE(ended(program, 60000));
}

TEST(ProcessEndTest, AProgramStillRunningAtTheLimitHasNotEnded) {
  vexa::ui::testing::application();
  QProcess program;
  program.start("sleep", {"60"});
  ASSERT_TRUE(program.waitForStarted(60000));
  EXPECT_FALSE(ended(program, 100));
  program.kill();
  EXPECT_TRUE(ended(program, 60000));
}

}  // namespace
