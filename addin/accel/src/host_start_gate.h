// How many worker spreadsheets of this process may be starting at once. A start is mostly the loading of a
// program and its libraries (mapping, relocating and faulting in their pages); on a virtual machine such
// starts slow each other far more than they gain from running side by side: eight `vexa` starts at once
// take about three times the processor time of eight one after the other, time the run's pieces then lack.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace kestra {

class HostStartGate {
 public:
  explicit HostStartGate(int limit) : limit_(limit) {}

  // Waits until fewer than the limit are starting, then counts the caller's start. False, without counting
  // it, when `stopped` is true (set before a Wake).
  bool Enter(const std::atomic<bool>& stopped);
  // The start counted by Enter is over (the process serves, or could not be started).
  void Leave();
  // Lets the waiters look at their stop flags again.
  void Wake();

 private:
  const int limit_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int starting_ = 0;
};

// The gate of this process's worker spreadsheets: two at a time.
HostStartGate& WorkerHostStartGate();

}  // namespace kestra
