// An interrupt (Ctrl+C), a termination signal or a hang-up during a run (`vexa simulate`, `vexa open`) or to a
// served host (`vexa serve`, a worker host among them): instead of ending the process where it stands, which would
// leave the run's named objects, its temporary file and its worker hosts, the signal is noted and the run is
// asked to stop from a thread of its own, so that the command ends through the run's own clean-up.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

namespace vexa::cli {

class RunInterruption {
 public:
  // Handles SIGINT, SIGTERM and SIGHUP for the object's lifetime; the signals' former handling comes back after.
  RunInterruption();
  ~RunInterruption();
  RunInterruption(const RunInterruption&) = delete;
  RunInterruption& operator=(const RunInterruption&) = delete;

  // The first signal that came; 0 while none has.
  int signal() const { return signal_.load(); }
  // `stop` is called (on a thread of its own) when a signal comes, and at once when one came already, until it
  // is replaced; an empty function stops nothing. Returns whether a signal had come.
  bool onSignal(std::function<void()> stop);

 private:
  void watch();

  std::atomic<int> signal_{0};
  std::mutex stopping_;
  std::function<void()> stop_;
  std::thread watching_;
};

// The exit status of a command that a signal ended: 128 and the signal's number, as the shells report it.
inline int exitStatusOfSignal(int signal) { return 128 + signal; }

}  // namespace vexa::cli
