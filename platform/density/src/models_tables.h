// Table-driven families: piecewise-linear cumulative (Cumul, Histogrm), piecewise-linear density
// (General) and weighted outcomes (Discrete, Duniform, VaryTable, Simtable). The models point into the
// caller's arrays; checking them is the job of the make* functions, which return false for tables
// that cannot describe a distribution.
#pragma once

#include "model_support.h"

#include <cstdint>

namespace denslib {

// Cumulative probability rising linearly between the points (min, 0), (x[i], p[i]) ..., (max, 1).
struct PiecewiseCumulative {
  static constexpr bool discrete = false;
  int n = 0;  // inner points
  double min = 0, max = 0;
  const double* xs = nullptr;  // inner x; null for equal steps (Histogrm)
  const double* ps = nullptr;  // inner cumulative probabilities; for Histogrm the class weights
  double total = 1;            // Histogrm: sum of the weights

  double pointX(int i) const;
  double pointP(int i) const;  // O(1) for Cumul; O(i) for Histogrm, so scans use segments()
  double lower() const { return min; }
  double upper() const { return max; }
  double pdf(double x) const;
  double cdf(double x) const;
  double quantile(double u) const;
  double mode() const;
  int kinkCount() const { return n; }
  double kink(int i) const { return pointX(i + 1); }
};

bool makeCumul(int n, double min, double max, const double* xs, const double* ps, PiecewiseCumulative& m);
bool makeHistogrm(int n, double min, double max, const double* weights, PiecewiseCumulative& m);

// Density rising and falling linearly between (min, 0), (x[i], w[i]) ..., (max, 0), normalised.
struct PiecewiseDensity {
  static constexpr bool discrete = false;
  int n = 0;
  double min = 0, max = 0;
  const double* xs = nullptr;
  const double* ws = nullptr;
  double area = 1;

  double pointX(int i) const { return i == 0 ? min : (i == n + 1 ? max : xs[i - 1]); }
  double pointW(int i) const { return i == 0 || i == n + 1 ? 0.0 : ws[i - 1]; }
  double lower() const { return min; }
  double upper() const { return max; }
  double pdf(double x) const;
  double cdf(double x) const;
  double quantile(double u) const;
  double mode() const;
  int kinkCount() const { return n; }
  double kink(int i) const { return xs[i]; }
};

bool makeGeneral(int n, double min, double max, const double* xs, const double* ws, PiecewiseDensity& m);

// Outcomes with weights, sorted ascending (a sorted copy is kept per thread when the caller's are not).
struct WeightedOutcomes {
  static constexpr bool discrete = true;
  int n = 0;
  const double* xs = nullptr;
  const double* ws = nullptr;  // null: equal weights
  double total = 0;
  double low = 0, high = 0;  // outermost outcomes of positive weight

  double weight(int i) const { return ws ? ws[i] : 1.0; }
  double lower() const { return low; }
  double upper() const { return high; }
  double pmf(double x) const;
  double cdf(double x) const;
  double cdfBelow(double x) const;
  double quantile(double t) const;
  double quantileAbove(double t) const;

  template <class Visit>
  bool walk(double t, Visit&& visit, std::int64_t limit) const {
    const double start = quantileAbove(t);
    double cumulative = 0;
    std::int64_t count = 0;
    for (int i = 0; i < n;) {
      const double v = xs[i];
      double w = 0;
      for (; i < n && xs[i] == v; ++i) w += weight(i);
      const double before = cumulative;
      cumulative += w;
      if (v < start || w <= 0) continue;
      if (count++ == limit) return false;
      if (!visit(v, before / total, v >= high ? 1.0 : cumulative / total)) return true;
    }
    return true;
  }
};

// Status 0, or the status for a table that cannot be used (bad values, out of memory).
std::int16_t makeOutcomes(int n, const double* xs, const double* ws, WeightedOutcomes& m);

}  // namespace denslib
