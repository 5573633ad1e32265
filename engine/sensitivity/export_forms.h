// The sensitivity exports' argument forms over one simulation's series: each engine export is this
// function called with the series of the simulation it names (the results store's reader, filter mask
// 2) and, where it needs one, the attached instance's `savedInputCount`. Null result pointers skip that
// result, as the exports document.
#pragma once

#include <cstdint>

#include "sensitivity/simulation_series.h"
#include "vxk/sample_result_array.h"

namespace vxk::sensitivity {

// VXK4_CalcInputOrOutputToInputsCorrCoeffs: kind 1 ranks output `index`, kind 0 takes kept input `index`
// as it is; count inputs from inputIndices, count coefficients out.
std::int16_t calcInputOrOutputToInputsCorrCoeffs(const SimulationSeries& series, std::int16_t kind, std::int16_t index,
                                                 std::int32_t count, const std::int32_t* inputIndices,
                                                 double* coefficients);

// VXK_CalcSampleOutputCorr, into the process's result array.
void calcSampleOutputCorr(const SimulationSeries& series, std::int16_t target, std::int16_t firstInput,
                          std::int16_t lastInput, SampleResultArray& out);

// VXK4_SensitivitiesGetNumInputsUsed.
std::int32_t sensitivitiesGetNumInputsUsed(std::int32_t max, std::int32_t savedInputCount);

// VXK4_StepwiseRegression2: m = sensitivitiesGetNumInputsUsed(max) inputs out, coefficients m + 1
// (intercept last), standardised m, rSquared 1. A null input list returns 0 at once.
std::int16_t stepwiseRegression2(const SimulationSeries& series, std::int32_t savedInputCount, std::int32_t output,
                                 std::int32_t max, std::int32_t* inputs, double* coefficients, double* standardised,
                                 double* rSquared);

// VXK4_StepwiseRegression: the regression on the m given inputs, in their order.
std::int16_t stepwiseRegression(const SimulationSeries& series, std::int32_t output, std::int32_t m,
                                const std::int32_t* inputs, double* standardised, double* rSquared);
// VXK_StepwiseRegression: the same with 16-bit arguments.
std::int16_t stepwiseRegression(const SimulationSeries& series, std::int16_t output, std::int16_t m,
                                const std::int16_t* inputs, double* standardised, double* rSquared);

// VXK4_FindSignif: results of savedInputCount x k values each.
std::int16_t findSignif(const SimulationSeries& series, std::int32_t savedInputCount, std::int32_t output,
                        std::int32_t k, const double* lows, const double* highs, double* significance, double* medians,
                        double* percentiles);
// VXK_FindSignif: the same in floats.
std::int16_t findSignif(const SimulationSeries& series, std::int32_t savedInputCount, std::int16_t output,
                        std::int16_t k, const float* lows, const float* highs, float* significance, float* medians,
                        float* percentiles);

}  // namespace vxk::sensitivity
