// A named mutex is a recursive, robust, process-shared pthread mutex in a shared object of its own. The
// owner fields beside it are written only by the owning thread and tell release() whether the caller
// owns the mutex and when its last level goes.
#include "vexa/win/named_mutex.h"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <system_error>

#include "robust_mutex.h"

namespace vexa::win {
namespace {

struct MutexRecord {
  pthread_mutex_t mutex;
  pid_t ownerProcess;
  pid_t ownerThread;
  int32_t depth;
};

MutexRecord& record(const SharedMemory& memory) { return *static_cast<MutexRecord*>(memory.data()); }

WaitResult settle(MutexRecord& r, int rc) {
  switch (rc) {
    case 0:
      if (r.ownerThread == gettid()) {
        ++r.depth;
      } else {
        r.ownerProcess = getpid();
        r.ownerThread = gettid();
        r.depth = 1;
      }
      return WaitResult::Acquired;
    case EOWNERDEAD:
      if (pthread_mutex_consistent(&r.mutex) != 0) return WaitResult::Failed;
      r.ownerProcess = getpid();
      r.ownerThread = gettid();
      r.depth = 1;
      return WaitResult::Abandoned;
    case ETIMEDOUT:
    case EBUSY:
      return WaitResult::Timeout;
    default:
      return WaitResult::Failed;
  }
}

}  // namespace

NamedMutex::NamedMutex(std::string_view name)
    : memory_(detail::createObject("mutex", name, sizeof(MutexRecord), detail::Lifetime::WhileHeld,
                                   [](std::span<std::byte> bytes) {
                                     detail::initialiseRobustMutex(
                                         reinterpret_cast<MutexRecord*>(bytes.data())->mutex, true);
                                   })) {
  if (memory_.size() < sizeof(MutexRecord)) throw std::system_error(EINVAL, std::generic_category(), "named mutex");
}

NamedMutex::~NamedMutex() {
  // The kernel finds a thread's robust mutexes through their addresses when it ends: while a thread of
  // this process owns the mutex, its mapping must stay.
  if (memory_.data() != nullptr && record(memory_).ownerProcess == getpid()) memory_.closeKeepingMapped();
}

WaitResult NamedMutex::wait() {
  MutexRecord& r = record(memory_);
  return settle(r, pthread_mutex_lock(&r.mutex));
}

WaitResult NamedMutex::wait(std::chrono::milliseconds timeout) {
  MutexRecord& r = record(memory_);
  if (timeout.count() <= 0) return settle(r, pthread_mutex_trylock(&r.mutex));
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  const auto total = std::chrono::nanoseconds(timeout).count() + deadline.tv_nsec;
  deadline.tv_sec += static_cast<time_t>(total / 1'000'000'000);
  deadline.tv_nsec = static_cast<long>(total % 1'000'000'000);
  return settle(r, pthread_mutex_clocklock(&r.mutex, CLOCK_MONOTONIC, &deadline));
}

bool NamedMutex::release() {
  MutexRecord& r = record(memory_);
  if (r.ownerThread != gettid() || r.depth <= 0) return false;
  if (--r.depth == 0) {
    r.ownerThread = 0;
    r.ownerProcess = 0;
  }
  return pthread_mutex_unlock(&r.mutex) == 0;
}

void NamedMutex::lock() {
  const WaitResult result = wait();
  if (result == WaitResult::Failed || result == WaitResult::Timeout)
    throw std::system_error(EDEADLK, std::generic_category(), "named mutex");
}

}  // namespace vexa::win
