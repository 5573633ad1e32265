// Lognorm and Lognorm2 (one unit; selector 0 takes the mean and sd of y, 1 those of ln y) and Loglogistic.
#include <cfenv>
#include <cmath>

#include "families.h"
#include "fit_errors.h"

namespace tailrix {
namespace {

// Lognormal and loglogistic models are fitted to samples here, with likelihoods and curve-fit
// starting values beside them. The lognormal fit first settles the shift, then takes the mean and
// standard deviation of ln(x - shift) in closed form, and converts them to moments of y for
// selector 0. The loglogistic fit nests its work: a root search over the lower limit gamma runs a
// Newton fit of beta and alpha at each trial. The logarithms need a shift below the data minimum,
// so the fits check for it before relying on a result.
int16_t LognormFitFixedShift(const InputDataSet& input, double shift, double& mL, double& sL) {
  if (shift >= input.dataMin) return TAILRIX_DEGENERATE_MLE;
  const double n = input.numSamples;
  mL = SumOver(input, [&](double x) { return std::log(x - shift); }) / n;
  double squares = SumOver(input, [&](double x) { return std::log(x - shift) * std::log(x - shift); }) / n;
  sL = std::sqrt(squares - mL * mL);
  return 0;
}

// The lognormal shift by Newton steps on its likelihood equation, restarting nearer the data minimum
// when a step leaves the data.
int16_t LognormShift(const InputDataSet& input, double& shift) {
  const double g = input.skewness, n = input.numSamples, sd = input.stdDev;
  // Inverts the lognormal skewness formula in closed form, where w is exp(sL * sL) - 1. A skewness
  // of 4 gives A = 9, B = 8.944 and cube roots 0.382 and 2.618, so w = 1 and the start is one
  // standard deviation below the mean. Skewness near zero sends w to zero, so the caller turns
  // such samples away first.
  const double A = (g * g + 4) / 2 - 1, B = std::sqrt(A * A - 1);
  const double w = std::pow(A - B, 0.33333333) + std::pow(A + B, 0.33333333) - 2;
  double s0 = input.mean - sd / std::sqrt(w);
  if (s0 > input.dataMin) s0 = input.dataMin - sd;
  double restart = s0, s = s0;
  int restarts = 0;
  for (int pass = 1;; ++pass) {
    if (EscapeCancelRequested()) return TAILRIX_CANCELLED;
    if (pass > 5000) return TAILRIX_CONVERGENCE_FAILED;
    // Written as a negation so that a NaN from a bad step also triggers a restart.
    if (!(s < input.dataMin) || input.dataMin - s > 1e6 * sd) {
      if (++restarts > 6) return TAILRIX_CONVERGENCE_FAILED;
      // Moves nine tenths of the way from the previous restart point to the minimum, ignoring
      // where the stray step went. With minimum 10 and first start 0, the restarts are at 9, 9.9,
      // 9.99 and so on.
      restart = (9 * input.dataMin + restart) * 0.1;
      s = restart;
    }
    double T1 = 0, T2 = 0, T3 = 0, T4 = 0, T5 = 0, U = 0;
    ForEachValue(input, [&](double x, double weight) {
      double d = x - s, l = std::log(d);
      T1 += weight / d;
      T2 += weight / (d * d);
      T3 += weight * l;
      T4 += weight * l / d;
      T5 += weight * l / (d * d);
      U += weight * l * l;
    });
    double V = T3 - U + T3 * T3 / n;
    // F is zero where the likelihood, with mL and sL already at their best for this shift, is flat
    // in the shift. dF is its exact derivative, using that T1 changes by T2, T3 by -T1, U by -2 *
    // T4 and T4 by T5 - T2 per unit of s.
    double F = V * T1 - n * T4;
    double dF = (2 * T4 - T1 - 2 * T3 * T1 / n) * T1 + V * T2 - n * (T5 - T2);
    double next = s - F / dF;
    if (std::fabs(next - s) < 1e-10 * sd) {
      shift = next;
      return 0;
    }
    s = next;
  }
}

// Estimates beta and alpha for a given gamma: starting values from order statistics, then Newton
// steps on both likelihood equations. Results go into the reference arguments as it runs, so they
// hold intermediate values when the code returned is not 0.
int16_t LoglogisticFitFixedShift(const InputDataSet& input, double gamma, double& beta, double& alpha) {
  if (input.dataMin == gamma) return TAILRIX_DEGENERATE_MLE;
  if (input.skewness < 1e-5) return TAILRIX_CONVERGENCE_FAILED;
  const double N = input.numSamples;
  double A = 0, Bsum = 0, C = 0;
  for (int32_t i = 1; i <= input.numPoints; ++i) {
    // i serves as the rank of the value, so the starting values rely on ascending order.
    double R = N - i + 1, L = std::log(input.values[static_cast<std::size_t>(i - 1)] - gamma);
    // W changes sign when i and R swap places, so the weights sum to zero and ln(beta) cancels out
    // of Bsum. What remains is the slope of the expected logistic scores, Digamma(i) - Digamma(R),
    // against the logs, which estimates alpha.
    double W = -2 * i * R * std::log(R / i) - (N - 2 * i + 1) * (N + 1);
    A += (Digamma(i) - Digamma(R)) * W;
    Bsum += W * L;
    C += i * R * L;
  }
  alpha = A / Bsum;
  beta = std::exp(6 * C / ((N * N + 2 * N + 3) * (N + 1)));
  if (FPErrorOccurred()) return TAILRIX_MATH_ERROR;
  for (int step = 0;; ++step) {
    if (EscapeCancelRequested()) return TAILRIX_CANCELLED;
    if (step > 100) return TAILRIX_CONVERGENCE_FAILED;
    if (beta < 0 || alpha < 0) return TAILRIX_CONVERGENCE_FAILED;
    double S1 = 0, S2 = 0, S3 = 0, S4 = 0, S5 = 0;
    for (int32_t i = 0; i < input.numPoints; ++i) {
      double y = (input.values[static_cast<std::size_t>(i)] - gamma) / beta, l = std::log(y);
      // Old flags would send this value into the wrong branch below, so they are cleared just
      // before the power is taken.
      std::feclearexcept(FE_OVERFLOW | FE_UNDERFLOW);
      double t = std::pow(y, alpha);
      if (FPOverflowOccurred()) {
        // For huge t the factor (1 - t) / (1 + t) tends to -1 and t / (1 + t) to 1, while the
        // terms of S3 to S5 vanish. The underflow branch uses the opposite limits, 1 and 0.
        // Resetting afterwards keeps a handled fault from being reported as a math error later.
        S1 -= l;
        S2 += 1;
        ResetFloatingPoint();
      } else if (FPUnderflowOccurred()) {
        S1 += l;
        ResetFloatingPoint();
      } else {
        double q = 1 / (1 + t);
        S1 += (1 - t) * l * q;
        S2 += t * q;
        S3 += t * q * q * l * l;
        S4 += t * q * q;
        S5 += t * q * q * l;
        if (FPErrorOccurred()) return TAILRIX_MATH_ERROR;
      }
    }
    double m2 = 2 * S2 / N - 1;
    // G1 and G2 are the derivatives of the mean log-likelihood by alpha and beta, and H11, H22 and
    // H12 its second derivatives.
    double G1 = S1 / N + 1 / alpha, G2 = m2 * alpha / beta;
    double H11 = -1 / (alpha * alpha) - 2 * S3 / N;
    double H22 = -alpha * m2 / (beta * beta) - 2 * (S4 / N) * alpha * alpha / (beta * beta);
    double H12 = 2 * (S5 / N) * alpha / beta + m2 / beta;
    if (FPErrorOccurred()) return TAILRIX_MATH_ERROR;
    double det = H11 * H22 - H12 * H12;
    double dAlpha = H22 * G1 - H12 * G2, dBeta = H11 * G2 - H12 * G1;
    if (det != 0) {
      dAlpha /= det;
      dBeta /= det;
    }
    if (FPErrorOccurred()) return TAILRIX_MATH_ERROR;
    double nextAlpha = alpha - dAlpha, nextBeta = beta - dBeta;
    // alpha settles on an absolute tolerance and beta on a relative one. A negative nextBeta makes
    // the tolerance negative, so the loop cannot end on it and the next pass rejects it.
    bool settled = std::fabs(dAlpha) < 1e-6 && std::fabs(dBeta) < 1e-8 * std::fmin(nextBeta, beta);
    alpha = nextAlpha;
    beta = nextBeta;
    if (settled) return 0;
  }
}

// Finds gamma as the root of the likelihood's slope in gamma, with beta and alpha refitted at each
// trial. Because those two are already optimal there, only the direct effect of gamma enters the
// slope.
int16_t LoglogisticFitShifted(const InputDataSet& input, FitResultRecord& result) {
  result.estimationKind = 5;
  if (input.skewness < 0.01) return TAILRIX_CONVERGENCE_FAILED;
  // The lambda overwrites both at each trial, so after the search they belong to the gamma
  // evaluated last. Evaluating it again elsewhere would pair the root with the wrong values.
  double beta = 0, alpha = 0;
  int16_t cancel = 0;
  double gamma = FindRoot(
      input.dataMin - 0.1 * input.stdDev, input.dataMin - 0.01 * input.stdDev, nullptr, 1e-8 * input.stdDev,
      [&](double g) {
        if (g > input.dataMin) return NotAvailableValue;
        if (LoglogisticFitFixedShift(input, g, beta, alpha) != 0) return NotAvailableValue;
        double inverse = SumOver(input, [&](double x) { return beta / (x - g); });
        double ratio = SumOver(input, [&](double x) {
          double y = (x - g) / beta;
          return std::pow(y, alpha - 1) / (std::pow(y, alpha) + 1);
        });
        // This is the slope in gamma times -beta, which has the same root.
        return UnlessFault((alpha - 1) * inverse - 2 * alpha * ratio);
      },
      &cancel);
  if (cancel) return TAILRIX_CANCELLED;
  if (gamma == NotAvailableValue) return TAILRIX_CONVERGENCE_FAILED;
  result.distribution.arguments[0] = gamma;
  result.distribution.arguments[1] = beta;
  result.distribution.arguments[2] = alpha;
  return 0;
}

}  // namespace

// Converts in place, so both results are computed before either argument is overwritten. A mean
// and standard deviation of 1 become mL = -0.3466 and sL = 0.8326.
void LognormMomentsToLog(double& m, double& s) {
  double mL = std::log(m * m / std::sqrt(m * m + s * s));
  double sL = std::sqrt(std::log(1 + s * s / (m * m)));
  m = mL;
  s = sL;
}

// The inverse of LognormMomentsToLog: -0.3466 and 0.8326 give back 1 and 1.
void LognormLogToMoments(double& mL, double& sL) {
  double m = std::exp(mL + sL * sL / 2);
  double s = std::sqrt(std::exp(2 * mL + sL * sL) * (std::exp(sL * sL) - 1));
  mL = m;
  sL = s;
}

double LognormLogL(const InputDataSet& input, int16_t selector, double shift, double mu, double sigma) {
  double mL = mu, sL = sigma;
  if (selector == 0) LognormMomentsToLog(mL, sL);
  // The negated test also refuses a NaN that the conversion from moments can produce.
  if (shift >= input.dataMin || !(sL > 0)) return NotAvailableValue;
  const double n = input.numSamples;
  double sum = SumOver(input, [&](double x) { return std::log(x - shift); });
  double squares = SumOver(input, [&](double x) { return std::log(x - shift) * std::log(x - shift); });
  double variance = sL * sL;
  // The squares of ln(x - shift) - mL are expanded, so the two sums are enough. The -1 is the
  // Jacobian of the logarithm.
  return (mL / variance - 1) * sum -
         0.5 * (n * (std::log(6.283185308 * variance) + mL * mL / variance) + squares / variance);
}

int16_t LognormFitSample(const InputDataSet& input, int16_t selector, FitResultRecord& result) {
  double shift = 0;
  if (input.lowerBoundType == Fixed) {
    result.estimationKind = 2;
    shift = input.lowerBound;
  } else {
    result.estimationKind = 5;
    // The moment start in LognormShift divides by a quantity that vanishes with the skewness.
    if (input.skewness < 0.01) return TAILRIX_CONVERGENCE_FAILED;
    int16_t code = LognormShift(input, shift);
    // Only a cancel ends the fit here. Another failure goes on as NotAvailableValue, leaving the
    // search below to find a shift alone.
    if (code == TAILRIX_CANCELLED) return code;
    // The Newton steps from the moment shift can leave the data at every restart (samples of little
    // skewness): of their shift and the likelihood's own maximum over the shift, the better.
    int16_t cancel = 0;
    shift = BetterBeyondEdge(
        input.dataMin, -1, input.stdDev, code == 0 ? shift : NotAvailableValue,
        [&](double s) {
          // The likelihood at the shift's own mL and sL: -sum of l - N (ln(2 pi sL^2) + 1) / 2, in one pass.
          if (!(s < input.dataMin)) return NotAvailableValue;
          double sum = 0, squares = 0;
          ForEachValue(input, [&](double x, double w) {
            const double l = std::log(x - s);
            sum += w * l;
            squares += w * l * l;
          });
          const double n = input.numSamples, mL = sum / n, variance = squares / n - mL * mL;
          // With the variance at its own estimate the squared deviations add up to exactly n,
          // which gives the + 1.
          return variance > 0 ? -sum - 0.5 * n * (std::log(6.283185308 * variance) + 1) : NotAvailableValue;
        },
        cancel);
    if (cancel) return TAILRIX_CANCELLED;
    if (shift == NotAvailableValue) return code != 0 ? code : int16_t{TAILRIX_CONVERGENCE_FAILED};
  }
  double mL = 0, sL = 0;
  int16_t code = LognormFitFixedShift(input, shift, mL, sL);
  if (code != 0) return code;
  if (selector == 0) LognormLogToMoments(mL, sL);
  result.distribution.shift = shift;
  result.distribution.arguments[0] = mL;
  result.distribution.arguments[1] = sL;
  return 0;
}

int16_t LognormCurveStart(const InputDataSet& input, int16_t selector, DistObject& start, DistObject& steps) {
  // The value ShiftCurveStart returns comes off the mean first, because the conversion to logs
  // expects the moments above the shift.
  double mu = input.mean - ShiftCurveStart(input, start, steps, 0.1), sigma = input.stdDev;
  if (selector == 1) LognormMomentsToLog(mu, sigma);
  start.arguments[0] = mu;
  start.arguments[1] = sigma;
  steps.arguments[0] = 0.05 * mu;
  steps.arguments[1] = 0.05 * sigma;
  return 0;
}

double LoglogisticLogL(const InputDataSet& input, double gamma, double beta, double alpha) {
  if (input.dataMin < gamma) return NotAvailableValue;
  // At gamma itself the density is zero for alpha above 1, infinite below 1 and 1 / beta at
  // exactly 1, so the three cases part here.
  if (input.dataMin == gamma) {
    if (alpha > 1) return NotAvailableValue;
    if (alpha < 1) return PlusInfinityValue;
  }
  const double n = input.numSamples;
  // Handled apart because (alpha - 1) * logs would be zero times minus infinity for a value equal
  // to gamma. One sample of 2 with gamma 0 and beta 2 gives -ln 2 - 2 ln 2 = -2.079.
  if (alpha == 1) {
    double terms = SumOver(input, [&](double x) { return std::log(1 + (x - gamma) / beta); });
    return UnlessFault(n * std::log(1 / beta) - 2 * terms);
  }
  double logs = SumOver(input, [&](double x) { return std::log((x - gamma) / beta); });
  double terms = SumOver(input, [&](double x) { return std::log(1 + std::pow((x - gamma) / beta, alpha)); });
  return UnlessFault(n * std::log(alpha / beta) + (alpha - 1) * logs - 2 * terms);
}

// The lower bound type decides whether gamma is searched for or taken from the bound, and other
// types are refused. gamma lives in argument 0, so the separate shift is set to 0 whatever the
// outcome.
int16_t LoglogisticFitSample(const InputDataSet& input, FitResultRecord& result) {
  DistObject& dist = result.distribution;
  int16_t code = 0;
  switch (input.lowerBoundType) {
    case Unsure:
    case BoundedUnknown: code = LoglogisticFitShifted(input, result); break;
    case Fixed:
      result.estimationKind = 2;
      dist.arguments[0] = input.lowerBound;
      code = LoglogisticFitFixedShift(input, input.lowerBound, dist.arguments[1], dist.arguments[2]);
      break;
    default: code = TAILRIX_INCOMPATIBLE_BOUND_TYPE;
  }
  dist.shift = 0;
  return code;
}

int16_t LoglogisticCurveStart(const InputDataSet& input, DistObject& start, DistObject& steps) {
  const bool fixed = input.lowerBoundType == Fixed;
  start.arguments[0] = fixed ? input.lowerBound : input.dataMin;
  steps.arguments[0] = fixed ? 0 : 0.1 * input.stdDev;
  start.arguments[1] = input.stdDev;
  steps.arguments[1] = 0.1 * input.stdDev;
  start.arguments[2] = 2;
  steps.arguments[2] = 0.25;
  return 0;
}

}  // namespace tailrix
