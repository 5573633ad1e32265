#include "incomplete_tails.h"

#include "model_support.h"

#include <boost/math/special_functions/beta.hpp>
#include <boost/math/special_functions/gamma.hpp>
#include <boost/math/special_functions/log1p.hpp>

#include <cmath>
#include <limits>
#include <utility>

namespace denslib {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double epsilon = std::numeric_limits<double>::epsilon();

// The v where f, rising, is 0, f(v) giving its value and slope: Newton steps from `v` within [lo, hi],
// narrowed by every value seen; a step that would leave the bracket bisects it instead. The tails' logarithms
// are nearly straight in the variables their callers choose, so a good start takes a few steps, and from a
// start below the root the steps rise to it without crossing it where the logarithm is concave: a step back
// below a point already seen there is the rounding of the logarithm, at the root.
template <class F>
double risingRoot(F&& f, double v, double lo, double hi) {
  for (int i = 0; i < 200; ++i) {
    const auto [value, slope] = f(v);
    if (std::isnan(value)) return nan;
    if (value == 0) return v;
    (value < 0 ? lo : hi) = v;
    double next = v - value / slope;
    if (!(next > lo && next < hi)) {
      if (std::isnan(next)) return nan;
      if (!std::isfinite(lo) || !std::isfinite(hi)) return v;
      next = lo + 0.5 * (hi - lo);
      if (next == lo || next == hi) return next;
    }
    if (std::fabs(next - v) <= 2 * epsilon * std::fabs(next)) return next;
    v = next;
  }
  return v;
}

// ln(x^a e^-x / Gamma(a)) as a (ln(x / a) - (x / a - 1)) and a part of a alone: at large shapes a ln x and x
// each hold far more than their difference. About x = a through log1pmx, which keeps the difference's digits
// there.
double logGammaPrefix(double a, double x) {
  const double ratio = x / a, mu = ratio - 1;
  const double logRatio = std::isnormal(ratio) ? std::log(ratio) : std::log(x) - std::log(a);
  const double varying = std::fabs(mu) < 0.5 ? a * boost::math::log1pmx(mu, Policy()) : a * logRatio - (x - a);
  return varying + (a * std::log(a) - a - boost::math::lgamma(a, Policy()));
}

double logBeta(double a, double b) {
  return boost::math::lgamma(a, Policy()) + boost::math::lgamma(b, Policy()) - boost::math::lgamma(a + b, Policy());
}

}  // namespace

double logBetaDensity(double a, double b, double x) {
  return (a - 1) * std::log(x) + (b - 1) * boost::math::log1p(-x, Policy()) - logBeta(a, b);
}

// Beyond a + 1 Legendre's continued fraction, in Boost's form, converges within a few terms; nearer the
// bulk the tail is far from underflow and Boost's own value holds.
double logGammaUpperTail(double a, double x) {
  if (std::isnan(x)) return x;
  if (x <= 0) return 0;
  if (x < a + 1) return std::log(boost::math::gamma_q(a, x, Policy()));
  if (std::isinf(x)) return -std::numeric_limits<double>::infinity();
  const double fraction = boost::math::detail::upper_gamma_fraction(a, x, epsilon);
  return logGammaPrefix(a, x) + std::log(fraction);
}

// Below a the series of x^n / ((a + 1) ... (a + n)), in Boost's form.
double logGammaLowerTail(double a, double x) {
  if (std::isnan(x)) return x;
  if (x <= 0) return -std::numeric_limits<double>::infinity();
  if (x >= a) return std::log(boost::math::gamma_p(a, x, Policy()));
  const double series = boost::math::detail::lower_gamma_series(a, x, Policy());
  return logGammaPrefix(a, x) + std::log(series / a);
}

double logGammaDensity(double a, double x) { return logGammaPrefix(a, x) - std::log(x); }

// In x, where ln Q falls about as fast as x rises; started from ln Q ~ (a - 1) ln x - x - ln Gamma(a).
double gammaUpperTailRoot(double a, double logQ) {
  if (!(logQ < 0)) return logQ == 0 ? 0 : nan;
  if (std::isinf(logQ)) return std::numeric_limits<double>::infinity();
  const double lgammaA = boost::math::lgamma(a, Policy());
  double x = std::max(a, -logQ);
  for (int i = 0; i < 3; ++i) x = std::max(-logQ - lgammaA + (a - 1) * std::log(x), a);
  return risingRoot(
      [&](double v) {
        const double tail = logGammaUpperTail(a, v);
        return std::pair{logQ - tail, std::exp(logGammaDensity(a, v) - tail)};
      },
      x, 0, std::numeric_limits<double>::infinity());
}

// In ln x, where ln P rises about as a ln x; started from ln P ~ a ln x - ln Gamma(a + 1).
double gammaLowerTailRoot(double a, double logP) {
  if (!(logP < 0)) return logP == 0 ? std::numeric_limits<double>::infinity() : nan;
  if (std::isinf(logP)) return 0;
  const double t = (logP + boost::math::lgamma(a + 1, Policy())) / a;
  return std::exp(risingRoot(
      [&](double v) {
        const double x = std::exp(v), tail = logGammaLowerTail(a, x);
        return std::pair{tail - logP, std::exp(v + logGammaDensity(a, x) - tail)};
      },
      t, -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()));
}

// Below (a + 1) / (a + b + 2) the continued fraction of Didonato and Morris, in Boost's form, converges; above
// it the tail is far from underflow and Boost's own value holds.
double logBetaLowerTail(double a, double b, double x, double y) {
  if (std::isnan(x) || std::isnan(y)) return nan;
  if (x <= 0) return -std::numeric_limits<double>::infinity();
  if (y <= 0) return 0;
  if (x > (a + 1) / (a + b + 2)) return std::log(boost::math::ibeta(a, b, x, Policy()));
  boost::math::detail::ibeta_fraction2_t<double> terms(a, b, x, y);
  const double fraction = boost::math::tools::continued_fraction_b(terms, epsilon);
  return a * std::log(x) + b * std::log(y) - logBeta(a, b) - std::log(fraction);
}

// In ln x, where ln I rises about as a ln x; started from ln I ~ a ln x - ln(a B(a, b)).
double betaLowerTailRoot(double a, double b, double logP) {
  if (!(logP < 0)) return logP == 0 ? 1 : nan;
  if (std::isinf(logP)) return 0;
  const double t = std::min((logP + std::log(a) + logBeta(a, b)) / a, -epsilon);
  return std::exp(risingRoot(
      [&](double v) {
        const double x = std::exp(v), tail = logBetaLowerTail(a, b, x, 1 - x);
        return std::pair{tail - logP, std::exp(v + logBetaDensity(a, b, x) - tail)};
      },
      t, -std::numeric_limits<double>::infinity(), 0));
}

}  // namespace denslib
