// The sensitivity exports over the stored series of the attached instance: each names a simulation, whose
// series the computation reads from the results store.
#include "export_forms.h"
#include "instance_table.h"
#include "sampling/result_record.h"
#include "sensitivity/stored_series.h"
#include "stats/stats_status.h"
#include "vxk/sensitivity.h"

using namespace vxk;
using namespace vxk::sensitivity;

// The first argument is ignored: the series come from the attached instance. No state is needed
// here, so a missing instance shows up as a failed read of the series.
int16_t VXK4_CalcInputOrOutputToInputsCorrCoeffs(int32_t, int16_t kind, int16_t sim, int16_t index, int32_t count,
                                                 const int32_t* inputIndices, double* coefficients) {
  return calcInputOrOutputToInputsCorrCoeffs(StoredSimulationSeries(sim), kind, index, count, inputIndices,
                                             coefficients);
}

// The caller receives the address of the record just filled, not a copy, so a later call that
// fills the same record replaces these values.
SampleResultArray* VXK_CalcSampleOutputCorr(int32_t, int16_t sim, int16_t target, int16_t firstInput,
                                            int16_t lastInput) {
  calcSampleOutputCorr(StoredSimulationSeries(sim), target, firstInput, lastInput, ProcessResultRecord());
  return &ProcessResultRecord();
}

int16_t VXK4_StepwiseRegression2(int32_t, int32_t sim, int32_t output, int32_t max, int32_t* inputs,
                                 double* coefficients, double* standardised, double* rSquared) {
  // The saved input count is known only to the attached state, so without an instance the call
  // ends before any series is read.
  const EngineInstanceState* state = AttachedInstance();
  if (!state) return stats::kStatusParameterError;
  return stepwiseRegression2(StoredSimulationSeries(sim), state->savedInputCount, output, max, inputs, coefficients,
                             standardised, rSquared);
}

// The caller names the m inputs itself, so unlike VXK4_StepwiseRegression2 this form needs no
// saved input count and takes the list as const.
int16_t VXK4_StepwiseRegression(int32_t, int32_t sim, int32_t output, int32_t m, const int32_t* inputs,
                                double* standardised, double* rSquared) {
  return stepwiseRegression(StoredSimulationSeries(sim), output, m, inputs, standardised, rSquared);
}

int16_t VXK_StepwiseRegression(int32_t, int16_t sim, int16_t output, int16_t m, const int16_t* inputs,
                               double* standardised, double* rSquared) {
  return stepwiseRegression(StoredSimulationSeries(sim), output, m, inputs, standardised, rSquared);
}

// findSignificance yields one value per saved input and scenario, so the array sizes depend on a
// count the caller does not pass: 3 saved inputs and k = 2 make 6 values per result.
int16_t VXK4_FindSignif(int32_t, int32_t sim, int32_t output, int32_t k, const double* lows, const double* highs,
                        double* significance, double* medians, double* percentiles) {
  const EngineInstanceState* state = AttachedInstance();
  if (!state) return stats::kStatusParameterError;
  return findSignif(StoredSimulationSeries(sim), state->savedInputCount, output, k, lows, highs, significance, medians,
                    percentiles);
}

// Bounds and results are floats here, while findSignificance works in doubles. The marker
// kNotComputed (3e+38) still fits a float but is rounded, so comparing a returned float with the
// double constant does not match.
int16_t VXK_FindSignif(int32_t, int16_t sim, int16_t output, int16_t k, const float* lows, const float* highs,
                       float* significance, float* medians, float* percentiles) {
  const EngineInstanceState* state = AttachedInstance();
  if (!state) return stats::kStatusParameterError;
  return findSignif(StoredSimulationSeries(sim), state->savedInputCount, output, k, lows, highs, significance, medians,
                    percentiles);
}
