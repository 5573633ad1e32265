// A named mutex is a recursive, robust, process-shared pthread mutex in a shared object of its own. The
// owner fields beside it are written only by the owning thread and tell release() whether the caller
// owns the mutex and when its last level goes.
#include "vexa/win/named_mutex.h"

#include <pthread.h>

#include <cerrno>
#include <ctime>
#include <map>
#include <memory>
#include <system_error>
#include <utility>

#include "process_identity.h"
#include "robust_mutex.h"
#include "vexa/win/environment.h"
#include "vexa/win/shared_memory.h"

namespace vexa::win {

struct NamedMutex::Open {
  SharedMemory memory;
  int handles = 0;
};

namespace {

struct MutexRecord {
  pthread_mutex_t mutex;
  pid_t ownerProcess;
  pid_t ownerThread;
  int32_t depth;
};

MutexRecord& record(const NamedMutex::Open* open) { return *static_cast<MutexRecord*>(open->memory.data()); }

// The mutexes this process has open, by namespace and name. Never destroyed, so that handles in static
// objects of other libraries can close at any point of the process's end.
std::mutex openGuard;
std::map<std::pair<std::string, std::string>, std::unique_ptr<NamedMutex::Open>>& openMutexes() {
  static auto* open = new std::map<std::pair<std::string, std::string>, std::unique_ptr<NamedMutex::Open>>;
  return *open;
}

WaitResult settle(MutexRecord& r, int rc) {
  const pid_t thread = detail::currentThreadId();
  switch (rc) {
    case 0:
      if (r.ownerThread == thread) {
        ++r.depth;
      } else {
        r.ownerProcess = detail::currentProcessId();
        r.ownerThread = thread;
        r.depth = 1;
      }
      return WaitResult::Acquired;
    case EOWNERDEAD:
      if (pthread_mutex_consistent(&r.mutex) != 0) return WaitResult::Failed;
      r.ownerProcess = detail::currentProcessId();
      r.ownerThread = thread;
      r.depth = 1;
      return WaitResult::Abandoned;
    case ETIMEDOUT:
    case EBUSY: return WaitResult::Timeout;
    default: return WaitResult::Failed;
  }
}

}  // namespace

NamedMutex::NamedMutex(std::string_view name) {
  std::lock_guard lock(openGuard);
  auto& open = openMutexes()[{namespaceName(), std::string(name)}];
  if (!open) {
    SharedMemory memory = detail::createObject(
        "mutex", name, sizeof(MutexRecord), detail::Lifetime::WhileHeld, [](std::span<std::byte> bytes) {
          detail::initialiseRobustMutex(reinterpret_cast<MutexRecord*>(bytes.data())->mutex, true);
        });
    if (memory.size() < sizeof(MutexRecord)) throw std::system_error(EINVAL, std::generic_category(), "named mutex");
    created_ = memory.created();
    open = std::make_unique<Open>(Open{std::move(memory), 0});
  }
  ++open->handles;
  open_ = open.get();
}

NamedMutex::NamedMutex(NamedMutex&& other) noexcept
    : open_(std::exchange(other.open_, nullptr)), created_(other.created_) {}

NamedMutex& NamedMutex::operator=(NamedMutex&& other) noexcept {
  if (this != &other) {
    close();
    open_ = std::exchange(other.open_, nullptr);
    created_ = other.created_;
  }
  return *this;
}

NamedMutex::~NamedMutex() { close(); }

void NamedMutex::close() noexcept {
  if (open_ == nullptr) return;
  std::lock_guard lock(openGuard);
  if (--open_->handles == 0) {
    // The kernel finds a thread's robust mutexes through their addresses when it ends: while a thread of
    // this process owns the mutex, its mapping must stay.
    if (record(open_).ownerProcess == detail::currentProcessId()) open_->memory.closeKeepingMapped();
    auto& open = openMutexes();
    for (auto it = open.begin(); it != open.end(); ++it) {
      if (it->second.get() == open_) {
        open.erase(it);
        break;
      }
    }
  }
  open_ = nullptr;
}

WaitResult NamedMutex::wait() {
  MutexRecord& r = record(open_);
  return settle(r, pthread_mutex_lock(&r.mutex));
}

WaitResult NamedMutex::wait(std::chrono::milliseconds timeout) {
  MutexRecord& r = record(open_);
  if (timeout.count() <= 0) return settle(r, pthread_mutex_trylock(&r.mutex));
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  const auto total = std::chrono::nanoseconds(timeout).count() + deadline.tv_nsec;
  deadline.tv_sec += static_cast<time_t>(total / 1'000'000'000);
  deadline.tv_nsec = static_cast<long>(total % 1'000'000'000);
  return settle(r, pthread_mutex_clocklock(&r.mutex, CLOCK_MONOTONIC, &deadline));
}

bool NamedMutex::release() {
  MutexRecord& r = record(open_);
  if (r.ownerThread != detail::currentThreadId() || r.depth <= 0) return false;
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
