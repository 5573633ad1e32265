// Holds the run while a question of the simulating process is up: the real-time state says "held by a
// question" until the answer, so that the results program leaves that time out of the run's time. A run the
// results program paused stays paused, and a state the results program changed meanwhile is left alone.
#pragma once

#include <cstdint>
#include <utility>

#include "vxk/handshake_event.h"

namespace vxk {

// `state` is the engine's real-time state word of the run's instance: called with -1 it reads the word,
// called with a value it sets it and returns the word as it then stands.
template <typename StateWord>
class HeldByQuestion {
 public:
  explicit HeldByQuestion(StateWord state) : state_(std::move(state)) {
    held_ = state_(kRead) != kPaused && state_(kRealTimeHeldByQuestion) == kRealTimeHeldByQuestion;
  }
  ~HeldByQuestion() {
    if (held_ && state_(kRead) == kRealTimeHeldByQuestion) state_(kRedrawn);
  }
  HeldByQuestion(const HeldByQuestion&) = delete;
  HeldByQuestion& operator=(const HeldByQuestion&) = delete;

 private:
  static constexpr int16_t kRead = -1;
  static constexpr int16_t kRedrawn = 1;
  static constexpr int16_t kPaused = 2;

  StateWord state_;
  bool held_ = false;
};

}  // namespace vxk
