// Discrete models of their own: the whole numbers min..max equally likely, and the Poisson with its
// quantiles of large means.
#pragma once

#include "model_support.h"

#include <boost/math/distributions/poisson.hpp>

namespace denslib {

struct IntegerUniform : IntegerFamily<IntegerUniform> {
  double min, max;

  IntegerUniform(double lo, double hi) : min(lo), max(hi) {}
  double count() const { return max - min + 1; }
  double lower() const { return min; }
  double upper() const { return max; }
  double at(double) const { return 1 / count(); }
  double cumulative(double k) const { return (k - min + 1) / count(); }
  double complementCumulative(double k) const { return (max - k) / count(); }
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

// Boost's Poisson, whose cumulative costs time that grows with the mean (a millisecond at 1E12) and loses
// its way beyond 1E15: from kLargeMean on, quantiles come from the Edgeworth expansion of the cumulative,
// whose error there moves a quantile by one in far fewer than one draw in 10,000; beyond kLargestSampledMean
// the spread is a few thousandths of a unit in the last place, and the quantile is refused rather than
// answering the mean for every probability.
struct Poisson : BoostDiscrete<boost::math::poisson_distribution<double, Policy>> {
  static constexpr double kLargeMean = 1e5;
  static constexpr double kLargestSampledMean = 1e25;

  explicit Poisson(double lambda)
      : BoostDiscrete(boost::math::poisson_distribution<double, Policy>(lambda), 0, infinity) {}
  // NaN (no convergence) beyond the largest sampled mean.
  double quantile(double t) const {
    const double lambda = d.mean();
    if (lambda < kLargeMean || t >= 1) return BoostDiscrete::quantile(t);
    if (lambda > kLargestSampledMean) return std::numeric_limits<double>::quiet_NaN();
    return largeMeanQuantile(lambda, t);
  }
};

}  // namespace denslib
