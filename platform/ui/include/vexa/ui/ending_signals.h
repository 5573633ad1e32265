// An interrupt, a termination signal or a hang-up taken from the event loop: a program ends through its own
// code (what it made goes as at its own end) instead of where the signal finds it. A second signal ends the
// program at once.
#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

namespace vexa::ui {

class EndingSignals {
 public:
  // `handle` runs from the event loop at the first signal, for the object's lifetime (one object at a time);
  // the signals' plain handling comes back after. Needs the QCoreApplication.
  explicit EndingSignals(std::function<void()> handle);
  ~EndingSignals();
  EndingSignals(const EndingSignals&) = delete;
  EndingSignals& operator=(const EndingSignals&) = delete;

 private:
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace vexa::ui
