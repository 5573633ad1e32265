// Lookup and reference functions: CHOOSE, HLOOKUP, VLOOKUP, LOOKUP, INDEX, MATCH.
#include <cmath>
#include <functional>

#include "function_support.h"
#include "text_util.h"

namespace vexa::host {

namespace {

using Item = std::function<Value(uint32_t)>;

bool sameClass(const Value& a, const Value& b) {
  return (a.isNumber() && b.isNumber()) || (a.isText() && b.isText()) || (a.isBoolean() && b.isBoolean());
}

bool exactlyEqual(const Value& wanted, const Value& item) {
  if (!sameClass(wanted, item)) return false;
  if (wanted.isText()) {
    std::string_view pattern = wanted.text();
    if (pattern.find_first_of("*?~") != std::string_view::npos) return wildcardMatch(pattern, item.text());
    return equalsIgnoreCase(pattern, item.text());
  }
  return compareValues(wanted, item) == 0;
}

// The 0-based position of `wanted` among n items, or -1. matchType 1: the last item not greater in
// ascending data; 0: the first equal item; -1: the last item not smaller in descending data.
int64_t findPosition(const Value& wanted, uint32_t n, const Item& item, int matchType) {
  int64_t found = -1;
  for (uint32_t i = 0; i < n; ++i) {
    Value v = item(i);
    if (matchType == 0) {
      if (exactlyEqual(wanted, v)) return i;
      continue;
    }
    if (!sameClass(wanted, v)) continue;
    int c = compareValues(v, wanted);
    if (matchType > 0 ? c <= 0 : c >= 0) found = i;
    else break;
  }
  return found;
}

Value lookupValue(const Value& v) { return v.isEmpty() ? Value(0.0) : v; }

Value tableLookup(CallContext& context, Args args, bool vertical) {
  const Value& wanted = args[0];
  if (wanted.isError()) return wanted;
  if (!args[1].isReference() && !args[1].isArray()) return Value(ErrorCode::NA);
  Grid table(context, args[1]);
  double index;
  if (auto e = numberArg(args[2], index)) return Value(*e);
  bool approximate = true;
  if (present(args, 3))
    if (auto e = booleanArg(args[3], approximate)) return Value(*e);
  index = std::trunc(index);
  if (index < 1) return Value(ErrorCode::Value);
  if (index > (vertical ? table.columns() : table.rows())) return Value(ErrorCode::Ref);
  uint32_t n = vertical ? table.rows() : table.columns();
  Item key = [&](uint32_t i) { return vertical ? table.at(i, 0) : table.at(0, i); };
  int64_t at = findPosition(lookupValue(wanted), n, key, approximate ? 1 : 0);
  if (at < 0) return Value(ErrorCode::NA);
  return vertical ? table.at(uint32_t(at), uint32_t(index) - 1) : table.at(uint32_t(index) - 1, uint32_t(at));
}

// A one-dimensional vector read by linear index.
Item vectorItems(const Grid& grid) {
  if (grid.rows() == 1) return [&grid](uint32_t i) { return grid.at(0, i); };
  return [&grid](uint32_t i) { return grid.at(i, 0); };
}

Value indexOf(CallContext& context, Args args) {
  const Value& source = args[0];
  if (source.isError()) return source;
  double rowArg, columnArg, areaArg;
  if (auto e = numberArg(args, 1, rowArg, 0)) return Value(*e);
  if (auto e = numberArg(args, 2, columnArg, 0)) return Value(*e);
  if (auto e = numberArg(args, 3, areaArg, 1)) return Value(*e);
  int64_t row = int64_t(std::trunc(rowArg)), column = int64_t(std::trunc(columnArg)), area = int64_t(std::trunc(areaArg));
  if (row < 0 || column < 0) return Value(ErrorCode::Value);
  if (source.isReference()) {
    if (area < 1 || area > int64_t(source.areas().size())) return Value(ErrorCode::Ref);
    RangeRef a = source.areas()[size_t(area - 1)];
    // A single row or column takes one index as the position along it.
    if (!present(args, 2) && a.rows() == 1 && a.columns() > 1) std::swap(row, column);
    if (row > int64_t(a.rows()) || column > int64_t(a.columns())) return Value(ErrorCode::Ref);
    if (row > 0) a.row1 = a.row2 = a.row1 + uint32_t(row - 1);
    if (column > 0) a.column1 = a.column2 = uint16_t(a.column1 + column - 1);
    return Value::reference(a);
  }
  Grid grid(context, source);
  if (!present(args, 2) && grid.rows() == 1 && grid.columns() > 1) std::swap(row, column);
  if (row > int64_t(grid.rows()) || column > int64_t(grid.columns())) return Value(ErrorCode::Ref);
  if (row > 0 && column > 0) return grid.at(uint32_t(row - 1), uint32_t(column - 1));
  if (row > 0 && grid.columns() == 1) return grid.at(uint32_t(row - 1), 0);
  if (column > 0 && grid.rows() == 1) return grid.at(0, uint32_t(column - 1));
  std::vector<Value> values;
  uint32_t r1 = row > 0 ? uint32_t(row - 1) : 0, r2 = row > 0 ? uint32_t(row - 1) : grid.rows() - 1;
  uint32_t c1 = column > 0 ? uint32_t(column - 1) : 0, c2 = column > 0 ? uint32_t(column - 1) : grid.columns() - 1;
  for (uint32_t r = r1; r <= r2; ++r)
    for (uint32_t c = c1; c <= c2; ++c) values.push_back(grid.at(r, c));
  return Value::array(r2 - r1 + 1, c2 - c1 + 1, std::move(values));
}

}  // namespace

void addLookupFunctions(std::vector<FunctionSpec>& out) {
  out.push_back({"CHOOSE",
                 [](CallContext&, Args args) -> Value {
                   double index;
                   if (auto e = numberArg(args[0], index)) return Value(*e);
                   index = std::trunc(index);
                   if (index < 1 || index >= double(args.size())) return Value(ErrorCode::Value);
                   const Value& chosen = args[size_t(index)];
                   return chosen.isMissing() ? Value(0.0) : chosen;
                 },
                 2, 255, false, "VR"});
  out.push_back({"VLOOKUP", [](CallContext& context, Args args) { return tableLookup(context, args, true); }, 3, 4, false, "VRVV"});
  out.push_back({"HLOOKUP", [](CallContext& context, Args args) { return tableLookup(context, args, false); }, 3, 4, false, "VRVV"});
  out.push_back({"LOOKUP",
                 [](CallContext& context, Args args) -> Value {
                   const Value& wanted = args[0];
                   if (wanted.isError()) return wanted;
                   Grid lookup(context, args[1]);
                   if (args.size() == 2 && lookup.rows() > 1 && lookup.columns() > 1) {
                     // Array form: search the first row of a wide array or the first column of a tall one.
                     bool wide = lookup.columns() > lookup.rows();
                     Item key = [&](uint32_t i) { return wide ? lookup.at(0, i) : lookup.at(i, 0); };
                     int64_t at = findPosition(lookupValue(wanted), wide ? lookup.columns() : lookup.rows(), key, 1);
                     if (at < 0) return Value(ErrorCode::NA);
                     return wide ? lookup.at(lookup.rows() - 1, uint32_t(at)) : lookup.at(uint32_t(at), lookup.columns() - 1);
                   }
                   if (lookup.rows() > 1 && lookup.columns() > 1) return Value(ErrorCode::NA);
                   uint32_t n = std::max(lookup.rows(), lookup.columns());
                   int64_t at = findPosition(lookupValue(wanted), n, vectorItems(lookup), 1);
                   if (at < 0) return Value(ErrorCode::NA);
                   if (args.size() == 2) return vectorItems(lookup)(uint32_t(at));
                   Grid result(context, args[2]);
                   if (uint32_t(at) >= std::max(result.rows(), result.columns())) return Value(ErrorCode::NA);
                   return vectorItems(result)(uint32_t(at));
                 },
                 2, 3, false, "VR"});
  out.push_back({"INDEX", indexOf, 2, 4, false, "AVVV"});
  out.push_back({"MATCH",
                 [](CallContext& context, Args args) -> Value {
                   const Value& wanted = args[0];
                   if (wanted.isError()) return wanted;
                   double type;
                   if (auto e = numberArg(args, 2, type, 1)) return Value(*e);
                   Grid lookup(context, args[1]);
                   if (lookup.rows() > 1 && lookup.columns() > 1) return Value(ErrorCode::NA);
                   int matchType = type > 0 ? 1 : (type < 0 ? -1 : 0);
                   int64_t at = findPosition(lookupValue(wanted), std::max(lookup.rows(), lookup.columns()),
                                             vectorItems(lookup), matchType);
                   if (at < 0) return Value(ErrorCode::NA);
                   return Value(double(at) + 1);
                 },
                 2, 3, false, "VRV"});
}

}  // namespace vexa::host
