// Erf, Expon and Extvalue.
#include <cmath>

#include "families.h"
#include "fit_errors.h"

namespace tailrix {
namespace {

double ErfEstimate(const InputDataSet& input) {
  return std::sqrt(1 / (2 * (input.mean * input.mean + input.variance)));
}

}  // namespace

double ErfLogL(const InputDataSet& input, double h) {
  // Tested before the division, since h gives sigma as a reciprocal.
  if (h <= 0) return NotAvailableValue;
  return NormalLogL(input, 0, 1 / (h * 1.414213562));
}

int16_t ErfFitSample(const InputDataSet& input, FitResultRecord& result) {
  result.estimationKind = 2;
  result.distribution.shift = 0;
  result.distribution.arguments[0] = ErfEstimate(input);
  return 0;
}

int16_t ErfCurveStart(const InputDataSet& input, DistObject& start, DistObject& steps) {
  start.arguments[0] = ErfEstimate(input);
  // h is in inverse data units, so its step is a reciprocal too.
  steps.arguments[0] = 1 / input.stdDev;
  return 0;
}

double ExponLogL(const InputDataSet& input, double s, double beta) {
  // The density is zero below s, so one observation there rules the shift out; testing the minimum
  // covers the whole sample.
  if (input.dataMin < s || beta <= 0) return NotAvailableValue;
  // The terms (x - s) / beta add up to N (mean - s) / beta, so no pass over the values is needed.
  // N = 4, mean 5, s = 1 and beta = 4 give -4 (ln 4 + 1), about -9.55.
  return -input.numSamples * (std::log(beta) + (input.mean - s) / beta);
}

int16_t ExponFitSample(const InputDataSet& input, FitResultRecord& result) {
  DistObject& d = result.distribution;
  switch (input.lowerBoundType) {
    case Fixed:
      result.estimationKind = 2;
      d.shift = input.lowerBound;
      d.arguments[0] = input.mean - d.shift;
      return 0;
    case Unsure:
    case BoundedUnknown: {
      // The scale is the likelihood estimate mean - min (the whole-number quotient N div (N - 1) is 1 for
      // every sample the library takes); the shift sits one N-th of it below the minimum.
      result.estimationKind = 3;
      const int32_t n = input.numSamples;
      const int32_t q = n / (n - 1);
      // The scale comes first because the shift uses it: n = 10, mean 7 and minimum 2 give scale 5
      // and shift 1.5.
      d.arguments[0] = q * (input.mean - input.dataMin);
      d.shift = input.dataMin - d.arguments[0] / n;
      return 0;
    }
    default: return TAILRIX_INCOMPATIBLE_BOUND_TYPE;
  }
}

int16_t ExponCurveStart(const InputDataSet& input, DistObject& start, DistObject& steps) {
  double shift = ShiftCurveStart(input, start, steps, 0.1);
  start.arguments[0] = input.mean - shift;
  steps.arguments[0] = 0.1 * input.stdDev;
  return 0;
}

double ExtvalueLogL(const InputDataSet& input, double a, double b) {
  if (b <= 0) return NotAvailableValue;
  const double n = input.numSamples;
  return UnlessFault(-n * (std::log(b) + (input.mean - a) / b) -
                     SumOver(input, [&](double x) { return std::exp(-(x - a) / b); }));
}

// Solves the likelihood equation b = mean - V / W by damped iteration, then gets the location from
// b in closed form.
int16_t ExtvalueFitSample(const InputDataSet& input, FitResultRecord& result) {
  result.estimationKind = 2;
  double b = 0.1 * input.dataRange;
  const double tolerance = 1e-8 * input.dataRange;
  double W = 0;
  for (int k = 0;;) {
    if (EscapeCancelRequested()) return TAILRIX_CANCELLED;
    if (k > 1000) return TAILRIX_CONVERGENCE_FAILED;
    ++k;
    // Equal observations have a range of 0 and so b = 0, which must not reach the divisions below.
    if (b <= 0) return TAILRIX_CONVERGENCE_FAILED;
    W = SumOver(input, [&](double x) { return std::exp(-x / b); });
    double V = SumOver(input, [&](double x) { return x * std::exp(-x / b); });
    double next = input.mean - V / W;
    // Leaves before b is changed, so W still belongs to the b used with it after the loop.
    if (std::fabs(next - b) < tolerance) break;
    // Moves only a fifth of the way to damp oscillation: b = 10 and next = 5 give 9.
    b = (4 * b + next) / 5;
  }
  result.distribution.shift = 0;
  result.distribution.arguments[0] = -b * std::log(W / input.numSamples);
  result.distribution.arguments[1] = b;
  return 0;
}

int16_t ExtvalueCurveStart(const InputDataSet& input, DistObject& start, DistObject& steps) {
  start.arguments[0] = input.mode == NotAvailableValue ? input.mean : input.mode;
  start.arguments[1] = std::sqrt(0.607927101695269 * input.variance);
  steps.arguments[0] = 0.1 * input.stdDev;
  steps.arguments[1] = 0.04 * input.stdDev;
  return 0;
}

}  // namespace tailrix
