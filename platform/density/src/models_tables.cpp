/*
 * Evaluates distributions given by tables: piecewise linear cumulatives and histograms, piecewise
 * linear densities, and weighted discrete outcomes. A make function checks the raw arrays and
 * fills a model; the model's methods then compute from it without checking again, so they may be
 * called only after success. The models keep pointers to the arrays, not copies, so the arrays
 * must outlive the model. Unsorted outcomes are the exception: they are sorted into buffers of the
 * calling thread, which the next unsorted table on that thread overwrites.
 */
#include "models_tables.h"

#include <denslib32.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <numeric>
#include <vector>

namespace denslib {
namespace {

bool isReal(double v) { return std::isfinite(v); }

// Index i of the segment [point i, point i + 1] holding x, for points ascending in x.
template <class PointX>
int segmentOf(double x, int last, PointX pointX) {
  // The result lies in 0..last - 1, even for x at the last point. Among coinciding inner points
  // the search ends at the latest one, as pointX(mid) <= x moves lo up.
  int lo = 0, hi = last;  // pointX(lo) <= x < pointX(hi) kept where possible
  while (hi - lo > 1) {
    const int mid = (lo + hi) / 2;
    if (pointX(mid) <= x) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return lo;
}

}  // namespace

// --- PiecewiseCumulative --------------------------------------------------------------------------

double PiecewiseCumulative::pointX(int i) const {
  // A null xs marks a histogram of n + 1 equal classes; its last edge is max itself, so rounding
  // cannot shift it.
  if (xs == nullptr) return i == n + 1 ? max : min + (max - min) * i / (n + 1);
  return i == 0 ? min : (i == n + 1 ? max : xs[i - 1]);
}

double PiecewiseCumulative::pointP(int i) const {
  // Points 0 and n + 1 are implied, not stored. A histogram sums its weights anew at each call, so
  // the cost grows with i.
  if (i == 0) return 0;
  if (i == n + 1) return 1;
  if (xs != nullptr) return ps[i - 1];
  double sum = 0;
  for (int k = 0; k < i; ++k) sum += ps[k];
  return sum / total;
}

double PiecewiseCumulative::pdf(double x) const {
  if (x < min || x > max) return 0;
  if (xs == nullptr) {
    const int bins = n + 1;
    // x = max computes to position bins, one past the last class, and std::min brings it back.
    const int i = std::min(bins - 1, static_cast<int>((x - min) / (max - min) * bins));
    return ps[i] / total / ((max - min) / bins);
  }
  // Only x = max can land on a segment of no width, when the last given points coincide with max;
  // stepping back finds the last segment that has one.
  int i = segmentOf(x, n + 1, [&](int k) { return pointX(k); });
  while (i > 0 && pointX(i + 1) == pointX(i)) --i;
  const double dx = pointX(i + 1) - pointX(i);
  return dx > 0 ? (pointP(i + 1) - pointP(i)) / dx : 0.0;
}

double PiecewiseCumulative::cdf(double x) const {
  if (x <= min) return 0;
  if (x >= max) return 1;
  if (xs == nullptr) {
    const int bins = n + 1;
    const double position = (x - min) / (max - min) * bins;
    const int i = std::min(bins - 1, static_cast<int>(position));
    double below = 0;
    for (int k = 0; k < i; ++k) below += ps[k];
    // Weights 1 and 3 on 0..4 with x = 3: position 1.5, so (1 + 3 * 0.5) / 4 = 0.625.
    return (below + ps[i] * (position - i)) / total;
  }
  const int i = segmentOf(x, n + 1, [&](int k) { return pointX(k); });
  const double dx = pointX(i + 1) - pointX(i);
  return dx > 0 ? pointP(i) + (pointP(i + 1) - pointP(i)) * (x - pointX(i)) / dx : pointP(i + 1);
}

double PiecewiseCumulative::quantile(double u) const {
  if (xs == nullptr) {
    const int bins = n + 1;
    const double target = u * total;
    double below = 0;
    int i = 0;
    // The strict comparison stops in the class whose upper edge just reaches target. For weights 1
    // and 3 on 0..4, u = 0.625 gives target 2.5, class 1, fraction 0.5 and x = 3, the inverse of
    // cdf.
    for (; i < bins - 1 && below + ps[i] < target; ++i) below += ps[i];
    while (i < bins - 1 && ps[i] <= 0) ++i;  // past empty classes
    const double fraction = ps[i] > 0 ? std::clamp((target - below) / ps[i], 0.0, 1.0) : 0.0;
    return min + (max - min) * (i + fraction) / bins;
  }
  // First point whose probability reaches u; interpolate inside the segment before it.
  int lo = 0, hi = n + 1;
  while (hi - lo > 1) {
    const int mid = (lo + hi) / 2;
    if (pointP(mid) < u) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  // dp can be 0 only at u = 0, when the first given point also has probability 0; the guard then
  // avoids 0 / 0.
  const double dp = pointP(hi) - pointP(lo);
  return pointX(lo) + (pointX(hi) - pointX(lo)) * (dp > 0 ? (u - pointP(lo)) / dp : 0.0);
}

double PiecewiseCumulative::mode() const {
  double best = -1, at = min;
  for (int i = 0; i <= n; ++i) {
    const double a = pointX(i), b = pointX(i + 1);
    if (b <= a) continue;
    // Histogram classes share one width, so raw weights rank them. The first of equals wins, and
    // its midpoint stands for the mode.
    const double density = xs == nullptr ? ps[i] : (pointP(i + 1) - pointP(i)) / (b - a);
    if (density > best) {
      best = density;
      at = 0.5 * (a + b);
    }
  }
  return at;
}

bool makeCumul(int n, double min, double max, const double* xs, const double* ps, PiecewiseCumulative& m) {
  if (n < 1 || xs == nullptr || ps == nullptr || !isReal(min) || !isReal(max) || !(min < max)) return false;
  m = PiecewiseCumulative{n, min, max, xs, ps, 1};
  for (int i = 0; i <= n; ++i) {
    const double dx = m.pointX(i + 1) - m.pointX(i), dp = m.pointP(i + 1) - m.pointP(i);
    // The implied ends take part, which also confines xs to min..max and ps to 0..1. Two points at
    // one x must have equal probabilities, as a jump has no density. m is already overwritten when
    // this fails.
    if (!isReal(dx) || !isReal(dp) || dx < 0 || dp < 0 || (dx == 0 && dp > 0)) return false;
  }
  return true;
}

bool makeHistogrm(int n, double min, double max, const double* weights, PiecewiseCumulative& m) {
  if (n < 1 || weights == nullptr || !isReal(min) || !isReal(max) || !(min < max)) return false;
  double total = 0;
  for (int i = 0; i < n; ++i) {
    if (!isReal(weights[i]) || weights[i] < 0) return false;
    total += weights[i];
  }
  if (!(total > 0) || !isReal(total)) return false;
  // Four classes are stored as n = 3, because the model counts inner edges and works with n + 1
  // classes.
  m = PiecewiseCumulative{n - 1, min, max, nullptr, weights, total};
  return true;
}

// --- PiecewiseDensity -----------------------------------------------------------------------------

double PiecewiseDensity::pdf(double x) const {
  if (x < min || x > max) return 0;
  int i = segmentOf(x, n + 1, [&](int k) { return pointX(k); });
  if (i == n + 1) --i;
  const double dx = pointX(i + 1) - pointX(i);
  const double w = dx > 0 ? pointW(i) + (pointW(i + 1) - pointW(i)) * (x - pointX(i)) / dx : pointW(i + 1);
  return w / area;
}

double PiecewiseDensity::cdf(double x) const {
  if (x <= min) return 0;
  if (x >= max) return 1;
  double below = 0;
  for (int i = 0; i <= n; ++i) {
    const double a = pointX(i), b = pointX(i + 1);
    if (x >= b) {
      below += 0.5 * (pointW(i) + pointW(i + 1)) * (b - a);
      continue;
    }
    // Reached only for a <= x < b, so b - a is positive. With the weight rising from 0 to 2 over
    // 0..2, x = 1 adds 0.5 * 1 * 1 = 0.5.
    const double t = x - a, slope = (pointW(i + 1) - pointW(i)) / (b - a);
    below += pointW(i) * t + 0.5 * slope * t * t;
    break;
  }
  return std::min(1.0, below / area);
}

double PiecewiseDensity::quantile(double u) const {
  double remaining = u * area;
  int i = 0;
  // Ends at n at the latest, so the last segment takes whatever rounding leaves over. Earlier
  // pieces of no area are passed, even at u = 0.
  for (; i < n; ++i) {
    const double piece = 0.5 * (pointW(i) + pointW(i + 1)) * (pointX(i + 1) - pointX(i));
    if (piece >= remaining && piece > 0) break;
    remaining -= piece;
  }
  const double a = pointX(i), dx = pointX(i + 1) - a;
  if (dx <= 0) return a;
  const double w0 = pointW(i), slope = (pointW(i + 1) - w0) / dx;
  // Solve w0 t + slope t^2 / 2 = remaining in the form that stays exact as slope goes to 0.
  const double root = std::sqrt(std::max(0.0, w0 * w0 + 2 * slope * remaining));
  // With w0 = 0, slope 1 and remaining 0.5, root is 1 and t = 1. The guard covers 0 / 0 when w0
  // and root are both 0.
  const double t = root + w0 > 0 ? 2 * remaining / (w0 + root) : 0.0;
  return std::clamp(a + t, a, a + dx);
}

double PiecewiseDensity::mode() const {
  // A piecewise linear density peaks at a point, so comparing the given points 1..n is enough; the
  // first of equals wins.
  int best = 1;
  for (int i = 2; i <= n; ++i) {
    if (pointW(i) > pointW(best)) best = i;
  }
  return pointX(best);
}

bool makeGeneral(int n, double min, double max, const double* xs, const double* ws, PiecewiseDensity& m) {
  if (n < 1 || xs == nullptr || ws == nullptr || !isReal(min) || !isReal(max) || !(min < max)) return false;
  m = PiecewiseDensity{n, min, max, xs, ws, 1};
  double area = 0;
  for (int i = 0; i <= n; ++i) {
    const double dx = m.pointX(i + 1) - m.pointX(i), w = m.pointW(i + 1);
    if (!isReal(dx) || dx < 0 || !isReal(w) || w < 0) return false;
    area += 0.5 * (m.pointW(i) + w) * dx;
  }
  if (!(area > 0) || !isReal(area)) return false;
  m.area = area;
  return true;
}

// --- WeightedOutcomes -----------------------------------------------------------------------------

double WeightedOutcomes::pmf(double x) const {
  double sum = 0;
  // Relies on ascending xs to stop early, and adds up the weights of repeated outcomes.
  for (int i = 0; i < n && xs[i] <= x; ++i) {
    if (xs[i] == x) sum += weight(i);
  }
  return sum / total;
}

double WeightedOutcomes::cdf(double x) const {
  // From the highest outcome of positive weight on, the answer is exactly 1, free of rounding in
  // sum / total.
  if (x >= high) return 1;
  double sum = 0;
  for (int i = 0; i < n && xs[i] <= x; ++i) sum += weight(i);
  return sum / total;
}

double WeightedOutcomes::cdfBelow(double x) const {
  double sum = 0;
  for (int i = 0; i < n && xs[i] < x; ++i) sum += weight(i);
  return sum / total;
}

double WeightedOutcomes::quantile(double t) const {
  const double target = t * total;
  double sum = 0;
  for (int i = 0; i < n; ++i) {
    sum += weight(i);
    // Skipping zero weights matters at t = 0, where sum >= target holds at once.
    if (sum >= target && weight(i) > 0) return xs[i];
  }
  return high;
}

double WeightedOutcomes::quantileAbove(double t) const {
  const double target = t * total;
  double sum = 0;
  for (int i = 0; i < n; ++i) {
    sum += weight(i);
    // Differs from quantile where t falls on a step: for outcomes 1 and 2 of equal weight, t = 0.5
    // gives 1 there and 2 here.
    if (sum > target && weight(i) > 0) return xs[i];
  }
  return high;
}

std::int16_t makeOutcomes(int n, const double* xs, const double* ws, WeightedOutcomes& m) {
  if (n < 1 || xs == nullptr) return DENS_STATUS_BAD_PARAMETER;
  double total = 0;
  bool sorted = true;
  for (int i = 0; i < n; ++i) {
    const double w = ws ? ws[i] : 1.0;
    if (!isReal(xs[i]) || !isReal(w) || w < 0) return DENS_STATUS_BAD_PARAMETER;
    total += w;
    if (i > 0 && xs[i] < xs[i - 1]) sorted = false;
  }
  if (!(total > 0) || !isReal(total)) return DENS_STATUS_BAD_PARAMETER;
  m = WeightedOutcomes{n, xs, ws, total, 0, 0};
  if (!sorted) {
    // Sort a copy; the buffers only grow, so a simulation's calls reuse them without allocating.
    thread_local std::vector<int> order;
    thread_local std::vector<double> sortedX, sortedW;
    try {
      order.resize(n);
      sortedX.resize(n);
      sortedW.resize(n);
    } catch (const std::bad_alloc&) {
      return DENS_STATUS_OUT_OF_MEMORY;
    }
    std::iota(order.begin(), order.end(), 0);
    // Sorting indexes keeps each weight with its outcome: xs of 5, 1, 3 gives order 1, 2, 0.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return xs[a] < xs[b]; });
    for (int i = 0; i < n; ++i) {
      sortedX[i] = xs[order[i]];
      sortedW[i] = ws ? ws[order[i]] : 1.0;
    }
    m.xs = sortedX.data();
    m.ws = sortedW.data();
  }
  // Both searches end because total > 0 guarantees a positive weight; low and high then bound the
  // outcomes that can occur.
  int first = 0, last = n - 1;
  while (m.weight(first) <= 0) ++first;
  while (m.weight(last) <= 0) --last;
  m.low = m.xs[first];
  m.high = m.xs[last];
  return DENS_STATUS_OK;
}

}  // namespace denslib
