#include "evaluate.h"

#include <boost/math/quadrature/tanh_sinh.hpp>
#include <boost/math/special_functions/erf.hpp>

#include <algorithm>
#include <numbers>

namespace denslib {

Moments momentsFromRaw(const std::array<long double, 4>& raw, int orders, double a, double b) {
  Moments m;
  const long double r1 = raw[0], r2 = raw[1], r3 = raw[2], r4 = raw[3];
  const long double variance = r2 - r1 * r1;
  const long double m3 = r3 - 3 * r1 * r2 + 2 * r1 * r1 * r1;
  const long double m4 = r4 - 4 * r1 * r3 + 6 * r1 * r1 * r2 - 3 * r1 * r1 * r1 * r1;
  m.value = {static_cast<double>(a + b * r1), static_cast<double>(b * b * variance),
             static_cast<double>(m3 / std::pow(variance, 1.5L)), static_cast<double>(m4 / (variance * variance))};
  for (int i = 0; i < 4; ++i) m.available[i] = i < orders && std::isfinite(m.value[i]);
  if (orders < 4) applyTailIndex(m, orders + 0.5);  // raw moments of orders 1..orders exist
  return m;
}

double cornishFisher(double mean, double variance, double skewness, double t) {
  // Probabilities this close to 0 or 1 would give an infinite z; the search goes the rest of the way.
  constexpr double tiny = 1e-300;
  const double p = std::clamp(t, tiny, 1 - std::numeric_limits<double>::epsilon());
  const double z = -std::numbers::sqrt2 * boost::math::erfc_inv(2 * p, Policy());
  const double sd = std::sqrt(variance);
  const double skew = std::isfinite(skewness) ? skewness : 0.0;
  const double guess = mean + sd * (z + (z * z - 1) * skew / 6);
  return std::isfinite(guess) ? guess : mean;
}

double largeMeanQuantile(double lambda, double t) {
  // Far tails (|z| above 8.5) lie beyond the probabilities of doubles drawn in (0, 1); the expansion is
  // kept to where its polynomials stay small.
  constexpr double zLimit = 8.5;
  const double g1 = 1 / std::sqrt(lambda), g2 = 1 / lambda;
  // Phi(x) - phi(x) q(x) is the cumulative at x = (k + 1/2 - lambda) / sqrt(lambda); q's terms: skewness,
  // kurtosis, squared skewness, and the lattice (Sheppard) term.
  const auto correction = [&](double x) {
    const double x2 = x * x, x3 = x2 * x;
    return g1 * (x2 - 1) / 6 + g2 * (x3 - 3 * x) / 24 + g2 * (x3 * x2 - 10 * x3 + 15 * x) / 72 - g2 * x / 24;
  };
  const bool upper = t > 0.5;
  const double tail = upper ? 1 - t : t;  // the probability beyond the quantile, on its own side
  double z = -std::numbers::sqrt2 * boost::math::erfc_inv(2 * tail, Policy());
  z = std::max(z, -zLimit);
  double x = upper ? -z : z;
  x += g1 * (x * x - 1) / 6;
  for (int i = 0; i < 3; ++i) {
    const double density = std::exp(-0.5 * x * x) / std::sqrt(2 * std::numbers::pi);
    if (upper) {
      const double beyond = 0.5 * std::erfc(x / std::numbers::sqrt2) + density * correction(x);
      x += (beyond - tail) / density;
    } else {
      const double below = 0.5 * std::erfc(-x / std::numbers::sqrt2) - density * correction(x);
      x -= (below - tail) / density;
    }
    x = std::clamp(x, -zLimit - 1, zLimit + 1);
  }
  return std::max(0.0, std::ceil(lambda + std::sqrt(lambda) * x - 0.5));
}

double integrate(FunctionRef f, double a, double b) {
  if (!(a < b)) return 0;
  thread_local boost::math::quadrature::tanh_sinh<double> integrator;  // its integrate() is not const
  try {
    return integrator.integrate([f](double x) { return f(x); }, a, b, 1e-13);
  } catch (const std::exception&) {
    return std::numeric_limits<double>::quiet_NaN();
  }
}

std::int16_t writeStatistics(const Call& call, const Statistics& s, double shift) {
  for (int i = 0; i < DENS_STAT_COUNT; ++i) {
    const bool located = i == DENS_STAT_MEAN || i == DENS_STAT_MODE || i == DENS_STAT_EXPECTED;
    double value = s.available[i] ? s.value[i] + (located ? shift : 0.0) : DENS_NOT_AVAILABLE;
    if (std::isinf(value)) value = value > 0 ? DENS_PLUS_INFINITY : DENS_MINUS_INFINITY;
    call.out[i] = value;
    if (call.flags != nullptr) call.flags[i] = s.available[i] ? DENS_FLAG_EXACT : DENS_FLAG_NOT_AVAILABLE;
  }
  return DENS_STATUS_OK;
}

}  // namespace denslib
