/*
 * Turns the raw pointers and counts of the sensitivity exports into the spans and result
 * structures that the correlation, regression and significance calculations take. Where the caller
 * supplies a count, it is checked together with the arrays it describes before a span is built,
 * and a bad combination gives a parameter error. The 16-bit regression form widens its inputs and
 * passes them to the 32-bit form, while the float significance form converts in a temporary buffer
 * and copies back. No state is kept between calls, so the series and the saved input count come in
 * as arguments each time.
 */
#include "export_forms.h"

#include <algorithm>
#include <new>
#include <span>
#include <vector>

#include "regression_ranking.h"
#include "sensitivity/rank_correlation.h"
#include "sensitivity/stepwise_regression.h"
#include "significance_search.h"
#include "stats/stats_status.h"
#include "vxk/value_markers.h"

namespace vxk::sensitivity {

namespace {

// A null pointer becomes an empty span instead of a null one with a length, so the calculations
// can tell from the size that a result is not wanted.
template <class T>
std::span<T> viewOrEmpty(T* values, std::size_t count) {
  return values ? std::span<T>(values, count) : std::span<T>();
}

}  // namespace

std::int16_t calcInputOrOutputToInputsCorrCoeffs(const SimulationSeries& series, std::int16_t kind, std::int16_t index,
                                                 std::int32_t count, const std::int32_t* inputIndices,
                                                 double* coefficients) {
  // The negative test has to come before the cast to size_t, which would turn -1 into a huge
  // length. With a count of 0 both pointers may be null.
  if (count < 0 || (count > 0 && (!inputIndices || !coefficients))) return stats::kStatusParameterError;
  const auto n = static_cast<std::size_t>(count);
  return calcCorrelationCoefficients(series, static_cast<SeriesKind>(kind), index, viewOrEmpty(inputIndices, n),
                                     viewOrEmpty(coefficients, n));
}

void calcSampleOutputCorr(const SimulationSeries& series, std::int16_t target, std::int16_t firstInput,
                          std::int16_t lastInput, SampleResultArray& out) {
  fillSampleOutputCorrResult(series, target, firstInput, lastInput, out);
}

// Uses the same limit as stepwiseRegression2, so a caller can ask here first and size the result
// arrays for that call.
std::int32_t sensitivitiesGetNumInputsUsed(std::int32_t max, std::int32_t savedInputCount) {
  return regressionInputLimit(max, savedInputCount);
}

std::int16_t stepwiseRegression2(const SimulationSeries& series, std::int32_t savedInputCount, std::int32_t output,
                                 std::int32_t max, std::int32_t* inputs, double* coefficients, double* standardised,
                                 double* rSquared) {
  // This is the length assumed for the caller's arrays. With m = 3 that is 3 inputs, 3
  // standardised values and 4 coefficients.
  const auto m = static_cast<std::size_t>(regressionInputLimit(max, savedInputCount));
  if (!inputs) return stats::kStatusOk;
  // The result structure takes the standardised values before the coefficients, the reverse of
  // this function's parameters; both are double spans, so a swap would still compile.
  return rankedStepwiseRegression(series, output, savedInputCount, std::span(inputs, m),
                                  {viewOrEmpty(standardised, m), viewOrEmpty(coefficients, m + 1), rSquared});
}

std::int16_t stepwiseRegression(const SimulationSeries& series, std::int32_t output, std::int32_t m,
                                const std::int32_t* inputs, double* standardised, double* rSquared) {
  if (m < 0 || (m > 0 && !inputs)) return stats::kStatusParameterError;
  const auto count = static_cast<std::size_t>(m);
  // The empty middle span leaves out the plain coefficients, which this form does not return.
  // Naming RegressionResults also picks the overload that does the calculation.
  return stepwiseRegression(series, output, viewOrEmpty(inputs, count),
                            RegressionResults{viewOrEmpty(standardised, count), {}, rSquared});
}

std::int16_t stepwiseRegression(const SimulationSeries& series, std::int16_t output, std::int16_t m,
                                const std::int16_t* inputs, double* standardised, double* rSquared) {
  if (m < 0 || (m > 0 && !inputs)) return stats::kStatusParameterError;
  // A null list with m = 0 is fine here: the range is empty and the vector stays empty.
  const std::vector<std::int32_t> widened(inputs, inputs + m);
  return stepwiseRegression(series, std::int32_t{output}, std::int32_t{m}, widened.data(), standardised, rSquared);
}

std::int16_t findSignif(const SimulationSeries& series, std::int32_t savedInputCount, std::int32_t output,
                        std::int32_t k, const double* lows, const double* highs, double* significance, double* medians,
                        double* percentiles) {
  if (k < 0 || (k > 0 && (!lows || !highs))) return stats::kStatusParameterError;
  const auto scenarios = static_cast<std::size_t>(k);
  // A negative saved count is taken as no inputs, which avoids a wrapped size. 4 inputs and 3
  // scenarios make 12 values per result.
  const std::size_t results = static_cast<std::size_t>(std::max(savedInputCount, 0)) * scenarios;
  // Unlike the optional regression results, all three arrays are required as soon as there is
  // anything to write.
  if (results > 0 && (!significance || !medians || !percentiles)) return stats::kStatusParameterError;
  return findSignificance(series, output, savedInputCount, viewOrEmpty(lows, scenarios), viewOrEmpty(highs, scenarios),
                          viewOrEmpty(significance, results), viewOrEmpty(medians, results),
                          viewOrEmpty(percentiles, results));
}

std::int16_t findSignif(const SimulationSeries& series, std::int32_t savedInputCount, std::int16_t output,
                        std::int16_t k, const float* lows, const float* highs, float* significance, float* medians,
                        float* percentiles) {
  if (k < 0 || (k > 0 && (!lows || !highs))) return stats::kStatusParameterError;
  const auto scenarios = static_cast<std::size_t>(k);
  const std::size_t results = static_cast<std::size_t>(std::max(savedInputCount, 0)) * scenarios;
  if (results > 0 && (!significance || !medians || !percentiles)) return stats::kStatusParameterError;
  // A failed allocation is turned into a status code, so std::bad_alloc does not leave this
  // function.
  try {
    // Sized for the results actually written (the kept inputs), which a larger model may outnumber.
    std::vector<double> wide(2 * scenarios + 3 * results);
    // One buffer holds five blocks in a row: lows, highs, significance, medians, percentiles. With
    // 3 scenarios and 12 results it has 42 doubles, and the blocks start at 0, 3, 6, 18 and 30.
    const std::span<double> all(wide);
    const auto wideLows = all.first(scenarios), wideHighs = all.subspan(scenarios, scenarios);
    const auto wideSignificance = all.subspan(2 * scenarios, results);
    const auto wideMedians = all.subspan(2 * scenarios + results, results);
    const auto widePercentiles = all.subspan(2 * scenarios + 2 * results, results);
    std::copy(lows, lows + scenarios, wideLows.begin());
    std::copy(highs, highs + scenarios, wideHighs.begin());
    // Results the search does not reach (after a failed read) keep the caller's values.
    const auto widen = [](float x) { return widenValue(x); };
    std::transform(significance, significance + results, wideSignificance.begin(), widen);
    std::transform(medians, medians + results, wideMedians.begin(), widen);
    std::transform(percentiles, percentiles + results, widePercentiles.begin(), widen);
    const std::int16_t status = findSignificance(series, output, savedInputCount, wideLows, wideHighs, wideSignificance,
                                                 wideMedians, widePercentiles);
    // Copied back whatever the status is, so results found before a failure still reach the
    // caller. narrowValue is the counterpart of the widenValue used on the way in.
    std::transform(wideSignificance.begin(), wideSignificance.end(), significance, narrowValue);
    std::transform(wideMedians.begin(), wideMedians.end(), medians, narrowValue);
    std::transform(widePercentiles.begin(), widePercentiles.end(), percentiles, narrowValue);
    return status;
  } catch (const std::bad_alloc&) {
    // The copy back has not begun when this is reached, so the caller's arrays still hold their
    // earlier values.
    return stats::kStatusOutOfMemory;
  }
}

}  // namespace vxk::sensitivity
