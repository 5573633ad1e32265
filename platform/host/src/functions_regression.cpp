// Least-squares fits: LINEST and TREND fit y = b + m1*x1 + ... ; LOGEST and GROWTH fit y = b * m1^x1 * ...
// (a linear fit of ln y).
#include <cmath>

#include "matrix.h"

namespace vexa::host {

namespace {

// Filled by fit(). `coefficients` has variables + 1 entries even without a constant, when the
// first is 0, but `inverse` has an intercept row and column only with one, so indexes into the two
// differ.
struct Fit {
  std::vector<double> coefficients;  // intercept first, then one per x variable
  Matrix inverse;                    // (X'X)^-1 of the design matrix
  size_t observations = 0, variables = 0;
  // For LOGEST and GROWTH these sums are in units of ln y, because the fit sees the logarithms.
  double ssResidual = 0, ssRegression = 0;
  bool constant = true;
};

// The x variables as one row per observation. Known x's lie along y (one variable per column when y is
// a column, one per row when y is a row); omitted, they are 1, 2, 3 ...
std::optional<ErrorCode> observations(CallContext& context, Args args, const Matrix& y, Matrix& x) {
  size_t n = y.cells.size();
  if (!present(args, 1)) {
    x = Matrix(n, 1);
    for (size_t i = 0; i < n; ++i) x(i, 0) = double(i + 1);
    return std::nullopt;
  }
  Matrix known;
  if (auto e = matrixArg(context, args[1], known)) return e;
  // A single cell or a block of several rows and columns is treated like a row here.
  bool yIsColumn = y.columns == 1 && y.rows > 1;
  if (yIsColumn ? known.rows != n : known.columns != n) {
    // Same number of cells but another layout, such as a 2x3 block of y's with a 2x3 block of x's:
    // the cells are paired one by one as a single variable.
    if (known.cells.size() != n) return ErrorCode::Ref;
    x = Matrix(n, 1);  // one variable laid out across
    x.cells = known.cells;
    return std::nullopt;
  }
  // From here on a row of `x` is an observation: y of 1x5 with x's of 2x5 becomes a 5x2 matrix.
  x = yIsColumn ? known : transposed(known);
  return std::nullopt;
}

// Solves the normal equations, beta = (X'X)^-1 X'y. `x` needs one row per entry of `y`, and `out`
// must be freshly made because ssResidual is added to, not reset.
std::optional<ErrorCode> fit(const Matrix& x, const std::vector<double>& y, bool constant, Fit& out) {
  size_t n = y.size(), k = x.columns, p = k + (constant ? 1 : 0);
  // There must be at least as many observations as unknowns. Equality is allowed and leaves zero
  // degrees of freedom.
  if (n < p || p == 0) return ErrorCode::Num;
  Matrix design(n, p);
  for (size_t i = 0; i < n; ++i) {
    // A column of ones makes the intercept an ordinary unknown, placed first.
    if (constant) design(i, 0) = 1;
    for (size_t j = 0; j < k; ++j) design(i, j + (constant ? 1 : 0)) = x(i, j);
  }
  Matrix t = transposed(design);
  Matrix normal = multiply(t, design);
  // Linearly dependent x columns, such as a repeated variable, can make this matrix singular.
  if (!invert(normal)) return ErrorCode::Num;
  Matrix ys(n, 1);
  for (size_t i = 0; i < n; ++i) ys(i, 0) = y[i];
  Matrix beta = multiply(normal, multiply(t, ys));
  out.coefficients.assign(k + 1, 0.0);
  // Without a constant the unknowns move up one slot, leaving the 0 set above as the intercept.
  for (size_t j = 0; j < p; ++j) out.coefficients[j + (constant ? 0 : 1)] = beta(j, 0);
  out.inverse = std::move(normal);
  out.observations = n;
  out.variables = k;
  out.constant = constant;
  double meanY = 0;
  for (double v : y) meanY += v / double(n);
  double total = 0;
  for (size_t i = 0; i < n; ++i) {
    double predicted = out.coefficients[0];
    for (size_t j = 0; j < k; ++j) predicted += out.coefficients[j + 1] * x(i, j);
    out.ssResidual += (y[i] - predicted) * (y[i] - predicted);
    // Spread is measured about the mean with an intercept and about zero without. For x = 1, 2, 3
    // and y = 1, 2, 4 with an intercept, the total is 4.667, the residual 0.167 and the regression
    // part 4.5.
    total += constant ? (y[i] - meanY) * (y[i] - meanY) : y[i] * y[i];
  }
  out.ssRegression = total - out.ssResidual;
  return std::nullopt;
}

// `y` keeps the values with their shape, which observations() and predict() need; `ys` is the flat
// list that is fitted, in logarithms if asked. Zero and negative values have no logarithm and give
// Num.
std::optional<ErrorCode> knownYs(CallContext& context, const Value& value, bool logarithmic, Matrix& y,
                                 std::vector<double>& ys) {
  if (auto e = matrixArg(context, value, y)) return e;
  for (double v : y.cells) {
    if (logarithmic && v <= 0) return ErrorCode::Num;
    ys.push_back(logarithmic ? std::log(v) : v);
  }
  return std::nullopt;
}

bool flagArg(Args args, size_t i, bool fallback, std::optional<ErrorCode>& error) {
  bool b = fallback;
  if (present(args, i)) error = booleanArg(args[i], b);
  return b;
}

// LINEST and LOGEST: the coefficients right to left (m_k ... m_1, b) and, with stats, four more rows.
Value estimate(CallContext& context, Args args, bool logarithmic) {
  Matrix y, x;
  std::vector<double> ys;
  // Must come before observations(), which reads the shape of `y`.
  if (auto e = knownYs(context, args[0], logarithmic, y, ys)) return Value(*e);
  if (auto e = observations(context, args, y, x)) return Value(*e);
  std::optional<ErrorCode> error;
  bool constant = flagArg(args, 2, true, error);
  bool stats = flagArg(args, 3, false, error);
  if (error) return Value(*error);
  Fit f;
  if (auto e = fit(x, ys, constant, f)) return Value(*e);
  size_t k = f.variables, columns = k + 1, rows = stats ? 5 : 1;
  // Cells not written below stay NA: with two variables the table is 5x3 and the last three rows
  // have no third value. The standard error of b stays NA when there is no constant.
  std::vector<Value> out(rows * columns, Value(ErrorCode::NA));
  // Turns a logarithmic coefficient back into a factor, so a fit without a constant shows b as
  // exp(0) = 1. The statistics are not converted.
  auto show = [&](double c) { return numberResult(logarithmic ? std::exp(c) : c); };
  for (size_t j = 0; j < k; ++j) out[j] = show(f.coefficients[k - j]);
  out[k] = show(f.coefficients[0]);
  if (stats) {
    // Ten observations, two variables and a constant leave 10 - 2 - 1 = 7.
    double df = double(f.observations) - double(k) - (constant ? 1 : 0);
    double variance = df > 0 ? f.ssResidual / df : 0;
    size_t offset = constant ? 1 : 0;
    // Standard errors follow the reversed order of the coefficients. With two variables and a
    // constant, j = 0 reads diagonal cell 2 and j = 1 reads cell 1; cell 0 belongs to the
    // intercept.
    for (size_t j = 0; j < k; ++j)
      out[columns + j] = numberResult(std::sqrt(variance * f.inverse(k - 1 - j + offset, k - 1 - j + offset)));
    if (constant) out[columns + k] = numberResult(std::sqrt(variance * f.inverse(0, 0)));
    double total = f.ssRegression + f.ssResidual;
    // R squared. The total is 0 when there is no spread to explain, for instance when all y are
    // equal under a constant.
    out[2 * columns] = total == 0 ? Value(ErrorCode::Num) : numberResult(f.ssRegression / total);
    out[2 * columns + 1] = df > 0 ? numberResult(std::sqrt(variance)) : Value(ErrorCode::Num);
    // The F statistic divides by the residual variance, so an exact fit has none.
    out[3 * columns] =
        df > 0 && f.ssResidual > 0 ? numberResult((f.ssRegression / double(k)) / variance) : Value(ErrorCode::Num);
    out[3 * columns + 1] = Value(df);
    out[4 * columns] = numberResult(f.ssRegression);
    out[4 * columns + 1] = numberResult(f.ssResidual);
  }
  return Value::array(uint32_t(rows), uint32_t(columns), std::move(out));
}

// TREND and GROWTH: the fitted values at new x's (the known x's when omitted), in the new x's shape.
Value predict(CallContext& context, Args args, bool logarithmic) {
  Matrix y, x;
  std::vector<double> ys;
  if (auto e = knownYs(context, args[0], logarithmic, y, ys)) return Value(*e);
  if (auto e = observations(context, args, y, x)) return Value(*e);
  std::optional<ErrorCode> error;
  bool constant = flagArg(args, 3, true, error);
  if (error) return Value(*error);
  Fit f;
  if (auto e = fit(x, ys, constant, f)) return Value(*e);
  Matrix fresh;
  bool byRows = true;  // one observation per row of `points`
  Matrix points;
  if (present(args, 2)) {
    if (auto e = matrixArg(context, args[2], fresh)) return Value(*e);
    size_t k = f.variables;
    // With one variable the new x's may have any shape: a 2x3 block gives six points, and the
    // answer is a 2x3 block again.
    if (k == 1) {
      points = Matrix(fresh.cells.size(), 1);
      points.cells = fresh.cells;
    } else if (fresh.columns == k) {
      // Tested before the row count, so a square block is read as one observation per row.
      points = fresh;
    } else if (fresh.rows == k) {
      points = transposed(fresh);
      byRows = false;
    } else {
      return Value(ErrorCode::Ref);
    }
  } else {
    points = x;
    // With one variable `fresh` supplies the shape of the answer, so the fitted values line up
    // with the known y's.
    fresh = f.variables == 1 ? y : x;
    // Several variables against a single row of y's give a row back, otherwise a column.
    byRows = !(y.rows == 1 && y.columns > 1 && f.variables > 1);
  }
  std::vector<double> predicted;
  for (size_t i = 0; i < points.rows; ++i) {
    double v = f.coefficients[0];
    for (size_t j = 0; j < f.variables; ++j) v += f.coefficients[j + 1] * points(i, j);
    // The sum is ln y for GROWTH, so it is raised back to y.
    predicted.push_back(logarithmic ? std::exp(v) : v);
  }
  std::vector<Value> values;
  for (double v : predicted) values.push_back(numberResult(v));
  if (f.variables == 1) return Value::array(uint32_t(fresh.rows), uint32_t(fresh.columns), std::move(values));
  uint32_t count = uint32_t(values.size());  // read before the moves below
  if (byRows) return Value::array(count, 1, std::move(values));
  return Value::array(1, count, std::move(values));
}

}  // namespace

// The last argument of estimate and predict is what separates LINEST from LOGEST and TREND from
// GROWTH. The flag for a constant is the third argument in the first pair and the fourth in the
// second, after the new x's.
void addRegressionFunctions(std::vector<FunctionSpec>& out) {
  out.push_back({"LINEST", [](CallContext& c, Args a) { return estimate(c, a, false); }, 1, 4, false, "AAVV"});
  out.push_back({"LOGEST", [](CallContext& c, Args a) { return estimate(c, a, true); }, 1, 4, false, "AAVV"});
  out.push_back({"TREND", [](CallContext& c, Args a) { return predict(c, a, false); }, 1, 4, false, "AAAV"});
  out.push_back({"GROWTH", [](CallContext& c, Args a) { return predict(c, a, true); }, 1, 4, false, "AAAV"});
}

}  // namespace vexa::host
