// The roots that RATE, IRR, XIRR and the bond yields solve for.
#pragma once

#include <functional>
#include <optional>

namespace vexa::host {

// One side of an equation at a point: its value, zero at a root, and the size of the terms it sums, against
// which a value is small enough to call the point a root.
struct Residual {
  double value;
  double size;
};

// A root of `f` above `lower` (a negative bound such as the rate -1), the one near `guess` where there are
// several: Newton's method from the guess, and where it stops at no root, a search of the whole range for a
// change of sign, the one nearest the guess narrowed down. Nothing when `f` has no root there that it finds.
std::optional<double> findRoot(double guess, double lower, const std::function<Residual(double)>& f);

}  // namespace vexa::host
