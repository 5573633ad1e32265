// Gamma, Pearson5 (inverse gamma), Invgauss and Pearson6 with a shift: the shift is a fixed lower bound
// or the root of its likelihood equation with the other parameters profiled out.
#include <algorithm>
#include <cmath>
#include <vector>

#include "families.h"
#include "fit_errors.h"

namespace tailrix {
namespace {

// Estimates four shifted families from weighted samples and supplies their log-likelihoods and
// starting points for curve fits. The FitSample functions branch on the lower bound: a fixed one
// becomes the shift and leaves the other parameters to be solved, while an unknown one, except for
// Pearson6, starts a search over trial shifts strictly below the data. Objectives hand their
// profiled parameters back through reference arguments, so these hold the last trial and must be
// recomputed at the accepted root. NotAvailableValue marks a trial that cannot be used, and a
// cancelled search returns its own code.
constexpr double kLargestGammaShape = 1e6;
constexpr double kLargestPearson5Shape = 125;

// Newton steps on ln(alpha) - digamma(alpha) = S from 1/(2S). The left side falls and is convex, so steps
// from below the root climb to it; a step from above that would leave the positive numbers goes to a tenth
// of the shape instead, below the root. (A start of 2 for shapes below 1 stepped below zero.)
int16_t SolveGammaShape(double S, double& alpha) {
  // ln(alpha) - digamma(alpha) exceeds 1/(2 alpha), so this start lies below the root. For S = 0.5
  // it is 1, and the first step goes to about 1.12. A negative or NaN S fails the positivity test
  // in the loop.
  alpha = 1 / (2 * S);
  for (int step = 0; step < 25; ++step) {
    if (!(alpha > 0)) return TAILRIX_CONVERGENCE_FAILED;
    double next = alpha - (std::log(alpha) - Digamma(alpha) - S) / (1 / alpha - Trigamma(alpha));
    alpha = next > 0 ? next : alpha / 10;
  }
  return 0;
}

// The profiled shape and scale at a trial shift, or false where they are not positive.
bool GammaProfile(const InputDataSet& input, double s, double& alpha, double& beta) {
  if (s > input.dataMin) return false;
  const double n = input.numSamples;
  const double H = SumOver(input, [&](double x) { return 1 / (x - s); }) / n;
  beta = (input.mean - s) - 1 / H;
  if (!(beta > 0)) return false;
  alpha = (input.mean - s) / beta;
  return alpha > 0;
}

// What remains of the likelihood equations, the one for the shape: mean log(x - s) - ln(beta) =
// digamma(alpha). Its zero is the estimated shift, and alpha and beta are left at the values of
// this trial.
double GammaShiftObjective(const InputDataSet& input, double s, double& alpha, double& beta) {
  if (!GammaProfile(input, s, alpha, beta)) return NotAvailableValue;
  const double G = SumOver(input, [&](double x) { return std::log(x - s); }) / input.numSamples;
  return UnlessFault(G - std::log(beta) - Digamma(alpha));
}

// As the shift moves far down, the gamma approaches a normal, its shape grows and the shift
// equation flattens towards zero. The shape limit rejects roots found in that flat stretch.
bool GammaShiftUsable(const InputDataSet& input, double shift, double alpha) {
  return shift != NotAvailableValue && shift < input.dataMin && alpha <= kLargestGammaShape;
}

// Where the search from the moment shift fails, the shift equation is bracketed on a grid of distances
// below the data minimum and the root with the largest likelihood is taken.
double BracketedGammaShift(const InputDataSet& input, double& alpha, double& beta, int16_t& code) {
  std::vector<double> grid;
  // Shifts rise from 1000 standard deviations below the minimum to 1e-8 of one, eight to a decade,
  // so the grid is fine near the data, where the equation changes fastest.
  for (int k = 24; k >= -64; --k) grid.push_back(input.dataMin - input.stdDev * std::pow(10.0, k / 8.0));
  double a = 0, b = 0;
  int16_t cancel = 0;
  std::vector<double> roots = RootsOnGrid(
      grid, 1e-8 * input.stdDev, [&](double s) { return GammaShiftObjective(input, s, a, b); }, cancel);
  // The failure code stands until a root is accepted below; without one, alpha and beta are left
  // as the caller passed them.
  code = cancel ? TAILRIX_CANCELLED : TAILRIX_CONVERGENCE_FAILED;
  if (cancel) return NotAvailableValue;
  double bestShift = NotAvailableValue, bestLogL = NotAvailableValue;
  for (double root : roots) {
    // Evaluated again for its side effect: a and b still belong to the last trial of the root
    // search, not to this root.
    if (GammaShiftObjective(input, root, a, b) == NotAvailableValue || !GammaShiftUsable(input, root, a)) continue;
    double logL = GammaLogL(input, root, a, b);
    if (logL == NotAvailableValue || (bestLogL != NotAvailableValue && logL <= bestLogL)) continue;
    bestLogL = logL;
    bestShift = root;
    alpha = a;
    beta = b;
    code = 0;
  }
  return bestShift;
}

int16_t GammaFitShifted(const InputDataSet& input, FitResultRecord& result) {
  result.estimationKind = 2;
  // The moment shift divides by the skewness, so nearly symmetric or left-skewed data are refused
  // here. A skewness of 0.25 already means a moment shape of 64.
  if (input.skewness < 0.25) return TAILRIX_CONVERGENCE_FAILED;
  // A gamma has skewness 2/sqrt(alpha) and standard deviation sqrt(alpha) * beta, so its mean lies
  // 2 * stdDev / skewness above the shift. Mean 10, stdDev 2 and skewness 1 give a shift of 6.
  const double s0 = input.mean - 2 * input.stdDev / input.skewness;
  double a = 0, b = 0;
  if (s0 <= input.dataMin) {
    // A quarter of the gap to the minimum on either side keeps the bracket below the data: s0 = 6
    // and minimum 7 give 5.75 to 6.25.
    double d = (input.dataMin - s0) / 4;
    a = s0 - d;
    b = s0 + d;
  } else {
    // The moment shift lies above the smallest observation and is impossible as a bound, so the
    // search starts in a narrow bracket just below the data.
    a = input.dataMin - 0.01 * input.stdDev;
    b = input.dataMin - 0.001 * input.stdDev;
  }
  double alpha = 0, beta = 0;
  int16_t cancel = 0;
  double shift = FindRoot(
      a, b, nullptr, 1e-8 * input.stdDev, [&](double s) { return GammaShiftObjective(input, s, alpha, beta); },
      &cancel);
  if (cancel) return TAILRIX_CANCELLED;
  // Brings alpha and beta back to the accepted shift, since the last trial of the search may have
  // been another point.
  if (shift != NotAvailableValue) GammaShiftObjective(input, shift, alpha, beta);
  if (!GammaShiftUsable(input, shift, alpha)) {
    int16_t code = 0;
    shift = BracketedGammaShift(input, alpha, beta, code);
    if (code != 0) return code;
  }
  result.distribution.shift = shift;
  result.distribution.arguments[0] = alpha;
  result.distribution.arguments[1] = beta;
  return 0;
}

// With y = x - s, the equations for scale and shift give alpha = m1 * beta and beta = m1 / (m2 -
// m1 * m1), m1 and m2 being the means of 1/y and 1/y^2. Reciprocals 1 and 2 give m1 = 1.5, m2 =
// 2.5, beta = 6 and alpha = 9. The returned value is the shape equation that is left.
double Pearson5ShiftObjective(const InputDataSet& input, double s, double& alpha, double& beta) {
  if (s >= input.dataMin) return NotAvailableValue;
  const double n = input.numSamples;
  double mL = SumOver(input, [&](double x) { return std::log(x - s); }) / n;
  double m1 = SumOver(input, [&](double x) { return 1 / (x - s); }) / n;
  double m2 = SumOver(input, [&](double x) { return 1 / ((x - s) * (x - s)); }) / n;
  beta = m1 / (m2 - m1 * m1);
  alpha = m1 * beta;
  if (alpha <= 0 || beta <= 0) return NotAvailableValue;
  return std::log(beta) - mL - Digamma(alpha);
}

// The Pearson5 shape and scale for a given shift: the gamma estimate of the reciprocals 1/(x - s).
int16_t Pearson5AtShift(const InputDataSet& input, double s, double& alpha, double& beta) {
  if (!(s < input.dataMin)) return TAILRIX_DEGENERATE_MLE;
  const double n = input.numSamples;
  double m = SumOver(input, [&](double x) { return 1 / (x - s); }) / n;
  // The log of the mean reciprocal minus the mean log reciprocal; the second term has a plus sign
  // because ln(1/y) = -ln(y).
  double S = std::log(m) + SumOver(input, [&](double x) { return std::log(x - s); }) / n;
  int16_t code = SolveGammaShape(S, alpha);
  if (code != 0) return code;
  if (alpha > kLargestPearson5Shape) return TAILRIX_CONVERGENCE_FAILED;
  // The reciprocals of a Pearson5 follow a gamma with mean alpha / beta, which is matched to m.
  beta = alpha / m;
  return 0;
}

// The likelihood as a function of the shift alone, with shape and scale re-estimated at each call.
// A shift where that estimate fails becomes NotAvailableValue, so a search can pass over it.
double Pearson5LogLAtShift(const InputDataSet& input, double s) {
  double alpha = 0, beta = 0;
  return Pearson5AtShift(input, s, alpha, beta) == 0 ? Pearson5LogL(input, s, alpha, beta) : NotAvailableValue;
}

// Work of the Pearson6 fixed-shift estimate: z = y/(y + beta) in a bounded work set.
struct Pearson6Work {
  const InputDataSet& input;
  double shift;
  InputDataSet z;
  // The bracket being searched. Objective refuses scales outside it, so ScaleFromMoments must set
  // both ends before calling FindRoot.
  double lo = 0, hi = 0;
  // The shapes of the latest Shapes call, overwritten by each trial scale.
  double alpha1 = NotAvailableValue, alpha2 = NotAvailableValue;

