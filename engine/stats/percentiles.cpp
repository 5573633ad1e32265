/*
 * Turns a value into its cumulative probability, and a probability into its value, over an
 * ascending sample held as a span or as RankedValues. The public functions only settle the tie
 * flag and the TieRule; the shared templates do the arithmetic, with targetOf choosing the
 * direction for the target functions. Without ties both directions interpolate between neighbours,
 * and between the smallest and largest value they undo each other; with ties both move in steps.
 */
#include "stats/percentiles.h"

#include <algorithm>
#include <cmath>

#include "stats/ranked_values.h"
#include "stats/sample_arrays.h"
#include "stats/stats_status.h"
#include "vxk/value_markers.h"

namespace vxk::stats {

namespace {

// The number of values not above t.
template <class T>
std::ptrdiff_t countUpTo(std::span<const T> v, double t) {
  // The comparison widens a float element to double, so t itself is not rounded to float.
  return std::upper_bound(v.begin(), v.end(), t, [](double a, T b) { return a < b; }) - v.begin();
}
std::ptrdiff_t countUpTo(const RankedValues& v, double t) { return static_cast<std::ptrdiff_t>(v.upTo(t)); }

// v: an ascending span, or the ranked values of a growing sample.
template <class Values>
double probabilityOf(const Values& v, bool ties, double t) {
  const auto n = static_cast<std::ptrdiff_t>(v.size());
  if (n == 0 || std::isnan(t)) return kErrorDouble;
  if (t < v[0]) return 0;
  // Together with the test above, this leaves v[i - 1] <= t < v[i] below, so the interpolation has
  // both neighbours and a divisor above zero.
  if (t >= v[n - 1]) return 1;
  // i = the number of values <= t: 1 <= i <= n - 1 here.
  const auto i = countUpTo(v, t);
  // Equal values count in full: in 1, 2, 2, 3 the value 2 has i = 3 and probability 0.75.
  if (ties) return static_cast<double>(i) / n;
  const double below = v[i - 1];
  // In 10, 20, 30, 40 the value 25 has i = 2 and gives (2 + 0.5) / 4 = 0.625.
  return (i + (t - below) / (static_cast<double>(v[i]) - below)) / n;
}

// v: an ascending span, or the ranked values of a growing sample.
template <class Values>
std::int16_t valueAt(const Values& v, bool ties, double p, TieRule rule, double& result) {
  const auto n = static_cast<std::int64_t>(v.size());
  if (n == 0) {
    result = kErrorDouble;
    return kStatusOk;
  }
  // Written as a negation so that NaN is refused too; result then keeps what it held. An empty
  // sample has already returned with status 0, whatever p is.
  if (!(p >= 0 && p <= 1)) return kStatusParameterError;
  const double x = static_cast<double>(n) * p;
  if (!ties) {
    // The inverse of the interpolation in probabilityOf: with 10, 20, 30, 40 and p = 0.625, x =
    // 2.5 and j = 1, giving 20 + 0.5 * 10 = 25. Below 1 / n the smallest value is the answer.
    const auto j = static_cast<std::int64_t>(std::floor(x)) - 1;
    if (j < 0)
      result = v[0];
    else if (j >= n - 1)
      result = v[n - 1];
    else
      result = v[j] + std::fmod(x, 1.0) * (static_cast<double>(v[j + 1]) - v[j]);
    return kStatusOk;
  }
  const double percent = 100 * p;
  const double wholePercent = std::floor(percent + 0.5);
  std::int64_t j;
  if (rule == TieRule::wholePercent && std::fabs(percent - wholePercent) < 1e-13) {
    // Integer arithmetic keeps rounding in 100 * p from moving the rank, and the division drops
    // the remainder: n = 10 and p = 0.25 give 250 / 100 - 1 = 1, where the other branch gives 2.
    j = static_cast<std::int64_t>(wholePercent) * n / 100 - 1;
  } else {
    const double whole = std::floor(x);
    j = static_cast<std::int64_t>(whole) - (x == whole ? 1 : 0);
  }
  // p = 0 gives j = -1, which the clamp turns into the first value.
  result = v[std::clamp<std::int64_t>(j, 0, n - 1)];
  return kStatusOk;
}

// sorted: an ascending span, or the ranked values of a growing sample.
template <class Values>
std::int16_t targetOf(const Values& sorted, bool ties, std::int16_t direction, double t, TieRule rule,
                      double& result) {
  if (direction == kProbabilityOfValue) {
    result = probabilityOf(sorted, ties, t);
    return kStatusOk;
  }
  return valueAt(sorted, ties, t, rule, result);
}

}  // namespace

double probabilityOfValue(std::span<const double> sorted, bool ties, double t) {
  return probabilityOf(sorted, ties, t);
}

double probabilityOfValue(const RankedValues& sorted, bool ties, double t) { return probabilityOf(sorted, ties, t); }

std::int16_t valueAtProbability(std::span<const double> sorted, bool ties, double p, TieRule rule, double& result) {
  return valueAt(sorted, ties, p, rule, result);
}

std::int16_t valueAtProbability(std::span<const float> sorted, bool ties, double p, TieRule rule, double& result) {
  return valueAt(sorted, ties, p, rule, result);
}

std::int16_t valueAtProbability(const RankedValues& sorted, bool ties, double p, TieRule rule, double& result) {
  return valueAt(sorted, ties, p, rule, result);
}

std::int16_t calcArrayTarget(std::span<const double> sorted, std::int16_t direction, double target, double& result) {
  return targetOf(sorted, hasAdjacentEqualValues(sorted), direction, target, TieRule::wholePercent, result);
}

std::int16_t calcArrayTarget(std::span<const float> sorted, std::int16_t direction, double target, double& result) {
  return targetOf(sorted, hasAdjacentEqualValues(sorted), direction, target, TieRule::wholePercent, result);
}

std::int16_t calcArrayTarget(const RankedValues& sorted, bool ties, std::int16_t direction, double target,
                             double& result) {
  return targetOf(sorted, ties, direction, target, TieRule::wholePercent, result);
}

std::int16_t calcFloatArrayTargetValue(std::span<const float> sorted, bool ties, std::int16_t direction, double target,
                                       double& result) {
  return targetOf(sorted, ties, direction, target, TieRule::plain, result);
}

}  // namespace vxk::stats
