// Geomet, Hypergeo, IntUniform, Negbin and Poisson: counted samples of whole numbers.
#include <algorithm>
#include <cmath>

#include "families.h"
#include "fit_errors.h"

namespace tailrix {

// Estimates the parameters of count distributions and evaluates their log-likelihoods. Geomet,
// IntUniform and Poisson have direct answers from the mean or the extremes, while Negbin and
// Hypergeo search over their own likelihood function. Those functions answer NotAvailableValue for
// parameters that cannot have produced the sample, and the Hypergeo search relies on that to drop
// impossible combinations.
double GeometLogL(const InputDataSet& input, double p) {
  if (p <= 0 || p >= 1 || input.dataMin < 0) return NotAvailableValue;
  return UnlessFault(input.numSamples * (input.mean * std::log(1 - p) + std::log(p)));
}

int16_t GeometFitSample(const InputDataSet& input, FitResultRecord& result) {
  result.distribution.shift = 0;
  result.estimationKind = 2;
  // The likelihood peaks at this p; a mean of 3 gives 0.25.
  result.distribution.arguments[0] = 1 / (input.mean + 1);
  return 0;
}

double HypergeoLogL(const InputDataSet& input, double n, double D, double M) {
  if (input.dataMin < 0 || n <= 0 || M <= 0 || D < 0 || D < input.dataMax || M < D || n < input.dataMax ||
      n + D - M > input.dataMin || M < n)
    return NotAvailableValue;
  const double N = input.numSamples;
  // The terms without x are computed once and multiplied by the sample size. The whole expression
  // is unchanged when n and D trade places.
  double fixed = LogGamma(D + 1) + LogGamma(M - D + 1) + LogGamma(M - n + 1) + LogGamma(n + 1) - LogGamma(M + 1);
  double varying = SumOver(input, [&](double x) {
    return LogGamma(x + 1) + LogGamma(D - x + 1) + LogGamma(n - x + 1) + LogGamma(M - D - n + x + 1);
  });
  return N * fixed - varying;
}

int16_t HypergeoFitSample(const InputDataSet& input, FitResultRecord& result) {
  result.estimationKind = 4;
  if (input.dataMin < 0) return TAILRIX_DEGENERATE_MLE;
  double best = MinusInfinityValue;
  double bestM = 0, bestN = 0, bestD = 0;
  // The smallest M that leaves room for n: for data from 2 to 5 it is 8, where n can only be 5.
  const double M0 = std::ceil(input.dataMax + input.dataRange);
  // Steps are 1 below M = 100 and then grow to roughly one percent, such as 3 at M = 250.
  for (double M = M0; M <= 32767; M += std::floor(M / 100) + 1) {
    // Gives up once M exceeds three times the best M so far; bestM = 0 means nothing has been
    // found yet.
    if (bestM != 0 && M - bestM > 2 * bestM) break;
    const double nLo = std::ceil(input.dataMax), nHi = M - std::ceil(input.dataRange);
    if (nLo > nHi) continue;
    // Limits each M to at most 33 values of n: a span of 100 gives step 4 and 26 values.
    const double step = std::trunc((nHi - nLo) / 32) + 1;
    for (double n = nLo; n <= nHi; n += step) {
      if (EscapeCancelRequested()) return TAILRIX_CANCELLED;
      const double DHi = std::ceil(input.dataMin) + M - n;
      auto consider = [&](double D) {
        double value = HypergeoLogL(input, n, D, M);
        if (value == NotAvailableValue || !(value > best)) return;
        best = value;
        bestM = M;
        // Swapping n and D leaves the likelihood the same, so the smaller is stored first to give
        // one form of the answer.
        bestN = std::min(n, D);
        bestD = std::max(n, D);
      };
      if (M - M0 <= 10 || DHi - n <= 2) {
        for (double D = n; D <= DHi; ++D) consider(D);
      } else {
        // Trying every D would be slow here, so one is derived from the mean n * D / M: M = 100,
        // mean 2 and n = 10 give 20.
        consider(std::floor((M + 1) * input.mean / n));
      }
    }
  }
  result.distribution.shift = 0;
  result.distribution.arguments[0] = bestN;
  result.distribution.arguments[1] = bestD;
  result.distribution.arguments[2] = bestM;
  return 0;
}

double IntUniformLogL(const InputDataSet& input, double min, double max) {
  if (min > input.dataMin || max < input.dataMax) return NotAvailableValue;
  // Counts the whole numbers inside the bounds: 1.5 to 4.2 holds 2, 3 and 4, so the count is 3.
  return -input.numSamples * std::log(std::floor(max) - std::ceil(min) + 1);
}

int16_t IntUniformFitSample(const InputDataSet& input, FitResultRecord& result) {
  result.distribution.shift = 0;
  result.distribution.arguments[0] = input.dataMin;
  result.distribution.arguments[1] = input.dataMax;
  return 0;
}

double NegbinLogL(const InputDataSet& input, double s, double p) {
  if (input.dataMin < 0 || !IsWholeNumber(s) || s < 1 || p <= 0 || p >= 1) return NotAvailableValue;
  double terms = SumOver(input, [&](double x) { return LogGamma(s + x) - LogGamma(x + 1); });
  return terms + input.numSamples * (input.mean * std::log(1 - p) + s * std::log(p) - LogGamma(s));
}

int16_t NegbinFitSample(const InputDataSet& input, FitResultRecord& result) {
  result.estimationKind = 2;
  // A Negbin variance is mean / p and so exceeds the mean; other samples have no finite best s.
  if (input.dataMin < 0 || input.variance <= input.mean) return TAILRIX_DEGENERATE_MLE;
  double lo = 1, hi = 32768;
  // For a given s the best p is s / (s + mean), which reduces the search to one dimension.
  auto profile = [&](double s) { return NegbinLogL(input, s, s / (s + input.mean)); };
  while (lo != hi) {
    if (EscapeCancelRequested()) return TAILRIX_CANCELLED;
    double m = std::floor((lo + hi) / 2);
    // Bisects on whether the likelihood still rises from m to m + 1, which needs a profile with a
    // single peak. On equal values the search moves up.
    if (profile(m + 1) < profile(m))
      hi = m;
    else
      lo = m + 1;
  }
  // Reaching the upper end means the likelihood was still not falling at 32767, so no peak was
  // found.
  if (hi == 32768) return TAILRIX_CONVERGENCE_FAILED;
  result.distribution.shift = 0;
  result.distribution.arguments[0] = lo;
  result.distribution.arguments[1] = lo / (lo + input.mean);
  return 0;
}

double PoissonLogL(const InputDataSet& input, double lambda) {
  if (input.dataMin < 0) return NotAvailableValue;
  // LogGamma(x + 1) is the logarithm of x factorial; it does not depend on lambda, so the mean
  // alone decides the fit below.
  return UnlessFault(input.numSamples * (input.mean * std::log(lambda) - lambda) -
                     SumOver(input, [](double x) { return LogGamma(x + 1); }));
}

int16_t PoissonFitSample(const InputDataSet& input, FitResultRecord& result) {
  if (input.dataMin < 0) return TAILRIX_DEGENERATE_MLE;
  result.distribution.shift = 0;
  result.distribution.arguments[0] = input.mean;
  return 0;
}

}  // namespace tailrix
