/*
 * Chooses the inputs for a stepwise regression of one output and puts the results in order of
 * importance. All saved inputs are correlated by rank with the output, the strongest m are
 * regressed, and they are then sorted again by standardised coefficient. Both sorts arrange
 * positions instead of values, so one permutation can be applied to the input indices and to each
 * result array. regressionInputLimit yields a count that passes the size check in
 * rankedStepwiseRegression.
 */
#include "regression_ranking.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numeric>
#include <vector>

#include <vexa/win/ini.h>

#include "engine_library.h"
#include "sensitivity/rank_correlation.h"
#include "stats/stats_status.h"

namespace vxk::sensitivity {

namespace {

// Order of indices by the absolute value of their key, largest first, equal ones by the lower input.
void orderByMagnitude(std::span<std::size_t> order, std::span<const std::int32_t> inputs,
                      std::span<const double> keys) {
  // Comparing input numbers on equal keys makes the result independent of std::sort, which does
  // not keep equal elements in place. Keys -0.5, 0.3, 0.5 for inputs 0, 1, 2 give the order 0, 2,
  // 1.
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const double ka = std::abs(keys[a]), kb = std::abs(keys[b]);
    if (ka != kb) return ka > kb;
    return inputs[a] < inputs[b];
  });
}

}  // namespace

std::int32_t regressionInputLimit(std::int32_t max, std::int32_t savedInputCount) {
  if (max < 0)
    max = vexa::win::getProfileInt("Vexa Defaults", "MaxRegressionVars", kDefaultMaxRegressionVars, kIniFile);
  // The outer max also turns a negative setting into 0; a limit of 200 with 50 saved inputs gives
  // 50.
  return std::max(0, std::min(max, savedInputCount));
}

std::int16_t rankedStepwiseRegression(const SimulationSeries& series, std::int32_t output, std::int32_t savedInputCount,
                                      std::span<std::int32_t> inputs, const RegressionResults& results) {
  const std::size_t m = inputs.size();
  // More slots than candidates would make the copy from order below run past its end.
  if (m > static_cast<std::size_t>(std::max(savedInputCount, 0))) return stats::kStatusParameterError;
  try {
    std::vector<std::int32_t> candidates(static_cast<std::size_t>(std::max(savedInputCount, 0)));
    std::iota(candidates.begin(), candidates.end(), 0);
    std::vector<double> correlations(candidates.size());
    if (const std::int16_t status =
            calcCorrelationCoefficients(series, SeriesKind::output, output, candidates, correlations);
        status != stats::kStatusOk)
      return status;
    std::vector<std::size_t> order(candidates.size());
    std::iota(order.begin(), order.end(), 0);
    orderByMagnitude(order, candidates, correlations);
    for (std::size_t k = 0; k < m; ++k) inputs[k] = candidates[order[k]];

    if (results.standardised.empty() && results.coefficients.empty() && !results.rSquared) return stats::kStatusOk;
    // The standardised coefficients order the result even when the caller does not want them.
    std::vector<double> standardised(m);
    // Left empty, this makes stepwiseRegression skip the coefficients; otherwise the extra element
    // holds the intercept.
    std::vector<double> coefficients(results.coefficients.empty() ? 0 : m + 1);
    if (const std::int16_t status =
            stepwiseRegression(series, output, inputs, {standardised, coefficients, results.rSquared});
        status != stats::kStatusOk)
      return status;
    // The loop below overwrites inputs while it still needs the old order, hence the copy.
    const std::vector<std::int32_t> regressed(inputs.begin(), inputs.end());
    std::vector<std::size_t> ranking(m);
    std::iota(ranking.begin(), ranking.end(), 0);
    orderByMagnitude(ranking, regressed, standardised);
    for (std::size_t k = 0; k < m; ++k) {
      inputs[k] = regressed[ranking[k]];
      if (!results.standardised.empty()) results.standardised[k] = standardised[ranking[k]];
      if (!results.coefficients.empty()) results.coefficients[k] = coefficients[ranking[k]];
    }
    if (!results.coefficients.empty()) results.coefficients[m] = coefficients[m];
  } catch (const std::bad_alloc&) {
    return stats::kStatusOutOfMemory;
  }
  return stats::kStatusOk;
}

}  // namespace vxk::sensitivity
