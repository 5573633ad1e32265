// Statistics of a distribution restricted to a band of cumulative probability, by quadrature
// (continuous families, split at the density's kinks) or by summation over the support (discrete).
#pragma once

#include "model_support.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>

namespace denslib {

// A non-owning reference to a double(double) callable.
struct FunctionRef {
  const void* object;
  double (*call)(const void*, double);
  template <class F>
  requires(!std::is_same_v<F, FunctionRef>) explicit FunctionRef(const F& f)
      : object(&f), call([](const void* o, double x) { return (*static_cast<const F*>(o))(x); }) {}
  double operator()(double x) const { return call(object, x); }
};

// Integral of f over [a, b] (either end may be infinite); NaN when the quadrature fails.
double integrate(FunctionRef f, double a, double b);

template <class M>
concept HasKinks = requires(const M& m) {
  m.kinkCount();
  m.kink(0);
};

// Integral of f(t) over [a, b] in t = (x - c) / h, split where the model's density is not smooth.
template <class M, class F>
double integratePieces(const M& m, const F& f, double a, double b, double c = 0, double h = 1) {
  double total = 0, from = a;
  if constexpr (HasKinks<M>) {
    for (int i = 0; i < m.kinkCount(); ++i) {
      const double k = (m.kink(i) - c) / h;
      if (k <= from || k >= b) continue;
      total += integrate(FunctionRef(f), from, k);
      from = k;
    }
  }
  return total + integrate(FunctionRef(f), from, b);
}

// untruncated[i]: whether moment i + 1 exists without limits (it does on a bounded range). The integrals run
// over t = (x - c) / h, c and h the middle and half-width of a bounded range, with the density divided by the
// band's probability: a band far in a tail or a few doubles wide keeps its moments off the underflow.
template <class M>
Moments continuousMoments(const M& m, double a, double b, double width, std::array<bool, 4> untruncated) {
  Moments out;
  const bool bounded = std::isfinite(a) && std::isfinite(b);
  for (int i = 0; i < 4; ++i) out.available[i] = bounded || untruncated[i];
  if (!out.available[0]) return out;
  // Centre the integrals near the middle of the mass so that the mean keeps its precision.
  const double c = bounded ? 0.5 * a + 0.5 * b : m.quantile(0.5);
  const double h = bounded ? 0.5 * b - 0.5 * a : 1;
  const double weight = h / width;
  const double ta = bounded ? -1 : a - c, tb = bounded ? 1 : b - c;
  // Far in a tail the density is 0 while the power overflows: 0 wins.
  const auto weighted = [&](double t, double power) {
    const double f = m.pdf(c + h * t);
    return f == 0 ? 0.0 : power * (f * weight);
  };
  const auto shifted = [&](double t) { return weighted(t, t); };
  const double meanT = integratePieces(m, shifted, ta, tb, c, h);
  out.value[0] = c + h * meanT;
  std::array<double, 5> central{};
  for (int k = 2; k <= 4; ++k) {
    if (!out.available[k - 1]) break;
    const auto f = [&](double t) { return weighted(t, std::pow(t - meanT, k)); };
    central[k] = integratePieces(m, f, ta, tb, c, h);
  }
  out.value[1] = h * h * central[2];
  const bool spread = central[2] > 0;
  out.value[2] = central[3] / std::pow(central[2], 1.5);
  out.value[3] = central[4] / (central[2] * central[2]);
  out.available[2] = out.available[2] && spread;
  out.available[3] = out.available[3] && spread;
  for (int i = 0; i < 4; ++i) out.available[i] = out.available[i] && std::isfinite(out.value[i]);
  return out;
}

struct DiscreteSummary {
  Moments moments;
  double mode = std::numeric_limits<double>::quiet_NaN();
  double nearestToMean = std::numeric_limits<double>::quiet_NaN();
};

// Beyond this many support points a band's statistics are not available.
constexpr std::int64_t maxSummedPoints = 10'000'000;

// The band [lo, hi] of cumulative probability, or in an upper tail (lo, hi survival probabilities, lo > hi).
template <class M>
DiscreteSummary discreteMoments(const M& m, double lo, double hi, bool upperTail) {
  DiscreteSummary out;
  const double width = upperTail ? lo - hi : hi - lo;
  // Each point's share of the band, and whether the walk has passed the band's end.
  const auto mass = [&](double before, double after) {
    if (upperTail) return std::max(0.0, std::min(before, lo) - std::max(after, hi)) / width;
    return std::max(0.0, std::min(after, hi) - std::max(before, lo)) / width;
  };
  const auto past = [&](double before) { return upperTail ? before <= hi : before >= hi; };
  const auto walk = [&](auto&& visit) {
    if constexpr (HasSurvival<M>) {
      if (upperTail) return m.walkSurvival(lo, visit, maxSummedPoints);
    }
    return m.walk(lo, visit, maxSummedPoints);
  };
  double total = 0, first = 0;
  bool complete = walk([&](double k, double before, double after) {
    if (past(before)) return false;
    const double w = mass(before, after);
    first += w * k;
    total += w;
    return true;
  });
  if (!complete || !(total > 0)) return out;
  const double mean = first / total;
  std::array<double, 5> central{};
  double bestMass = -1, bestDistance = infinity;
  walk([&](double k, double before, double after) {
        if (past(before)) return false;
        const double w = mass(before, after) / total;
        if (w <= 0) return true;
        const double d = k - mean;
        central[2] += w * d * d;
        central[3] += w * d * d * d;
        central[4] += w * d * d * d * d;
        if (w > bestMass) {
          bestMass = w;
          out.mode = k;
        }
        if (std::abs(d) <= bestDistance) {  // ties go to the larger value
          bestDistance = std::abs(d);
          out.nearestToMean = k;
        }
        return true;
      });
  const bool spread = central[2] > 0;
  out.moments.value = {mean, central[2], central[3] / std::pow(central[2], 1.5),
                       central[4] / (central[2] * central[2])};
  out.moments.available = {true, true, spread, spread};
  return out;
}

}  // namespace denslib
