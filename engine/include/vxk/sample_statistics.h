// Records of sample statistics shared with the engine's callers, laid out byte for byte, and the engine's
// exports that compute them from plain arrays.
#pragma once

#include <stdint.h>

#include "vxk/export.h"

#pragma pack(push, 1)

// Statistics of one sample. Every double that cannot be computed holds the error marker (all bits set).
struct SampleStatistics {
  int32_t count;       // values taken (error values excluded)
  int32_t errorCount;  // values that were the error marker
  double min;
  double max;
  double mean;
  double stdDev;
  double variance;
  double skewness;
  double kurtosis;  // not reduced by 3
};

// Running sums a caller keeps across single-value calls; zero-filled by the caller before the first value.
struct StatsAccumulator {
  int32_t count;
  int32_t errorCount;
  double min;
  double max;
  double sum;
  double sumSquares;
  double sumCubes;
  double sumFourthPowers;
};

// One output's convergence state, kept between tests.
struct ConvergenceTestRecord {
  struct SampleStatistics stats;  // of the latest test
  double percentiles[19];         // values at probabilities 0.05, 0.10, ..., 0.95 at the latest test
  double meanChange;              // relative changes since the previous test (error marker after the first)
  double stdDevChange;
  double percentileChange;  // mean of the 19 signed relative changes of the percentiles
  int32_t testsDone;
};

#pragma pack(pop)

#ifdef __cplusplus
#include <cstddef>
static_assert(sizeof(SampleStatistics) == 64);
static_assert(offsetof(SampleStatistics, errorCount) == 4);
static_assert(offsetof(SampleStatistics, min) == 8);
static_assert(offsetof(SampleStatistics, kurtosis) == 56);
static_assert(sizeof(StatsAccumulator) == 56);
static_assert(offsetof(StatsAccumulator, min) == 8);
static_assert(offsetof(StatsAccumulator, sumFourthPowers) == 48);
static_assert(sizeof(ConvergenceTestRecord) == 244);
static_assert(offsetof(ConvergenceTestRecord, percentiles) == 64);
static_assert(offsetof(ConvergenceTestRecord, meanChange) == 216);
static_assert(offsetof(ConvergenceTestRecord, percentileChange) == 232);
static_assert(offsetof(ConvergenceTestRecord, testsDone) == 240);
#endif

VXK_API void VXK4_CalcDoubleArrayStats(int16_t sampleDivisor, int32_t n, const double* values,
                                       struct StatsAccumulator* accumulator, struct SampleStatistics* out);
VXK_API void VXK4_CalcFloatArrayStats(int16_t sampleDivisor, int32_t n, const float* values,
                                      struct StatsAccumulator* accumulator, struct SampleStatistics* out);
VXK_API int16_t VXK4_CalcDoubleArrayMode(int32_t n, const double* values, double* mode);
VXK_API int16_t VXK4_CalcFloatArrayMode(int32_t n, const float* values, double* mode);
VXK_API int16_t VXK4_CalcDoubleArrayTarget(int32_t n, const double* values, int16_t direction, double target,
                                           double* result);
VXK_API int16_t VXK4_CalcFloatArrayTarget(int32_t n, const float* values, int16_t direction, double target,
                                          double* result);
VXK_API int16_t VXK4_TestDoubleArrayConvergence(int32_t n, const double* values, struct ConvergenceTestRecord* record);
VXK_API int16_t VXK4_TestFloatArrayConvergence(int32_t n, const float* values, struct ConvergenceTestRecord* record);
VXK_API int16_t VXK4_FitSpline(const float* x, const float* y, int16_t n);
VXK_API int16_t VXK_FitSpline(const float* x, const float* y, int16_t n);
VXK_API int16_t VXK4_EvalSpline(float x, float* y);
VXK_API int16_t VXK_EvalSpline(float x, float* y);
