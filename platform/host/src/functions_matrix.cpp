// Matrix functions: MMULT, MINVERSE, MDETERM, TRANSPOSE.
#include <cmath>
#include <utility>

#include "matrix.h"

namespace vexa::host {

// Reads an argument as numbers. nullopt means `out` is complete; on an error `out` may be resized
// and half filled, so callers return at once.
std::optional<ErrorCode> matrixArg(CallContext& context, const Value& value, Matrix& out) {
  Value array = context.toArray(value);
  if (array.isError()) return array.error();
  // A single value becomes a 1x1 matrix, so MMULT of 2 and 3 yields a 1x1 array holding 6.
  if (!array.isArray()) array = Value::array(1, 1, {array});
  out = Matrix(array.rows(), array.columns());
  for (size_t i = 0; i < out.cells.size(); ++i) {
    const Value& v = array.elements()[i];
    // The first bad cell in element order decides the result: an error is passed on as it is, any
    // other non-number gives Value.
    if (v.isError()) return v.error();
    if (!v.isNumber()) return ErrorCode::Value;
    out.cells[i] = v.number();
  }
  return std::nullopt;
}

Value matrixValue(const Matrix& m) {
  std::vector<Value> values;
  values.reserve(m.cells.size());
  for (double x : m.cells) values.push_back(numberResult(x));
  return Value::array(uint32_t(m.rows), uint32_t(m.columns), std::move(values));
}

// Needs a.columns == b.rows, which is not checked here; MMULT tests it first. A 2x3 times a 3x1
// gives a 2x1.
Matrix multiply(const Matrix& a, const Matrix& b) {
  Matrix out(a.rows, b.columns);
  for (size_t r = 0; r < a.rows; ++r)
    for (size_t c = 0; c < b.columns; ++c) {
      double s = 0;
      for (size_t k = 0; k < a.columns; ++k) s += a(r, k) * b(k, c);
      out(r, c) = s;
    }
  return out;
}

Matrix transposed(const Matrix& a) {
  Matrix out(a.columns, a.rows);
  for (size_t r = 0; r < a.rows; ++r)
    for (size_t c = 0; c < a.columns; ++c) out(c, r) = a(r, c);
  return out;
}

// Gauss-Jordan elimination on a square matrix: the row operations that turn `m` into the identity
// turn `inverse` from the identity into the result. On false, `m` is left partly reduced and must
// not be used.
bool invert(Matrix& m) {
  size_t n = m.rows;
  Matrix inverse(n, n);
  for (size_t i = 0; i < n; ++i) inverse(i, i) = 1;
  for (size_t col = 0; col < n; ++col) {
    size_t pivot = col;
    // Taking the largest value in the column avoids dividing by zero and limits rounding error.
    // {{0,1},{1,0}} is invertible although its first diagonal cell is 0.
    for (size_t r = col + 1; r < n; ++r)
      if (std::fabs(m(r, col)) > std::fabs(m(pivot, col))) pivot = r;
    if (m(pivot, col) == 0) return false;
    // Both matrices must swap the same rows, or `inverse` would stop matching the operations done
    // on `m`.
    for (size_t c = 0; c < n; ++c) std::swap(m(col, c), m(pivot, c)), std::swap(inverse(col, c), inverse(pivot, c));
    // Copied first because the loop overwrites m(col, col) with 1 on its way; `f` below is a copy
    // for the same reason.
    double p = m(col, col);
    for (size_t c = 0; c < n; ++c) m(col, c) /= p, inverse(col, c) /= p;
    for (size_t r = 0; r < n; ++r) {
      if (r == col || m(r, col) == 0) continue;
      double f = m(r, col);
      for (size_t c = 0; c < n; ++c) m(r, c) -= f * m(col, c), inverse(r, c) -= f * inverse(col, c);
    }
  }
  m = std::move(inverse);
  return true;
}

// Takes a copy, since elimination destroys it. The matrix is reduced to triangular form and the
// pivots multiplied: {{1,2},{3,4}} swaps rows, then gives -1 * 3 * 2/3 = -2.
double determinant(Matrix m) {
  size_t n = m.rows;
  double det = 1;
  for (size_t col = 0; col < n; ++col) {
    size_t pivot = col;
    for (size_t r = col + 1; r < n; ++r)
      if (std::fabs(m(r, col)) > std::fabs(m(pivot, col))) pivot = r;
    if (m(pivot, col) == 0) return 0;
    if (pivot != col) {
      for (size_t c = 0; c < n; ++c) std::swap(m(col, c), m(pivot, c));
      // Swapping two rows flips the sign of a determinant.
      det = -det;
    }
    det *= m(col, col);
    for (size_t r = col + 1; r < n; ++r) {
      double f = m(r, col) / m(col, col);
      // Columns left of `col` are finished and not read again, so the subtraction can start at
      // `col`.
      for (size_t c = col; c < n; ++c) m(r, c) -= f * m(col, c);
    }
  }
  return det;
}

void addMatrixFunctions(std::vector<FunctionSpec>& out) {
  out.push_back({"MMULT",
                 [](CallContext& context, Args args) -> Value {
                   Matrix a, b;
                   if (auto e = matrixArg(context, args[0], a)) return Value(*e);
                   if (auto e = matrixArg(context, args[1], b)) return Value(*e);
                   if (a.columns != b.rows) return Value(ErrorCode::Value);
                   return matrixValue(multiply(a, b));
                 },
                 2, 2, false, "A"});
  out.push_back({"MINVERSE",
                 [](CallContext& context, Args args) -> Value {
                   Matrix a;
                   if (auto e = matrixArg(context, args[0], a)) return Value(*e);
                   if (a.rows != a.columns) return Value(ErrorCode::Value);
                   // A singular matrix is an error here, while MDETERM returns 0 for it.
                   if (!invert(a)) return Value(ErrorCode::Num);
                   return matrixValue(a);
                 },
                 1, 1, false, "A"});
  out.push_back({"MDETERM",
                 [](CallContext& context, Args args) -> Value {
                   Matrix a;
                   if (auto e = matrixArg(context, args[0], a)) return Value(*e);
                   if (a.rows != a.columns) return Value(ErrorCode::Value);
                   return numberResult(determinant(a));
                 },
                 1, 1, false, "A"});
  out.push_back({"TRANSPOSE",
                 [](CallContext& context, Args args) -> Value {
                   // Does not use matrixArg, so text and error cells are moved like numbers. A
                   // result that is not an array is returned unchanged.
                   Value a = context.toArray(args[0]);
                   if (!a.isArray()) return a;
                   std::vector<Value> values;
                   // Walking the source column by column produces the new cells row by row, the
                   // order Value::array is given them in.
                   for (uint32_t c = 0; c < a.columns(); ++c)
                     for (uint32_t r = 0; r < a.rows(); ++r) values.push_back(a.at(r, c));
                   return Value::array(a.columns(), a.rows(), std::move(values));
                 },
                 1, 1, false, "A"});
}

}  // namespace vexa::host
