// The engine's per-call named mutexes: a lock follows the object namespace that VEXA_NAMESPACE names at the
// time of the lock, also after the variable changes within the process.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <vexa/win/named_mutex.h>
#include <vexa/win/testing.h>

#include "engine_mutexes.h"

namespace vxk {
namespace {

constexpr const char* kName = "VXK_RealTimeResultsState mutex";

// Whether a lock of kName in this thread waited for the holder that another thread has in the current
// namespace.
bool LockWaitsForHolderInCurrentNamespace() {
  vexa::win::NamedMutex held(kName);  // opened here, in the current namespace
  std::promise<void> holding;
  std::atomic<bool> released{false};
  std::thread holder([&] {
    held.lock();
    holding.set_value();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    released = true;
    held.unlock();
  });
  holding.get_future().wait();
  bool waited;
  {
    NamedMutexLock lock(kName);
    waited = lock.held() && released;
  }
  holder.join();
  return waited;
}

TEST(NamedMutexLock, FollowsTheNamespaceAsItChanges) {
  vexa::win::testing::TestEnvironment first;
  EXPECT_TRUE(LockWaitsForHolderInCurrentNamespace());
  {
    vexa::win::testing::TestEnvironment second;  // another namespace from here to its end
    EXPECT_TRUE(LockWaitsForHolderInCurrentNamespace());
  }
  EXPECT_TRUE(LockWaitsForHolderInCurrentNamespace());  // back in the first one
}

}  // namespace
}  // namespace vxk
