#include "adjustments.h"

#include <cmath>

namespace denslib {
namespace {

// Callers spell "no limit" as +-1e300.
constexpr double noLimit = 1e300;

struct Pending {
  Adjustments adjustments;
  bool shiftValid = true;
  bool stressValid = true;
};

thread_local Pending pending;

}  // namespace

bool armShiftAndTruncation(double shift, double min, double max) {
  auto& a = pending.adjustments;
  a.shift = shift;
  a.min = min <= -noLimit ? -std::numeric_limits<double>::infinity() : min;
  a.max = max >= noLimit ? std::numeric_limits<double>::infinity() : max;
  pending.shiftValid = std::isfinite(shift) && !std::isnan(min) && !std::isnan(max) && a.min <= a.max;
  return pending.shiftValid;
}

bool armStress(double low, double high) {
  pending.adjustments.stressLow = low;
  pending.adjustments.stressHigh = high;
  pending.stressValid = low >= 0 && high <= 1 && low <= high;  // also refuses NaN
  return pending.stressValid;
}

Adjustments takeAdjustments() {
  Adjustments taken = pending.adjustments;
  taken.valid = pending.shiftValid && pending.stressValid;
  pending = Pending{};
  return taken;
}

}  // namespace denslib
