// The engine's named mutexes: a per-call lock follows the object namespace that VEXA_NAMESPACE names at the
// time of the lock, also after the variable changes within the process; an accelerator worker's locks of its
// instance's data are its own.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <string_view>
#include <thread>

#include <vexa/win/named_mutex.h>
#include <vexa/win/testing.h>

#include "engine_mutexes.h"

namespace vxk {
namespace {

constexpr const char* kName = "VXK_RealTimeResultsState mutex";

// Whether `take` (a lock taken in this thread, told whether the holder has let go) waited for the holder of
// `heldName` that another thread has in the current namespace.
bool LockWaitsForHolderOf(std::string_view heldName, const std::function<bool(const std::atomic<bool>&)>& take) {
  vexa::win::NamedMutex held(heldName);  // opened here, in the current namespace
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
  const bool waited = take(released);
  holder.join();
  return waited;
}

bool LockWaitsForHolderInCurrentNamespace() {
  return LockWaitsForHolderOf(kName, [](const std::atomic<bool>& released) {
    NamedMutexLock lock(kName);
    return lock.held() && released;
  });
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

// A worker host stopped while it holds a lock of its own instance must not hold up the master or the programs
// that read the master's results: in a worker those locks carry its job and processor. The instance table is
// every engine's, and so is its lock.
TEST(EngineMutexes, AnAcceleratorWorkersInstanceLocksAreItsOwn) {
  vexa::win::testing::TestEnvironment env;
  const auto results = [](const std::atomic<bool>& released) {
    EngineMutexLock lock(EngineMutex::ResultsMmf);
    return released.load();
  };
  const auto realTime = [](const std::atomic<bool>& released) {
    NamedMutexLock lock(kName, MutexScope::Instance);
    return lock.held() && released;
  };
  const auto instanceTable = [](const std::atomic<bool>& released) {
    NamedMutexLock lock("VXKLIB32.DLL Find Free instanceList Entry Mutex");
    return lock.held() && released;
  };
  struct Case {
    uint32_t jobId;
    const char* held;
    std::function<bool(const std::atomic<bool>&)> take;
    bool waits;
  };
  const Case cases[] = {
      {0, "Vexa Results MMF mutex", results, true},
      {0, kName, realTime, true},
      {50000001, "Vexa Results MMF mutex", results, false},
      {50000001, "Vexa Results MMF mutex for JobId 50000001, CPU 3", results, true},
      {50000001, kName, realTime, false},
      {50000001, "VXK_RealTimeResultsState mutex for JobId 50000001, CPU 3", realTime, true},
      {50000001, "VXKLIB32.DLL Find Free instanceList Entry Mutex", instanceTable, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.held) + ", job " + std::to_string(c.jobId));
    ASSERT_TRUE(CreateEngineMutexes(c.jobId, 3));
    EXPECT_EQ(LockWaitsForHolderOf(c.held, c.take), c.waits);
    CloseEngineMutexes();
  }
}

}  // namespace
}  // namespace vxk
