// The triangle behind a Trigen: the minimum and maximum of the triangular distribution with the
// given most likely value that puts lowFraction of its mass below low and highFraction below high.
#pragma once

namespace denslib {

struct Triangle {
  double min, max;
};

// False when no such triangle exists or the root cannot be found.
bool solveTrigen(double low, double mostLikely, double high, double lowFraction, double highFraction,
                 Triangle& triangle);

}  // namespace denslib
