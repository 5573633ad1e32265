// Named events shared between the processes of the namespace: a count of signals that waiters watch, so that
// a process that changes a shared word can wake the one waiting for the change at once instead of letting it
// find the change at its next poll.
//
// A waiter reads count() before it looks at the shared word; when the word is not yet as it wants, it waits
// past that count. A signal given between its look and its wait is not lost: the count has moved on.
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

#include "vexa/win/export.h"
#include "vexa/win/shared_memory.h"

namespace vexa::win {

class VEXA_WIN_API NamedEvent {
 public:
  // Creates the event `name`, or opens it when it exists. Throws std::system_error on failure.
  explicit NamedEvent(std::string_view name);

  // The signals given so far (wrapping).
  uint32_t count() const;
  // Counts a signal and wakes every waiter.
  void signal();
  // Waits until the count differs from `seen` or `timeout` passes; true when it differs.
  bool waitPast(uint32_t seen, std::chrono::milliseconds timeout) const;

 private:
  SharedMemory memory_;
};

}  // namespace vexa::win
