// Regression sensitivity of an output as the results windows show it: the candidate inputs narrowed to
// those most rank-correlated with the output, regressed stepwise, and ordered by their standardised
// coefficients.
#pragma once

#include <cstdint>
#include <span>

#include "sensitivity/simulation_series.h"
#include "sensitivity/stepwise_regression.h"

namespace vxk::sensitivity {

// Default of [Vexa Defaults] MaxRegressionVars in KESTRA.INI.
inline constexpr std::int32_t kDefaultMaxRegressionVars = 200;

// The number of inputs a regression sensitivity uses: max, or MaxRegressionVars when max < 0, at most
// savedInputCount (and never below 0).
std::int32_t regressionInputLimit(std::int32_t max, std::int32_t savedInputCount);

// Writes into inputs (its size is the number m of inputs used) the m kept inputs (of 0 .. savedInputCount
// - 1) with the largest absolute rank correlation with `output`, ties by lower index. When results asks
// for anything, regresses the output on them and orders inputs and results by absolute standardised
// coefficient, descending, ties by lower index; the intercept stays last. Returns 0 or the status of the
// correlation or the regression.
std::int16_t rankedStepwiseRegression(const SimulationSeries& series, std::int32_t output, std::int32_t savedInputCount,
                                      std::span<std::int32_t> inputs, const RegressionResults& results);

}  // namespace vxk::sensitivity
