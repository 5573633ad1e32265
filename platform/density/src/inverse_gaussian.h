// The inverse Gaussian of mean mu and shape lambda, with its cumulative, survival and quantile functions
// of our own: Boost's cumulative multiplies by exp(2 lambda / mu), which overflows once the shape passes
// about 354 means (a near-normal law), and its quantile's root finding then fails too.
#pragma once

#include "model_support.h"

#include <boost/math/distributions/inverse_gaussian.hpp>

namespace denslib {

// The standard law Y = X / mu, an inverse Gaussian of mean 1 and shape phi = lambda / mu.
double inverseGaussianLowerTail(double y, double phi);  // P(Y <= y)
double inverseGaussianUpperTail(double y, double phi);  // P(Y > y)
// The y with P(Y <= y) = t (or P(Y > y) = t when `upper`), 0 < t < 1.
double inverseGaussianQuantile(double phi, double t, bool upper);
double inverseGaussianDensity(double y, double phi);

struct InverseGaussian : BoostContinuous<boost::math::inverse_gaussian_distribution<double, Policy>> {
  double phi() const { return d.scale() / d.mean(); }
  // Boost's density cubes x (0 or infinite at scales beyond 1E+-100).
  double pdf(double x) const { return x <= 0 ? 0.0 : inverseGaussianDensity(x / d.mean(), phi()) / d.mean(); }
  double cdf(double x) const { return x <= 0 ? 0.0 : inverseGaussianLowerTail(x / d.mean(), phi()); }
  double survival(double x) const { return x <= 0 ? 1.0 : inverseGaussianUpperTail(x / d.mean(), phi()); }
  double quantile(double u) const { return d.mean() * inverseGaussianQuantile(phi(), u, false); }
  double complementQuantile(double q) const { return d.mean() * inverseGaussianQuantile(phi(), q, true); }
  // Boost's kurtosis is not the textbook one; the rest of its statistics is.
  Moments moments() const {
    Moments m = BoostContinuous::moments();
    m.value[3] = 3 + 15 * d.mean() / d.scale();
    return m;
  }
};

}  // namespace denslib
