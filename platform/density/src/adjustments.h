// The one-shot shift, truncation and stress settings: a setter arms them, the next family call takes
// them and puts the neutral values back.
#pragma once

#include <atomic>
#include <limits>

namespace denslib {

struct Adjustments {
  double shift = 0;
  double min = -std::numeric_limits<double>::infinity();  // limits on the shifted value
  double max = std::numeric_limits<double>::infinity();
  double stressLow = 0;
  double stressHigh = 1;
  bool valid = true;

  bool neutral() const {
    return valid && shift == 0 && min == -std::numeric_limits<double>::infinity() &&
           max == std::numeric_limits<double>::infinity() && stressLow == 0 && stressHigh == 1;
  }
};

// The settings of a shift and truncation limits alone (+-1e300 for no limit), as the setter arms them.
Adjustments shiftAndTruncation(double shift, double min, double max);

// Stores the settings for the calling thread's next call; returns whether they can hold.
bool armShiftAndTruncation(double shift, double min, double max);
bool armStress(double low, double high);

// The settings for this call; the thread is back to the neutral ones afterwards.
Adjustments takeAdjustments();

// The threads whose settings a setter armed and no call took yet: while there are none, which is nearly always, a
// call need not look at its thread's own (a look at a thread's variable of a loaded library is a call).
extern std::atomic<int> armedThreads;
bool armedOnThisThread();

// Whether a setter ran since the last call took the settings.
inline bool adjustmentsPending() { return armedThreads.load(std::memory_order_relaxed) != 0 && armedOnThisThread(); }

}  // namespace denslib
