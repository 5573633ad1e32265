// Logistic, Normal, Student and Uniform: families without a shift.
#include <cmath>

#include "curve_fit.h"
#include "families.h"
#include "fit_errors.h"

namespace tailrix {
namespace {

// Logistic, normal, Student and uniform models get a log-likelihood here, together with estimates
// from a sample and the starting values or search for a curve fit. Normal and uniform sample
// estimates come straight from summary statistics, the logistic one from Newton steps, and
// Student's from a scan over whole degrees of freedom. Fits report through a status code and fill
// the result record, while likelihoods return NotAvailableValue for parameters they reject. The
// sample fits set the distribution's shift to 0 on success.
constexpr double kThreeOverPiSquared = 0.3039635508476345;

}  // namespace

double LogisticLogL(const InputDataSet& input, double alpha, double beta) {
  const double n = input.numSamples;
  return n * ((alpha - input.mean) / beta - std::log(beta)) -
         2 * SumOver(input, [&](double x) { return std::log(1 + std::exp((alpha - x) / beta)); });
}

// Solves the two likelihood equations for location and scale by Newton's method, starting from the
// moment estimates. The result's distribution is written only after convergence, so a failed fit
// leaves it as it was.
int16_t LogisticFitSample(const InputDataSet& input, FitResultRecord& result) {
  const double n = input.numSamples;
  double alpha = input.mean;
  // A logistic variance is beta squared times pi squared over 3, so this inverts it for the
  // starting scale.
  double beta = std::sqrt(input.variance * kThreeOverPiSquared);
  for (int k = 0;; ++k) {
    if (EscapeCancelRequested()) return TAILRIX_CANCELLED;
    if (k > 100) return TAILRIX_CONVERGENCE_FAILED;
    // A step can carry the scale to zero or below, where z loses its meaning, so the next pass
    // stops here before dividing by it.
    if (beta <= 0) return TAILRIX_CONVERGENCE_FAILED;
    double P = 0, Q = 0, S11 = 0, S12 = 0, S21 = 0, S22 = 0;
    ForEachValue(input, [&](double x, double w) {
      double z = (x - alpha) / beta, e = std::exp(z), p = 1 / (1 + e);
      // W / beta is the derivative with respect to alpha of the term summed in Q, and W * z / beta
      // the one with respect to beta. S21 and S22 therefore form the second row of the Jacobian.
      double W = (1 - e) * e * z * p * p - p * (1 - e - e * z);
      P += w * p;
      Q += w * (1 - e) * p * z;
      S11 += w * e * p * p;
      S12 += w * e * p * p * z;
      S21 += w * W;
      S22 += w * W * z;
    });
    // Both are zero at the maximum: the mean of p must be one half, and the mean of (1 - e) * p *
    // z must be -1.
    double g1 = P / n - 0.5, g2 = Q / n + 1;
    double a11 = S11 / (beta * n), a12 = S12 / (beta * n), a21 = S21 / (beta * n), a22 = S22 / (beta * n);
    double det = a11 * a22 - a12 * a21;
    double dAlpha = -(a22 * g1 - a12 * g2) / det;
    double dBeta = -(a11 * g2 - a21 * g1) / det;
    alpha += dAlpha;
    beta += dBeta;
    if (FPErrorOccurred()) return TAILRIX_MATH_ERROR;
    if (std::fabs(dAlpha) < 1e-10 * input.stdDev && std::fabs(dBeta) < 1e-10 * input.stdDev) break;
  }
  result.distribution.shift = 0;
  result.distribution.arguments[0] = alpha;
  result.distribution.arguments[1] = beta;
  return 0;
}

int16_t LogisticCurveStart(const InputDataSet& input, DistObject& start, DistObject& steps) {
  // The peak of a curve locates a logistic directly, and the mean stands in when no mode is
  // available.
  start.arguments[0] = input.mode == NotAvailableValue ? input.mean : input.mode;
  start.arguments[1] = std::sqrt(kThreeOverPiSquared * input.variance);
  steps.arguments[0] = 0.1 * input.stdDev;
  steps.arguments[1] = 0.05 * input.stdDev;
  return 0;
}

// Needs no pass over the data, because the mean squared distance from mu equals meanOfSquares - 2
// * mu * mean + mu * mu. With mean 0, meanOfSquares 1, mu 0, sigma 1 and two samples the result is
// -(1.8379 + 1) = -2.838.
double NormalLogL(const InputDataSet& input, double mu, double sigma) {
  if (sigma <= 0) return NotAvailableValue;
  const double n = input.numSamples;
  return UnlessFault(-(n / 2) * (std::log(6.283185308 * sigma * sigma) +
                                 (input.meanOfSquares - 2 * mu * input.mean + mu * mu) / (sigma * sigma)));
}

int16_t NormalFitSample(const InputDataSet& input, FitResultRecord& result) {
  result.estimationKind = 5;
  result.distribution.shift = 0;
  result.distribution.arguments[0] = input.mean;
  result.distribution.arguments[1] = input.sampleStdDev;
  return 0;
}

int16_t NormalCurveStart(const InputDataSet& input, DistObject& start, DistObject& steps) {
  start.arguments[0] = input.mean;
  start.arguments[1] = input.stdDev;
  steps.arguments[0] = steps.arguments[1] = 0.1 * input.stdDev;
  return 0;
}

// The density has no location or scale, so the values enter as they are. log(1 + x * x / nu) is
// split into log(x * x + nu) - log(nu), which takes the second part out of the sum.
double StudentLogL(const InputDataSet& input, double nu) {
  if (nu < 0 || !IsWholeNumber(nu)) return NotAvailableValue;
  const double n = input.numSamples;
  double logs = SumOver(input, [&](double x) { return std::log(x * x + nu); });
  return UnlessFault(n * (LogGamma((nu + 1) / 2) - std::log(3.141592654 * nu) / 2 - LogGamma(nu / 2)) -
                     ((nu + 1) / 2) * (logs - n * std::log(nu)));
}

int16_t StudentFitSample(const InputDataSet& input, FitResultRecord& result) {
  result.estimationKind = 2;
  double best = NotAvailableValue;
  int bestNu = 0;
  for (int nu = 1; nu <= 300; ++nu) {
    if (EscapeCancelRequested()) return TAILRIX_CANCELLED;
    // Gives up once 20 larger values have brought no improvement: with the best at 5, the last one
    // tried is 25. Until some value has been usable, the scan goes on.
    if (bestNu != 0 && nu - bestNu > 20) break;
    double value = StudentLogL(input, nu);
    if (value != NotAvailableValue && (best == NotAvailableValue || value > best)) {
      best = value;
      bestNu = nu;
    }
  }
  // A best at the last value tried may still be rising, so it counts as no maximum.
  if (bestNu == 0 || bestNu == 300) return TAILRIX_CONVERGENCE_FAILED;
  result.distribution.shift = 0;
  result.distribution.arguments[0] = bestNu;
  return 0;
}

int16_t StudentFitCurve(const InputDataSet& input, FitResultRecord& result) {
  result.estimationKind = CurveFitted;
  DistObject work;
  work.Init(33);
  double best = NotAvailableValue;
  int bestNu = 0;
  for (int nu = 1; nu <= 249; ++nu) {
    if (nu - bestNu > 10) break;
    work.arguments[0] = nu;
    double error = CurveFitError(input, work);
    if (error == NotAvailableValue) break;
    // best starts as NotAvailableValue, so the first error is taken only because that constant
    // compares greater than it.
    if (error < best) {
      best = error;
      bestNu = nu;
    }
  }
  // A best of 239 leaves room for ten larger trials up to 249. From 240 on that margin no longer
  // fits in the scan.
  if (best == NotAvailableValue || bestNu == 0 || bestNu >= 240) return TAILRIX_CONVERGENCE_FAILED;
  // work still holds the last value tried, so the best one must be put back before the copy.
  work.arguments[0] = bestNu;
  result.distribution.Assign(work);
  return 0;
}

double UniformLogL(const InputDataSet& input, double min, double max) {
  if (min >= max || input.dataMin < min || input.dataMax > max) return NotAvailableValue;
  return UnlessFault(-input.numSamples * std::log(max - min));
}

int16_t UniformFitSample(const InputDataSet& input, FitResultRecord& result) {
  const bool lowerFixed = input.lowerBoundType == Fixed, upperFixed = input.upperBoundType == Fixed;
  result.estimationKind = lowerFixed && upperFixed ? 1 : 3;
  double lo = lowerFixed ? input.lowerBound : input.dataMin;
  double hi = upperFixed ? input.upperBound : input.dataMax;
  // The mean gap between neighbouring samples, by which each free limit is moved outward. Five
  // samples from 2 to 10 give d = 2 and limits 0 and 12. A fixed limit replaces the data edge in
  // the gap: a bound of 0 with maximum 10 gives d = 2.5 and an upper limit of 12.5.
  double d = (hi - lo) / (input.numSamples - 1);
  result.distribution.shift = 0;
  result.distribution.arguments[0] = lowerFixed ? lo : lo - d;
  result.distribution.arguments[1] = upperFixed ? hi : hi + d;
  return 0;
}

int16_t UniformCurveStart(const InputDataSet& input, DistObject& start, DistObject& steps) {
  // A uniform variance is the width squared over 12, so h is half the width: variance 3 gives
  // width 6 and h = 3.
  double h = std::sqrt(12 * input.variance) / 2;
  const bool lowerFixed = input.lowerBoundType == Fixed, upperFixed = input.upperBoundType == Fixed;
  start.arguments[0] = lowerFixed ? input.lowerBound : input.mean - h;
  start.arguments[1] = upperFixed ? input.upperBound : input.mean + h;
  // A zero step goes with a fixed limit, which already starts at its bound.
  steps.arguments[0] = lowerFixed ? 0 : 0.1 * h;
  steps.arguments[1] = upperFixed ? 0 : 0.1 * h;
  return 0;
}

}  // namespace tailrix
