// Eigenvalues of a symmetric matrix: Householder reduction to tridiagonal form, then the rational QL
// method, as the EISPACK routines tred1 and tqlrat.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace vxk::correlation {

// The smallest eigenvalue of the symmetric n x n matrix given by the upper triangle (diagonal included) of
// `matrix` (row-major). The reduction overwrites the strict upper triangle; the diagonal and the lower
// triangle are left as they were. Empty when the QL iteration does not converge (30 iterations per
// eigenvalue) or the result is not finite. Throws std::bad_alloc when its 3 n work doubles cannot be had.
std::optional<double> SmallestEigenvalue(int32_t n, std::span<double> matrix);

}  // namespace vxk::correlation
