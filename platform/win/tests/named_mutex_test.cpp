/*
 * Checks a named mutex that is owned by a thread, counts nested waits and is shared by name
 * between handles, threads and processes. Child processes act as rival owners, and a handshake
 * over their channel fixes who holds the mutex when the parent probes it. Probes with a zero
 * timeout come from a fresh thread wherever re-entry by the owner would hide the answer. The later
 * tests cover owners that die, contended updates of shared memory, and the life of the mutex after
 * its handles close.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <future>
#include <thread>

#include "vexa/win/named_mutex.h"
#include "vexa/win/shared_memory.h"
#include "vexa/win/testing.h"

namespace vexa::win {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::TestEnvironment;

TEST(NamedMutex, OwnerReentersAndReleasesEachLevel) {
  TestEnvironment environment;
  NamedMutex mutex("Load VXKLIB.DLL mutex");
  NamedMutex sameName("Load VXKLIB.DLL mutex");  // a second handle of the same mutex
  EXPECT_TRUE(mutex.created());
  EXPECT_FALSE(sameName.created());
  ASSERT_EQ(mutex.wait(), WaitResult::Acquired);
  ASSERT_EQ(sameName.wait(), WaitResult::Acquired);
  // Ownership is per thread, so the probe needs a thread of its own: the same wait on the test's
  // thread would just add a level.
  auto otherThread = [&] { return std::async(std::launch::async, [&] { return mutex.wait(0ms); }).get(); };
  EXPECT_EQ(otherThread(), WaitResult::Timeout);
  EXPECT_TRUE(mutex.release());
  EXPECT_EQ(otherThread(), WaitResult::Timeout);  // one level is still held
  // Levels are counted per mutex, not per handle: two waits make 2, the release through the first
  // handle leaves 1, and this one through the second leaves 0.
  EXPECT_TRUE(sameName.release());
  EXPECT_FALSE(mutex.release());  // no longer the owner
  EXPECT_EQ(std::async(std::launch::async,
                       [&] {
                         const WaitResult result = mutex.wait(0ms);
                         // Must happen on this thread, since ending while still the owner would
                         // abandon the mutex.
                         mutex.release();
                         return result;
                       })
                .get(),
            WaitResult::Acquired);
}

TEST(NamedMutex, ReleaseByAThreadThatDoesNotOwnItFails) {
  TestEnvironment environment;
  NamedMutex mutex("ShrMemHeapMutex");
  ASSERT_EQ(mutex.wait(), WaitResult::Acquired);
  EXPECT_FALSE(std::async(std::launch::async, [&] { return mutex.release(); }).get());
  EXPECT_TRUE(mutex.release());
}

TEST(NamedMutex, TimedWaitTimesOutWhileAnotherProcessOwnsIt) {
  TestEnvironment environment;
  NamedMutex mutex("Vexa Results MMF mutex");
  ChildProcess child([](ChildProcess::Channel& channel) {
    NamedMutex owned("Vexa Results MMF mutex");
    if (owned.wait() != WaitResult::Acquired) return 1;
    channel.notifyParent();
    // Holds the mutex until the parent has finished both timed waits.
    channel.awaitParent();
    return owned.release() ? 0 : 2;
  });
  ASSERT_TRUE(child.awaitChild());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(mutex.wait(50ms), WaitResult::Timeout);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
  EXPECT_EQ(mutex.wait(0ms), WaitResult::Timeout);
  child.notifyChild();
  // The child has released and exited before the next wait, which therefore reports Acquired and
  // not Abandoned.
  EXPECT_EQ(child.wait(), 0);
  EXPECT_EQ(mutex.wait(1000ms), WaitResult::Acquired);
  EXPECT_TRUE(mutex.release());
}

// The owner is killed; a waiter already blocked in wait(), or one that comes later, gets the mutex and is
// told that it was abandoned. Only the first to take it over hears so.
class KilledOwner : public ::testing::TestWithParam<bool> {};

TEST_P(KilledOwner, NextWaiterOwnsTheAbandonedMutex) {
  const bool waiterBlockedFirst = GetParam();
  TestEnvironment environment;
  NamedMutex mutex("GxLibMutex");
  ChildProcess child([](ChildProcess::Channel& channel) {
    NamedMutex owned("GxLibMutex");
    // Two levels are taken so that the single release after the takeover shows that the dead
    // owner's depth is not inherited.
    if (owned.wait() != WaitResult::Acquired || owned.wait() != WaitResult::Acquired) return 1;
    channel.notifyParent();
    pause();
    return 0;
  });
  ASSERT_TRUE(child.awaitChild());
  std::future<WaitResult> waiter;
  if (waiterBlockedFirst) {
    waiter = std::async(std::launch::async, [&] {
      const WaitResult result = mutex.wait(10s);
      // Without this release the waiter's thread would end as owner, and the final zero wait would
      // find the mutex abandoned again.
      if (result == WaitResult::Abandoned) mutex.release();
      return result;
    });
    // Gives the waiter time to block in wait() before the owner is killed.
    std::this_thread::sleep_for(20ms);
  }
  child.kill(SIGKILL);
  child.wait();
  if (waiterBlockedFirst) {
    EXPECT_EQ(waiter.get(), WaitResult::Abandoned);
  } else {
    EXPECT_EQ(mutex.wait(), WaitResult::Abandoned);
    EXPECT_TRUE(mutex.release());  // owned at one level, whatever depth the dead owner had
  }
  EXPECT_EQ(mutex.wait(0ms), WaitResult::Acquired);
  EXPECT_TRUE(mutex.release());
}

INSTANTIATE_TEST_SUITE_P(WaiterTiming, KilledOwner, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "WaiterBlocked" : "WaiterLater"; });

TEST(NamedMutex, AThreadEndingWhileOwningAbandonsIt) {
  TestEnvironment environment;
  NamedMutex mutex("MasterJobManager class mutex name for process id 00001234");
  // The join ensures that the owning thread has ended before the zero wait below looks.
  std::thread([&] { ASSERT_EQ(mutex.wait(), WaitResult::Acquired); }).join();
  EXPECT_EQ(mutex.wait(0ms), WaitResult::Abandoned);
  EXPECT_TRUE(mutex.release());
}

TEST(NamedMutex, ExcludesOtherProcessesUnderLoad) {
  TestEnvironment environment;
  struct Counter {
    int64_t value;
  };
  SharedSection<Counter> counter("counter");
  constexpr int rounds = 2000;
  auto work = [&] {
    NamedMutex mutex("VXKLIB32.DLL Find Free instanceList Entry Mutex");
    for (int i = 0; i < rounds; ++i) {
      std::lock_guard lock(mutex);
      // Read and write are separate steps so that failed exclusion shows: if two processes both
      // see 5, both write 6 and the sum falls short of 3 * 2000 = 6000.
      const int64_t seen = counter->value;
      counter->value = seen + 1;
    }
    return 0;
  };
  ChildProcess first([&](ChildProcess::Channel&) { return work(); });
  ChildProcess second([&](ChildProcess::Channel&) { return work(); });
  work();
  EXPECT_EQ(first.wait(), 0);
  EXPECT_EQ(second.wait(), 0);
  EXPECT_EQ(counter->value, 3 * rounds);
}

TEST(NamedMutex, TheMutexGoesWithItsLastHandle) {
  TestEnvironment environment;
  {
    NamedMutex mutex("VXK_RealTimeResultsState mutex");
    ASSERT_EQ(mutex.wait(), WaitResult::Acquired);
    ASSERT_TRUE(mutex.release());
  }
  EXPECT_TRUE(NamedMutex("VXK_RealTimeResultsState mutex").created());
}

TEST(NamedMutex, ClosingTheLastHandleWhileOwningLetsTheObjectGo) {
  TestEnvironment environment;
  {
    NamedMutex mutex("VexaMakeTempFilesMutex");
    ASSERT_EQ(mutex.wait(), WaitResult::Acquired);
  }
  NamedMutex fresh("VexaMakeTempFilesMutex");
  EXPECT_TRUE(fresh.created());
  // Asked from another thread, because a level left over from the closed handle would let this one
  // simply re-enter.
  EXPECT_EQ(std::async(std::launch::async,
                       [&] {
                         const WaitResult result = fresh.wait(0ms);
                         fresh.release();
                         return result;
                       })
                .get(),
            WaitResult::Acquired);
}

}  // namespace
}  // namespace vexa::win
