// The engine's sensitivity exports: rank correlation, stepwise regression and significance search.
#pragma once

#include <stdint.h>

#include "vxk/export.h"
#include "vxk/sample_result_array.h"

// The number of inputs a regression sensitivity uses: max, or [Vexa Defaults] MaxRegressionVars of
// KESTRA.INI (default 200) when max < 0, at most the number of inputs whose samples are kept.
VXK_API int32_t VXK4_SensitivitiesGetNumInputsUsed(int32_t instance, int32_t max);

// The series of simulation sim as the results store hands them out with the iteration filter applied. Inputs
// are named by their kept-input index (0 .. the number of inputs whose samples are kept - 1).

// Correlation of series index (kind 1: an output, rank correlation; kind 0: a kept input, plain correlation)
// with each of the count kept inputs of inputIndices, into coefficients (same order).
VXK_API int16_t VXK4_CalcInputOrOutputToInputsCorrCoeffs(int32_t instance, int16_t kind, int16_t sim, int16_t index,
                                                         int32_t count, const int32_t* inputIndices,
                                                         double* coefficients);
// The rank correlation of output target (a negative target t: kept input -(t + 1)) with the kept inputs
// firstInput .. lastInput (at most 1000): count + 2 rows, 1 column: status, count, the coefficients.
VXK_API struct SampleResultArray* VXK_CalcSampleOutputCorr(int32_t instance, int16_t sim, int16_t target,
                                                           int16_t firstInput, int16_t lastInput);
// Stepwise regression of output on the m = VXK4_SensitivitiesGetNumInputsUsed(max) kept inputs most
// rank-correlated with it, ordered by standardised coefficient: m inputs, m + 1 coefficients (intercept
// last), m standardised coefficients, one R squared; a null pointer skips that result.
VXK_API int16_t VXK4_StepwiseRegression2(int32_t instance, int32_t sim, int32_t output, int32_t max, int32_t* inputs,
                                         double* coefficients, double* standardised, double* rSquared);
// Stepwise regression of output on the m given kept inputs, in their order.
VXK_API int16_t VXK4_StepwiseRegression(int32_t instance, int32_t sim, int32_t output, int32_t m, const int32_t* inputs,
                                        double* standardised, double* rSquared);
VXK_API int16_t VXK_StepwiseRegression(int32_t instance, int16_t sim, int16_t output, int16_t m, const int16_t* inputs,
                                       double* standardised, double* rSquared);
// Significance search over k scenarios lows[r] <= output <= highs[r]: for kept input j and scenario r, at
// index j x k + r, the distance of the scenario median from the median in standard deviations, the
// scenario median and its percentile; 3e38 where it cannot be computed.
VXK_API int16_t VXK4_FindSignif(int32_t instance, int32_t sim, int32_t output, int32_t k, const double* lows,
                                const double* highs, double* significance, double* medians, double* percentiles);
VXK_API int16_t VXK_FindSignif(int32_t instance, int16_t sim, int16_t output, int16_t k, const float* lows,
                               const float* highs, float* significance, float* medians, float* percentiles);
