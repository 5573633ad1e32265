#include "inverse_gaussian.h"

#include <boost/math/special_functions/erf.hpp>
#include <boost/math/tools/toms748_solve.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

namespace denslib {
namespace {

// exp(-z^2 / 2) with the rounding of z^2 carried into the result (it would cost digits for z near 38).
double gaussianFactor(double z) {
  const double square = z * z, error = std::fma(z, z, -square);
  return std::exp(-0.5 * square) * (1 - 0.5 * error);
}

// Mills's ratio in the form P(Z > z) exp(z^2 / 2), z >= 0: finite where both factors are not.
double mills(double z) {
  const double t = z / std::numbers::sqrt2;
  if (t < 26) return 0.5 * boost::math::erfc(t, Policy()) / gaussianFactor(z);
  // The asymptotic series of erfc(t) exp(t^2) t sqrt(pi); at t >= 26 its ninth term is below 1E-26.
  const double r = 1 / (2 * t * t);
  double term = 1, sum = 1;
  for (int n = 1; n <= 8; ++n) {
    term *= -(2 * n - 1) * r;
    sum += term;
  }
  return 0.5 * sum / (t * std::sqrt(std::numbers::pi));
}

// With z1 = sqrt(phi / y) (y - 1) and z2 = sqrt(phi / y) (y + 1), F(y) = P(Z <= z1) + exp(2 phi) P(Z > z2),
// and exp(2 phi - z2^2 / 2) = exp(-z1^2 / 2): both terms are exp(-z1^2 / 2) times Mills's ratios. Returns the
// smaller tail, and whether that is the upper one.
double smallerTail(double y, double phi, bool& upper) {
  const double root = std::sqrt(phi / y);
  const double z1 = root * (y - 1), z2 = root * (y + 1);
  upper = z1 > 0;
  const double factor = gaussianFactor(z1);
  if (factor == 0) return 0;
  return factor * (upper ? mills(z1) - mills(z2) : mills(-z1) + mills(z2));
}

}  // namespace

double inverseGaussianLowerTail(double y, double phi) {
  if (!(y > 0)) return 0;
  if (std::isinf(y)) return 1;
  bool upper = false;
  const double tail = smallerTail(y, phi, upper);
  return upper ? 1 - tail : tail;
}

double inverseGaussianUpperTail(double y, double phi) {
  if (!(y > 0)) return 1;
  if (std::isinf(y)) return 0;
  bool upper = false;
  const double tail = smallerTail(y, phi, upper);
  return upper ? tail : 1 - tail;
}

double inverseGaussianDensity(double y, double phi) {
  if (!(y > 0) || std::isinf(y)) return 0;
  const double z1 = std::sqrt(phi / y) * (y - 1);
  return std::sqrt(phi / (2 * std::numbers::pi * y)) / y * gaussianFactor(z1);
}

double inverseGaussianQuantile(double phi, double t, bool upper) {
  if (!(t > 0 && t < 1) || !(phi > 0)) return std::numeric_limits<double>::quiet_NaN();
  if (t > 0.5) {  // the smaller tail keeps the digits (1 - t is exact here)
    t = 1 - t;
    upper = !upper;
  }
  const auto tail = upper ? inverseGaussianUpperTail : inverseGaussianLowerTail;
  // Positive where y lies beyond the quantile.
  const auto beyond = [&](double y) { return upper ? t - tail(y, phi) : tail(y, phi) - t; };
  // Start from the lognormal of the same mean and variance, then widen the bracket by factors that square.
  const double s2 = std::log1p(1 / phi);
  const double z = std::numbers::sqrt2 * boost::math::erfc_inv(2 * t, Policy());
  double start = std::exp(-0.5 * s2 + std::sqrt(s2) * (upper ? z : -z));
  start = std::clamp(start, std::numeric_limits<double>::min(), std::numeric_limits<double>::max());
  double lo = start, hi = start, flo = beyond(start), fhi = flo;
  const bool rising = flo < 0;
  for (double factor = 2; (rising ? fhi < 0 : flo > 0); factor *= factor) {
    if (rising) {
      lo = hi, flo = fhi;
      hi = std::min(hi * factor, std::numeric_limits<double>::max());
      fhi = beyond(hi);
      if (hi == lo) return std::numeric_limits<double>::quiet_NaN();
    } else {
      hi = lo, fhi = flo;
      lo = std::max(lo / factor, std::numeric_limits<double>::denorm_min());
      flo = beyond(lo);
      if (hi == lo) return std::numeric_limits<double>::quiet_NaN();
    }
  }
  if (flo == 0) return lo;
  if (fhi == 0) return hi;
  std::uintmax_t iterations = 200;
  const auto root = boost::math::tools::toms748_solve(beyond, lo, hi, flo, fhi,
                                                      boost::math::tools::eps_tolerance<double>(), iterations, Policy());
  return 0.5 * (root.first + root.second);
}

}  // namespace denslib
