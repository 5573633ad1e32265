// Named mutexes shared between the processes of the namespace, and in-process critical sections.
//
// A named mutex behaves like a Windows mutex: owned by a thread, re-entered by its owner (each wait needs
// its release), and abandoned when the owner thread or process ends while holding it: the next waiter then
// owns it and is told so. The mutex object lives while some process holds a handle to it.
#pragma once

#include <chrono>
#include <mutex>
#include <string_view>

#include "vexa/win/export.h"

namespace vexa::win {

enum class WaitResult {
  Acquired,   // the caller owns the mutex
  Abandoned,  // the caller owns the mutex; its previous owner ended without releasing it
  Timeout,    // the time limit passed; the caller does not own the mutex
  Failed,     // the mutex cannot be used; the caller does not own it
};

class VEXA_WIN_API NamedMutex {
 public:
  // Creates the mutex `name` (not owned), or opens it when it exists. Throws std::system_error on failure.
  // Handles of one name in one process share one mapping, so that opening a mutex per call stays cheap.
  explicit NamedMutex(std::string_view name);

  NamedMutex(NamedMutex&& other) noexcept;
  NamedMutex& operator=(NamedMutex&& other) noexcept;
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;
  ~NamedMutex();

  // Waits without time limit.
  WaitResult wait();
  // Waits at most `timeout`; 0 only tests.
  WaitResult wait(std::chrono::milliseconds timeout);
  // Gives up one level of ownership. False when the calling thread does not own the mutex.
  bool release();
  // True when this handle made the mutex, false when it opened an existing one.
  bool created() const { return created_; }

  // BasicLockable, for std::lock_guard and friends: an abandoned mutex counts as acquired.
  void lock();
  void unlock() { release(); }

  struct Open;  // the mapping shared by this process's handles of one mutex

 private:
  void close() noexcept;

  Open* open_ = nullptr;
  bool created_ = false;
};

// An in-process mutex that its owner thread may re-enter, like a Windows critical section.
using CriticalSection = std::recursive_mutex;

}  // namespace vexa::win
