// Small dense matrices of numbers for the matrix and regression functions.
#pragma once

#include <optional>
#include <vector>

#include "function_support.h"

namespace vexa::host {

struct Matrix {
  size_t rows = 0, columns = 0;
  std::vector<double> cells;  // row by row

  Matrix() = default;
  Matrix(size_t r, size_t c) : rows(r), columns(c), cells(r * c, 0.0) {}
  double& operator()(size_t r, size_t c) { return cells[r * columns + c]; }
  double operator()(size_t r, size_t c) const { return cells[r * columns + c]; }
};

// A reference or array of numbers only (an empty cell or a text is #VALUE!, an error is itself).
std::optional<ErrorCode> matrixArg(CallContext& context, const Value& value, Matrix& out);
Value matrixValue(const Matrix& m);
Matrix multiply(const Matrix& a, const Matrix& b);
Matrix transposed(const Matrix& a);
// Inverts a square matrix in place (Gauss-Jordan with partial pivoting); false when it is singular.
bool invert(Matrix& m);
double determinant(Matrix m);

}  // namespace vexa::host
