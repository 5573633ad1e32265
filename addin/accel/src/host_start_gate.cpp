#include "host_start_gate.h"

namespace kestra {
namespace {

// One start loads while the other's conversation goes on. With eight workers, two at a time kept the run's
// time and cut each host's processor time to its first piece by about 30 %; one at a time cost least, but
// the last workers then joined too late.
constexpr int kConcurrentHostStarts = 2;

}  // namespace

bool HostStartGate::Enter(const std::atomic<bool>& stopped) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return starting_ < limit_ || stopped; });
  if (stopped) return false;
  ++starting_;
  return true;
}

void HostStartGate::Leave() {
  {
    std::lock_guard lock(mutex_);
    --starting_;
  }
  changed_.notify_all();
}

void HostStartGate::Wake() {
  // Taken so that a waiter between its look at the flag and its wait does not miss the notification.
  { std::lock_guard lock(mutex_); }
  changed_.notify_all();
}

HostStartGate& WorkerHostStartGate() {
  static HostStartGate gate(kConcurrentHostStarts);
  return gate;
}

}  // namespace kestra
