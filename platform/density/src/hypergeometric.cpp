/*
 * Builds and serves per-thread tables of hypergeometric masses and cumulatives, and supplies the
 * kurtosis for the moments. A lookup returns a kept table or fills one outward from the mode, and
 * the quantile guess then searches that table's cumulatives.
 */
#include "hypergeometric.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace denslib {

Moments hypergeometricMoments(const BoostHypergeometric& d) {
  Moments m = boost_calls::momentsOf(d);
  const double N = d.total(), K = d.defective(), n = d.sample_count();
  const double denominator = n * K * (N - K) * (N - n) * (N - 2) * (N - 3);
  const double numerator =
      (N - 1) * N * N * (N * (N + 1) - 6 * K * (N - K) - 6 * n * (N - n)) + 6 * n * K * (N - K) * (N - n) * (5 * N - 6);
  m.value[3] = 3 + numerator / denominator;
  // Zero when n or K is 0 or N, or when N is 2 or 3; the quotient above is then not finite and
  // must not be used.
  m.available[3] = denominator != 0;
  return m;
}

namespace {

// Masses relative to the mode's (1 there, so that nothing overflows and the far tails underflow to 0),
// by P(k+1)/P(k) = (K-k)(n-k) / ((k+1)(N-K-n+k+1)), then divided by their sum.
void fill(HypergeometricTable& t) {
  // Doubles, since products of these counts can overflow 32 bits.
  const double n = t.sample, K = t.relevant, N = t.population;
  const auto lo = static_cast<std::int32_t>(std::max(0.0, n + K - N));
  const auto hi = static_cast<std::int32_t>(std::min(n, K));
  // With n = 8, K = 7, N = 10 the support is 5..7 and the mode 6; the relative masses 1, 1, 1/7
  // become 7/15, 7/15, 1/15.
  const auto mode = std::clamp(static_cast<std::int32_t>(std::floor((n + 1) * (K + 1) / (N + 2))), lo, hi);
  t.mass.assign(static_cast<std::size_t>(hi - lo + 1), 0.0);
  t.cumulative.resize(t.mass.size());
  t.mass[static_cast<std::size_t>(mode - lo)] = 1;
  for (std::int32_t k = mode; k < hi; ++k) {
    const double ratio = (K - k) * (n - k) / ((k + 1.0) * (N - K - n + k + 1));
    t.mass[static_cast<std::size_t>(k + 1 - lo)] = t.mass[static_cast<std::size_t>(k - lo)] * ratio;
  }
  for (std::int32_t k = mode; k > lo; --k) {
    const double ratio = k * (N - K - n + k) / ((K - k + 1.0) * (n - k + 1));
    t.mass[static_cast<std::size_t>(k - 1 - lo)] = t.mass[static_cast<std::size_t>(k - lo)] * ratio;
  }
  double total = 0;
  for (double m : t.mass) total += m;
  double sum = 0;
  for (std::size_t i = 0; i < t.mass.size(); ++i) {
    t.mass[i] /= total;
    sum += t.mass[i];
    t.cumulative[i] = std::min(sum, 1.0);
  }
  // Rounding may leave the sum just under 1, and a search for a t up to 1 must end inside the
  // table.
  t.cumulative.back() = 1;
}

}  // namespace

const HypergeometricTable& hypergeometricTable(std::int32_t sample, std::int32_t relevant, std::int32_t population) {
  // A few inputs of different parameters sampled in turn each keep theirs.
  thread_local std::array<HypergeometricTable, 4> kept;
  thread_local std::size_t next = 0;
  for (const HypergeometricTable& t : kept)
    if (t.sample == sample && t.relevant == relevant && t.population == population) return t;
  HypergeometricTable& t = kept[next];
  // Slots are reused in turn, so a returned reference holds its parameters only until four more
  // misses on this thread.
  next = (next + 1) % kept.size();
  t.sample = t.relevant = t.population = -1;  // not these parameters until it is filled
  // Moving the old vectors in reuses their storage.
  HypergeometricTable filled{sample, relevant, population, std::move(t.mass), std::move(t.cumulative)};
  fill(filled);
  t = std::move(filled);
  return t;
}

double TabledHypergeometric::guess(double t) const {
  const auto& c = table->cumulative;
  return lo + static_cast<double>(std::lower_bound(c.begin(), c.end(), t) - c.begin());
}

}  // namespace denslib
