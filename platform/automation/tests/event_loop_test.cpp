// The process's event loop as the automation layer offers it: posted work, timers, the loop's end, and the
// application object made here or by the program. Each test runs in a process of its own.
#include "vexa/automation/event_loop.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <string>
#include <thread>
#include <vector>

namespace vexa::automation {
namespace {

using std::chrono::milliseconds;

TEST(EventLoopTest, WithoutAnApplicationObjectNothingIsPostedOrRun) {
  bool ran = false;
  EXPECT_FALSE(eventLoopExists());
  EXPECT_FALSE(post([&] { ran = true; }));
  EXPECT_FALSE(atEventLoopEnd([&] { ran = true; }));
  {
    const EventLoop loop;
    EXPECT_TRUE(eventLoopExists());
  }
  // The application object made for the loop went with it.
  EXPECT_FALSE(eventLoopExists());
  EXPECT_EQ(QCoreApplication::instance(), nullptr);
  EXPECT_FALSE(ran);
}

TEST(EventLoopTest, PostedWorkRunsByItsDelayAndTimersRepeatUntilTheLoopEnds) {
  const EventLoop loop;
  std::vector<std::string> order;
  int ticks = 0;
  auto timer = std::make_unique<RepeatingTimer>(milliseconds(10), [&] { ++ticks; });
  ASSERT_TRUE(post([&] { order.push_back("later"); }, milliseconds(40)));
  ASSERT_TRUE(post([&] { order.push_back("first"); }));
  ASSERT_TRUE(atEventLoopEnd([&] { order.push_back("end"); }));
  ASSERT_TRUE(post(
      [&] {
        order.push_back("quit");
        quitEventLoop();
      },
      milliseconds(120)));
  EXPECT_EQ(runEventLoop(), 0);
  EXPECT_EQ(order, (std::vector<std::string>{"first", "later", "quit", "end"}));
  EXPECT_GE(ticks, 3);
  // A timer destroyed runs no more.
  timer.reset();
  const int stopped = ticks;
  runEventsFor(milliseconds(60));
  EXPECT_EQ(ticks, stopped);
}

TEST(EventLoopTest, WorkPostedFromAnotherThreadRunsOnTheMainLoop) {
  const EventLoop loop;
  std::thread::id ranOn;
  std::thread poster([&] {
    EXPECT_TRUE(post([&] {
      ranOn = std::this_thread::get_id();
      quitEventLoop();
    }));
  });
  poster.join();
  runEventLoop();
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

// A program with windows makes its application object first: the loop runs on it, and leaves it be.
TEST(EventLoopTest, TheProgramsOwnApplicationObjectServesAndStays) {
  int argc = 1;
  char name[] = "automation_tests";
  char* argv[] = {name, nullptr};
  QCoreApplication own(argc, argv);
  bool ran = false;
  {
    const EventLoop loop;
    ASSERT_TRUE(post([&] {
      ran = true;
      quitEventLoop();
    }));
    runEventLoop();
  }
  EXPECT_TRUE(ran);
  EXPECT_EQ(QCoreApplication::instance(), &own);
}

// Long work that lets its events run in its middle (a run's progress window) starts no posted work there: the
// work waits, in order, until the last hold ends, and then runs from the loop, not from the hold's end.
TEST(EventLoopTest, PostedWorkWaitsWhileWorkIsHeldAndRunsInOrderFromTheLoopAfterwards) {
  const EventLoop loop;
  std::vector<std::string> order;
  {
    const HeldWork run;
    ASSERT_TRUE(post([&] { order.push_back("first"); }));
    {
      const HeldWork nested;
      ASSERT_TRUE(post([&] { order.push_back("second"); }));
    }
    runEventsFor(milliseconds(30));
    QCoreApplication::processEvents();
    EXPECT_TRUE(order.empty());
  }
  EXPECT_TRUE(order.empty()) << "held work runs from the loop";
  runEventsFor(milliseconds(30));
  EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
}

}  // namespace
}  // namespace vexa::automation
