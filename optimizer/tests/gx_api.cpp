/*
 * Scores a split by weighted square roots and tries all 91 splits of twelve units; 2, 4 and 6
 * units are best, about 24.49.
 */
#include "gx_api.h"

#include <cmath>

namespace gx::testing {

double BudgetProblem::Return(const double* units) {
  double total = 0;
  for (std::size_t i = 0; i < kWeights.size(); ++i) total += kWeights[i] * std::sqrt(units[i]);
  return total;
}

double BudgetProblem::BestReturn() {
  double best = 0;
  for (int a = 0; a <= kBudget; ++a)
    for (int b = 0; a + b <= kBudget; ++b) {
      double split[3] = {double(a), double(b), double(kBudget - a - b)};
      best = std::max(best, Return(split));
    }
  return best;
}

}  // namespace gx::testing
