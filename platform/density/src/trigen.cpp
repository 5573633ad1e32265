#include "trigen.h"

#include <boost/math/tools/roots.hpp>

#include <cmath>
#include <cstdint>

namespace denslib {
namespace {

struct Inputs {
  double low, mostLikely, high, lowFraction, highFraction;
  bool operator==(const Inputs&) const = default;
};

// With total width w, the part c - min (or max - c) for which the tail below low (above high) has the
// wanted mass: the larger root of (part - d)^2 = q w part, d the distance from the mode to the bound.
double tailPart(double d, double q, double w) {
  const double s = 2 * d + q * w;
  return 0.5 * (s + std::sqrt(std::max(0.0, s * s - 4 * d * d)));
}

}  // namespace

bool solveTrigen(double low, double mostLikely, double high, double lowFraction, double highFraction,
                 Triangle& triangle) {
  // One simulation calls the same Trigen again and again: keep the last answer.
  thread_local Inputs lastInputs{};
  thread_local Triangle lastTriangle{};
  thread_local bool haveLast = false;
  const Inputs inputs{low, mostLikely, high, lowFraction, highFraction};
  if (haveLast && inputs == lastInputs) {
    triangle = lastTriangle;
    return true;
  }
  const double d1 = mostLikely - low, d2 = high - mostLikely, upperFraction = 1 - highFraction;
  // g(w) = parts - w is positive at the width of [low, high] and falls like (lowFraction - highFraction) w.
  const auto g = [&](double w) { return tailPart(d1, lowFraction, w) + tailPart(d2, upperFraction, w) - w; };
  double a = d1 + d2, b = 2 * a;
  if (g(a) <= 0) {  // both tails empty: the triangle is [low, high]
    triangle = {low, high};
  } else {
    int doublings = 0;
    while (g(b) > 0 && doublings++ < 2000) {
      a = b;
      b *= 2;
    }
    if (!(g(b) <= 0)) return false;
    std::uintmax_t iterations = 200;
    const auto bracket =
        boost::math::tools::toms748_solve(g, a, b, boost::math::tools::eps_tolerance<double>(52), iterations);
    const double w = 0.5 * (bracket.first + bracket.second);
    const double left = tailPart(d1, lowFraction, w);
    triangle = {mostLikely - left, mostLikely - left + w};
  }
  if (!std::isfinite(triangle.min) || !std::isfinite(triangle.max)) return false;
  lastInputs = inputs;
  lastTriangle = triangle;
  haveLast = true;
  return true;
}

}  // namespace denslib