  // Inverts the Pearson6 moments: with d = mean - shift, variance = d * (d + beta) / (shape - 2),
  // where shape is alpha2. The scale is positive just when shape exceeds c. For d = 2 and variance
  // 1, c is 6 and shape 100 gives 2 * (98/4 - 1) = 47.
  double ScaleForShape(double shape) const {
    double d = input.mean - shift, c = d * d / input.variance + 2;
    return shape > c ? d * ((shape - 2) * input.variance / (d * d) - 1) : NotAvailableValue;
  }

  // The shapes of z for the scale beta; false when they cannot be had.
  bool Shapes(double beta) {
    for (int32_t i = 0; i < input.numPoints; ++i) {
      double y = input.values[static_cast<std::size_t>(i)] - shift;
      z.values[static_cast<std::size_t>(i)] = y / (y + beta);
    }
    // Taking the ends as the extremes relies on ascending input values; y / (y + beta) keeps that
    // order for a positive beta.
    z.dataMin = z.values.front();
    z.dataMax = z.values.back();
    return BetaGeneralSolveShapes(z, 0, 1, alpha1, alpha2) == 0 && alpha2 != NotAvailableValue;
  }

  // The derivative of the log-likelihood for the scale, up to a positive factor. It is zero where
  // the mean of z equals alpha1 / (alpha1 + alpha2), the mean of the fitted beta distribution.
  // Shapes must run first, as it sets both shapes.
  double Objective(double beta) {
    if (beta < lo || beta > hi || !Shapes(beta)) return NotAvailableValue;
    double meanZ = SumOver(z, [](double v) { return v; }) / input.numSamples;
    return meanZ * (alpha1 + alpha2) - alpha1;
  }

