// Numerical routines shared by the distribution objects, the data sets and the fits: special functions,
// interpolation, a root finder, a two-parameter simplex, comparison and the floating-point status. Every
// routine that can fail answers NotAvailableValue (or a failure flag) instead of raising anything.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>

namespace tailrix {

double Digamma(double x);  // NotAvailableValue for x <= 0
double Trigamma(double x);
double InverseDigamma(double y);
double LogGamma(double x);
double GammaFunction(double x);
double LogBeta(double a, double b);

double InterpolateLinear(double x, double x1, double y1, double x2, double y2);
// Linear in 1/x; infinite abscissas count as 1/x = 0.
double InterpolateReciprocal(double x, double x1, double y1, double x2, double y2);
// xs: n ascending abscissas (the last often PlusInfinityValue); below xs[0] the first pair extrapolates,
// above the last abscissa the last pair does.
double InterpolateCriticalTable(double x, int16_t n, const double* xs, const double* ys, int16_t reciprocal);

using RootFunction = std::function<double(double)>;
using SurfaceFunction = std::function<double(double, double)>;

// A root of f from the start points a and b; f's value there goes to *fAtRoot. NotAvailableValue when f
// fails, when the search does not settle, or (cancel given) when Esc is pressed, which sets *cancel to 1.
double FindRoot(double a, double b, double* fAtRoot, double tol, const RootFunction& f, int16_t* cancel);

// Climbs to the largest value of f inside the box (lo1, hi1) x (lo2, hi2) from (*p1, *p2): 0 with the
// result in *p1, *p2, or 1 (the start point kept) when f fails, after 100 passes, or when Esc is pressed
// (then *cancel is 1).
int16_t SimplexMaximize2(double* p1, double* p2, double step1, double step2, double lo1, double hi1, double lo2,
                         double hi2, double tol, const SurfaceFunction& f, int16_t* cancel);

// Ascending order of doubles (or of records that begin with one), for qsort-style sorting.
int CompareDoubles(const void* a, const void* b);
// The strict-weak-ordering form of the same order.
inline bool DoubleLess(double a, double b) { return a - b < 0; }

// True for a whole number; false for not-a-number.
inline bool IsWholeNumber(double value) { return std::floor(value) == value; }

// True for PlusInfinityValue, MinusInfinityValue and NotAvailableValue exactly.
bool IsSpecialValue(double value);

int16_t FPOverflowOccurred();
int16_t FPUnderflowOccurred();
// 1 when the status shows overflow, underflow or division by zero since the last reset; resets the unit.
int16_t FPErrorOccurred();
void ResetFloatingPoint();

}  // namespace tailrix
