#include "root_search.h"

#include <algorithm>
#include <boost/math/tools/roots.hpp>
#include <cmath>
#include <cstdint>
#include <utility>

#include "math_policy.h"

namespace vexa::host {

namespace {

// Whether x is a root: f is zero there to within the rounding of its terms, or changes sign within a step
// too small to matter, also against the distance to the bound (a rate just above -1).
bool isRoot(double x, double lower, const std::function<Residual(double)>& f) {
  if (x <= lower) return false;
  const Residual r = f(x);
  if (!std::isfinite(r.value)) return false;
  if (std::fabs(r.value) <= 1e-10 * r.size) return true;
  const double step = 1e-10 * std::min(std::max(1.0, std::fabs(x)), x - lower);
  const double below = f(x - step).value, above = f(x + step).value;
  return (below <= 0 && above >= 0) || (below >= 0 && above <= 0);
}

std::optional<double> newton(double guess, double lower, const std::function<Residual(double)>& f) {
  double x = guess;
  for (int i = 0; i < 100; ++i) {
    const double value = f(x).value, h = 1e-7 * std::max(1.0, std::fabs(x));
    const double slope = (f(x + h).value - value) / h;
    if (slope == 0 || !std::isfinite(slope) || !std::isfinite(value)) return std::nullopt;
    double next = x - value / slope;
    if (next <= lower) next = (x + lower) / 2;
    if (std::fabs(next - x) < 1e-12 * std::max(1.0, std::fabs(x))) return next;
    x = next;
  }
  return std::nullopt;
}

// The range above `lower` walked in even steps of t = log((x - lower) / -lower), from just above the bound to
// far beyond any rate a model holds; the change of sign nearest the guess is narrowed by TOMS 748 in t, so
// that a root near the bound is found to the digits of its distance from it.
std::optional<double> bracketed(double guess, double lower, const std::function<Residual(double)>& f) {
  const double scale = -lower;
  auto at = [&](double t) { return lower + scale * std::exp(t); };
  const double target = std::log(std::max(guess - lower, scale * 1e-18) / scale);
  std::optional<std::pair<double, double>> best;  // in t
  double bestDistance = INFINITY, previousT = NAN, previousValue = NAN;
  for (double t = -40; t <= 12; t += 0.125) {
    const double x = at(t);
    if (x <= lower) continue;  // the bound itself, where the first steps round to it
    const double value = f(x).value;
    const bool zero = value == 0,
               crossed = std::isfinite(value) && std::isfinite(previousValue) && (value < 0) != (previousValue < 0);
    if (zero || crossed) {
      const double distance = std::fabs(t - target);
      if (distance < bestDistance) bestDistance = distance, best = std::pair{zero ? t : previousT, t};
    }
    previousT = t, previousValue = value;
  }
  if (!best) return std::nullopt;
  if (best->first == best->second) return at(best->first);
  std::uintmax_t iterations = 200;
  auto [a, b] =
      boost::math::tools::toms748_solve([&](double t) { return f(at(t)).value; }, best->first, best->second,
                                        boost::math::tools::eps_tolerance<double>(50), iterations, MathPolicy());
  return std::fabs(f(at(a)).value) <= std::fabs(f(at(b)).value) ? at(a) : at(b);
}

}  // namespace

std::optional<double> findRoot(double guess, double lower, const std::function<Residual(double)>& f) {
  if (auto x = newton(guess, lower, f); x && isRoot(*x, lower, f)) return x;
  if (auto x = bracketed(guess, lower, f); x && isRoot(*x, lower, f)) return x;
  return std::nullopt;
}

}  // namespace vexa::host
