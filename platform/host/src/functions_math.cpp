// Arithmetic functions: ABS ... SQRT, SUM, SUMIF, SUMPRODUCT, RAND.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <random>

#include "function_support.h"

namespace vexa::host {

namespace {

FunctionSpec unaryNumber(std::string name, double (*f)(double), bool (*valid)(double) = nullptr) {
  return {std::move(name),
          [f, valid](CallContext&, Args args) -> Value {
            double x;
            if (auto e = numberArg(args[0], x)) return Value(*e);
            if (valid && !valid(x)) return Value(ErrorCode::Num);
            return numberResult(f(x));
          },
          1, 1};
}

// The value rounded to 15 significant digits: how Excel sees a product such as 2.675 * 100.
double significant15(double x) {
  if (x == 0 || !std::isfinite(x)) return x;
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.14e", x);
  return std::strtod(buffer, nullptr);
}

enum class Rounding { Nearest, Down, Up };

Value roundTo(Args args, Rounding mode) {
  double x, digits;
  if (auto e = numberArg(args[0], x)) return Value(*e);
  if (auto e = numberArg(args[1], digits)) return Value(*e);
  int d = int(std::trunc(digits));
  if (d > 15) return Value(x);
  if (d < -308) return Value(0.0);
  double scale = std::pow(10.0, std::abs(d));
  double scaled = significant15(d >= 0 ? x * scale : x / scale);
  double r;
  switch (mode) {
    case Rounding::Nearest: r = std::round(scaled); break;  // halves away from zero
    case Rounding::Down: r = std::trunc(scaled); break;
    default: r = scaled < 0 ? -std::ceil(-scaled) : std::ceil(scaled); break;
  }
  double result = d >= 0 ? r / scale : r * scale;
  return numberResult(result == 0 ? 0.0 : result);
}

std::mt19937_64& randomEngine() {
  static std::mt19937_64 engine{std::random_device{}()};
  return engine;
}

}  // namespace

void addMathFunctions(std::vector<FunctionSpec>& out) {
  out.push_back(unaryNumber("ABS", [](double x) { return std::fabs(x); }));
  out.push_back(unaryNumber("EXP", [](double x) { return std::exp(x); }));
  out.push_back(unaryNumber("INT", [](double x) { return std::floor(x); }));
  out.push_back(unaryNumber("LN", [](double x) { return std::log(x); }, [](double x) { return x > 0; }));
  out.push_back(unaryNumber("LOG10", [](double x) { return std::log10(x); }, [](double x) { return x > 0; }));
  out.push_back(unaryNumber("SQRT", [](double x) { return std::sqrt(x); }, [](double x) { return x >= 0; }));
  out.push_back(unaryNumber("SIGN", [](double x) { return x > 0 ? 1.0 : (x < 0 ? -1.0 : 0.0); }));
  out.push_back({"LOG",
                 [](CallContext&, Args args) -> Value {
                   double x, base;
                   if (auto e = numberArg(args[0], x)) return Value(*e);
                   if (auto e = numberArg(args, 1, base, 10)) return Value(*e);
                   if (x <= 0 || base <= 0) return Value(ErrorCode::Num);
                   if (base == 1) return Value(ErrorCode::Div0);
                   return numberResult(std::log(x) / std::log(base));
                 },
                 1, 2});
  out.push_back({"MOD",
                 [](CallContext&, Args args) -> Value {
                   double n, d;
                   if (auto e = numberArg(args[0], n)) return Value(*e);
                   if (auto e = numberArg(args[1], d)) return Value(*e);
                   if (d == 0) return Value(ErrorCode::Div0);
                   double m = n - d * std::floor(n / d);
                   return numberResult(m);
                 },
                 2, 2});
  out.push_back({"PI", [](CallContext&, Args) -> Value { return Value(std::numbers::pi); }, 0, 0});
  out.push_back({"POWER",
                 [](CallContext&, Args args) -> Value {
                   return scalarBinary(Op::Power, args[0].isMissing() ? Value() : args[0],
                                       args[1].isMissing() ? Value() : args[1]);
                 },
                 2, 2});
  out.push_back({"RAND",
                 [](CallContext&, Args) -> Value {
                   return Value(std::uniform_real_distribution<double>(0.0, 1.0)(randomEngine()));
                 },
                 0, 0, true});
  out.push_back({"ROUND", [](CallContext&, Args args) { return roundTo(args, Rounding::Nearest); }, 2, 2});
  out.push_back({"ROUNDDOWN", [](CallContext&, Args args) { return roundTo(args, Rounding::Down); }, 2, 2});
  out.push_back({"ROUNDUP", [](CallContext&, Args args) { return roundTo(args, Rounding::Up); }, 2, 2});
  out.push_back({"SUM",
                 [](CallContext& context, Args args) -> Value {
                   double sum = 0;
                   if (auto e = forEachNumber(context, args, [&](double x) { sum += x; })) return Value(*e);
                   return numberResult(sum);
                 },
                 1, 255, false, "R"});
  out.push_back({"SUMIF",
                 [](CallContext& context, Args args) -> Value {
                   if (!args[0].isReference() && !args[0].isArray()) return Value(ErrorCode::Value);
                   Grid range(context, args[0]);
                   Criterion criterion(context.scalar(args[1]));
                   const Value& sumValue = present(args, 2) ? args[2] : args[0];
                   if (!sumValue.isReference() && !sumValue.isArray()) return Value(ErrorCode::Value);
                   Grid sums(context, sumValue);
                   double sum = 0;
                   for (uint32_t r = 0; r < range.rows(); ++r)
                     for (uint32_t c = 0; c < range.columns(); ++c) {
                       if (!criterion.matches(range.at(r, c))) continue;
                       // The sum range is as large as the criteria range, from its top-left cell.
                       Value v;
                       if (sums.isReference()) {
                         const RangeRef& a = sums.area();
                         if (a.row1 + r < kRowCount && a.column1 + c < kColumnCount)
                           v = context.cellValue(a.sheet, a.row1 + r, uint16_t(a.column1 + c));
                       } else if (r < sums.rows() && c < sums.columns()) {
                         v = sums.at(r, c);
                       }
                       if (v.isError()) return v;
                       if (v.isNumber()) sum += v.number();
                     }
                   return numberResult(sum);
                 },
                 2, 3, false, "RVR"});
  out.push_back({"SUMPRODUCT",
                 [](CallContext& context, Args args) -> Value {
                   std::vector<Value> arrays;
                   for (const Value& a : args) {
                     if (a.isMissing()) return Value(ErrorCode::Value);
                     Value v = context.toArray(a);
                     if (v.isError()) return v;
                     if (!v.isArray()) v = Value::array(1, 1, {v});
                     arrays.push_back(std::move(v));
                   }
                   uint32_t rows = arrays[0].rows(), columns = arrays[0].columns();
                   for (const Value& a : arrays)
                     if (a.rows() != rows || a.columns() != columns) return Value(ErrorCode::Value);
                   double sum = 0;
                   for (size_t i = 0; i < size_t(rows) * columns; ++i) {
                     double product = 1;
                     for (const Value& a : arrays) {
                       const Value& v = a.elements()[i];
                       if (v.isError()) return v;
                       product *= v.isNumber() ? v.number() : 0;
                     }
                     sum += product;
                   }
                   return numberResult(sum);
                 },
                 1, 255, false, "A"});
}

}  // namespace vexa::host
