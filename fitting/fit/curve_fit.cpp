// Curve-data fitting by the downhill simplex of Nelder and Mead.
#include "curve_fit.h"

#include <cfenv>
#include <cmath>

#include "fit_driver.h"
#include "fit_errors.h"
#include "numerics.h"

namespace tailrix {
namespace {

// Fits a distribution to curve points by moving only the parameters that were given a nonzero
// step. The drivers fetch start values and steps, NelderMeadDriver packs the free parameters into
// simplex vertices, and NelderMead ranks the vertices by the error CurveFitError returns. Chisq
// and Erlang run this up to three times: once with a real-valued shape, then with the shape held
// at whole numbers. A result record receives its distribution only after a successful search.
constexpr int16_t kShiftSlot = -1;
// Tested once per round, so the count can end slightly above it. The evaluations of the initial
// vertices are not counted.
constexpr int kMaxEvaluations = 1000;

// Slots from 0 up index the arguments, so the shift needs a number outside that range.
void SetSlot(DistObject& distribution, int16_t slot, double value) {
  if (slot == kShiftSlot)
    distribution.shift = value;
  else
    distribution.arguments[slot] = value;
}

double GetSlot(const DistObject& distribution, int16_t slot) {
  return slot == kShiftSlot ? distribution.shift : distribution.arguments[slot];
}

// The Chisq and Erlang curve fits: a Gamma fit, then the whole-number shapes on either side of its shape,
// each refined with the shape held, and the better of the two (the upper one on a tie).
int16_t IntegerShapeCurveFit(const InputDataSet& input, FitResultRecord& result, int16_t id) {
  result.estimationKind = CurveFitted;
  DistObject start, steps;
  int16_t code = GetCurveFitStart(13, input, start, steps);
  if (code != 0) return code;
  const bool chisq = id == 5;
  if (chisq) {
    // A Chisq is a gamma with scale 2; the zero step keeps the scale there in every later run.
    start.arguments[1] = 2.0;
    steps.arguments[1] = 0;
  }
  code = NelderMeadDriver(input, start, steps);
  if (code != 0) return code;
  const double alpha = start.arguments[0];
  // Set only after the first run, which has to move the shape. The candidate lambda sees the
  // change because it captures steps by reference.
  steps.arguments[0] = 0;
  // The gamma shape is nu / 2, so alpha = 2.3 means nu = 4.6 and the candidates 4 and 5.
  const double shape = chisq ? 2 * alpha : alpha;
  auto candidate = [&](double whole, double& error) {
    DistObject trial;
    trial.Assign(start);
    trial.id = id;
    trial.arguments[0] = whole;
    if (NelderMeadDriver(input, trial, steps) == 0) error = CurveFitError(input, trial);
    return trial;
  };
  double errFloor = NotAvailableValue, errCeil = NotAvailableValue;
  DistObject floorFit;
  // The guard keeps the lower candidate at 1 or more. An alpha of 0.4 for Chisq gives 0.8, whose
  // floor would be no valid shape.
  if (alpha > (chisq ? 0.5 : 1.0)) floorFit = candidate(std::floor(shape), errFloor);
  DistObject ceilFit = candidate(std::ceil(shape), errCeil);
  if (errFloor == NotAvailableValue && errCeil == NotAvailableValue) return TAILRIX_CONVERGENCE_FAILED;
  result.distribution.Assign(errCeil <= errFloor ? ceilFit : floorFit);
  return 0;
}

}  // namespace

double CurveFitError(const InputDataSet& input, const DistObject& distribution) {
  const int16_t mode = input.dataType == DensityCurve ? kModeDensity : kModeCumulative;
  double sum = 0;
  for (const CurvePoint& point : input.curve) {
    double v = 0;
    if (distribution.Evaluate(mode, point.x, v) != 0) return NotAvailableValue;
    // Cleared after Evaluate, so the two tests below see only flags raised by the squaring.
    std::feclearexcept(FE_ALL_EXCEPT);
    double e = (v - point.y) * (v - point.y);
    if (FPOverflowOccurred()) {
      sum = PlusInfinityValue;
      ResetFloatingPoint();
      break;
    }
    // A square too small to represent counts as zero, yet its point stays in the divisor.
    if (FPUnderflowOccurred()) {
      ResetFloatingPoint();
      continue;
    }
    sum += e;
  }
  return sum / static_cast<double>(input.curve.size());
}

// Needs at least two vertices, and reshapes them in place even when it ends with an error code.
int16_t NelderMead(std::vector<std::vector<double>>& p, double ftol,
                   const std::function<double(const std::vector<double>&)>& f) {
  const std::size_t nvertices = p.size();
  const std::size_t nvar = nvertices - 1;
  std::vector<double> y(nvertices), psum(nvar, 0.0), trial(nvar);
  for (std::size_t i = 0; i < nvertices; ++i) y[i] = f(p[i]);
  auto sums = [&] {
    for (std::size_t j = 0; j < nvar; ++j) {
      psum[j] = 0;
      for (const auto& vertex : p) psum[j] += vertex[j];
    }
  };
  sums();
  auto tryPoint = [&](std::size_t ihi, double fac) {
    // Places the trial on the line through the worst vertex and the centroid of the others: -1
    // reflects, 0.5 halves the distance, 2 doubles it. With one variable, worst 4 and other 1,
    // reflection gives 5 * 2 - 4 * 3 = -2.
    double fac1 = (1 - fac) / static_cast<double>(nvar);
    double fac2 = fac1 - fac;
    for (std::size_t j = 0; j < nvar; ++j) trial[j] = psum[j] * fac1 - p[ihi][j] * fac2;
    double t = f(trial);
    if (t < y[ihi]) {
      y[ihi] = t;
      for (std::size_t j = 0; j < nvar; ++j) {
        // The sum must be adjusted before the vertex is overwritten, as it needs the old
        // coordinate.
        psum[j] += trial[j] - p[ihi][j];
        p[ihi][j] = trial[j];
      }
    }
    return t;
  };
  int counter = 0;
  for (;;) {
    if (EscapeCancelRequested()) return TAILRIX_CANCELLED;
    std::size_t ilo = 0, ihi = 0, inhi = 1;
    if (y[0] > y[1]) {
      ihi = 0;
      inhi = 1;
    } else {
      ihi = 1;
      inhi = 0;
    }
    for (std::size_t i = 0; i < nvertices; ++i) {
      if (y[i] <= y[ilo]) ilo = i;
      if (y[i] > y[ihi]) {
        inhi = ihi;
        ihi = i;
      } else if (y[i] > y[inhi] && i != ihi) {
        inhi = i;
      }
    }
    double spread = std::fabs(y[ihi]) + std::fabs(y[ilo]);
    // Errors of 1 and 1.00005 have a relative spread of 0.00005, which passes a tolerance of
    // 0.0001. The test for spread above 0 avoids 0 / 0, and the second condition ends a perfect
    // fit.
    if ((spread > 0 && 2 * std::fabs(y[ihi] - y[ilo]) / spread < ftol) || y[ilo] < 1e-16) {
      std::swap(p[0], p[ilo]);
      std::swap(y[0], y[ilo]);
      return static_cast<int16_t>(counter);
    }
    if (counter >= kMaxEvaluations) return TAILRIX_CONVERGENCE_FAILED;
    // Charges for two evaluations in advance; a round that needs only the reflection gives one
    // back below.
    counter += 2;
    double t = tryPoint(ihi, -1.0);
    if (t <= y[ilo]) {
      tryPoint(ihi, 2.0);
    } else if (t >= y[inhi]) {
      // Read after the reflection, which may already have replaced the worst vertex.
      double saved = y[ihi];
      t = tryPoint(ihi, 0.5);
      if (t >= saved) {
        // When contraction does not help, every vertex but the best moves halfway towards it, so
        // the running sums must be rebuilt.
        for (std::size_t i = 0; i < nvertices; ++i) {
          if (i == ilo) continue;
          for (std::size_t j = 0; j < nvar; ++j) p[i][j] = 0.5 * (p[i][j] + p[ilo][j]);
          y[i] = f(p[i]);
        }
        counter += static_cast<int>(nvar);
        sums();
      }
    } else {
      counter -= 1;
    }
  }
}

int16_t NelderMeadDriver(const InputDataSet& input, DistObject& start, const DistObject& steps) {
  std::vector<int16_t> slots;
  if (steps.shift != 0) slots.push_back(kShiftSlot);
  for (int16_t i = 0; i < 5; ++i)
    if (steps.arguments[i] != 0) slots.push_back(i);
  if (slots.empty()) return 0;
  DistObject work;
  work.Assign(start);
  const std::size_t nvar = slots.size();
  std::vector<std::vector<double>> simplex(nvar + 1, std::vector<double>(nvar));
  for (std::size_t j = 0; j < nvar; ++j) {
    for (auto& vertex : simplex) vertex[j] = GetSlot(start, slots[j]);
    // Vertex 0 is the start itself and each other vertex moves one parameter by its step: start
    // (2, 3) with steps (0.5, 1) gives (2, 3), (2.5, 3) and (2, 4).
    simplex[j + 1][j] += GetSlot(steps, slots[j]);
  }
  int16_t code = NelderMead(simplex, 0.0001, [&](const std::vector<double>& vertex) {
    for (std::size_t j = 0; j < nvar; ++j) SetSlot(work, slots[j], vertex[j]);
    return CurveFitError(input, work);
  });
  // Codes from 0 up are evaluation counts. On a negative code start keeps its old values.
  if (code < 0) return code;
  for (std::size_t j = 0; j < nvar; ++j) SetSlot(start, slots[j], simplex[0][j]);
  return 0;
}

int16_t GenericCurveFit(const InputDataSet& input, FitResultRecord& result) {
  result.estimationKind = CurveFitted;
  DistObject start, steps;
  // The caller must have set the distribution id beforehand, since it selects the start values.
  int16_t code = GetCurveFitStart(result.distribution.id, input, start, steps);
  if (code != 0) return code;
  code = NelderMeadDriver(input, start, steps);
  if (code != 0) return code;
  result.distribution.Assign(start);
  return 0;
}

int16_t ChisqFitCurve(const InputDataSet& input, FitResultRecord& result) {
  return IntegerShapeCurveFit(input, result, 5);
}

int16_t ErlangFitCurve(const InputDataSet& input, FitResultRecord& result) {
  return IntegerShapeCurveFit(input, result, 10);
}

}  // namespace tailrix
