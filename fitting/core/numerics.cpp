/*
 * Computes special functions, table interpolation, roots and two-parameter maxima for the rest of
 * the library. Failure travels as NotAvailableValue: the searches test each value their callback
 * returns and stop at the first failed one, and composed functions such as LogBeta pass it on. The
 * gamma family shifts small arguments upward until a short series is accurate, and InverseDigamma
 * bisects on Digamma. The floating-point flags are state shared by the whole thread, and
 * FPErrorOccurred clears them as it reads them.
 */
#include "numerics.h"

#include <cfenv>
#include <cmath>
#include <utility>

#include "fit_errors.h"
#include "fit_status.h"

namespace tailrix {

// Uses digamma(x) = digamma(x + 1) - 1/x to move the argument up to at least 8, where the series
// in 1/y² is accurate. For x = 6 it subtracts 1/6 and 1/7, then evaluates the series at 8.
double Digamma(double x) {
  // No digamma is defined here below 0, and far below it the recurrence would never reach 8.
  if (x <= 0) return NotAvailableValue;
  double s = 0;
  double y = x;
  while (y < 8) {
    s -= 1 / y;
    y += 1;
  }
  double y2 = y * y;
  return s + std::log(y) - ((1 - (0.1 - 1 / (21 * y2)) / y2) / (6 * y) + 1) / (2 * y);
}

// Works like Digamma, but the recurrence adds 1/y² for each step up to 8 because this is the
// derivative.
double Trigamma(double x) {
  if (x <= 0) return NotAvailableValue;
  double s = 0;
  double y = x;
  while (y < 8) {
    s += 1 / (y * y);
    y += 1;
  }
  double y2 = y * y;
  return s + (((1 - (0.2 - 1 / (7 * y2)) / y2) / (3 * y) + 1) / (2 * y) + 1) / y;
}

double InverseDigamma(double y) {
  if (y > 700) return NotAvailableValue;
  // Near 0 digamma behaves like -1/x, so its inverse there is -1/y. This also covers the targets
  // that lie below the bisection's lower end of 1e-10.
  if (y < -1e10) return -1 / y;
  // For y <= 0 the root lies between 1e-10, where Digamma is about -1e10, and 2, where it is about
  // 0.42. Digamma rises throughout, so the sign of d - y tells which half to keep.
  double low = y <= 0 ? 1e-10 : 1;
  double high = y <= 0 ? 2 : 700;
  double mid = 0;
  do {
    mid = (low + high) / 2;
    double d = Digamma(mid);
    if (d == y) return mid;
    if (d > y)
      high = mid;
    else
      low = mid;
  } while (high - low >= 1e-10);
  return mid;
}

double LogGamma(double x) {
  if (x <= 0) return NotAvailableValue;
  // The logarithm is exactly 0 at these two points; the series would leave a rounding residue.
  if (x == 1 || x == 2) return 0;
  double c = 0;
  // The series needs x of at least 7, so smaller arguments are shifted up and the log of the
  // product of the skipped factors is taken off. For x = 5, p = 5 * 6 = 30 and the result is ln
  // 720 - ln 30 = ln 24.
  if (x < 7) {
    double p = 1;
    do {
      p *= x;
      x += 1;
    } while (x < 7);
    c = -std::log(p);
  }
  double z = 1 / (x * x);
  return (x - 0.5) * std::log(x) + c - x +
         (((0.000793650793651 - 0.000595238095238 * z) * z - 0.002777777777778) * z + 0.083333333333333) / x +
         0.918938533204673;
}

double GammaFunction(double x) {
  double g = LogGamma(x);
  if (g == NotAvailableValue) return NotAvailableValue;
  if (FPErrorOccurred()) return NotAvailableValue;
  return std::exp2(g * 1.4426950408889634);
}

double LogBeta(double a, double b) {
  double ga = LogGamma(a);
  double gb = LogGamma(b);
  double gab = LogGamma(a + b);
  if (ga == NotAvailableValue || gb == NotAvailableValue || gab == NotAvailableValue) return NotAvailableValue;
  return ga + gb - gab;
}

double InterpolateLinear(double x, double x1, double y1, double x2, double y2) {
  if (x1 == x2) return NotAvailableValue;
  if (y1 == y2) return y1;
  return y1 + (y2 - y1) / (x2 - x1) * (x - x1);
}

namespace {
double Reciprocal(double v) { return v == PlusInfinityValue || v == MinusInfinityValue ? 0 : 1 / v; }
}  // namespace

double InterpolateReciprocal(double x, double x1, double y1, double x2, double y2) {
  if (x == 0 || x1 == 0 || x2 == 0) return NotAvailableValue;
  return InterpolateLinear(Reciprocal(x), Reciprocal(x1), y1, Reciprocal(x2), y2);
}

double InterpolateCriticalTable(double x, int16_t n, const double* xs, const double* ys, int16_t reciprocal) {
  if (n < 2 || xs == nullptr || ys == nullptr) return NotAvailableValue;
  if (std::isnan(x)) return NotAvailableValue;
  // Answers an exact hit before any interpolation, which lets a table start at abscissa 0 even in
  // reciprocal mode, where InterpolateReciprocal refuses a 0.
  if (x == xs[0]) return ys[0];
  int i = 0;
  while (i < n - 2 && x > xs[i + 1]) ++i;  // the pair enclosing x; the last pair beyond the last abscissa
  // A pair that ends at PlusInfinityValue is interpolated in 1/x even when linear mode was asked
  // for. Between (60, 2.00) and (infinity, 1.96), x = 120 lies halfway in 1/x and gives 1.98.
  if (reciprocal == 0 && xs[i + 1] != PlusInfinityValue)
    return InterpolateLinear(x, xs[i], ys[i], xs[i + 1], ys[i + 1]);
  return InterpolateReciprocal(x, xs[i], ys[i], xs[i + 1], ys[i + 1]);
}

double FindRoot(double a, double b, double* fAtRoot, double tol, const RootFunction& f, int16_t* cancel) {
  if (cancel) *cancel = 0;
  // The start points must differ for a slope to exist. Near 1 the tiny offset is enough; at 100 it
  // is lost in rounding, so b moves to 101 instead.
  if (a == b) {
    a = b - 2.220446049250313e-15;
    if (a == b) b = b + 1;
  }
  double x0 = a, x2 = b, x1 = (a + b) / 2;
  double f0 = f(x0);
  if (f0 == NotAvailableValue) return NotAvailableValue;
  double f2 = f(x2);
  if (f2 == NotAvailableValue) return NotAvailableValue;
  double f1 = f(x1);
  if (f1 == NotAvailableValue) return NotAvailableValue;
  if (std::fabs(f0) < std::fabs(f1)) {
    std::swap(x0, x1);
    std::swap(f0, f1);
  }
  bool estimated = false;
  double estimate = 0, fEstimate = 0;
  auto answer = [&](double x, double fx) {
    if (fAtRoot) *fAtRoot = fx;
    return x;
  };
  for (int counter = 100;;) {
    // Reorders the points so that |f0| >= |f1| >= |f2|, relying on |f0| >= |f1| from the step
    // before. x2 is then the best point, and the next step starts from it.
    if (std::fabs(f1) < std::fabs(f2)) {
      if (std::fabs(f0) < std::fabs(f2)) {
        std::swap(x0, x2);
        std::swap(f0, f2);
      }
      if (std::fabs(f1) < std::fabs(f2)) {
        std::swap(x1, x2);
        std::swap(f1, f2);
      }
    }
    if (cancel && EscapeCancelRequested()) {
      *cancel = 1;
      return NotAvailableValue;
    }
    if (counter < 0) return NotAvailableValue;
    --counter;
    // Coinciding points would divide by zero in the slopes below, so the search ends with the
    // latest computed point, or with the best start point if there is none yet.
    if (x2 == x1 || x2 == x0) return estimated ? answer(estimate, fEstimate) : answer(x2, f2);
    double s21 = (f2 - f1) / (x2 - x1);
    double s20 = (f2 - f0) / (x2 - x0);
    bool sameSign = (f0 <= 0 && f2 <= 0) || (f0 >= 0 && f2 >= 0);
    // A and B weight the two secant slopes; in both sign cases they add up to f1 - f0, so D is a
    // combination with weights summing to 1. For f = 2x - 2 from 0 and 4, both slopes are 2, D =
    // 2, and the step from x2 = 0 with f2 = -2 lands on the root 1.
    double A = sameSign ? f2 - f0 : -f2 - f0;
    double B = sameSign ? f1 - f2 : f1 + f2;
    // Equal values would make the divisor of D zero. A fresh point midway between x0 and x2
    // replaces x1, and the order of |f0| and |f1| is restored before the next pass.
    if (f1 == f0) {
      x1 = (x2 + x0) / 2;
      f1 = f(x1);
      if (f1 == NotAvailableValue) return NotAvailableValue;
      if (std::fabs(f0) < std::fabs(f1)) {
        std::swap(x0, x1);
        std::swap(f0, f1);
      }
      continue;
    }
    double D = (A * s21 + B * s20) / (f1 - f0);
    double xn = x2 - f2 / D;
    double fn = f(xn);
    if (fn == NotAvailableValue) return NotAvailableValue;
    // A new point at 0 has converged when the previous one was within tol of 0 on either side.
    if ((xn != 0 && std::fabs((xn - x2) / xn) <= tol) || (xn == 0 && std::fabs(x2) <= tol)) return answer(xn, fn);
    x0 = x1;
    f0 = f1;
    x1 = x2;
    f1 = f2;
    x2 = xn;
    f2 = fn;
    estimated = true;
    estimate = xn;
    fEstimate = fn;
    if (counter < 0) return answer(xn, fn);
  }
}

namespace {

struct Vertex {
  double p1, p2, g;
};

// Moves a value at or past a limit a tenth of a step inside it: with hi = 10 and step = 2, a trial
// at 12 becomes 9.8.
double Clamp(double value, double lo, double hi, double step) {
  if (value >= hi) return hi - 0.1 * step;
  if (value <= lo) return lo + 0.1 * step;
  return value;
}

}  // namespace

int16_t SimplexMaximize2(double* p1, double* p2, double step1, double step2, double lo1, double hi1, double lo2,
                         double hi2, double tol, const SurfaceFunction& f, int16_t* cancel) {
  if (cancel) *cancel = 0;
  // The search runs downhill, so f is negated; the failure value must pass unchanged or the tests
  // below would miss it.
  auto g = [&](double a, double b) {
    double value = f(a, b);
    return value == NotAvailableValue ? NotAvailableValue : -value;
  };
  // The three starting vertices are evaluated without clamping, so the caller must pick a start
  // point and steps that stay inside the box.
  Vertex A{*p1, *p2, g(*p1, *p2)};
  if (A.g == NotAvailableValue) return 1;
  Vertex B{*p1, *p2 + step2, g(*p1, *p2 + step2)};
  if (B.g == NotAvailableValue) return 1;
  Vertex C{*p1 + step1, *p2, g(*p1 + step1, *p2)};
  if (C.g == NotAvailableValue) return 1;
  for (int pass = 1;; ++pass) {
    if (EscapeCancelRequested()) {
      if (cancel) *cancel = 1;
      return 1;
    }
    if (std::fabs(B.g - C.g) < tol && std::fabs(B.g - A.g) < tol) {
      *p1 = A.p1;
      *p2 = A.p2;
      return 0;
    }
    // After these three swaps A is the best vertex, C the middle one and B the worst, which is the
    // one replaced in this pass.
    if (B.g < A.g) std::swap(A, B);
    if (B.g < C.g) std::swap(B, C);
    if (C.g < A.g) std::swap(A, C);
    Vertex R{Clamp(A.p1 + C.p1 - B.p1, lo1, hi1, step1), Clamp(A.p2 + C.p2 - B.p2, lo2, hi2, step2), 0};
    double d1 = R.p1 - B.p1, d2 = R.p2 - B.p2;
    R.g = g(R.p1, R.p2);
    if (R.g == NotAvailableValue) return 1;
    // R mirrors B through the midpoint of A and C. On a line with B at 0 and that midpoint at 2, R
    // is 4 and d is 4: a new best stretches to 6, a point no better than B shrinks to 1, and one
    // between C and B pulls back to 3.
    Vertex next = R;
    if (R.g < A.g) {
      next = {R.p1 + d1 / 2, R.p2 + d2 / 2, 0};
    } else if (R.g >= B.g) {
      next = {B.p1 + d1 / 4, B.p2 + d2 / 4, 0};
    } else if (C.g < R.g) {
      next = {R.p1 - d1 / 4, R.p2 - d2 / 4, 0};
    }
    if (next.p1 != R.p1 || next.p2 != R.p2) {
      next.p1 = Clamp(next.p1, lo1, hi1, step1);
      next.p2 = Clamp(next.p2, lo2, hi2, step2);
      next.g = g(next.p1, next.p2);
      if (next.g == NotAvailableValue) return 1;
    } else {
      next.g = R.g;
    }
    B = next;
    if (pass >= 100) return 1;
  }
}

int CompareDoubles(const void* a, const void* b) {
  double d = *static_cast<const double*>(a) - *static_cast<const double*>(b);
  if (d > 0) return 1;
  if (d == 0) return 0;
  return -1;  // below, or not a number
}

bool IsSpecialValue(double value) {
  return value == PlusInfinityValue || value == MinusInfinityValue || value == NotAvailableValue;
}

int16_t FPOverflowOccurred() { return std::fetestexcept(FE_OVERFLOW) ? 1 : 0; }
int16_t FPUnderflowOccurred() { return std::fetestexcept(FE_UNDERFLOW) ? 1 : 0; }

int16_t FPErrorOccurred() {
  bool error = std::fetestexcept(FE_OVERFLOW | FE_UNDERFLOW | FE_DIVBYZERO) != 0;
  ResetFloatingPoint();
  return error ? 1 : 0;
}

void ResetFloatingPoint() {
  // Restores the default rounding mode and trap settings along with the flags, so a caller's own
  // settings do not survive the reset.
  std::fesetenv(FE_DFL_ENV);
  std::feclearexcept(FE_ALL_EXCEPT);
}

}  // namespace tailrix

void FPReset() { tailrix::ResetFloatingPoint(); }
