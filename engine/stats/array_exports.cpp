// The engine's exports over arrays the caller owns; they need no engine instance.
#include <span>

#include "convergence.h"
#include "sample_mode.h"
#include "stats/percentiles.h"
#include "stats/sample_arrays.h"
#include "stats/sample_moments.h"
#include "stats/stats_status.h"
#include "vxk/sample_statistics.h"

namespace {

// A caller's array as a span; a negative count or a missing array is an empty sample.
template <class T>
std::span<const T> callerArray(const T* values, int32_t n) {
  // The tests come before the cast because a count of -1 turned into size_t would be a huge length
  // and the span would run far past the array.
  return values != nullptr && n > 0 ? std::span<const T>(values, static_cast<std::size_t>(n)) : std::span<const T>();
}

}  // namespace

using namespace vxk::stats;

// Nothing is returned, so a null `out` ends the call without a trace. The divisor and the
// accumulator are handed on as given.
VXK_API void VXK4_CalcDoubleArrayStats(int16_t sampleDivisor, int32_t n, const double* values,
                                       StatsAccumulator* accumulator, SampleStatistics* out) {
  if (out != nullptr) calcArrayStatistics(sampleDivisor, callerArray(values, n), accumulator, *out);
}

VXK_API void VXK4_CalcFloatArrayStats(int16_t sampleDivisor, int32_t n, const float* values,
                                      StatsAccumulator* accumulator, SampleStatistics* out) {
  if (out != nullptr) calcArrayStatistics(sampleDivisor, callerArray(values, n), accumulator, *out);
}

VXK_API int16_t VXK4_CalcDoubleArrayMode(int32_t n, const double* values, double* mode) {
  if (mode == nullptr) return kStatusParameterError;
  // Nothing here sorts or copies: the span is the caller's array in the order given, and both the
  // discreteness test and the mode search read it.
  const auto sorted = callerArray(values, n);
  return calcSampleMode(sorted, isDiscreteSample(sorted), *mode);
}

VXK_API int16_t VXK4_CalcFloatArrayMode(int32_t n, const float* values, double* mode) {
  if (mode == nullptr) return kStatusParameterError;
  const auto sorted = callerArray(values, n);
  return calcSampleMode(sorted, isDiscreteSample(sorted), *mode);
}

VXK_API int16_t VXK4_CalcDoubleArrayTarget(int32_t n, const double* values, int16_t direction, double target,
                                           double* result) {
  // Checked before the array is looked at, so a null `result` gives the parameter error even when
  // the array is missing too.
  if (result == nullptr) return kStatusParameterError;
  return calcArrayTarget(callerArray(values, n), direction, target, *result);
}

VXK_API int16_t VXK4_CalcFloatArrayTarget(int32_t n, const float* values, int16_t direction, double target,
                                          double* result) {
  if (result == nullptr) return kStatusParameterError;
  return calcArrayTarget(callerArray(values, n), direction, target, *result);
}

// The record is input as well as output: the changes are measured against the figures the previous
// call left in it, so pass the same record from test to test, with testsDone at 0 for the first.
VXK_API int16_t VXK4_TestDoubleArrayConvergence(int32_t n, const double* values, ConvergenceTestRecord* record) {
  if (record == nullptr) return kStatusParameterError;
  return testArrayConvergence(callerArray(values, n), *record);
}

// Floats are widened into a working copy even when already ascending, so a non-empty sample needs
// memory here where an ordered double array without error values needs none.
VXK_API int16_t VXK4_TestFloatArrayConvergence(int32_t n, const float* values, ConvergenceTestRecord* record) {
  if (record == nullptr) return kStatusParameterError;
  return testArrayConvergence(callerArray(values, n), *record);
}
