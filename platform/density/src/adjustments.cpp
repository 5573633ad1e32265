/*
 * Holds shift, truncation and stress settings per thread until the next take. The setters store
 * their values and arm the thread; taking returns them with one combined verdict and restores the
 * neutral state. A process-wide count tracks threads with untaken settings.
 */
#include "adjustments.h"

#include <cmath>

namespace denslib {
namespace {

// Callers spell "no limit" as +-1e300.
constexpr double noLimit = 1e300;

struct Pending {
  Adjustments adjustments;
  // One verdict per setter, so a valid stress band set after refused limits cannot hide the
  // refusal.
  bool shiftValid = true;
  bool stressValid = true;
  bool armed = false;  // a setter ran since the last call took them
};

thread_local Pending pending;

// Counts a thread once even when both setters run, matching the single decrement in
// takeAdjustments.
void arm() {
  if (!pending.armed) armedThreads.fetch_add(1, std::memory_order_relaxed);
  pending.armed = true;
}

}  // namespace

std::atomic<int> armedThreads{0};

Adjustments shiftAndTruncation(double shift, double min, double max) {
  Adjustments a;
  a.shift = shift;
  a.min = min <= -noLimit ? -std::numeric_limits<double>::infinity() : min;
  a.max = max >= noLimit ? std::numeric_limits<double>::infinity() : max;
  // Equal limits pass: min = max = 3 leaves one point.
  a.valid = std::isfinite(shift) && !std::isnan(min) && !std::isnan(max) && a.min <= a.max;
  return a;
}

bool armShiftAndTruncation(double shift, double min, double max) {
  const Adjustments limits = shiftAndTruncation(shift, min, max);
  auto& a = pending.adjustments;
  arm();
  a.shift = limits.shift;
  a.min = limits.min;
  a.max = limits.max;
  pending.shiftValid = limits.valid;
  return pending.shiftValid;
}

bool armStress(double low, double high) {
  arm();
  pending.adjustments.stressLow = low;
  pending.adjustments.stressHigh = high;
  pending.stressValid = low >= 0 && high <= 1 && low <= high;  // also refuses NaN
  return pending.stressValid;
}

Adjustments takeAdjustments() {
  if (!pending.armed) return Adjustments{};  // most calls: nothing to take, nothing to put back
  Adjustments taken = pending.adjustments;
  taken.valid = pending.shiftValid && pending.stressValid;
  // Refused settings are cleared too, so a refusal reaches one take only.
  pending = Pending{};
  armedThreads.fetch_sub(1, std::memory_order_relaxed);
  return taken;
}

bool armedOnThisThread() { return pending.armed; }

}  // namespace denslib