  // Does not look at lo and hi, so the later likelihood search can leave the moment brackets.
  double LogLAt(double beta) {
    return Shapes(beta) ? Pearson6LogL(input, shift, alpha1, alpha2, beta) : NotAvailableValue;
  }

  // The scale by its root search from the moments: brackets of shapes from 100 down towards the smallest
  // shape the moments allow. NotAvailableValue when every bracket fails.
  double ScaleFromMoments(int16_t& cancel) {
    const double c = (input.mean - shift) * (input.mean - shift) / input.variance + 2;
    hi = ScaleForShape(100);
    double width = 100 - c;
    for (;;) {
      // Each turn keeps three quarters of the distance to c. With c = 6 the shapes run 100, 76.5,
      // 58.875 and so on, giving for d = 2 and variance 1 the scales 47, 35.25 and 26.4375.
      double a = c + 0.75 * width;
      width = a - c;
      // Ends the loop once the shapes have closed in on c, and at once when c is 100 or more,
      // where no bracket exists.
      if (width < 1e-6) return NotAvailableValue;
      lo = ScaleForShape(a);
      if (lo == NotAvailableValue || hi == NotAvailableValue || hi <= lo) return NotAvailableValue;
      double beta = FindRoot(
          lo, hi, nullptr, 1e-8 * input.stdDev, [&](double b) { return Objective(b); }, &cancel);
      if (cancel || beta != NotAvailableValue) return beta;
      // The next bracket joins the one just searched, so no scale between them is skipped.
      hi = lo;
    }
  }
};

int16_t Pearson6FitFixedShift(const InputDataSet& input, double s, double& alpha1, double& alpha2, double& beta) {
  if (input.dataMin == s) return TAILRIX_DEGENERATE_MLE;
  Pearson6Work work{input, s, {}};
  InitInputDataSet(work.z);
  // The work set is described as a sample with fixed bounds 0 and 1, the range of z. Weights and
  // sizes are copied once because the transformation changes the values alone.
  work.z.dataType = SampledValues;
  work.z.lowerBoundType = Fixed;
  work.z.lowerBound = 0;
  work.z.upperBoundType = Fixed;
  work.z.upperBound = 1.0;
  work.z.numPoints = input.numPoints;
  work.z.numSamples = input.numSamples;
  work.z.discrete = input.discrete;
  work.z.counts = input.counts;
  // Shapes writes by index, so the values need their full size before the first trial.
  work.z.values.resize(static_cast<std::size_t>(input.numPoints));
  int16_t cancel = 0;
  beta = work.ScaleFromMoments(cancel);
  if (cancel) return TAILRIX_CANCELLED;
  // Where the moments' brackets hold no root (data with a shape near 1, among them), the likelihood's own
  // maximum over the scale is taken; of two the better.
  beta = BetterBeyondEdge(0, 1, input.stdDev, beta, [&](double b) { return work.LogLAt(b); }, cancel);
  if (cancel) return TAILRIX_CANCELLED;
  // Shapes runs once more because the likelihood search has left the shapes of its last trial in
  // the work record.
  if (beta == NotAvailableValue || !work.Shapes(beta)) return TAILRIX_CONVERGENCE_FAILED;
  alpha1 = work.alpha1;
  alpha2 = work.alpha2;
  return 0;
}

}  // namespace

double GammaLogL(const InputDataSet& input, double s, double alpha, double beta) {
  if (alpha <= 0 || beta <= 0) return NotAvailableValue;
  // Shape 1 is the exponential, whose shift may equal the minimum. The general formula would
  // multiply 0 by log(0) there.
  if (alpha == 1) return ExponLogL(input, s, beta);
  if (s > input.dataMin) return NotAvailableValue;
  // At the smallest observation the density is unbounded for shapes below 1 and zero for shapes
  // above 1.
  if (s == input.dataMin) return alpha < 1 ? PlusInfinityValue : NotAvailableValue;
  const double n = input.numSamples;
  return UnlessFault((alpha - 1) * SumOver(input, [&](double x) { return std::log(x - s); }) -
                     n * (LogGamma(alpha) + alpha * std::log(beta) + (input.mean - s) / beta));
}

// Solves ln(mean y) - mean(ln y) = ln(alpha) - digamma(alpha) for y = x - s, then takes the scale
// from the mean. Unlike the other families' fixed-shift estimates, this one accepts a shift equal
// to the minimum.
int16_t GammaFitFixedShift(const InputDataSet& input, double s, double& alpha, double& beta) {
  if (s > input.dataMin) return TAILRIX_DEGENERATE_MLE;
  double k = 0, logs = 0, sum = 0;
  ForEachValue(input, [&](double x, double w) {
    // An observation on the bound would contribute log(0), so the estimate uses the others: 0, 1
    // and 3 at s = 0 give k = 2 and m = 2.
    if (x <= s) return;
    k += w;
    logs += w * std::log(x - s);
    sum += w * x;
  });
  // With no value above the shift this is 0/0, a NaN that SolveGammaShape turns into a failure
  // code.
  const double m = sum / k - s;
  int16_t code = SolveGammaShape(std::log(m) - logs / k, alpha);
  if (code != 0) return code;
  beta = m / alpha;
  return 0;
}

int16_t GammaFitSample(const InputDataSet& input, FitResultRecord& result) {
  switch (input.lowerBoundType) {
    case Unsure:
    case BoundedUnknown: return GammaFitShifted(input, result);
    case Fixed:
      result.estimationKind = 2;
      result.distribution.shift = input.lowerBound;
      return GammaFitFixedShift(input, input.lowerBound, result.distribution.arguments[0],
                                result.distribution.arguments[1]);
    default: return TAILRIX_INCOMPATIBLE_BOUND_TYPE;
  }
}

// Moment estimates: alpha = d^2 / variance and beta = variance / d. A mean 6 above the shift with
// variance 4 starts at 9 and 0.667.
int16_t GammaCurveStart(const InputDataSet& input, DistObject& start, DistObject& steps) {
  double d = input.mean - ShiftCurveStart(input, start, steps, 0.1);
  start.arguments[0] = d * d / input.variance;
  start.arguments[1] = input.variance / d;
  steps.arguments[0] = 0.25;
  steps.arguments[1] = 0.1 * input.stdDev;
  return 0;
}

double Pearson5LogL(const InputDataSet& input, double s, double alpha, double beta) {
  if (s >= input.dataMin) return NotAvailableValue;
  const double n = input.numSamples;
  return UnlessFault(n * (alpha * std::log(beta) - LogGamma(alpha)) -
                     (alpha + 1) * SumOver(input, [&](double x) { return std::log(x - s); }) -
                     beta * SumOver(input, [&](double x) { return 1 / (x - s); }));
}

int16_t Pearson5FitSample(const InputDataSet& input, FitResultRecord& result) {
  DistObject& dist = result.distribution;
  switch (input.lowerBoundType) {
    case Fixed: {
      result.estimationKind = 2;
      const double s = input.lowerBound;
      if (input.dataMin == s) return TAILRIX_DEGENERATE_MLE;
      int16_t code = Pearson5AtShift(input, s, dist.arguments[0], dist.arguments[1]);
      if (code != 0) return code;
      // The shift is stored after the estimate has succeeded, although the arguments may already
      // have been written.
      dist.shift = s;
      return 0;
    }
    case Unsure:
    case BoundedUnknown: {
      result.estimationKind = 5;
      double alpha = 0, beta = 0;
      int16_t cancel = 0;
      double shift = FindRoot(
          input.dataMin - 0.01 * input.stdDev, input.dataMin - 0.001 * input.stdDev, nullptr, 1e-10 * input.stdDev,
          [&](double s) { return Pearson5ShiftObjective(input, s, alpha, beta); }, &cancel);
      if (cancel) return TAILRIX_CANCELLED;
      // Here alpha is the shape of the search's last trial. Beyond the limit the root is dropped,
      // so it does not compete in the likelihood search that follows.
      if (alpha > kLargestPearson5Shape) shift = NotAvailableValue;
      // The root search starts a hundredth of a standard deviation below the data: where the maximum lies
      // elsewhere, the likelihood's own maximum over the shift is taken.
      shift = BetterBeyondEdge(
          input.dataMin, -1, input.stdDev, shift, [&](double s) { return Pearson5LogLAtShift(input, s); }, cancel);
      if (cancel) return TAILRIX_CANCELLED;
      if (shift == NotAvailableValue) return TAILRIX_CONVERGENCE_FAILED;
      // Both searches ran on trial shifts, so shape and scale are solved afresh at the one chosen.
      if (Pearson5AtShift(input, shift, alpha, beta) != 0)
        return TAILRIX_CONVERGENCE_FAILED;
      dist.shift = shift;
      dist.arguments[0] = alpha;
      dist.arguments[1] = beta;
      return 0;
    }
    default: return TAILRIX_INCOMPATIBLE_BOUND_TYPE;
  }
}

// Moment estimates from mean = beta / (alpha - 1) and variance = mean^2 / (alpha - 2), measured
// from the shift. For d = 6 and variance 4, alpha is 11 and beta 60.
int16_t Pearson5CurveStart(const InputDataSet& input, DistObject& start, DistObject& steps) {
  double d = input.mean - ShiftCurveStart(input, start, steps, 0.1);
  double alpha = d * d / input.variance + 2;
  double beta = alpha <= 1 ? input.stdDev : d * (alpha - 1);
  start.arguments[0] = alpha;
  start.arguments[1] = beta;
  steps.arguments[0] = 0.1 * alpha;
  steps.arguments[1] = 0.1 * beta;
  return 0;
}

// The square (y - mu)^2 / y is multiplied out to y - 2 mu + mu^2 / y, so the data enter through
// the mean, the log sum and the reciprocal sum.
double InvgaussLogL(const InputDataSet& input, double s, double mu, double lambda) {
  if (s >= input.dataMin || mu <= 0 || lambda <= 0) return NotAvailableValue;
  const double n = input.numSamples;
  return UnlessFault((n / 2) * std::log(lambda * 0.15915494307111402) -
                     (n / 2) * lambda * (input.mean - s) / (mu * mu) -
                     1.5 * SumOver(input, [&](double x) { return std::log(x - s); }) + n * lambda / mu -
                     (lambda / 2) * SumOver(input, [&](double x) { return 1 / (x - s); }));
}

int16_t InvgaussFitSample(const InputDataSet& input, FitResultRecord& result) {
  DistObject& dist = result.distribution;
  const double n = input.numSamples;
  result.estimationKind = 2;
  switch (input.lowerBoundType) {
    case Fixed: {
      const double s = input.lowerBound;
      if (input.dataMin == s) return TAILRIX_DEGENERATE_MLE;
      double B = SumOver(input, [&](double x) { return 1 / (x - s); });
      dist.shift = s;
      dist.arguments[0] = input.mean - s;
      // 1/lambda is the mean reciprocal minus the reciprocal of the mean. Distances 1 and 3 give 1
      // / (2/3 - 1/2) = 6.
      dist.arguments[1] = 1 / (B / n - 1 / (input.mean - s));
      return 0;
    }
    case Unsure:
    case BoundedUnknown: {
      if (input.skewness < 0.01) return TAILRIX_CONVERGENCE_FAILED;
      double s = input.dataMin - 0.0001 * std::sqrt(input.variance);
      double A1 = 0, u = 0;
      for (int step = 0;; ++step) {
        if (EscapeCancelRequested()) return TAILRIX_CANCELLED;
        // A Newton step can jump past the minimum or run far off downwards; both end the search
        // before the sums are taken.
        if (s >= input.dataMin || s < -1e50) return TAILRIX_CONVERGENCE_FAILED;
        A1 = SumOver(input, [&](double x) { return 1 / (x - s); }) / n;
        double A2 = SumOver(input, [&](double x) { return std::pow(x - s, -2); }) / n;
        double A3 = SumOver(input, [&](double x) { return std::pow(x - s, -3); }) / n;
        u = 1 / (input.mean - s);
        double P = u * u - A2, Q = A1 - u;
        // F is the derivative of the log-likelihood for the shift, times 2/n, with mu and lambda
        // profiled out; dF is its own derivative. It uses dA1/ds = A2, dA2/ds = 2 * A3 and du/ds =
        // u * u.
        double F = P / Q + 3 * A1;
        double dF = (2 * u * u * u - 2 * A3) / Q + P * P / (Q * Q) + 3 * A2;
        double next = s - F / dF;
        // Leaves before s moves on, so A1 and u below still belong to the stored shift.
        if (std::fabs((next - s) / std::min(next, s)) < 1e-6) break;
        s = next;
        if (step + 1 >= 1000) return TAILRIX_CONVERGENCE_FAILED;
      }
      dist.shift = s;
      dist.arguments[0] = input.mean - s;
      dist.arguments[1] = 1 / (A1 - u);
      return 0;
    }
    default: return TAILRIX_INCOMPATIBLE_BOUND_TYPE;
  }
}

int16_t InvgaussCurveStart(const InputDataSet& input, DistObject& start, DistObject& steps) {
  double d = input.mean - ShiftCurveStart(input, start, steps, 0.1);
  start.arguments[0] = d;
  start.arguments[1] = d / input.variance;
  steps.arguments[0] = steps.arguments[1] = 0.1 * input.stdDev;
  return 0;
}

double Pearson6LogL(const InputDataSet& input, double s, double alpha1, double alpha2, double beta) {
  // A shift on the minimum is allowed for alpha1 up to 1; above that the density there is zero and
  // has no logarithm.
  if (s > input.dataMin || (s == input.dataMin && alpha1 > 1) || alpha1 <= 0 || alpha2 <= 0 || beta <= 0)
    return NotAvailableValue;
  const double n = input.numSamples;
  double logZ = SumOver(input, [&](double x) { return std::log((x - s) / beta); });
  double log1Z = SumOver(input, [&](double x) { return std::log(1 + (x - s) / beta); });
  return UnlessFault((alpha1 - 1) * logZ - n * (LogBeta(alpha1, alpha2) + std::log(beta)) - (alpha1 + alpha2) * log1Z);
}

int16_t Pearson6FitSample(const InputDataSet& input, FitResultRecord& result) {
  DistObject& dist = result.distribution;
  switch (input.lowerBoundType) {
    case Unsure:
    case BoundedUnknown:
      result.estimationKind = 1;  // the shift of a Pearson6 is estimated only when it is known
      return TAILRIX_CONVERGENCE_FAILED;
    case Fixed:
      result.estimationKind = 5;
      dist.shift = input.lowerBound;
      return Pearson6FitFixedShift(input, input.lowerBound, dist.arguments[0], dist.arguments[1], dist.arguments[2]);
    default: return TAILRIX_INCOMPATIBLE_BOUND_TYPE;
  }
}

int16_t Pearson6CurveStart(const InputDataSet& input, DistObject& start, DistObject& steps) {
  if (input.lowerBoundType != Fixed) return TAILRIX_INCOMPATIBLE_BOUND_TYPE;
  start.shift = input.lowerBound;
  // A zero step gives the curve fit no movement in the shift, which is the known bound.
  steps.shift = 0;
  // The shapes come from squared skewness and kurtosis, on the scale where a normal has 3. For b1
  // = 4 and k = 12, r = -7, h = 17.5 and u = -4.5, which gives alpha1 = 14 and alpha2 = 8.
  const double b1 = input.skewness * input.skewness, k = input.kurtosis;
  const double r = -6 * (k - b1 - 1) / (2 * k - 3 * b1 - 6);
  const double h = (r / 2) * (r + 2) * std::sqrt(b1 / (b1 * (r + 2) * (r + 2) + 16 * (r + 1)));
  const double u = (r - 2) / 2;
  start.arguments[0] = u + h + 1;
  start.arguments[1] = -2 * u - 1;
  steps.arguments[0] = steps.arguments[1] = 0.1 * start.arguments[0];
  double beta = start.arguments[1] > 1 ? (input.mean - start.shift) * (start.arguments[1] - 1) / start.arguments[2]
                                       : input.stdDev;
  start.arguments[2] = beta;
  steps.arguments[2] = 0.1 * beta;
  return 0;
}

}  // namespace tailrix
