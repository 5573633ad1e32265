// Fits to curve data: the mean squared difference between a curve and a distribution, minimised by a
// downhill simplex over the parameters a family's start gives a step.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "dist_object.h"
#include "fit_result.h"
#include "input_data_set.h"

namespace tailrix {

// The mean of the squared differences (no square root); NotAvailableValue when an evaluation fails.
double CurveFitError(const InputDataSet& input, const DistObject& distribution);

// The downhill simplex over `vertices` (nvar + 1 points of nvar values): the number of counted
// evaluations on convergence, with the best vertex first, or a negative code (-3017 after 1000
// evaluations, -3077 on Esc).
int16_t NelderMead(std::vector<std::vector<double>>& vertices, double tolerance,
                   const std::function<double(const std::vector<double>&)>& objective);

// Varies the shift and the arguments whose step is not 0, from start; the fitted values go back to start.
int16_t NelderMeadDriver(const InputDataSet& input, DistObject& start, const DistObject& steps);

int16_t GenericCurveFit(const InputDataSet& input, FitResultRecord& result);
int16_t ChisqFitCurve(const InputDataSet& input, FitResultRecord& result);
int16_t ErlangFitCurve(const InputDataSet& input, FitResultRecord& result);

}  // namespace tailrix
