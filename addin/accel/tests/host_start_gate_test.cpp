// The gate that lets only a few worker spreadsheets of a process start at once.
#include <atomic>
#include <chrono>
#include <future>

#include <gtest/gtest.h>

#include "host_start_gate.h"

namespace kestra {
namespace {

using std::chrono::milliseconds;

// Long enough for a machine ten times slower: a waiter that may go on must have gone on by then.
constexpr milliseconds kGenerous{20000};
// A waiter that must not go on has not done so within this time (a later wrong pass is caught by no check).
constexpr milliseconds kHeld{100};

TEST(HostStartGate, StartsBeyondTheLimitWaitForALeaveAndAStopEndsTheWait) {
  HostStartGate gate(2);
  const std::atomic<bool> running{false};
  ASSERT_TRUE(gate.Enter(running));
  ASSERT_TRUE(gate.Enter(running));

  auto third = std::async(std::launch::async, [&] { return gate.Enter(running); });
  EXPECT_EQ(third.wait_for(kHeld), std::future_status::timeout) << "a third start went on beside two";
  gate.Leave();
  ASSERT_EQ(third.wait_for(kGenerous), std::future_status::ready) << "a leave let no waiting start go on";
  EXPECT_TRUE(third.get());

  // Two are starting again: a waiter whose job ends leaves without counting a start.
  std::atomic<bool> stopped{false};
  auto fourth = std::async(std::launch::async, [&] { return gate.Enter(stopped); });
  EXPECT_EQ(fourth.wait_for(kHeld), std::future_status::timeout);
  stopped = true;
  gate.Wake();
  ASSERT_EQ(fourth.wait_for(kGenerous), std::future_status::ready) << "a stopped waiter stayed";
  EXPECT_FALSE(fourth.get());

  // The stopped waiter took no place: after two leaves, two may start again at once.
  gate.Leave();
  gate.Leave();
  EXPECT_TRUE(gate.Enter(running));
  EXPECT_TRUE(gate.Enter(running));
}

}  // namespace
}  // namespace kestra
