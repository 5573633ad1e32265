/*
 * Fits a cubic spline by one forward sweep and one backward pass, then evaluates it from the
 * interval that holds x. Both functions meet only in the table: evaluation reads the points and
 * second derivatives, while the work array matters only during the fit. Arithmetic runs in double
 * and is narrowed to float when stored.
 */
#include "spline.h"

namespace vxk::stats {

std::int16_t fitNaturalSpline(std::span<const float> x, std::span<const float> y, SplineTable& table) {
  if (x.size() > static_cast<std::size_t>(kMostSplinePoints) || y.size() != x.size()) return kSplineFailed;
  const auto n = static_cast<std::int16_t>(x.size());
  table.n = n;
  // No points is a successful fit; returning here keeps y2[n - 1] below from indexing -1.
  if (n == 0) return 0;
  float* const xs = table.x;
  float* const ys = table.y;
  float* const y2 = table.secondDerivatives;
  float* const u = table.work;
  for (int i = 0; i < n; ++i) {
    xs[i] = x[i];
    ys[i] = y[i];
  }
  // Tridiagonal sweep, then back substitution; both ends free.
  y2[0] = u[0] = 0;
  for (int i = 1; i < n - 1; ++i) {
    const double sig = (static_cast<double>(xs[i]) - xs[i - 1]) / (static_cast<double>(xs[i + 1]) - xs[i - 1]);
    const double p = sig * y2[i - 1] + 2;
    // Until the backward pass, y2[i] holds the factor of y2[i + 1] and u[i] the constant. Points
    // (0,0), (1,1), (2,0) give sig 0.5, p 2, y2[1] -0.25 and u[1] -3, so y2[1] ends as -3.
    y2[i] = static_cast<float>((sig - 1) / p);
    const double slopeChange = (static_cast<double>(ys[i + 1]) - ys[i]) / (static_cast<double>(xs[i + 1]) - xs[i]) -
                               (static_cast<double>(ys[i]) - ys[i - 1]) / (static_cast<double>(xs[i]) - xs[i - 1]);
    u[i] = static_cast<float>((6 * slopeChange / (static_cast<double>(xs[i + 1]) - xs[i - 1]) - sig * u[i - 1]) / p);
  }
  y2[n - 1] = 0;
  for (int k = n - 2; k >= 0; --k) y2[k] = static_cast<float>(static_cast<double>(y2[k]) * y2[k + 1] + u[k]);
  return 0;
}

std::int16_t evalSpline(const SplineTable& table, float x, float& y) {
  if (table.n < 2 || table.n > kMostSplinePoints) return kSplineFailed;
  int lo = 0;
  int hi = table.n - 1;
  // An x below the first point ends in the first interval, one beyond the last in the last.
  while (hi - lo > 1) {
    const int mid = (hi + lo) / 2;
    if (table.x[mid] > x)
      hi = mid;
    else
      lo = mid;
  }
  const double h = static_cast<double>(table.x[hi]) - table.x[lo];
  if (h == 0) return kSplineFailed;
  const double a = (table.x[hi] - static_cast<double>(x)) / h;
  const double b = (static_cast<double>(x) - table.x[lo]) / h;
  y = static_cast<float>(
      a * table.y[lo] + b * table.y[hi] +
      ((a * a * a - a) * table.secondDerivatives[lo] + (b * b * b - b) * table.secondDerivatives[hi]) * h * h / 6);
  return 0;
}

}  // namespace vxk::stats
