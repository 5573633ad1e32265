// Weibull, Rayleigh, Pareto and Pareto2.
#include <cmath>

#include "families.h"
#include "fit_errors.h"

namespace tailrix {
namespace {

// A percentile of the sample that cannot be taken: a code of its own, without a text.
constexpr int16_t kPercentileNotAvailable = -3000;

// Fits shape, scale and shift together. Percentiles give a rough shape and from it a bracket for
// the shift; the root search then refits shape and scale at each admissible trial shift through
// WeibullFitFixedShift. The trials write straight into alpha and beta, so after a failure these
// can hold values from some trial and callers must go by the status.
int16_t WeibullFitShifted(const InputDataSet& input, double& shift, double& alpha, double& beta) {
  if (input.skewness < 0.01) return TAILRIX_CONVERGENCE_FAILED;
  const double q94 = InputQuantile(input, 0.94), q17 = InputQuantile(input, 0.17), q63 = InputQuantile(input, 0.63);
  if (q94 == NotAvailableValue || q17 == NotAvailableValue || q63 == NotAvailableValue) return kPercentileNotAvailable;
  // A rough shape from how far apart two percentiles lie on a log scale above the minimum. If q17
  // equals the minimum, its log is minus infinity and c becomes 0, or NaN when q94 equals it too;
  // the negated test below turns both away.
  const double c = 2.989 / (std::log(q94 - input.dataMin) - std::log(q17 - input.dataMin));
  if (!(c >= 0.1)) return TAILRIX_CONVERGENCE_FAILED;
  const double n = input.numSamples, k = 1 / c;
  const double G = GammaFunction(1 + k) / std::pow(n, k);
  // The smallest of n Weibull values lies on average G scales above the shift, and the 63rd
  // percentile about one scale above it. Solving dataMin = s + G * (q63 - s) for s gives this
  // line: minimum 10, q63 30 and G 0.1 give 7 / 0.9, about 7.78.
  const double s0 = (input.dataMin - G * q63) / (1 - G);
  const double w = (input.mean - input.dataMin) / std::sqrt(n);
  double a = s0 - w, b = s0 + w;
  // The shift has to lie below the smallest value, so an upper end beyond it moves back to halfway
  // between s0 and the minimum.
  if (b > input.dataMin) b = (s0 + input.dataMin) / 2;
  int16_t cancel = 0;
  shift = FindRoot(
      a, b, nullptr, 1e-6 * input.stdDev,
      [&](double s) {
        if (!(s < input.dataMin) || input.dataMin - s > input.dataRange) return NotAvailableValue;
        if (WeibullFitFixedShift(input, s, alpha, beta) != 0) return NotAvailableValue;
        double inverse = SumOver(input, [&](double x) { return 1 / (x - s); });
        double powers = SumOver(input, [&](double x) { return std::pow(x - s, alpha - 1); });
        // The derivative of the log-likelihood by the shift, with its sign turned: zero where the
        // likelihood is at its peak for the alpha and beta just fitted.
        return UnlessFault((alpha - 1) * inverse - alpha * std::pow(beta, -alpha) * powers);
      },
      &cancel);
  if (cancel) return TAILRIX_CANCELLED;
  // The bracket comes from the percentiles; where the maximum lies outside it (often just below the data
  // minimum in large samples), the likelihood's own maximum over the shift is taken; of two the better.
  shift = BetterBeyondEdge(
      input.dataMin, -1, input.stdDev, shift,
      [&](double s) {
        double a = 0, b = 0;
        return WeibullFitFixedShift(input, s, a, b) == 0 ? WeibullLogL(input, s, a, b) : NotAvailableValue;
      },
      cancel);
  if (cancel) return TAILRIX_CANCELLED;
  // alpha and beta still belong to the last shift tried, which need not be the chosen one, so they
  // are fitted once more here.
  if (shift == NotAvailableValue || WeibullFitFixedShift(input, shift, alpha, beta) != 0)
    return TAILRIX_CONVERGENCE_FAILED;
  return 0;
}

// The likelihood's best scale for a given shift has a closed form, the square root of half of
// (mean - s)^2 + variance, multiplied out here. With mean 5, variance 2 and s 1 it is sqrt(14 - 5)
// = 3. A shift equal to the minimum is still accepted.
double RayleighScaleForShift(const InputDataSet& input, double s) {
  if (s > input.dataMin) return NotAvailableValue;
  return std::sqrt((input.mean * input.mean + s * s + input.variance) / 2 - input.mean * s);
}

}  // namespace

double WeibullLogL(const InputDataSet& input, double s, double alpha, double beta) {
  // With shape 1 the Weibull is an exponential. Going on would multiply a log of zero by alpha - 1
  // = 0 for a value equal to s, which gives NaN.
  if (alpha == 1) return ExponLogL(input, s, beta);
  if (alpha <= 0 || beta <= 0 || input.dataMin < s) return NotAvailableValue;
  // Below shape 1 the density grows without bound towards the shift, so a value lying on it makes
  // the likelihood infinite.
  if (input.dataMin == s && alpha < 1) return PlusInfinityValue;
  const double n = input.numSamples;
  double logs = SumOver(input, [&](double x) { return std::log((x - s) / beta); });
  double powers = SumOver(input, [&](double x) { return std::pow((x - s) / beta, alpha); });
  return UnlessFault(n * std::log(alpha / beta) + (alpha - 1) * logs - powers);
}

// Finds the shape by Newton's method and then takes the scale from it directly. The shift must lie
// strictly below the minimum, because the sums take the log of x - s.
int16_t WeibullFitFixedShift(const InputDataSet& input, double s, double& alpha, double& beta) {
  if (!(s < input.dataMin)) return TAILRIX_DEGENERATE_MLE;
  const double n = input.numSamples;
  const double sumL = SumOver(input, [&](double x) { return std::log(x - s); });
  const double sumL2 = SumOver(input, [&](double x) { return std::log(x - s) * std::log(x - s); });
  const double mL = sumL / n;
  // The moment estimate of the shape, pi / (sqrt 6 sd(ln y)): a start near 1/shape would step below zero
  // for shapes of about 0.6 and less.
  alpha = 1 / std::sqrt(0.607927101695269 * (sumL2 - sumL * sumL / n) / (n - 1));
  for (int step = 1;; ++step) {
    if (EscapeCancelRequested()) return TAILRIX_CANCELLED;
    // The step limit also ends a run whose alpha has become NaN, which passes alpha <= 0 and never
    // counts as settled.
    if (step > 100 || alpha <= 0) return TAILRIX_CONVERGENCE_FAILED;
    double S0 = 0, S1 = 0, S2 = 0;
    ForEachValue(input, [&](double x, double w) {
      double l = std::log(x - s), t = std::pow(x - s, alpha);
      S0 += w * t;
      S1 += w * t * l;
      S2 += w * t * l * l;
    });
    // g is the likelihood equation for the shape with the scale already eliminated, and D is minus
    // its derivative. D adds a weighted variance of the logs to 1 / alpha^2, so the step goes up
    // when g is positive and down when it is negative.
    double g = 1 / alpha + mL - S1 / S0;
    double D = (S2 * S0 - S1 * S1) / (S0 * S0) + 1 / (alpha * alpha);
    double next = alpha + g / D;
    bool settled = std::fabs(next - alpha) < 1e-6;
    alpha = next;
    if (settled) break;
    if (FPErrorOccurred()) return TAILRIX_MATH_ERROR;
  }
  // Given the shape, the best scale is the power mean of the distances: shape 2 with distances 3
  // and 4 gives sqrt(25 / 2), about 3.54.
  beta = std::pow(SumOver(input, [&](double x) { return std::pow(x - s, alpha); }) / n, 1 / alpha);
  return 0;
}

int16_t WeibullFitSample(const InputDataSet& input, FitResultRecord& result) {
  DistObject& dist = result.distribution;
  switch (input.lowerBoundType) {
    case Unsure:
    case BoundedUnknown:
      result.estimationKind = 5;
      return WeibullFitShifted(input, dist.shift, dist.arguments[0], dist.arguments[1]);
    case Fixed:
      result.estimationKind = 2;
      dist.shift = input.lowerBound;
      return WeibullFitFixedShift(input, input.lowerBound, dist.arguments[0], dist.arguments[1]);
    default: return TAILRIX_INCOMPATIBLE_BOUND_TYPE;
  }
}

// The search starts from shape 2 and a scale of one standard deviation; ShiftCurveStart deals with
// the shift.
int16_t WeibullCurveStart(const InputDataSet& input, DistObject& start, DistObject& steps) {
  ShiftCurveStart(input, start, steps, 0.1);
  start.arguments[0] = 2;
  start.arguments[1] = input.stdDev;
  steps.arguments[0] = 0.25;
  steps.arguments[1] = 0.1 * input.stdDev;
  return 0;
}

double RayleighLogL(const InputDataSet& input, double s, double b) {
  if (s >= input.dataMin || b <= 0) return NotAvailableValue;
  const double n = input.numSamples;
  return SumOver(input, [&](double x) { return std::log(x - s); }) - 2 * n * std::log(b) -
         n * (input.meanOfSquares - 2 * s * input.mean + s * s) / (2 * b * b);
}

// A fixed bound needs just the closed-form scale. Otherwise the shift is searched for in one
// dimension, since RayleighScaleForShift supplies the scale for any candidate, and the record
// receives shift and scale after both have been found.
int16_t RayleighFitSample(const InputDataSet& input, FitResultRecord& result) {
  DistObject& dist = result.distribution;
  result.estimationKind = 2;
  switch (input.lowerBoundType) {
    case Fixed: {
      double b = RayleighScaleForShift(input, input.lowerBound);
      dist.shift = input.lowerBound;
      if (b == NotAvailableValue) return TAILRIX_DEGENERATE_MLE;
      dist.arguments[0] = b;
      return 0;
    }
    case Unsure:
    case BoundedUnknown: {
      const double n = input.numSamples;
      // The smallest of n Rayleigh values lies on average (mean - s) / sqrt(n) above the shift s;
      // solved for s, this is the centre of the bracket. With n 100, mean 10 and minimum 2 it is
      // 10 - 8 / 0.9, about 1.11.
      const double c = input.mean - (input.mean - input.dataMin) / (1 - 1 / std::sqrt(n));
      const double w = input.stdDev / std::sqrt(n / 2);
      double a = c - w, b = c + w;
      // The upper end is pulled below the minimum, a tenth of the way from it towards a.
      if (b >= input.dataMin) b = (9 * input.dataMin + a) * 0.1;
      int16_t cancel = 0;
      double shift = FindRoot(
          a, b, nullptr, 1e-8 * input.stdDev,
          [&](double s) {
            if (s >= input.dataMin) return NotAvailableValue;
            double H = SumOver(input, [&](double x) { return 1 / (x - s); });
            // Proportional to the derivative of the log-likelihood by the shift once the best
            // scale for s is put in, so the scale needs no search of its own.
            return UnlessFault(n * (input.mean - s) - 0.5 * (input.meanOfSquares - 2 * s * input.mean + s * s) * H);
          },
          &cancel);
      if (cancel) return TAILRIX_CANCELLED;
      // The bracket around the moment shift can miss the maximum (symmetric data): of the root and the
      // likelihood's own maximum over the shift, the better.
      shift = BetterBeyondEdge(
          input.dataMin, -1, input.stdDev, shift,
          [&](double s) { return RayleighLogL(input, s, RayleighScaleForShift(input, s)); }, cancel);
      if (cancel) return TAILRIX_CANCELLED;
      if (shift == NotAvailableValue) return TAILRIX_CONVERGENCE_FAILED;
      double scale = RayleighScaleForShift(input, shift);
      if (scale == NotAvailableValue) return TAILRIX_CONVERGENCE_FAILED;
      dist.shift = shift;
      dist.arguments[0] = scale;
      return 0;
    }
    default: return TAILRIX_INCOMPATIBLE_BOUND_TYPE;
  }
}

int16_t RayleighCurveStart(const InputDataSet& input, DistObject& start, DistObject& steps) {
  double d = input.mean - ShiftCurveStart(input, start, steps, 0.1);
  // The scale starts at about 0.798 times the distance from the starting shift to the mean: a
  // distance of 10 gives 7.98.
  start.arguments[0] = std::sqrt(0.6366197722844561) * d;
  steps.arguments[0] = 0.1 * start.arguments[0];
  return 0;
}

double ParetoLogL(const InputDataSet& input, double s, double theta, double a) {
  if (theta < 0 || a < 0 || input.dataMin < s) return NotAvailableValue;
  if (input.dataMin == s) return PlusInfinityValue;
  const double n = input.numSamples;
  return UnlessFault(n * (theta * std::log(a) + std::log(theta)) -
                     (theta + 1) * SumOver(input, [&](double x) { return std::log(x - s); }));
}

// No search is needed. The likelihood rises with a, so a free a goes as high as the data allow, to
// the minimum, and the shape is then n over the sum of ln(x / a). Values 1, e and e^2 with a = 1
// give 3 / 3 = 1.
int16_t ParetoFitSample(const InputDataSet& input, FitResultRecord& result) {
  result.estimationKind = 2;
  const double a = input.lowerBoundType == Fixed ? input.lowerBound : input.dataMin;
  result.distribution.shift = 0;
  result.distribution.arguments[0] = input.numSamples / SumOver(input, [&](double x) { return std::log(x / a); });
  result.distribution.arguments[1] = a;
  return 0;
}

int16_t ParetoCurveStart(const InputDataSet& input, DistObject& start, DistObject& steps) {
  const bool fixed = input.lowerBoundType == Fixed;
  // A fixed bound is taken as it is and gets a step of 0; a free one starts a tenth of a standard
  // deviation below the minimum.
  const double a = fixed ? input.lowerBound : input.dataMin - 0.1 * input.stdDev;
  start.arguments[1] = a;
  steps.arguments[1] = fixed ? 0 : 0.05 * input.stdDev;
  start.arguments[0] = std::fabs(a / input.mean - 1);
  steps.arguments[0] = 0.25;
  return 0;
}

double Pareto2LogL(const InputDataSet& input, double s, double b, double q) {
  if (b <= 0 || q <= 0) return NotAvailableValue;
  const double n = input.numSamples;
  return UnlessFault(n * (q * std::log(b) + std::log(q)) -
                     (q + 1) * SumOver(input, [&](double x) { return std::log(b + x - s); }));
}

// The shift is settled first, as the fixed bound or the minimum, which leaves scale and shape.
// shapeAt gives the best shape for any scale, so the search runs over the scale alone.
int16_t Pareto2FitSample(const InputDataSet& input, FitResultRecord& result) {
  result.estimationKind = 2;
  const double s = input.lowerBoundType == Fixed ? input.lowerBound : input.dataMin;
  const double m = input.mean - s, var = input.variance, n = input.numSamples;
  // The shape that maximises the likelihood at scale b.
  auto shapeAt = [&](double b) {
    return 1 / (SumOver(input, [&](double x) { return std::log(b + x - s); }) / n - std::log(b));
  };
  double b = 1;
  if (!(m > var)) {
    // The scale that matches mean and variance: m 2 and variance 12 give a shape of 24 / 8 = 3 and
    // b = 2 * 2 = 4. A variance below m * m makes the result negative, and b falls back to 1.
    b = m * (2 * var / (var - m * m) - 1);
    if (!(b > 0)) b = 1;
  }
  double q = 0;
  bool settled = false;
  for (int pass = 1; pass <= 1002; ++pass) {
    if (EscapeCancelRequested()) return TAILRIX_CANCELLED;
    if (input.dataMin + b - s <= 0) break;
    double H = SumOver(input, [&](double x) { return 1 / (b + x - s); });
    q = shapeAt(b);
    // Setting the derivative by the scale to zero gives b = n * q / ((q + 1) * H), which is used
    // as the next scale.
    double next = q / ((q + 1) * H / n);
    if (std::fabs(next - b) < 1e-5) {
      settled = true;
      break;
    }
    b = next;
    if (next <= 0 || q <= 0) break;
  }
  // The fixed-point steps shrink slowly where the likelihood is flat in the scale, and can stop short or
  // leave the positive numbers: of their scale and the likelihood's own maximum over the scale, the better.
  int16_t cancel = 0;
  b = BetterBeyondEdge(
      0, 1, 10 * input.stdDev, settled ? b : NotAvailableValue,
      [&](double trial) {
        double shape = shapeAt(trial);
        return shape > 0 ? Pareto2LogL(input, s, trial, shape) : NotAvailableValue;
      },
      cancel);
  if (cancel) return TAILRIX_CANCELLED;
  if (b == NotAvailableValue) return TAILRIX_CONVERGENCE_FAILED;
  // The chosen scale may come from the search and not from the loop, so the shape is worked out
  // again to match it.
  q = shapeAt(b);
  if (!(q > 0)) return TAILRIX_CONVERGENCE_FAILED;
  result.distribution.shift = s;
  result.distribution.arguments[0] = b;
  result.distribution.arguments[1] = q;
  return 0;
}

int16_t Pareto2CurveStart(const InputDataSet& input, DistObject& start, DistObject& steps) {
  double d = input.mean - ShiftCurveStart(input, start, steps, 0.05);
  double q = d < input.variance ? 2 * input.variance / (input.variance - d * d) : 2;
  // The mean lies scale / (q - 1) above the shift, so this scale reproduces d. With d 2 and
  // variance 12, q is 3 and the scale 4.
  start.arguments[0] = (q - 1) * d;
  start.arguments[1] = q;
  steps.arguments[0] = 0.25 * start.arguments[0];
  steps.arguments[1] = 0.25 * q;
  return 0;
}

}  // namespace tailrix
