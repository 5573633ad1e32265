// Chisq and Erlang: gamma distributions with a whole-number shape, fitted by the real-valued optimum and
// a comparison of the whole numbers on either side.
#include <cmath>

#include "families.h"
#include "fit_errors.h"

namespace tailrix {
namespace {

// Solves the likelihood equations for a real-valued shape, then refits and compares its
// whole-number neighbours. ChisqFitSample and ErlangFitSample pick the path from the lower bound
// type: a Fixed bound is used as the shift, while the two open types have the shift estimated too.
// The Erlang path first runs a full Gamma fit, whose shape supplies the two candidates; the Chisq
// path solves its own equations. NotAvailableValue marks a trial that could not be computed, so it
// must be tested before any arithmetic or comparison.
constexpr double kLargestNu = 32767;

// Setting the slope of the log-likelihood in s to zero gives nu = 2 + 1 / mean(1 / (x - s)). With
// distances 1 and 3 the mean reciprocal is 2/3, so nu is 3.5. The result exceeds 2 for every s
// below the data; at or above the minimum the reciprocals lose their meaning.
double ChisqNuAtShift(const InputDataSet& input, double s) {
  if (s >= input.dataMin) return NotAvailableValue;
  return 2 + 1 / (SumOver(input, [&](double x) { return 1 / (x - s); }) / input.numSamples);
}

int16_t ChisqFitFixedShift(const InputDataSet& input, FitResultRecord& result) {
  result.estimationKind = 2;
  const double s = input.lowerBound;
  // With the shift held, the likelihood in nu peaks where digamma(nu / 2) equals G, so G carries
  // all the sample contributes to the choice of nu.
  const double G = SumOver(input, [&](double x) { return std::log(x - s); }) / input.numSamples - std::log(2.0);
  const double c = std::floor(2 * InverseDigamma(G));
  double nu = c + 1;
  // The expression is the gain in log-likelihood per observation from c to c + 1. For G = 0 the
  // real optimum is about 2.92, so c is 2, the gain is about 0.12 and nu becomes 3. No gain keeps
  // c, and c = 0 goes straight to 1 because nu cannot be 0.
  if (c > 0 && !(G / 2 - LogGamma((c + 1) / 2) + LogGamma(c / 2) > 0)) nu = c;
  if (nu > kLargestNu) return TAILRIX_CONVERGENCE_FAILED;
  result.distribution.shift = s;
  result.distribution.arguments[0] = nu;
  return 0;
}

int16_t ChisqFitShift(const InputDataSet& input, FitResultRecord& result) {
  result.estimationKind = 2;
  const double sd = input.stdDev, n = input.numSamples;
  // Written from inside the root function below, so after the search it holds the nu of the last
  // shift tried. Another call of that function would overwrite it.
  double nu0 = NotAvailableValue;
  int16_t cancel = 0;
  // The root is the shift at which both likelihood equations, the one for s and the one for nu,
  // ask for the same nu.
  double s0 = FindRoot(
      input.dataMin - 0.001 * sd, input.dataMin - 0.0001 * sd, nullptr, 1e-6,
      [&](double s) {
        if (s >= input.dataMin) return NotAvailableValue;
        nu0 = ChisqNuAtShift(input, s);
        double nu2 = 2 * InverseDigamma(SumOver(input, [&](double x) { return std::log(x - s); }) / n - std::log(2.0));
        return nu0 - nu2;
      },
      &cancel);
  if (cancel) return TAILRIX_CANCELLED;
  if (s0 == NotAvailableValue) return TAILRIX_CONVERGENCE_FAILED;
  if (nu0 <= 2 || nu0 > kLargestNu) return TAILRIX_CONVERGENCE_FAILED;
  // d is negative because s0 lies below the data. With a minimum of 10 and s0 = 8, d is -1 and the
  // searches start from 9 and 7, so neither start point reaches the minimum.
  const double k = std::floor(nu0), d = (s0 - input.dataMin) / 2;
  auto shiftFor = [&](double nu, int16_t& cancelled) {
    // At nu = 2 the likelihood keeps rising with s up to the smallest value, so there is no
    // interior root to look for.
    if (nu == 2) return input.dataMin;
    return FindRoot(
        s0 - d, s0 + d, nullptr, 1e-6,
        [&](double s) {
          double at = ChisqNuAtShift(input, s);
          // The marker is passed on untouched; subtracting nu would turn it into an ordinary
          // number.
          return at == NotAvailableValue ? at : at - nu;
        },
        &cancelled);
  };
  double sA = shiftFor(k, cancel);
  if (cancel) return TAILRIX_CANCELLED;
  double LA = sA == NotAvailableValue ? NotAvailableValue : ChisqLogL(input, sA, k);
  double sB = shiftFor(k + 1, cancel);
  if (cancel) return TAILRIX_CANCELLED;
  double LB = sB == NotAvailableValue ? NotAvailableValue : ChisqLogL(input, sB, k + 1);
  if (LA == NotAvailableValue && LB == NotAvailableValue) return TAILRIX_CONVERGENCE_FAILED;
  DistObject& dist = result.distribution;
  const bool takeB = LA == NotAvailableValue || (LB != NotAvailableValue && LB >= LA);
  dist.shift = takeB ? sB : sA;
  dist.arguments[0] = takeB ? k + 1 : k;
  const double chosen = takeB ? LB : LA;
  // A third candidate from the moments: the variance of a Chisq is 2 nu and its mean is s + nu. A
  // mean of 12 and a variance of 8 give t = 8. It replaces the chosen fit only when strictly
  // better, and the estimation kind then changes to 4.
  const double t = input.mean - input.variance / 2;
  if (t < input.dataMin) {
    double nuT = std::floor(ChisqNuAtShift(input, t) + 0.5);
    if (nuT <= 1 || nuT > kLargestNu) return TAILRIX_CONVERGENCE_FAILED;
    double LT = ChisqLogL(input, t, nuT);
    if (LT != NotAvailableValue && LT > chosen) {
      dist.shift = t;
      dist.arguments[0] = nuT;
      result.estimationKind = 4;
    }
  }
  return 0;
}

// Chooses between shapes floor and floor + 1 (the upper one on a tie); both not available: -3017.
struct ErlangCandidate {
  // beta and shift count only once logL has been computed; a logL left at NotAvailableValue takes
  // the candidate out of the choice.
  double m, beta, shift, logL;
};

int16_t ChooseErlang(const ErlangCandidate& a, const ErlangCandidate& b, FitResultRecord& result) {
  const ErlangCandidate* chosen = nullptr;
  if (b.logL != NotAvailableValue && (a.logL == NotAvailableValue || b.logL >= a.logL))
    chosen = &b;
  else if (a.logL != NotAvailableValue)
    chosen = &a;
  if (chosen == nullptr) return TAILRIX_CONVERGENCE_FAILED;
  result.distribution.shift = chosen->shift;
  result.distribution.arguments[0] = chosen->m;
  result.distribution.arguments[1] = chosen->beta;
  return 0;
}

// For a held shape m the best scale satisfies mean - shift = m * beta, which leaves one unknown,
// beta. At m = 1 the density is exponential and the likelihood rises up to the smallest value, so
// the answer is direct.
int16_t ErlangShiftScale(const InputDataSet& input, double m, double& beta, double& shift) {
  if (!IsWholeNumber(m) || m < 1) return TAILRIX_DEGENERATE_MLE;
  const double sd = input.stdDev, n = input.numSamples;
  if (m == 1) {
    shift = input.dataMin;
    beta = input.mean - input.dataMin;
    return 0;
  }
  // The start points surround the moment estimate of the scale. Variance 16 and m = 4 give 2,
  // hence 1.6 and 2.4. For m above 100 the lower point would turn negative, hence the replacement.
  double b1 = std::sqrt(input.variance / m) - 0.1 * sd;
  if (b1 < 0) b1 = 0.05 * sd;
  double b2 = std::sqrt(input.variance / m) + 0.1 * sd;
  if (b2 < b1) b2 = 10 * b1;
  int16_t cancel = 0;
  beta = FindRoot(
      b1, b2, nullptr, sd * 1e-6,
      [&](double b) {
        return (m - 1) * b - n / SumOver(input, [&](double x) { return 1 / (x - input.mean + m * b); });
      },
      &cancel);
  if (cancel) return TAILRIX_CANCELLED;
  shift = beta == NotAvailableValue ? NotAvailableValue : input.mean - m * beta;
  if (!(shift < input.dataMin)) shift = NotAvailableValue;
  // The start points can lie below the least scale that keeps the shift below the data, (mean - min)/m:
  // of the root and the likelihood's own maximum over the shift, the better.
  shift = BetterBeyondEdge(
      input.dataMin, -1, sd, shift, [&](double s) { return ErlangLogL(input, s, m, (input.mean - s) / m); }, cancel);
  if (cancel) return TAILRIX_CANCELLED;
  if (shift == NotAvailableValue) return TAILRIX_CONVERGENCE_FAILED;
  // The shift may have come from the edge search instead of the root, so beta is derived again to
  // keep mean - shift = m * beta.
  beta = (input.mean - shift) / m;
  return 0;
}

}  // namespace

double ChisqLogL(const InputDataSet& input, double s, double nu) {
  if (input.dataMin < s || !IsWholeNumber(nu) || nu < 1) return NotAvailableValue;
  const double n = input.numSamples;
  // Must precede the test for s equal to the minimum: at nu = 2 the log term has weight zero and
  // the likelihood stays finite there. For nu = 1 the density is unbounded at that point, and for
  // larger nu it is zero.
  if (nu == 2) return UnlessFault(-n * (0.5 * (input.mean - s) + std::log(2.0)));
  if (input.dataMin == s) return nu == 1 ? PlusInfinityValue : NotAvailableValue;
  return UnlessFault((nu / 2 - 1) * SumOver(input, [&](double x) { return std::log(x - s); }) -
                     n * (LogGamma(nu / 2) + (input.mean - s) / 2 + nu * std::log(2.0) / 2));
}

int16_t ChisqFitSample(const InputDataSet& input, FitResultRecord& result) {
  switch (input.lowerBoundType) {
    case Fixed: return ChisqFitFixedShift(input, result);
    case Unsure:
    case BoundedUnknown: return ChisqFitShift(input, result);
    default: return TAILRIX_INCOMPATIBLE_BOUND_TYPE;
  }
}

double ErlangLogL(const InputDataSet& input, double s, double m, double beta) {
  if (m <= 0 || !IsWholeNumber(m)) return NotAvailableValue;
  return GammaLogL(input, s, m, beta);
}

int16_t ErlangFitSample(const InputDataSet& input, FitResultRecord& result) {
  const int16_t lower = input.lowerBoundType;
  if (lower != Fixed && lower != Unsure && lower != BoundedUnknown) return TAILRIX_INCOMPATIBLE_BOUND_TYPE;
  result.estimationKind = 2;
  // A separate record keeps the intermediate Gamma parameters out of the caller's result until a
  // shape is chosen.
  FitResultRecord gamma;
  gamma.Init(13, 1.0);
  int16_t code = GammaFitSample(input, gamma);
  result.estimationKind = 2;
  if (code != 0) return code;
  const double alpha = gamma.distribution.arguments[0], m0 = std::floor(alpha);
  if (lower == Fixed) {
    const double s = input.lowerBound;
    ErlangCandidate a{m0, NotAvailableValue, s, NotAvailableValue};
    // A shape below 1 forms no candidate below it (nor a division by zero that fails the fit).
    if (m0 != 0) {
      // With shift and shape held, the best scale is (mean - s) / shape. Mean 10, s = 1 and alpha
      // = 2.6 compare shape 2 with scale 4.5 against shape 3 with scale 3.
      a.beta = (input.mean - s) / m0;
      a.logL = ErlangLogL(input, s, a.m, a.beta);
    }
    ErlangCandidate b{m0 + 1, (input.mean - s) / (m0 + 1), s, NotAvailableValue};
    b.logL = ErlangLogL(input, s, b.m, b.beta);
    return ChooseErlang(a, b, result);
  }
  // A Gamma fit that lands on a whole shape is already an Erlang fit, so only the id changes, and
  // it is set after the copy.
  if (IsWholeNumber(alpha)) {
    result.distribution.Assign(gamma.distribution);
    result.distribution.id = 10;
    return 0;
  }
  ErlangCandidate candidates[2] = {{m0, 0, 0, NotAvailableValue}, {m0 + 1, 0, 0, NotAvailableValue}};
  for (ErlangCandidate& candidate : candidates) {
    code = ErlangShiftScale(input, candidate.m, candidate.beta, candidate.shift);
    // Only a cancel ends the loop. Any other failure, such as a shape of 0, leaves this candidate
    // without a likelihood and lets the other one win.
    if (code == TAILRIX_CANCELLED) return code;
    if (code == 0) candidate.logL = ErlangLogL(input, candidate.shift, candidate.m, candidate.beta);
  }
  return ChooseErlang(candidates[0], candidates[1], result);
}

}  // namespace tailrix
