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
  return m;
}

double cornishFisher(const Moments& m, double t) {
  // Probabilities this close to 0 or 1 would give an infinite z; the search goes the rest of the way.
  constexpr double tiny = 1e-300;
  const double p = std::clamp(t, tiny, 1 - std::numeric_limits<double>::epsilon());
  const double z = -std::numbers::sqrt2 * boost::math::erfc_inv(2 * p, Policy());
  const double sd = std::sqrt(m.value[1]);
  const double skew = std::isfinite(m.value[2]) ? m.value[2] : 0.0;
  const double guess = m.value[0] + sd * (z + (z * z - 1) * skew / 6);
  return std::isfinite(guess) ? guess : m.value[0];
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
    call.out[i] = s.available[i] ? s.value[i] + (located ? shift : 0.0) : DENS_NOT_AVAILABLE;
    if (call.flags != nullptr) call.flags[i] = s.available[i] ? DENS_FLAG_EXACT : DENS_FLAG_NOT_AVAILABLE;
  }
  return DENS_STATUS_OK;
}

}  // namespace denslib
