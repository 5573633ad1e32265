// Helpers shared by the family units.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include <boost/math/tools/minima.hpp>

#include "families.h"
#include "fit_errors.h"

namespace tailrix {

std::vector<double> RootsOnGrid(const std::vector<double>& grid, double tolerance, const RootFunction& f,
                                int16_t& cancel) {
  std::vector<double> roots;
  cancel = 0;
  double previous = NotAvailableValue;
  for (std::size_t i = 0; i < grid.size(); ++i) {
    double value = f(grid[i]);
    if (i > 0 && value != NotAvailableValue && previous != NotAvailableValue && (value < 0) != (previous < 0)) {
      const double lo = grid[i - 1], hi = grid[i];
      double root = FindRoot(
          lo, hi, nullptr, tolerance, [&](double x) { return x < lo || x > hi ? NotAvailableValue : f(x); }, &cancel);
      if (cancel) return roots;
      if (root != NotAvailableValue) roots.push_back(root);
    }
    previous = value;
  }
  return roots;
}

std::vector<double> EdgeDistances(double sd, int perDecade) {
  std::vector<double> grid;
  for (int k = -9 * perDecade; k <= 2 * perDecade; ++k) grid.push_back(sd * std::pow(10.0, k / double(perDecade)));
  return grid;
}

double MaximumOnGrid(const std::vector<double>& grid, const RootFunction& f, double& value, int16_t& cancel) {
  cancel = 0;
  value = NotAvailableValue;
  // A trial point's floating-point fault makes that point unusable, not the fit: the status is taken and
  // cleared after each (and what came before the search is no fault of its points).
  ResetFloatingPoint();
  auto trial = [&](double t) {
    double v = f(t);
    return FPErrorOccurred() ? NotAvailableValue : v;
  };
  std::vector<double> values;
  for (double t : grid) {
    if (EscapeCancelRequested()) {
      cancel = 1;
      return NotAvailableValue;
    }
    values.push_back(trial(t));
  }
  // The end of the bracket on one side of a grid point: the neighbour when it has a likelihood no larger,
  // or, beside the edge of the usable range (a shape beyond the family's limit, a failed fit), the nearest
  // of a few points halfway towards it that has one; NotAvailableValue where the likelihood rises or the
  // side has no usable point.
  auto bracketEnd = [&](double at, double v, double neighbour, double side) {
    for (int probe = 0; probe < 8 && !IsProperLogL(side); ++probe) {
      if (side == PlusInfinityValue) return NotAvailableValue;
      neighbour = (neighbour + at) / 2;
      side = trial(neighbour);
    }
    return IsProperLogL(side) && side <= v ? neighbour : NotAvailableValue;
  };
  double best = NotAvailableValue;
  for (std::size_t i = 1; i + 1 < grid.size(); ++i) {
    const double v = values[i];
    if (!IsProperLogL(v)) continue;
    const double lo = bracketEnd(grid[i], v, grid[i - 1], values[i - 1]);
    if (lo == NotAvailableValue) continue;
    const double hi = bracketEnd(grid[i], v, grid[i + 1], values[i + 1]);
    if (hi == NotAvailableValue) continue;
    // Brent's method inside the bracket, on the negated value (a point without one counts as far off).
    std::uintmax_t iterations = 200;
    auto [t, negated] = boost::math::tools::brent_find_minima(
        [&](double x) {
          double fx = trial(x);
          return IsProperLogL(fx) ? -fx : -v + 1e300;
        },
        lo, hi, std::numeric_limits<double>::digits / 2, iterations);
    double point = grid[i], found = v;
    if (-negated > v) {
      point = t;
      found = -negated;
    }
    if (value == NotAvailableValue || found > value) {
      value = found;
      best = point;
    }
  }
  return best;
}

double BetterBeyondEdge(double edge, double direction, double sd, double own, const RootFunction& logLAt,
                        int16_t& cancel) {
  double profiled = 0;
  double distance = MaximumOnGrid(
      EdgeDistances(sd), [&](double d) { return logLAt(edge + direction * d); }, profiled, cancel);
  if (cancel) return NotAvailableValue;
  double ownLogL = own == NotAvailableValue ? NotAvailableValue : logLAt(own);
  if (FPErrorOccurred()) ownLogL = NotAvailableValue;
  if (distance == NotAvailableValue) return IsProperLogL(ownLogL) ? own : NotAvailableValue;
  if (IsProperLogL(ownLogL) && profiled <= ownLogL + 1e-9 * std::max(1.0, std::fabs(ownLogL))) return own;
  return edge + direction * distance;
}

double ShiftCurveStart(const InputDataSet& input, DistObject& start, DistObject& steps, double stepFactor) {
  const bool fixed = input.lowerBoundType == Fixed;
  start.shift = fixed ? input.lowerBound : input.dataMin;
  steps.shift = fixed ? 0 : stepFactor * input.stdDev;
  return start.shift;
}

}  // namespace tailrix
