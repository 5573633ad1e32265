// The whole numbers min..max, equally likely.
#pragma once

#include "model_support.h"

namespace denslib {

struct IntegerUniform : IntegerFamily<IntegerUniform> {
  double min, max;

  IntegerUniform(double lo, double hi) : min(lo), max(hi) {}
  double count() const { return max - min + 1; }
  double lower() const { return min; }
  double upper() const { return max; }
  double at(double) const { return 1 / count(); }
  double cumulative(double k) const { return (k - min + 1) / count(); }
  double guess(double t) const { return min + std::ceil(t * count()) - 1; }
  double mode() const { return min == max ? min : std::numeric_limits<double>::quiet_NaN(); }
  Moments moments() const {
    const double n = count(), n2 = n * n;
    Moments m;
    m.value = {0.5 * (min + max), (n2 - 1) / 12, 0.0, 3 - 6 * (n2 + 1) / (5 * (n2 - 1))};
    m.available = {true, true, n > 1, n > 1};
    return m;
  }
};

}  // namespace denslib
