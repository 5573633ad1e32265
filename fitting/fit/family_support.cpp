// Helpers shared by the family units.
#include <algorithm>

#include "families.h"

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

double ShiftCurveStart(const InputDataSet& input, DistObject& start, DistObject& steps, double stepFactor) {
  const bool fixed = input.lowerBoundType == Fixed;
  start.shift = fixed ? input.lowerBound : input.dataMin;
  steps.shift = fixed ? 0 : stepFactor * input.stdDev;
  return start.shift;
}

}  // namespace tailrix
