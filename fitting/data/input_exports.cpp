// The exports of input data sets.
#include <new>

#include "handles.h"
#include "input_data_set.h"
#include "numerics.h"

using namespace tailrix;

// Gives callers integer handles for data sets and passes each call on to the function that does
// the work. InputDefine builds a set and registers it, and the other exports find it again through
// InputOfHandle. A handle without a set becomes an error code, NotAvailableValue or 0, depending
// on what the export returns. A registered set lives until InputFree deletes it, so a handle must
// not be used after that.
int16_t InputDefine(int16_t kind, int16_t discrete, int16_t normalize, int32_t count, double* data, int32_t* handle) {
  ResetFloatingPoint();
  if (handle == nullptr) return TAILRIX_INVALID_POINTER;
  *handle = 0;
  auto* set = new (std::nothrow) InputDataSet;
  if (set == nullptr) return TAILRIX_OUT_OF_MEMORY;
  int16_t code = BuildInputDataSet(*set, kind, discrete, normalize, count, data);
  if (code == 0) {
    *handle = RegisterObject(ObjectKind::InputData, set, nullptr);
    // Handle 0 means the registration failed; the set then still belongs to this function.
    if (*handle == 0) code = TAILRIX_OUT_OF_MEMORY;
  }
  // One exit for a failed build and a failed registration: the set is deleted here, and the
  // caller's handle is 0 in both cases.
  if (code != 0) delete set;
  return code;
}

int16_t InputFree(int32_t handle) {
  InputDataSet* set = InputOfHandle(handle);
  // An unknown handle counts as already freed and reports success.
  if (set == nullptr) return 0;
  // The handle goes first, so that it no longer leads to the set when the set is deleted.
  ReleaseHandle(handle);
  delete set;
  return 0;
}

int16_t InputSetBounds(int32_t handle, int16_t lowerType, double lower, int16_t upperType, double upper) {
  InputDataSet* set = InputOfHandle(handle);
  if (set == nullptr) return TAILRIX_INVALID_POINTER;
  return SetInputBounds(*set, lowerType, lower, upperType, upper);
}

int16_t InputFilterApply(int32_t handle, int16_t mode, double minimum, double maximum, double k) {
  InputDataSet* set = InputOfHandle(handle);
  if (set == nullptr) return TAILRIX_INVALID_POINTER;
  // Filtering a cumulative curve allocates a new point array, so running out of memory is turned
  // into a code here instead of leaving the export as an exception.
  try {
    return ApplyInputFilter(*set, mode, minimum, maximum, k);
  } catch (const std::bad_alloc&) {
    return TAILRIX_OUT_OF_MEMORY;
  }
}

int16_t InputFilterGetStats(int32_t handle, int32_t* removed, double* minimum, double* maximum) {
  InputDataSet* set = InputOfHandle(handle);
  if (set == nullptr || removed == nullptr || minimum == nullptr || maximum == nullptr) return TAILRIX_INVALID_POINTER;
  *removed = set->numFiltered;
  *minimum = set->filterMin;
  *maximum = set->filterMax;
  return 0;
}

int16_t InputGetDataRange(int32_t handle, double* minimum, double* maximum) {
  InputDataSet* set = InputOfHandle(handle);
  if (set == nullptr || minimum == nullptr || maximum == nullptr) return TAILRIX_INVALID_POINTER;
  *minimum = set->dataMin;
  *maximum = set->dataMax;
  return 0;
}

int32_t InputGetDataType(int32_t handle) {
  InputDataSet* set = InputOfHandle(handle);
  // 0 is also SampledValues, so this result alone does not tell an unknown handle from a sample.
  return set ? set->dataType : 0;
}

int16_t InputIsDiscrete(int32_t handle) {
  InputDataSet* set = InputOfHandle(handle);
  return set ? set->discrete : 0;
}

int32_t InputGetNumDataPoints(int32_t handle, int16_t includeFiltered) {
  InputDataSet* set = InputOfHandle(handle);
  if (set == nullptr) return 0;
  if (set->IsCurve()) return set->numPoints;
  // Samples count observations, so a discrete set gives the sum of its counts, not its number of
  // distinct values. With 90 observations left and 10 removed by the last filter, the result is
  // 100 with includeFiltered and 90 without.
  return set->numSamples + (includeFiltered ? set->numFiltered : 0);
}

int16_t InputGetStats(int32_t handle, DistStatsRecord* record) {
  InputDataSet* set = InputOfHandle(handle);
  if (set == nullptr || record == nullptr) return TAILRIX_INVALID_POINTER;
  FillInputStats(*set, *record);
  ResetFloatingPoint();
  return 0;
}

double InputPtoX(int32_t handle, double p) {
  InputDataSet* set = InputOfHandle(handle);
  return set ? InputQuantile(*set, p) : NotAvailableValue;
}

double InputXtoP(int32_t handle, double x, int16_t interpolate) {
  InputDataSet* set = InputOfHandle(handle);
  return set ? InputProbability(*set, x, interpolate != 0) : NotAvailableValue;
}

double InputXtoY(int32_t handle, double x, const HistogramRange* histogram) {
  InputDataSet* set = InputOfHandle(handle);
  return set ? InputDensity(*set, x, histogram) : NotAvailableValue;
}

int16_t InputDefineChiSqBins(int32_t handle, int16_t style, int16_t bins, int16_t autoDomain, double minimum,
                             double maximum, int16_t firstOpen, int16_t lastOpen, const double* edges) {
  InputDataSet* set = InputOfHandle(handle);
  if (set == nullptr) return TAILRIX_INVALID_POINTER;
  return DefineChiSqBins(*set, style, bins, autoDomain, minimum, maximum, firstOpen, lastOpen, edges);
}
