// Logical functions: AND, OR, NOT, IF, IFERROR, TRUE, FALSE.
#include "function_support.h"

namespace vexa::host {

namespace {

Value logical(CallContext& context, Args args, bool all) {
  // The start value is the one that leaves the result unchanged: true for AND, false for OR. `any`
  // records whether some usable value was seen at all.
  bool result = all, any = false;
  for (const Value& arg : args) {
    if (arg.isReference() || arg.isArray()) {
      // The callback's return just says whether to go on, so an error is carried out through this
      // variable.
      std::optional<ErrorCode> error;
      forEachValue(context, arg, [&](const Value& v) {
        if (v.isError()) {
          error = v.error();
          return false;
        }
        // Texts and empties inside a range or array are passed over, while a direct argument must
        // convert through booleanArg or fail.
        if (v.isNumber() || v.isBoolean()) {
          bool b = v.isNumber() ? v.number() != 0 : v.boolean();
          result = all ? (result && b) : (result || b);
          any = true;
        }
        return true;
      });
      if (error) return Value(*error);
    } else if (!arg.isMissing()) {
      bool b;
      if (auto e = booleanArg(arg, b)) return Value(*e);
      result = all ? (result && b) : (result || b);
      any = true;
    }
  }
  // A range of texts alone gives #VALUE!. There is no early exit on a decided result, so
  // AND(FALSE, #N/A) is #N/A.
  return any ? Value(result) : Value(ErrorCode::Value);
}

}  // namespace

void addLogicalFunctions(std::vector<FunctionSpec>& out) {
  out.push_back(
      {"AND", [](CallContext& context, Args args) { return logical(context, args, true); }, 1, 255, false, "R"});
  out.push_back(
      {"OR", [](CallContext& context, Args args) { return logical(context, args, false); }, 1, 255, false, "R"});
  out.push_back({"NOT",
                 [](CallContext&, Args args) -> Value {
                   bool b;
                   if (auto e = booleanArg(args[0], b)) return Value(*e);
                   return Value(!b);
                 },
                 1, 1});
  out.push_back({"IF",
                 [](CallContext&, Args args) -> Value {
                   bool condition;
                   if (auto e = booleanArg(args[0], condition)) return Value(*e);
                   // A branch left out and a branch left blank differ: IF(TRUE) is TRUE, but
                   // IF(TRUE,,5) is 0.
                   if (condition) return args.size() > 1 ? (args[1].isMissing() ? Value(0.0) : args[1]) : Value(true);
                   return args.size() > 2 ? (args[2].isMissing() ? Value(0.0) : args[2]) : Value(false);
                 },
                 1, 3});
  // The fallback is returned as it stands, even when it is an error itself.
  out.push_back({"IFERROR", [](CallContext&, Args args) { return args[0].isError() ? args[1] : args[0]; }, 2, 2});
  out.push_back({"TRUE", [](CallContext&, Args) { return Value(true); }, 0, 0});
  out.push_back({"FALSE", [](CallContext&, Args) { return Value(false); }, 0, 0});
}

}  // namespace vexa::host
