// The two routines keep EISPACK's 1-based indexing through small accessors so that they read like the
// originals. The EISPACK matrix is column-major and reduced through its lower triangle: that is the upper
// triangle of our row-major matrix.
#include "matrix_eigenvalues.h"

#include <cmath>
#include <vector>

namespace vxk::correlation {
namespace {

constexpr double kMachineEpsilon = 2.220446049250313e-16;

double epslon(double x) { return std::fabs(x) * kMachineEpsilon; }
// A zero b counts as positive, so the result is never 0 for a nonzero a; tqlrat's first shift
// relies on this when p is 0.
double sign(double a, double b) { return b >= 0 ? std::fabs(a) : -std::fabs(a); }

// tred1: a(i, j) of the column-major original is matrix[(j-1) n + (i-1)].
void tred1(int n, double* matrix, double* d, double* e, double* e2) {
  auto a = [&](int i, int j) -> double& { return matrix[(j - 1) * n + (i - 1)]; };
  auto D = [&](int i) -> double& { return d[i - 1]; };
  auto E = [&](int i) -> double& { return e[i - 1]; };
  auto E2 = [&](int i) -> double& { return e2[i - 1]; };

  // The last row is taken into d, and the diagonal is parked in its place. Each later step moves
  // the parked values up one row, so that every diagonal element ends up back where it was.
  for (int i = 1; i <= n; ++i) {
    D(i) = a(n, i);
    a(n, i) = a(i, i);
  }
  for (int i = n; i >= 1; --i) {
    const int l = i - 1;
    double h = 0;
    // Dividing by the sum of magnitudes keeps the squares below from overflowing or vanishing. A
    // sum of 0 means the row is already reduced and needs no reflection.
    double scale = 0;
    if (l >= 1) {
      for (int k = 1; k <= l; ++k) scale += std::fabs(D(k));
    }
    if (l < 1 || scale == 0) {
      for (int j = 1; j <= l; ++j) {
        D(j) = a(l, j);
        a(l, j) = a(i, j);
        a(i, j) = 0;
      }
      E(i) = 0;
      E2(i) = 0;
      continue;
    }
    for (int k = 1; k <= l; ++k) {
      D(k) /= scale;
      h += D(k) * D(k);
    }
    E2(i) = scale * scale * h;
    double f = D(l);
    // The sign is opposite to f, so f - g adds magnitudes and loses no digits. For the row (3, 4),
    // scale is 7, h = 25/49 and g = -5/7, which gives E(i) = -5 and E2(i) = 25.
    double g = -sign(std::sqrt(h), f);
    E(i) = scale * g;
    h -= f * g;
    D(l) = f - g;
    if (l != 1) {
      // The first l places of e are scratch space for the matrix times the reflection vector; only
      // the lower triangle is read, so each element off the diagonal contributes to two sums.
      for (int j = 1; j <= l; ++j) E(j) = 0;
      for (int j = 1; j <= l; ++j) {
        f = D(j);
        g = E(j) + a(j, j) * f;
        for (int k = j + 1; k <= l; ++k) {
          g += a(k, j) * D(k);
          E(k) += a(k, j) * f;
        }
        E(j) = g;
      }
      f = 0;
      for (int j = 1; j <= l; ++j) {
        E(j) /= h;
        f += E(j) * D(j);
      }
      h = f / (h + h);
      for (int j = 1; j <= l; ++j) E(j) -= h * D(j);
      for (int j = 1; j <= l; ++j) {
        f = D(j);
        g = E(j);
        for (int k = j; k <= l; ++k) a(k, j) = a(k, j) - f * E(k) - g * D(k);
      }
    }
    for (int j = 1; j <= l; ++j) {
      f = D(j);
      D(j) = a(l, j);
      a(l, j) = a(i, j);
      a(i, j) = f * scale;
    }
  }
}

// tqlrat: false when an eigenvalue needs more than 30 iterations.
bool tqlrat(int n, double* d, double* e2) {
  auto D = [&](int i) -> double& { return d[i - 1]; };
  auto E2 = [&](int i) -> double& { return e2[i - 1]; };
  if (n == 1) return true;
  // Shifted down by one so that E2(l) couples rows l and l + 1.
  for (int i = 2; i <= n; ++i) E2(i - 1) = E2(i);
  double f = 0;
  double t = 0;
  double b = 0;
  double c = 0;
  E2(n) = 0;
  for (int l = 1; l <= n; ++l) {
    int j = 0;
    double h = std::fabs(D(l)) + std::sqrt(E2(l));
    if (t <= h) {
      t = h;
      b = epslon(t);
      // Squared, because e2 holds squares: a coupling is negligible when it is below the machine
      // epsilon times the largest magnitude met so far.
      c = b * b;
    }
    int m = l;
    while (m < n && !(E2(m) <= c)) ++m;  // e2(n) is always zero
    if (m != l) {
      for (;;) {
        if (j == 30) return false;
        ++j;
        const int l1 = l + 1;
        double s = std::sqrt(E2(l));
        double g = D(l);
        double p = (D(l1) - g) / (2.0 * s);
        double r = std::hypot(p, 1.0);
        D(l) = s / (p + sign(r, p));
        h = g - D(l);
        for (int i = l1; i <= n; ++i) D(i) -= h;
        // The shift is taken off all the remaining diagonal values, so f gathers the total and
        // each finished eigenvalue gets it back below.
        f += h;
        g = D(m);
        // A zero here would be divided by in the next step; the tiny b stands in for it.
        if (g == 0) g = b;
        h = g;
        s = 0;
        for (int i = m - 1; i >= l; --i) {
          p = g * h;
          r = p + E2(i);
          E2(i + 1) = s * r;
          s = E2(i) / r;
          D(i + 1) = h + s * (h + D(i));
          g = D(i) - E2(i) / g;
          if (g == 0) g = b;
          h = g * p / r;
        }
        E2(l) = s * g;
        D(l) = h;
        // Tested before the next line divides by h.
        if (h == 0) break;
        if (std::fabs(E2(l)) <= std::fabs(c / h)) break;
        E2(l) = h * E2(l);
        if (E2(l) == 0) break;
      }
    }
    const double p = D(l) + f;
    // Inserts the eigenvalue among those already found, in ascending order, which is why
    // SmallestEigenvalue can return the first one.
    int i = l;
    for (; i >= 2; --i) {
      if (p >= D(i - 1)) break;
      D(i) = D(i - 1);
    }
    D(i) = p;
  }
  return true;
}

}  // namespace

std::optional<double> SmallestEigenvalue(int32_t n, std::span<double> matrix) {
  // Eigenvalues, off-diagonal elements and their squares.
  std::vector<double> work(3 * static_cast<std::size_t>(n));
  double* d = work.data();
  tred1(n, matrix.data(), d, d + n, d + 2 * n);
  if (!tqlrat(n, d, d + 2 * n)) return std::nullopt;
  for (int32_t i = 0; i < n; ++i)
    if (!std::isfinite(d[i])) return std::nullopt;
  return d[0];
}

}  // namespace vxk::correlation
