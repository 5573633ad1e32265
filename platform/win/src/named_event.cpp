/*
 * Signals between processes with a counter in named shared memory: signal() raises it and wakes
 * every waiter, and waitPast() sleeps while it still equals the value the caller saw. Callers
 * should read count() before checking the state they wait for; a signal arriving after that makes
 * the values differ, so waitPast() returns at once.
 */
#include "vexa/win/named_event.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <ctime>
#include <system_error>

namespace vexa::win {
namespace {

std::atomic<uint32_t>& word(const SharedMemory& memory) { return *static_cast<std::atomic<uint32_t>*>(memory.data()); }

// A shared futex (not FUTEX_PRIVATE_FLAG): the waiters are in other processes.
long futex(std::atomic<uint32_t>& at, int op, uint32_t value, const timespec* timeout) {
  return syscall(SYS_futex, reinterpret_cast<uint32_t*>(&at), op, value, timeout, nullptr, 0);
}

}  // namespace

// The kernel compares a plain 32-bit word, so the atomic must have exactly that layout.
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free);

NamedEvent::NamedEvent(std::string_view name)
    : memory_(detail::createObject("event", name, sizeof(uint32_t), detail::Lifetime::WhileHeld, {})) {
  if (memory_.size() < sizeof(uint32_t)) throw std::system_error(EINVAL, std::generic_category(), "named event");
}

uint32_t NamedEvent::count() const { return word(memory_).load(std::memory_order_acquire); }

void NamedEvent::signal() {
  std::atomic<uint32_t>& at = word(memory_);
  // The count must rise before the wake, or a woken waiter could find the old value and sleep
  // again.
  at.fetch_add(1, std::memory_order_acq_rel);
  futex(at, FUTEX_WAKE, INT_MAX, nullptr);
}

bool NamedEvent::waitPast(uint32_t seen, std::chrono::milliseconds timeout) const {
  std::atomic<uint32_t>& at = word(memory_);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (at.load(std::memory_order_acquire) == seen) {
    const auto left = deadline - std::chrono::steady_clock::now();
    // A zero timeout makes this a poll: an unchanged count returns false without sleeping.
    if (left <= std::chrono::nanoseconds::zero()) return false;
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(left);
    // FUTEX_WAIT takes a relative time, so each round passes only what remains: 1.5 s left becomes
    // 1 s and 500000000 ns.
    const timespec wait{static_cast<time_t>(whole.count()),
                        static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(left - whole).count())};
    // EAGAIN: the count moved before the wait began; EINTR and ETIMEDOUT are looked at by the loop.
    futex(at, FUTEX_WAIT, seen, &wait);
  }
  return true;
}

}  // namespace vexa::win
