// Database functions: DSUM(database, field, criteria) and its kin. The database's first row holds the
// field labels; the criteria range holds labels in its first row and conditions below: the conditions of
// one row must all hold, any row may. Each is the statistical function of the same name without its D,
// applied to the field's values in the matching records.
#include <cmath>

#include "function_support.h"
#include "text_util.h"

namespace vexa::host {

namespace {

// A condition of a criteria cell. A text with no comparison is a prefix, as in Excel's filters: "Dav"
// matches "David".
Criterion condition(const Value& cell) {
  if (!cell.isText() || cell.text().empty()) return Criterion(cell);
  std::string_view text = cell.text();
  char first = text.front();
  double number;
  if (first == '=' || first == '<' || first == '>' || parseNumberText(text, number) || equalsIgnoreCase(text, "TRUE") ||
      equalsIgnoreCase(text, "FALSE"))
    return Criterion(cell);
  return Criterion(Value(std::string(text) + "*"));
}

// The 0-based column of a field given by label or by number; -1 when there is none.
int64_t fieldColumn(const Grid& database, const Value& field) {
  if (field.isText()) {
    for (uint32_t c = 0; c < database.columns(); ++c) {
      Value label = database.at(0, c);
      if (label.isText() && equalsIgnoreCase(label.text(), field.text())) return c;
    }
    return -1;
  }
  double n;
  if (numberArg(field, n)) return -1;
  n = std::trunc(n);
  return n >= 1 && n <= database.columns() ? int64_t(n) - 1 : -1;
}

Value databaseFunction(CallContext& context, Args args, const char* function) {
  for (const Value& a : {args[0], args[2]})
    if (!a.isReference() && !a.isArray()) return a.isError() ? a : Value(ErrorCode::Value);
  Grid database(context, args[0]), criteria(context, args[2]);
  if (database.rows() < 1 || criteria.rows() < 2) return Value(ErrorCode::Value);
  bool wholeRecord = args[1].isMissing();
  int64_t column = wholeRecord ? 0 : fieldColumn(database, args[1]);
  if (column < 0) return Value(ErrorCode::Value);
  // Criteria columns matched to database columns; a label that is no field matches nothing.
  std::vector<int64_t> criteriaColumns;
  for (uint32_t c = 0; c < criteria.columns(); ++c) {
    Value label = criteria.at(0, c);
    criteriaColumns.push_back(label.isEmpty() ? -2
                                              : fieldColumn(database, label.isText() ? label : Value(toText(label))));
  }
  std::vector<std::vector<std::pair<int64_t, Criterion>>> rows;
  for (uint32_t r = 1; r < criteria.rows(); ++r) {
    std::vector<std::pair<int64_t, Criterion>> conditions;
    for (uint32_t c = 0; c < criteria.columns(); ++c) {
      Value cell = criteria.at(r, c);
      if (cell.isEmpty() || criteriaColumns[c] == -2) continue;
      conditions.emplace_back(criteriaColumns[c], condition(cell));
    }
    rows.push_back(std::move(conditions));
  }
  std::vector<Value> values;
  for (uint32_t r = 1; r < database.rows(); ++r) {
    bool match = false;
    for (const auto& conditions : rows) {
      bool all = true;
      for (const auto& [c, criterion] : conditions)
        all = all && c >= 0 && criterion.matches(database.at(r, uint32_t(c)));
      match = match || all;
    }
    if (!match) continue;
    values.push_back(wholeRecord ? Value(1.0) : database.at(r, uint32_t(column)));
  }
  if (std::string_view(function) == "DGET") {
    if (values.empty()) return Value(ErrorCode::Value);
    if (values.size() > 1) return Value(ErrorCode::Num);
    return values.front();
  }
  if (values.empty()) values.push_back(Value());
  uint32_t count = uint32_t(values.size());  // read before the move below
  Value array = Value::array(count, 1, std::move(values));
  const FunctionSpec* spec = context.core().findFunction(function + 1);
  if (!spec || !spec->body) return Value(ErrorCode::Name);
  return spec->body(context, std::span<const Value>(&array, 1));
}

}  // namespace

void addDatabaseFunctions(std::vector<FunctionSpec>& out) {
  for (const char* name : {"DSUM", "DAVERAGE", "DCOUNT", "DCOUNTA", "DGET", "DMAX", "DMIN", "DPRODUCT", "DSTDEV",
                           "DSTDEVP", "DVAR", "DVARP"}) {
    bool optionalField = std::string_view(name) == "DCOUNT" || std::string_view(name) == "DCOUNTA";
    out.push_back({name, [name](CallContext& context, Args args) { return databaseFunction(context, args, name); },
                   optionalField ? 2 : 3, 3, false, "RVR"});
  }
}

}  // namespace vexa::host
