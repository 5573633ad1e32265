// Helpers for writing worksheet functions: argument conversion, walking the values of references and
// arrays, and uniform access to a table given as a reference or an array.
#pragma once

#include <cmath>
#include <optional>
#include <span>
#include <vector>

#include "host_core.h"
#include "value_ops.h"

namespace vexa::host {

using Args = std::span<const Value>;

inline bool present(Args args, size_t i) { return i < args.size() && !args[i].isMissing(); }

// A number argument; the error to return when it is not one.
inline std::optional<ErrorCode> numberArg(const Value& value, double& number) {
  ErrorCode error;
  if (toNumber(value, number, error)) return std::nullopt;
  return error;
}

inline std::optional<ErrorCode> numberArg(Args args, size_t i, double& number, double fallback) {
  if (!present(args, i)) {
    number = fallback;
    return std::nullopt;
  }
  return numberArg(args[i], number);
}

// The leading arguments as numbers (an omitted one is 0), in order; the first error stops.
template <typename... Numbers>
std::optional<ErrorCode> numberArgs(Args args, Numbers&... numbers) {
  size_t i = 0;
  std::optional<ErrorCode> error;
  ((error = error ? error : numberArg(args[i++], numbers)), ...);
  return error;
}

// A text argument: numbers in General format, booleans TRUE/FALSE; errors returned.
inline std::optional<ErrorCode> textArg(const Value& value, std::string& text) {
  if (value.isError()) return value.error();
  text = toText(value);
  return std::nullopt;
}

inline std::optional<ErrorCode> booleanArg(const Value& value, bool& boolean) {
  ErrorCode error;
  if (toBoolean(value, boolean, error)) return std::nullopt;
  return error;
}

// Calls visit(value) for every value of a reference or an array (reference cells that are empty are
// skipped). Returns false as soon as visit does.
template <typename Visit>
bool forEachValue(CallContext& context, const Value& value, Visit&& visit) {
  if (value.isReference()) {
    bool go = true;
    for (const RangeRef& area : value.areas()) {
      context.forEachCell(area, [&](uint32_t, uint16_t, const Value& v) {
        if (go) go = visit(v);
      });
      if (!go) return false;
    }
    return true;
  }
  if (value.isArray()) {
    for (const Value& v : value.elements())
      if (!visit(v)) return false;
    return true;
  }
  return visit(value);
}

// The numbers of a list of arguments as SUM sees them: in references and arrays only numbers count
// (texts, booleans and empty cells are skipped); direct arguments are converted (numeric text, TRUE).
// Errors stop the walk and are returned.
template <typename Visit>
std::optional<ErrorCode> forEachNumber(CallContext& context, Args args, Visit&& visit) {
  std::optional<ErrorCode> error;
  for (const Value& arg : args) {
    if (arg.isReference() || arg.isArray()) {
      forEachValue(context, arg, [&](const Value& v) {
        if (v.isError()) {
          error = v.error();
          return false;
        }
        if (v.isNumber()) visit(v.number());
        return true;
      });
      if (error) return error;
    } else if (!arg.isMissing()) {
      double x;
      if (auto e = numberArg(arg, x)) return e;
      visit(x);
    }
  }
  return std::nullopt;
}

// The numbers of the arguments as SUM sees them, in order.
inline std::optional<ErrorCode> collectNumbers(CallContext& context, Args args, std::vector<double>& out) {
  return forEachNumber(context, args, [&](double x) { out.push_back(x); });
}

// The numbers as AVERAGEA sees them: in references and arrays texts count 0 and booleans 1 or 0
// (empty cells are skipped); direct arguments are converted.
inline std::optional<ErrorCode> collectNumbersA(CallContext& context, Args args, std::vector<double>& out) {
  for (const Value& arg : args) {
    if (arg.isReference() || arg.isArray()) {
      std::optional<ErrorCode> error;
      forEachValue(context, arg, [&](const Value& v) {
        if (v.isError())
          error = v.error();
        else if (v.isNumber())
          out.push_back(v.number());
        else if (v.isBoolean())
          out.push_back(v.boolean() ? 1 : 0);
        else if (v.isText())
          out.push_back(0);
        return !error;
      });
      if (error) return error;
    } else if (!arg.isMissing()) {
      double x;
      if (auto e = numberArg(arg, x)) return e;
      out.push_back(x);
    }
  }
  return std::nullopt;
}

// A table given as a reference (its first area) or an array, read cell by cell.
class Grid {
 public:
  Grid(CallContext& context, const Value& value) : context_(context), value_(value) {
    if (value.isReference()) {
      area_ = value.areas().front();
      rows_ = area_.rows();
      columns_ = area_.columns();
    } else if (value.isArray()) {
      rows_ = value.rows();
      columns_ = value.columns();
    }
  }
  uint32_t rows() const { return rows_; }
  uint32_t columns() const { return columns_; }
  bool isReference() const { return value_.isReference(); }
  const RangeRef& area() const { return area_; }
  Value at(uint32_t row, uint32_t column) const {
    if (value_.isReference())
      return context_.cellValue(area_.sheet, area_.row1 + row, uint16_t(area_.column1 + column));
    if (value_.isArray()) return value_.at(row, column);
    return value_;
  }

 private:
  CallContext& context_;
  const Value& value_;
  RangeRef area_;
  uint32_t rows_ = 1, columns_ = 1;
};

// Matching of lookup values and criteria.
bool wildcardMatch(std::string_view pattern, std::string_view text);
// Excel's COUNTIF/SUMIF criteria: 5, ">5", "<>x", "a*", "=".
class Criterion {
 public:
  explicit Criterion(const Value& criteria);
  bool matches(const Value& value) const;

 private:
  Op op_ = Op::Equal;
  Value operand_;
  bool numeric_ = false;
};

// Groups of the built-in library.
void addMathFunctions(std::vector<FunctionSpec>& out);
void addStatisticalFunctions(std::vector<FunctionSpec>& out);
void addTextFunctions(std::vector<FunctionSpec>& out);
void addLogicalFunctions(std::vector<FunctionSpec>& out);
void addLookupFunctions(std::vector<FunctionSpec>& out);
void addFinancialFunctions(std::vector<FunctionSpec>& out);
void addDepreciationFunctions(std::vector<FunctionSpec>& out);
void addDateFunctions(std::vector<FunctionSpec>& out);
void addDistributionFunctions(std::vector<FunctionSpec>& out);
void addRegressionFunctions(std::vector<FunctionSpec>& out);
void addMatrixFunctions(std::vector<FunctionSpec>& out);
void addInformationFunctions(std::vector<FunctionSpec>& out);
void addDatabaseFunctions(std::vector<FunctionSpec>& out);
void addEngineeringFunctions(std::vector<FunctionSpec>& out);
void addSecuritiesFunctions(std::vector<FunctionSpec>& out);
void addComplexFunctions(std::vector<FunctionSpec>& out);

// TEXT's number formats ("0.00", "#,##0", "0%", "0.00E+00", "yyyy-mm-dd", "hh:mm" ...).
std::string formatNumber(double value, std::string_view format);

}  // namespace vexa::host
