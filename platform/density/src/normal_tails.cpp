#include "normal_tails.h"

#include <boost/math/special_functions/erf.hpp>

#include <cmath>
#include <limits>
#include <numbers>

namespace denslib {
namespace {

const double logRootTwoPi = 0.5 * std::log(2 * std::numbers::pi);

// Beyond this z the complementary error function loses its digits to underflow soon after; the continued
// fraction of the Mills ratio has converged to a double within its 40 terms from here on.
constexpr double continuedFractionFrom = 30;

// P(Z > z) / phi(z) = 1 / (z + 1 / (z + 2 / (z + 3 / (z + ...)))), evaluated from its 40th term back.
double millsRatio(double z) {
  double t = z;
  for (int k = 40; k >= 1; --k) t = z + k / t;
  return 1 / t;
}

}  // namespace

double logNormalUpperTail(double z) {
  if (std::isnan(z)) return z;
  if (z < 0) return std::log1p(-0.5 * boost::math::erfc(-z / std::numbers::sqrt2));
  if (z < continuedFractionFrom) return std::log(0.5 * boost::math::erfc(z / std::numbers::sqrt2));
  if (std::isinf(z)) return -std::numeric_limits<double>::infinity();
  return -0.5 * z * z - logRootTwoPi + std::log(millsRatio(z));
}

double normalUpperTailRoot(double logQ) {
  if (!(logQ < 0)) return logQ == 0 ? -std::numeric_limits<double>::infinity() : std::nan("");
  if (std::isinf(logQ)) return std::numeric_limits<double>::infinity();
  const double q = std::exp(logQ);
  if (q > 1e-300) return std::numbers::sqrt2 * boost::math::erfc_inv(2 * q);
  // ln P(Z > z) is about -z^2 / 2 - ln(z sqrt(2 pi)): a start within a fraction of a percent, then Newton
  // steps on the concave ln P, whose slope is -1 / millsRatio(z).
  double z = std::sqrt(-2 * logQ);
  z = std::sqrt(-2 * logQ - 2 * (std::log(z) + logRootTwoPi));
  for (int i = 0; i < 50; ++i) {
    const double step = (logNormalUpperTail(z) - logQ) * millsRatio(z);
    z += step;
    if (std::fabs(step) <= 4 * std::numeric_limits<double>::epsilon() * z) break;
  }
  return z;
}

}  // namespace denslib
