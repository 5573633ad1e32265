// Triang: for each trial mode the likelihood limits follow from smooth equations; the mode comes from a
// grid over the sample's percentiles and a shrinking step search.
#include <cmath>

#include "families.h"
#include "fit_errors.h"

namespace tailrix {
namespace {

// Root of a one-sided limit equation; A or B receives the root also when there is none. The start points
// lie within a tenth of a standard deviation of the data edge, while the limit of a large sample often
// lies far beyond it: when they find no root, the limit is where the likelihood (logLAt) is largest beyond
// the edge (in direction 1 above it, -1 below it).
int16_t SolveLimit(double a, double b, double tolerance, const RootFunction& f, double edge, double direction,
                   double sd, const RootFunction& logLAt, double& limit) {
  int16_t cancel = 0;
  limit = FindRoot(a, b, nullptr, tolerance, f, &cancel);
  // Checked before the fallback, so that a cancelled search is not mistaken for an equation
  // without a root.
  if (cancel) return TAILRIX_CANCELLED;
  if (limit == NotAvailableValue) limit = BetterBeyondEdge(edge, direction, sd, NotAvailableValue, logLAt, cancel);
  if (cancel) return TAILRIX_CANCELLED;
  return limit == NotAvailableValue ? TAILRIX_CONVERGENCE_FAILED : 0;
}

}  // namespace

double TriangLogL(const InputDataSet& input, double A, double c, double B) {
  if (A > input.dataMin || B < input.dataMax || c < A || c > B) return NotAvailableValue;
  // A value on a limit has zero density unless the mode sits there too, where the density is at
  // its peak.
  if ((A == input.dataMin && c != A) || (B == input.dataMax && c != B)) return NotAvailableValue;
  double sum = 0, nL = 0, nR = 0;
  ForEachValue(input, [&](double x, double w) {
    // A mode on the upper limit puts all values on the left side, and a mode on the lower limit
    // all on the right, so the side of zero width is not used. A value equal to an inner mode goes
    // right, though both sides give it the same density.
    if ((x < c && c != A) || c == B) {
      sum += w * std::log(x - A);
      nL += w;
    } else {
      sum += w * std::log(B - x);
      nR += w;
    }
  });
  // With limits 0 and 2, mode 1 and values 0.5 and 1.5, the first term is 2 ln 1 = 0 and the sum 2
  // ln 0.5, so the result is -1.386.
  double value = input.numSamples * std::log(2 / (B - A)) + sum;
  if (nL > 0) value -= nL * std::log(c - A);
  if (nR > 0) value -= nR * std::log(B - c);
  return UnlessFault(value);
}

// Finds the limits that maximize the likelihood for a mode held at c. A and B are also inputs:
// when both limits are free, usable values from an earlier call serve as the Newton start, so
// callers must initialize them.
int16_t TriangFitGivenMode(const InputDataSet& input, double c, double& A, double& B) {
  const double sd = input.stdDev, n = input.numSamples, lo = input.dataMin, hi = input.dataMax;
  const bool lowerFixed = input.lowerBoundType == Fixed, upperFixed = input.upperBoundType == Fixed;
  auto maxEquationFixedMin = [&](double b) {
    if (b <= hi) return NotAvailableValue;
    double sum = 0, nR = 0;
    ForEachValue(input, [&](double x, double w) {
      if (x > c) {
        sum += w / (b - x);
        nR += w;
      }
    });
    // The derivative of the log-likelihood by the upper limit. Values equal to c can be left out
    // because their 1 / (b - x) cancels against their share of nR / (b - c).
    return UnlessFault(sum - n / (b - A) - nR / (b - c));
  };
  auto minEquationFixedMax = [&](double a) {
    if (a >= lo) return NotAvailableValue;
    double sum = 0, nL = 0;
    ForEachValue(input, [&](double x, double w) {
      if (x < c) {
        sum += w / (x - a);
        nL += w;
      }
    });
    return UnlessFault(sum - n / (B - a) - nL / (c - a));
  };
  auto maxEquationAtMin = [&](double b) {
    if (b <= hi) return NotAvailableValue;
    // With the mode on the minimum the density is 2 (b - x) / (b - lo)^2. Setting the slope to
    // zero and scaling it gives this dimensionless form, and minEquationAtMax mirrors it.
    return UnlessFault((b - lo) * SumOver(input, [&](double x) { return 1 / (b - x); }) / (2 * n) - 1);
  };
  auto minEquationAtMax = [&](double a) {
    if (a >= lo) return NotAvailableValue;
    return UnlessFault((hi - a) * SumOver(input, [&](double x) { return 1 / (x - a); }) / (2 * n) - 1);
  };
  if (lowerFixed && upperFixed) {
    A = input.lowerBound;
    B = input.upperBound;
    return 0;
  }
  if (lowerFixed) {
    // Must be set before the solve, because the equation and the likelihood both read A by
    // reference.
    A = input.lowerBound;
    if (c == hi) {
      B = hi;
      return 0;
    }
    return SolveLimit(hi + 0.001 * sd, hi + 0.1 * sd, 1e-6 * sd, maxEquationFixedMin, hi, 1, sd,
                      [&](double b) { return TriangLogL(input, A, c, b); }, B);
  }
  if (upperFixed) {
    B = input.upperBound;
    if (c == lo) {
      A = lo;
      return 0;
    }
    return SolveLimit(lo - 0.1 * sd, lo - 0.001 * sd, 1e-6 * sd, minEquationFixedMax, lo, -1, sd,
                      [&](double a) { return TriangLogL(input, a, c, B); }, A);
  }
  // Limits left on the data edge by a call with the mode at an end fail this test, so the next
  // call starts afresh just outside the data.
  if (!(A != NotAvailableValue && A < lo && B != NotAvailableValue && B > hi)) {
    A = lo - 0.001 * sd;
    B = hi + 0.001 * sd;
  }
  if (c == lo) {
    A = lo;
    return SolveLimit(hi + 0.001 * sd, hi + 0.1 * sd, 1e-6 * sd, maxEquationAtMin, hi, 1, sd,
                      [&](double b) { return TriangLogL(input, lo, c, b); }, B);
  }
  if (c == hi) {
    B = hi;
    return SolveLimit(lo - 0.1 * sd, lo - 0.001 * sd, 1e-6 * sd, minEquationAtMax, lo, -1, sd,
                      [&](double a) { return TriangLogL(input, a, c, hi); }, A);
  }
  for (int step = 0;; ++step) {
    if (EscapeCancelRequested()) return TAILRIX_CANCELLED;
    if (step > 50 || A > lo || B < hi) return TAILRIX_CONVERGENCE_FAILED;
    double S1 = 0, S2 = 0, T1 = 0, T2 = 0, nL = 0, nR = 0;
    ForEachValue(input, [&](double x, double w) {
      if (x < c) {
        S1 += w / (x - A);
        S2 += w / ((x - A) * (x - A));
        nL += w;
      } else {
        T1 += w / (B - x);
        T2 += w / ((B - x) * (B - x));
        nR += w;
      }
    });
    double W = B - A, dA = c - A, dB = B - c;
    // gA and gB are the slopes of the mean log-likelihood in A and B, followed by its second
    // derivatives. The limits meet only through the width W, hence the simple hAB.
    double gA = nL / (n * dA) + 1 / W - S1 / n;
    double gB = T1 / n - nR / (n * dB) - 1 / W;
    double hAA = nL / (n * dA * dA) + 1 / (W * W) - S2 / n;
    double hBB = nR / (n * dB * dB) + 1 / (W * W) - T2 / n;
    double hAB = -1 / (W * W);
    double det = hAA * hBB - hAB * hAB;
    double DA = (hBB * gA - hAB * gB) / det;
    double DB = (hAA * gB - hAB * gA) / det;
    if (FPErrorOccurred()) return TAILRIX_MATH_ERROR;
    // Takes half the Newton step, so close to the solution the remaining error roughly halves with
    // each pass.
    double nextA = A - DA / 2;
    // Keeps the limit outside the data when the step crosses the edge. With lo = 0, A = -0.1 and
    // DA = -0.6 the half step would land on 0.2, so A becomes -0.06 instead.
    if (!(nextA < lo)) nextA = lo - 0.1 * std::fabs(DA);
    double nextB = B - DB / 2;
    if (!(nextB > hi)) nextB = hi + 0.1 * std::fabs(DB);
    if (nextA < lo - 2 * input.dataRange || nextB > hi + 2 * input.dataRange) return TAILRIX_CONVERGENCE_FAILED;
    A = nextA;
    B = nextB;
    // Tests the full steps, not the halved ones just applied.
    if (std::fabs(DA) < 1e-6 * sd && std::fabs(DB) < 1e-6 * sd) return 0;
  }
}

int16_t TriangFitSample(const InputDataSet& input, FitResultRecord& result) {
  result.estimationKind = 4;
  double best = NotAvailableValue, bestA = NotAvailableValue, bestB = NotAvailableValue, bestC = NotAvailableValue;
  // Declared outside the loop so that the limits found for one percentile can start the next.
  // NotAvailableValue forces fresh starts the first time.
  double A = NotAvailableValue, B = NotAvailableValue;
  for (int k = 0; k <= 100; ++k) {
    if (EscapeCancelRequested()) return TAILRIX_CANCELLED;
    double c = InputQuantile(input, k * 0.01);
    int16_t code = TriangFitGivenMode(input, c, A, B);
    if (code == TAILRIX_CANCELLED) return code;
    // A mode without a solution is just skipped, and the fit fails only if no percentile gives a
    // likelihood.
    if (code != 0) continue;
    double value = TriangLogL(input, A, c, B);
    if (value == NotAvailableValue) continue;
    if (best == NotAvailableValue || value > best) {
      best = value;
      bestA = A;
      bestB = B;
      bestC = c;
    }
  }
  if (best == NotAvailableValue) return TAILRIX_CONVERGENCE_FAILED;
  double h = input.dataRange * 0.01;
  for (int pass = 0; pass < 20; ++pass) {
    if (EscapeCancelRequested()) return TAILRIX_CANCELLED;
    double c = bestC + h;
    // Each trial starts from the best limits, not from those of a rejected mode.
    A = bestA;
    B = bestB;
    if (c < input.dataMin || c > input.dataMax) {
      // Turns back with half the step when the trial mode leaves the data, which also uses up one
      // of the 20 passes.
      h = -h / 2;
      continue;
    }
    int16_t code = TriangFitGivenMode(input, c, A, B);
    if (code == TAILRIX_CANCELLED) return code;
    // Failure here ends only the refinement, and the best mode so far is still returned.
    if (code != 0) break;
    double value = TriangLogL(input, A, c, B);
    if (value == NotAvailableValue) break;
    if (value > best) {
      best = value;
      bestA = A;
      bestB = B;
      bestC = c;
      h = h / 2;
    } else {
      // A failed step to the right is tried to the left at the same size, and a failed step to the
      // left goes right at half size. From h = 0.1 two failures give -0.1 and then 0.05.
      h = h > 0 ? -h : -h / 2;
    }
  }
  result.distribution.shift = 0;
  result.distribution.arguments[0] = bestA;
  // The argument order is minimum, mode, maximum, as TriangCurveStart also assumes.
  result.distribution.arguments[1] = bestC;
  result.distribution.arguments[2] = bestB;
  return 0;
}

int16_t TriangCurveStart(const InputDataSet& input, DistObject& start, DistObject& steps) {
  const bool lowerFixed = input.lowerBoundType == Fixed, upperFixed = input.upperBoundType == Fixed;
  start.arguments[0] = lowerFixed ? input.lowerBound : input.dataMin;
  steps.arguments[0] = lowerFixed ? 0 : 0.1 * input.stdDev;
  // The mode starts at the observed peak when there is one and otherwise at the mean. It gets a
  // nonzero step even when both limits are fixed, provided the data have spread.
  start.arguments[1] = input.mode == NotAvailableValue ? input.mean : input.mode;
  steps.arguments[1] = 0.1 * input.stdDev;
  start.arguments[2] = upperFixed ? input.upperBound : input.dataMax;
  steps.arguments[2] = upperFixed ? 0 : 0.1 * input.stdDev;
  return 0;
}

}  // namespace tailrix
