#include <gtest/gtest.h>

#include <chrono>

#include "vexa/win/named_event.h"
#include "vexa/win/testing.h"

namespace vexa::win {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::TestEnvironment;

TEST(NamedEvent, AWaiterInAnotherProcessWakesAtTheSignalAndASignalBeforeTheWaitIsNotLost) {
  TestEnvironment environment;
  NamedEvent event("VXK_Handshake event");
  const uint32_t seen = event.count();
  EXPECT_FALSE(event.waitPast(seen, 20ms)) << "nothing signalled";
  ChildProcess child([](ChildProcess::Channel& channel) {
    NamedEvent same("VXK_Handshake event");
    const uint32_t before = same.count();
    channel.notifyParent();
    // A generous limit: the signal, not the limit, ends the wait.
    return same.waitPast(before, 10s) ? 0 : 1;
  });
  ASSERT_TRUE(child.awaitChild());
  const auto start = std::chrono::steady_clock::now();
  event.signal();
  EXPECT_EQ(child.wait(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  // The count moved on before this wait began: it returns at once.
  EXPECT_TRUE(event.waitPast(seen, 10s));
  EXPECT_EQ(event.count(), seen + 1);
}

}  // namespace
}  // namespace vexa::win
