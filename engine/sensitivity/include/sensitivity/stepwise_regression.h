// Stepwise multiple linear regression of one output on kept inputs (Efroymson): inputs enter and leave by
// partial F tests on an augmented correlation matrix that Gauss-Jordan steps keep reduced.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "sensitivity/simulation_series.h"

namespace vxk::sensitivity {

// The most inputs one regression takes: its work memory (16 q^2 + 16 (p + 1) + 10 p bytes, q = 2 p + 1)
// must stay below 2^31 bytes.
inline constexpr std::size_t kMostRegressionInputs = 5791;

// Thresholds of the stepping.
inline constexpr double kFToEnter = 3.29;
inline constexpr double kFToRemove = 3.29;
inline constexpr int kMostRegressionPasses = 26;

// What a regression writes; an empty span or a null pointer skips that result.
struct RegressionResults {
  std::span<double> standardised;  // one per input, 0 for an input left out of the model
  std::span<double> coefficients;  // one per input, then the intercept
  double* rSquared = nullptr;
};

// Regression of output `output` on `inputs` (kept-input indices, in this order). An observation that is
// the error or the filtered marker is left out of every sum involving that variable (pairwise).
// Returns 0, 12 when there are too many inputs or memory is short, or the status of a failed read.
std::int16_t stepwiseRegression(const SimulationSeries& series, std::int32_t output,
                                std::span<const std::int32_t> inputs, const RegressionResults& results);

}  // namespace vxk::sensitivity
