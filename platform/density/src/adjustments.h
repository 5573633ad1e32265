// The one-shot shift, truncation and stress settings: a setter arms them, the next family call takes
// them and puts the neutral values back.
#pragma once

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

// Whether a setter ran since the last call took the settings.
bool adjustmentsPending();

}  // namespace denslib
