// BetaGeneral (shapes on an interval whose ends are fixed or estimated) and Binomial.
#include <algorithm>
#include <array>
#include <limits>
#include <cmath>
#include <vector>

#include "families.h"
#include "fit_errors.h"

namespace tailrix {
namespace {

constexpr double kLargestShape = 100;

// The best point of a bound search.
struct BetaPoint {
  double min = NotAvailableValue, max = NotAvailableValue, alpha1 = NotAvailableValue, alpha2 = NotAvailableValue;
  double logL = NotAvailableValue;

  // Keeps the trial when it is the first valid one or better.
  void Offer(const BetaPoint& trial) {
    if (trial.logL == NotAvailableValue) return;
    if (logL == NotAvailableValue || trial.logL > logL) *this = trial;
  }
};

BetaPoint SolvedPoint(const InputDataSet& input, double a, double b, int16_t& code) {
  BetaPoint point{a, b};
  code = BetaGeneralSolveShapes(input, a, b, point.alpha1, point.alpha2);
  if (code == 0 && point.alpha2 != NotAvailableValue)
    point.logL = BetaGeneralLogL(input, point.alpha1, point.alpha2, a, b);
  return point;
}

// The likelihood of the shapes solved for (a, b); NotAvailableValue also for shapes beyond the family's
// limit of 100, which no fit returns.
double SolvedLogL(const InputDataSet& input, double a, double b) {
  int16_t code = 0;
  BetaPoint point = SolvedPoint(input, a, b, code);
  return point.alpha1 > kLargestShape || point.alpha2 > kLargestShape ? NotAvailableValue : point.logL;
}

// Writes the point into the result. A shape of 1 or less at an estimated end has the likelihood grow without
// bound towards the data's edge: no maximum exists there, and such a fit would stand above every proper one.
int16_t TakePoint(const BetaPoint& best, bool lowerEstimated, bool upperEstimated, FitResultRecord& result) {
  if ((lowerEstimated && best.alpha1 <= 1) || (upperEstimated && best.alpha2 <= 1)) return TAILRIX_CONVERGENCE_FAILED;
  DistObject& dist = result.distribution;
  dist.shift = 0;
  dist.arguments[0] = best.alpha1;
  dist.arguments[1] = best.alpha2;
  dist.arguments[2] = best.min;
  dist.arguments[3] = best.max;
  return 0;
}

// One estimated end: the search over that end, then the root of its likelihood equation.
int16_t FitOneEnd(const InputDataSet& input, FitResultRecord& result, bool upperEstimated) {
  result.estimationKind = 5;
  const double sd = input.stdDev, n = input.numSamples;
  const double fixedEnd = upperEstimated ? input.lowerBound : input.upperBound;
  if (upperEstimated ? fixedEnd >= input.dataMin : fixedEnd <= input.dataMax) return TAILRIX_CONVERGENCE_FAILED;
  auto bounds = [&](double end) { return upperEstimated ? std::pair{fixedEnd, end} : std::pair{end, fixedEnd}; };
  BetaPoint best;
  int16_t code = 0;
  constexpr int kSearchPoints = 100;
  int bestAt = -1;
  for (int k = 0; k < kSearchPoints; ++k) {
    double end = upperEstimated ? input.dataMax + k * 0.001 * sd : input.dataMin - k * 0.001 * sd;
    auto [a, b] = bounds(end);
    BetaPoint trial = SolvedPoint(input, a, b, code);
    if (code == TAILRIX_CANCELLED) return code;
    const double before = best.logL;
    best.Offer(trial);
    if (best.logL != before) bestAt = k;
  }
  bool refined = false;
  int16_t cancel = 0;
  if (best.logL != NotAvailableValue) {
    const double bestEnd = upperEstimated ? best.max : best.min;
    const double d = 0.1 * (upperEstimated ? bestEnd - input.dataMax : input.dataMin - bestEnd);
    BetaPoint last;
    double root = FindRoot(
        bestEnd - d, bestEnd + d, nullptr, sd * 1e-10,
        [&](double end) {
          if (upperEstimated ? end <= input.dataMax : end >= input.dataMin) return NotAvailableValue;
          auto [a, b] = bounds(end);
          int16_t solved = 0;
          last = SolvedPoint(input, a, b, solved);
          if (solved != 0 || last.alpha2 == NotAvailableValue) return NotAvailableValue;
          double sum =
              SumOver(input, [&](double x) { return upperEstimated ? (b - a) / (b - x) : (b - a) / (x - a); });
          double shape = upperEstimated ? last.alpha2 : last.alpha1;
          return UnlessFault((last.alpha1 + last.alpha2 - 1) / (shape - 1) - sum / n);
        },
        &cancel);
    if (cancel) return TAILRIX_CANCELLED;
    if (root != NotAvailableValue) {
      best = last;
      (upperEstimated ? best.max : best.min) = root;
      refined = true;
    } else {
      result.estimationKind = 4;
    }
  }
  // The search reaches a tenth of a standard deviation beyond the data, where the maximum of a large
  // sample seldom lies: of its point (when it is a proper fit) and the likelihood's own maximum over the
  // free end, the better.
  // An unrefined best at the search's last point is no maximum: the likelihood may go on rising beyond it
  // (to the shapes' limit, where the fit is refused).
  const double edge = upperEstimated ? input.dataMax : input.dataMin;
  const double ownShape = upperEstimated ? best.alpha2 : best.alpha1;
  const bool ownMaximum = refined || bestAt < kSearchPoints - 1;
  const double own = best.logL != NotAvailableValue && ownShape > 1 && ownMaximum
                         ? (upperEstimated ? best.max : best.min)
                         : NotAvailableValue;
  double end = BetterBeyondEdge(
      edge, upperEstimated ? 1 : -1, sd, own,
      [&](double e) {
        auto [a, b] = bounds(e);
        return SolvedLogL(input, a, b);
      },
      cancel);
  if (cancel) return TAILRIX_CANCELLED;
  if (end == NotAvailableValue) return TAILRIX_CONVERGENCE_FAILED;
  if (end != own) {
    auto [a, b] = bounds(end);
    best = SolvedPoint(input, a, b, code);
    result.estimationKind = 5;
  }
  return TakePoint(best, !upperEstimated, upperEstimated, result);
}

// Nelder-Mead uphill from a proper point over the logarithms of both ends' distances from the data, on the
// likelihood without the shapes' limit: the searches before it stop on grids and ridges that are no maximum.
// Where the climb passes the limit (a normal sample's likelihood rises towards the normal law) it stops
// there, and the fit is refused as the shapes' limit refuses it.
BetaPoint ClimbBothEnds(const InputDataSet& input, const BetaPoint& from, int16_t& cancel) {
  struct Vertex {
    double u, v;
    BetaPoint point;
  };
  auto at = [&](double u, double v) {
    int16_t code = 0;
    Vertex vertex{u, v, SolvedPoint(input, input.dataMin - std::exp(u), input.dataMax + std::exp(v), code)};
    if (!IsProperLogL(vertex.point.logL)) vertex.point.logL = -std::numeric_limits<double>::infinity();
    return vertex;
  };
  const double u = std::log(input.dataMin - from.min), v = std::log(from.max - input.dataMax);
  constexpr double step = 0.1;
  std::array<Vertex, 3> simplex{at(u, v), at(u + step, v), at(u, v + step)};
  auto higher = [](const Vertex& x, const Vertex& y) { return x.point.logL > y.point.logL; };
  for (int pass = 0; pass < 500; ++pass) {
    if (EscapeCancelRequested()) {
      cancel = 1;
      break;
    }
    std::sort(simplex.begin(), simplex.end(), higher);
    const Vertex &best = simplex[0], &worst = simplex[2];
    if (best.point.alpha1 > kLargestShape || best.point.alpha2 > kLargestShape) break;
    const double spread = best.point.logL - worst.point.logL;
    if (spread <= 1e-10 * std::max(1.0, std::fabs(best.point.logL)) &&
        std::max({std::fabs(simplex[1].u - best.u), std::fabs(worst.u - best.u), std::fabs(simplex[1].v - best.v),
                  std::fabs(worst.v - best.v)}) < 1e-9)
      break;
    const double cu = (simplex[0].u + simplex[1].u) / 2, cv = (simplex[0].v + simplex[1].v) / 2;
    auto toward = [&](double t) { return at(cu + t * (worst.u - cu), cv + t * (worst.v - cv)); };
    const Vertex reflected = toward(-1);
    if (higher(reflected, best)) {
      const Vertex expanded = toward(-2);
      simplex[2] = higher(expanded, reflected) ? expanded : reflected;
    } else if (higher(reflected, simplex[1])) {
      simplex[2] = reflected;
    } else {
      const Vertex contracted = higher(reflected, worst) ? toward(-0.5) : toward(0.5);
      if (higher(contracted, worst) && (higher(contracted, reflected) || !higher(reflected, worst))) {
        simplex[2] = contracted;
      } else {
        for (std::size_t i = 1; i < 3; ++i)
          simplex[i] = at((simplex[i].u + best.u) / 2, (simplex[i].v + best.v) / 2);
      }
    }
  }
  const Vertex& top = *std::min_element(simplex.begin(), simplex.end(), higher);  // the highest first
  return higher(top, Vertex{u, v, from}) || top.point.alpha1 > kLargestShape || top.point.alpha2 > kLargestShape
             ? top.point
             : from;
}

int16_t FitBothEnds(const InputDataSet& input, FitResultRecord& result) {
  result.estimationKind = 5;
  const double sd = input.stdDev;
  BetaPoint best;
  int16_t code = 0;
  for (int i = 1; i <= 7; ++i) {
    for (int j = 1; j <= 7; ++j) {
      BetaPoint trial = SolvedPoint(input, input.dataMin - i * 0.01 * sd, input.dataMax + j * 0.01 * sd, code);
      if (code == TAILRIX_CANCELLED) return code;
      best.Offer(trial);
    }
  }
  int16_t cancel = 0;
  if (best.logL != NotAvailableValue) {
    double a = best.min, b = best.max;
    int16_t failed = SimplexMaximize2(
        &a, &b, 0.001 * sd, 0.001 * sd, MinusInfinityValue, input.dataMin, input.dataMax, PlusInfinityValue, 1e-6,
        [&](double trialA, double trialB) {
          int16_t solved = 0;
          BetaPoint trial = SolvedPoint(input, trialA, trialB, solved);
          best.Offer(trial);
          return trial.logL;
        },
        &cancel);
    if (failed != 0) {
      if (cancel) return TAILRIX_CANCELLED;
      result.estimationKind = 4;
    }
  }
  // The grid and the simplex stay within a few hundredths of a standard deviation of the data and stop
  // short where the likelihood rises slowly: the likelihood's own maximum over both ends (for each minimum
  // the best maximum) is taken where it is better than their point or that point is no proper fit.
  const std::vector<double> grid = EdgeDistances(sd, 2);
  double profiled = 0;
  int16_t outer = 0;
  const double lowerDistance = MaximumOnGrid(
      grid,
      [&](double d) {
        double value = 0;
        int16_t inner = 0;
        const double a = input.dataMin - d;
        double upper = MaximumOnGrid(
            grid, [&](double e) { return SolvedLogL(input, a, input.dataMax + e); }, value, inner);
        if (inner) cancel = 1;
        return upper == NotAvailableValue ? NotAvailableValue : value;
      },
      profiled, outer);
  if (cancel || outer) return TAILRIX_CANCELLED;
  const bool ownProper = IsProperLogL(best.logL) && best.alpha1 > 1 && best.alpha2 > 1;
  if (lowerDistance != NotAvailableValue &&
      (!ownProper || profiled > best.logL + 1e-9 * std::max(1.0, std::fabs(best.logL)))) {
    const double a = input.dataMin - lowerDistance;
    double value = 0;
    const double upperDistance = MaximumOnGrid(
        grid, [&](double e) { return SolvedLogL(input, a, input.dataMax + e); }, value, cancel);
    if (cancel) return TAILRIX_CANCELLED;
    if (upperDistance != NotAvailableValue) {
      best = SolvedPoint(input, a, input.dataMax + upperDistance, code);
      result.estimationKind = 5;
    }
  }
  if (best.logL == NotAvailableValue) return TAILRIX_CONVERGENCE_FAILED;
  if (IsProperLogL(best.logL) && best.alpha1 > 1 && best.alpha2 > 1 && best.alpha1 <= kLargestShape &&
      best.alpha2 <= kLargestShape) {
    best = ClimbBothEnds(input, best, cancel);
    if (cancel) return TAILRIX_CANCELLED;
  }
  return TakePoint(best, true, true, result);
}

}  // namespace

double BetaGeneralLogL(const InputDataSet& input, double a1, double a2, double a, double b) {
  if (a >= b || a1 <= 0 || a2 <= 0 || input.dataMin < a || input.dataMax > b) return NotAvailableValue;
  if (input.dataMin == a) return a1 < 1 ? PlusInfinityValue : NotAvailableValue;
  if (input.dataMax == b) return a2 < 1 ? PlusInfinityValue : NotAvailableValue;
  return (a2 - 1) * SumOver(input, [&](double x) { return std::log(b - x); }) +
         (a1 - 1) * SumOver(input, [&](double x) { return std::log(x - a); }) -
         input.numSamples * (LogBeta(a1, a2) + (a1 + a2 - 1) * std::log(b - a));
}

int16_t BetaGeneralSolveShapes(const InputDataSet& input, double a, double b, double& alpha1, double& alpha2) {
  if (input.dataMin <= a || input.dataMax >= b) return TAILRIX_CONVERGENCE_FAILED;
  const double n = input.numSamples, width = std::log(b - a);
  const double g1 = SumOver(input, [&](double x) { return std::log(x - a); }) / n - width;
  const double g2 = SumOver(input, [&](double x) { return std::log(b - x); }) / n - width;
  int16_t cancel = 0;
  alpha2 = FindRoot(
      0.1, 4.0, nullptr, 1e-6,
      [&](double t) {
        if (t < 0) t = 1e-7;
        alpha1 = InverseDigamma(Digamma(t) + g1 - g2);
        return Digamma(t) - Digamma(alpha1 + t) - g2;
      },
      &cancel);
  return cancel ? TAILRIX_CANCELLED : 0;
}

int16_t BetaGeneralFitSample(const InputDataSet& input, FitResultRecord& result) {
  const bool lowerFixed = input.lowerBoundType == Fixed, upperFixed = input.upperBoundType == Fixed;
  int16_t code = 0;
  DistObject& dist = result.distribution;
  if (lowerFixed && upperFixed) {
    result.estimationKind = 2;
    dist.shift = 0;
    dist.arguments[2] = input.lowerBound;
    dist.arguments[3] = input.upperBound;
    code = BetaGeneralSolveShapes(input, input.lowerBound, input.upperBound, dist.arguments[0], dist.arguments[1]);
  } else if (lowerFixed || upperFixed) {
    code = FitOneEnd(input, result, lowerFixed);
  } else {
    code = FitBothEnds(input, result);
  }
  if (code == 0 && (dist.arguments[0] > kLargestShape || dist.arguments[1] > kLargestShape))
    return TAILRIX_CONVERGENCE_FAILED;
  return code;
}

int16_t BetaGeneralCurveStart(const InputDataSet& input, DistObject& start, DistObject& steps) {
  const bool lowerFixed = input.lowerBoundType == Fixed, upperFixed = input.upperBoundType == Fixed;
  start.arguments[0] = start.arguments[1] = 2.0;
  steps.arguments[0] = steps.arguments[1] = 0.1;
  start.arguments[2] = lowerFixed ? input.lowerBound : input.dataMin;
  steps.arguments[2] = lowerFixed ? 0 : 0.1 * input.stdDev;
  start.arguments[3] = upperFixed ? input.upperBound : input.dataMax;
  steps.arguments[3] = upperFixed ? 0 : 0.1 * input.stdDev;
  return 0;
}

double BinomialLogL(const InputDataSet& input, double n, double p) {
  if (input.dataMin < 0 || n < input.dataMax) return NotAvailableValue;
  double s = SumOver(input, [&](double x) { return LogGamma(n - x + 1) + LogGamma(x + 1); });
  return input.numSamples * (LogGamma(n + 1) + (n - input.mean) * std::log(1 - p) + input.mean * std::log(p)) - s;
}

int16_t BinomialFitSample(const InputDataSet& input, FitResultRecord& result) {
  result.estimationKind = 2;
  const double mean = input.mean, var = input.variance;
  if (mean <= var) return TAILRIX_DEGENERATE_MLE;
  // The upper end starts above the data maximum so that the bisection always closes.
  double lo = input.dataMax;
  double hi = std::max(std::floor((input.dataMax - 1) * mean / (1 - var / mean)) + 1, input.dataMax + 1);
  while (lo < hi) {
    double m = std::floor((lo + hi) / 2);
    if (BinomialLogL(input, m + 1, mean / (m + 1)) > BinomialLogL(input, m, mean / m))
      lo = m + 1;
    else
      hi = m;
  }
  result.distribution.shift = 0;
  result.distribution.arguments[0] = lo;
  result.distribution.arguments[1] = mean / lo;
  return 0;
}

}  // namespace tailrix
