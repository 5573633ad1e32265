/*
 * Turns a path value into a utility, and an expected utility back into a certainty equivalent,
 * with the function and constant of the tree record. Both directions choose their case by the
 * first character of utilityFunction: one of two built-in formulas, or a function of the workbook,
 * whose call is written as formula text and evaluated by Excel. A value that is not numeric passes
 * through either direction unchanged.
 */
#include "utility.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "addin_state.h"
#include "call_excel.h"
#include "node_values.h"
#include "value_conversion.h"

namespace kestra {
namespace {

// Codes in the first character of utilityFunction; with any other character the whole text is the
// name of a user function.
constexpr char kExponential = 1, kLogarithmic = 2;

NodeValue EvaluateUserFunction(const char* prefix, const DendTreeRecord& record, double a) {
  char formula[300];
  FormatUserUtilityCall(formula, sizeof formula, prefix, record.utilityFunction, a, record.utilityConstant.value);
  XLOPER result{};
  CallExcel(xlfEvaluate, &result, 1, MakeTempString(formula));
  // A result that is no number, such as an error value, becomes not numeric. The number is copied
  // out before FreeXloper releases the result.
  const NodeValue value = TypeOf(result) == xltypeNum ? Numeric(result.val.num) : NotNumeric();
  FreeXloper(&result);
  return value;
}

}  // namespace

void FormatUserUtilityCall(char* buffer, std::size_t size, const char* prefix, const char* name, double a, double b) {
  // The arguments are separated by the host's list separator, as in any formula the host reads.
  const char separator = Addin().listSeparator != 0 ? Addin().listSeparator : ',';
  std::snprintf(buffer, size, "=%s_%s(%s%c%s)", prefix, name, FormatFormulaNumber(a).c_str(), separator,
                FormatFormulaNumber(b).c_str());
}

NodeValue Utility(const DendTreeRecord& record, NodeValue x) {
  if (record.useUtility == 0 || x.notNumeric != 0) return x;
  if (record.maximize == 0) x.value = -x.value;
  const NodeValue& r = record.utilityConstant;
  switch (record.utilityFunction[0]) {
    case kExponential: {
      // A constant of 0 never reaches the division. With x = 50 and r = 100 the utility is 1 -
      // exp(-0.5), about 0.393; the inverse takes ln(0.607), about -0.5, times -100, and is back
      // at 50.
      const bool unusable = r.notNumeric != 0 || r.value == 0.0;
      const NodeValue e = GuardedExp(unusable ? 0.0 : -x.value / r.value, unusable);
      return e.notNumeric != 0 ? e : Numeric(1.0 - e.value);
    }
    case kLogarithmic: return GuardedLn(x.value + r.value, r.notNumeric);
    default: return EvaluateUserFunction("Utility", record, x.value);
  }
}

NodeValue InverseUtility(const DendTreeRecord& record, NodeValue u) {
  NodeValue ce = u;
  if (record.useUtility != 0 && u.notNumeric == 0) {
    const NodeValue& r = record.utilityConstant;
    switch (record.utilityFunction[0]) {
      case kExponential: {
        const NodeValue l = GuardedLn(1.0 - u.value, r.notNumeric);
        ce = l.notNumeric != 0 ? l : Numeric(-r.value * l.value);
        break;
      }
      case kLogarithmic: {
        const NodeValue e = GuardedExp(u.value, r.notNumeric);
        ce = e.notNumeric != 0 ? e : Numeric(e.value - r.value);
        break;
      }
      default: ce = EvaluateUserFunction("Inverse", record, u.value); break;
    }
  }
  if (record.maximize == 0 && ce.notNumeric == 0) ce.value = -ce.value;
  return ce;
}

}  // namespace kestra
