// Logical and information functions: AND, OR, NOT, IF, IFERROR, TRUE, FALSE, NA, the IS functions,
// ROW(S), COLUMN(S).
#include "function_support.h"

namespace vexa::host {

namespace {

Value logical(CallContext& context, Args args, bool all) {
  bool result = all, any = false;
  for (const Value& arg : args) {
    if (arg.isReference() || arg.isArray()) {
      std::optional<ErrorCode> error;
      forEachValue(context, arg, [&](const Value& v) {
        if (v.isError()) { error = v.error(); return false; }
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
  return any ? Value(result) : Value(ErrorCode::Value);
}

FunctionSpec predicate(std::string name, bool (*test)(const Value&)) {
  return {std::move(name), [test](CallContext&, Args args) { return Value(test(args[0])); }, 1, 1};
}

// ROW and COLUMN: the first row or column of a reference, or all of them in an array context.
Value position(CallContext& context, Args args, bool row) {
  if (args.empty() || args[0].isMissing())
    return Value(double(row ? context.caller().row : context.caller().column) + 1);
  if (!args[0].isReference()) return Value(ErrorCode::Value);
  const RangeRef& a = args[0].areas().front();
  uint32_t first = row ? a.row1 : a.column1, count = row ? a.rows() : a.columns();
  if (!context.arrayMode() || count == 1) return Value(double(first) + 1);
  std::vector<Value> values;
  for (uint32_t i = 0; i < count; ++i) values.push_back(Value(double(first + i) + 1));
  return row ? Value::array(count, 1, std::move(values)) : Value::array(1, count, std::move(values));
}

Value extent(CallContext& context, Args args, bool rows) {
  const Value& v = args[0];
  if (v.isReference() && v.areas().size() > 1) return Value(ErrorCode::Ref);
  Grid grid(context, v);
  return Value(double(rows ? grid.rows() : grid.columns()));
}

}  // namespace

void addLogicalFunctions(std::vector<FunctionSpec>& out) {
  out.push_back({"AND", [](CallContext& context, Args args) { return logical(context, args, true); }, 1, 255, false, "R"});
  out.push_back({"OR", [](CallContext& context, Args args) { return logical(context, args, false); }, 1, 255, false, "R"});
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
                   if (condition) return args.size() > 1 ? (args[1].isMissing() ? Value(0.0) : args[1]) : Value(true);
                   return args.size() > 2 ? (args[2].isMissing() ? Value(0.0) : args[2]) : Value(false);
                 },
                 1, 3});
  out.push_back({"IFERROR", [](CallContext&, Args args) { return args[0].isError() ? args[1] : args[0]; }, 2, 2});
  out.push_back({"TRUE", [](CallContext&, Args) { return Value(true); }, 0, 0});
  out.push_back({"FALSE", [](CallContext&, Args) { return Value(false); }, 0, 0});
  out.push_back({"NA", [](CallContext&, Args) { return Value(ErrorCode::NA); }, 0, 0});
  out.push_back(predicate("ISBLANK", [](const Value& v) { return v.isEmpty() || v.isMissing(); }));
  out.push_back(predicate("ISERROR", [](const Value& v) { return v.isError(); }));
  out.push_back(predicate("ISNA", [](const Value& v) { return v.isError() && v.error() == ErrorCode::NA; }));
  out.push_back(predicate("ISNUMBER", [](const Value& v) { return v.isNumber(); }));
  out.push_back(predicate("ISTEXT", [](const Value& v) { return v.isText(); }));
  out.push_back({"ROW", [](CallContext& context, Args args) { return position(context, args, true); }, 0, 1, false, "R"});
  out.push_back({"COLUMN", [](CallContext& context, Args args) { return position(context, args, false); }, 0, 1, false, "R"});
  out.push_back({"ROWS", [](CallContext& context, Args args) { return extent(context, args, true); }, 1, 1, false, "R"});
  out.push_back({"COLUMNS", [](CallContext& context, Args args) { return extent(context, args, false); }, 1, 1, false, "R"});
}

}  // namespace vexa::host
