// Lookup and reference functions: CHOOSE, the lookups, INDEX, MATCH, OFFSET, INDIRECT, ADDRESS and the
// positions and sizes of references.
#include <cmath>
#include <functional>

#include "function_support.h"
#include "text_util.h"
#include "vexa/host/address.h"
#include "vexa/host/host.h"

namespace vexa::host {

namespace {

using Item = std::function<Value(uint32_t)>;

// Errors and empties belong to no class here, so they match nothing, not even one another. Callers
// use this as a gate before compareValues.
bool sameClass(const Value& a, const Value& b) {
  return (a.isNumber() && b.isNumber()) || (a.isText() && b.isText()) || (a.isBoolean() && b.isBoolean());
}

// Equality for exact lookups. Wildcards count in the wanted text alone; a '*' inside an item is an
// ordinary character.
bool exactlyEqual(const Value& wanted, const Value& item) {
  if (!sameClass(wanted, item)) return false;
  if (wanted.isText()) {
    std::string_view pattern = wanted.text();
    // Texts without a wildcard character skip the pattern matcher and are compared whole, ignoring
    // case.
    if (pattern.find_first_of("*?~") != std::string_view::npos) return wildcardMatch(pattern, item.text());
    return equalsIgnoreCase(pattern, item.text());
  }
  return compareValues(wanted, item) == 0;
}

// The 0-based position of `wanted` among n items, or -1. matchType 1: the last item not greater in
// ascending data; 0: the first equal item; -1: the last item not smaller in descending data.
int64_t findPosition(const Value& wanted, uint32_t n, const Item& item, int matchType) {
  // Stays -1 when no item qualifies, which callers turn into #N/A.
  int64_t found = -1;
  for (uint32_t i = 0; i < n; ++i) {
    Value v = item(i);
    if (matchType == 0) {
      if (exactlyEqual(wanted, v)) return i;
      continue;
    }
    // An item of another class is skipped and doesn't end the scan, so a text heading above a
    // column of numbers does no harm.
    if (!sameClass(wanted, v)) continue;
    int c = compareValues(v, wanted);
    // For 10, 20, 20, 30 and a wanted 20 in ascending mode, positions 0, 1 and 2 qualify in turn
    // and 30 stops the scan, giving 2: the last of equal items wins. In descending mode 30, 20, 10
    // with a wanted 15 gives 1. The early stop is why the data must be sorted.
    if (matchType > 0 ? c <= 0 : c >= 0)
      found = i;
    else
      break;
  }
  return found;
}

// An empty wanted value is searched for as the number 0. Left empty, it would fail sameClass
// against every item and find nothing.
Value lookupValue(const Value& v) { return v.isEmpty() ? Value(0.0) : v; }

// VLOOKUP and HLOOKUP in one: `vertical` decides whether the key runs down the first column or
// along the first row, and the index picks the column or row to answer from. Omitting the fourth
// argument means an approximate match, which needs ascending keys.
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
  // Cut before the range checks: 1.9 is taken as 1, and 0.5 becomes 0 and is #VALUE!.
  index = std::trunc(index);
  if (index < 1) return Value(ErrorCode::Value);
  // Both index checks precede the search, so a bad index is reported even where the key would not
  // be found.
  if (index > (vertical ? table.columns() : table.rows())) return Value(ErrorCode::Ref);
  uint32_t n = vertical ? table.rows() : table.columns();
  // Captures the table by reference, which is fine as long as the callback is used within this
  // call.
  Item key = [&](uint32_t i) { return vertical ? table.at(i, 0) : table.at(0, i); };
  int64_t at = findPosition(lookupValue(wanted), n, key, approximate ? 1 : 0);
  if (at < 0) return Value(ErrorCode::NA);
  // The index counts from 1 and the grid from 0, so index 1 answers with the key itself.
  return vertical ? table.at(uint32_t(at), uint32_t(index) - 1) : table.at(uint32_t(index) - 1, uint32_t(at));
}

// A one-dimensional vector read by linear index.
Item vectorItems(const Grid& grid) {
  // The returned function keeps a reference to the grid and not a copy, so the grid must outlive
  // it. Callers hold the grid in a local variable for that reason.
  if (grid.rows() == 1) return [&grid](uint32_t i) { return grid.at(0, i); };
  return [&grid](uint32_t i) { return grid.at(i, 0); };
}

// INDEX. A reference as source gives a narrowed reference, so the result can still serve where a
// range is wanted; an array gives a value or a smaller array. Row or column 0 stands for the whole
// extent in that direction.
Value indexOf(CallContext& context, Args args) {
  const Value& source = args[0];
  if (source.isError()) return source;
  double rowArg, columnArg, areaArg;
  // Omitted row and column are 0, meaning all of them; an omitted area is 1, the first.
  if (auto e = numberArg(args, 1, rowArg, 0)) return Value(*e);
  if (auto e = numberArg(args, 2, columnArg, 0)) return Value(*e);
  if (auto e = numberArg(args, 3, areaArg, 1)) return Value(*e);
  int64_t row = int64_t(std::trunc(rowArg)), column = int64_t(std::trunc(columnArg)),
          area = int64_t(std::trunc(areaArg));
  // Rejected here because the upper-bound checks below would let a negative index through.
  if (row < 0 || column < 0) return Value(ErrorCode::Value);
  if (source.isReference()) {
    if (area < 1 || area > int64_t(source.areas().size())) return Value(ErrorCode::Ref);
    // A copy, since its ends are moved below. Areas count from 1.
    RangeRef a = source.areas()[size_t(area - 1)];
    // A single row or column takes one index as the position along it.
    if (!present(args, 2) && a.rows() == 1 && a.columns() > 1) std::swap(row, column);
    if (row > int64_t(a.rows()) || column > int64_t(a.columns())) return Value(ErrorCode::Ref);
    // A 0 leaves both ends where they are: INDEX(B2:D10,0,2) keeps the rows 2 to 10 and narrows
    // the columns to C, giving C2:C10.
    if (row > 0) a.row1 = a.row2 = a.row1 + uint32_t(row - 1);
    if (column > 0) a.column1 = a.column2 = uint16_t(a.column1 + column - 1);
    return Value::reference(a);
  }
  Grid grid(context, source);
  // The same rule as for references: in an array of one row, a lone index moves from row to
  // column, so the 3 in INDEX({7,8,9},3) finds 9.
  if (!present(args, 2) && grid.rows() == 1 && grid.columns() > 1) std::swap(row, column);
  if (row > int64_t(grid.rows()) || column > int64_t(grid.columns())) return Value(ErrorCode::Ref);
  if (row > 0 && column > 0) return grid.at(uint32_t(row - 1), uint32_t(column - 1));
  // This and the next line give a plain value where the free direction has a single entry, in
  // place of a 1 by 1 array.
  if (row > 0 && grid.columns() == 1) return grid.at(uint32_t(row - 1), 0);
  if (column > 0 && grid.rows() == 1) return grid.at(0, uint32_t(column - 1));
  std::vector<Value> values;
  // Both ends are inclusive, hence the +1 in the sizes below. In a 3 by 4 array, row 2 and column
  // 0 give rows 1 to 1 and columns 0 to 3: one row of four values.
  uint32_t r1 = row > 0 ? uint32_t(row - 1) : 0, r2 = row > 0 ? uint32_t(row - 1) : grid.rows() - 1;
  uint32_t c1 = column > 0 ? uint32_t(column - 1) : 0, c2 = column > 0 ? uint32_t(column - 1) : grid.columns() - 1;
  // Row by row, the order in which the array's elements are laid out.
  for (uint32_t r = r1; r <= r2; ++r)
    for (uint32_t c = c1; c <= c2; ++c) values.push_back(grid.at(r, c));
  return Value::array(r2 - r1 + 1, c2 - c1 + 1, std::move(values));
}

// ROW and COLUMN: the first row or column of a reference, or all of them in an array context.
Value position(CallContext& context, Args args, bool row) {
  // Without an argument the position is that of the formula's own cell, made 1-based.
  if (args.empty() || args[0].isMissing())
    return Value(double(row ? context.caller().row : context.caller().column) + 1);
  if (!args[0].isReference()) return Value(ErrorCode::Value);
  const RangeRef& a = args[0].areas().front();
  uint32_t first = row ? a.row1 : a.column1, count = row ? a.rows() : a.columns();
  // Outside an array context a range of many rows answers with its first alone: ROW(B5:B9) is 5.
  if (!context.arrayMode() || count == 1) return Value(double(first) + 1);
  std::vector<Value> values;
  for (uint32_t i = 0; i < count; ++i) values.push_back(Value(double(first + i) + 1));
  // ROW gives a column of numbers and COLUMN a row of them, so each lines up with the range it
  // came from.
  return row ? Value::array(count, 1, std::move(values)) : Value::array(1, count, std::move(values));
}

// ROWS and COLUMNS. Several areas have no common size and give #REF!; any other argument is
// measured through Grid.
Value extent(CallContext& context, Args args, bool rows) {
  const Value& v = args[0];
  if (v.isReference() && v.areas().size() > 1) return Value(ErrorCode::Ref);
  Grid grid(context, v);
  return Value(double(rows ? grid.rows() : grid.columns()));
}

// The reference `rows` down and `columns` across from the base, of the given size; #REF! off the grid.
Value offset(Args args) {
  if (!args[0].isReference()) return Value(ErrorCode::Value);
  if (args[0].areas().size() != 1) return Value(ErrorCode::Value);
  RangeRef a = args[0].areas().front();
  double down, across, height, width;
  // Skips the base, so the two values read are the second and third arguments.
  if (auto e = numberArgs(args.subspan(1), down, across)) return Value(*e);
  // An omitted height or width keeps the size of the base.
  if (auto e = numberArg(args, 3, height, double(a.rows()))) return Value(*e);
  if (auto e = numberArg(args, 4, width, double(a.columns()))) return Value(*e);
  down = std::trunc(down), across = std::trunc(across), height = std::trunc(height), width = std::trunc(width);
  double row1 = double(a.row1) + down, column1 = double(a.column1) + across;
  // A negative size grows up or left and still includes the starting cell: from row 9 a height of
  // -3 ends at 9 - 2 = 7, which is three rows. The swaps below put the ends back in order.
  double row2 = row1 + (height < 0 ? height + 1 : height - 1), column2 = column1 + (width < 0 ? width + 1 : width - 1);
  // Must come before the swaps: a height of 0 puts row2 one above row1, and swapping would make
  // that look like a range of two rows.
  if (height == 0 || width == 0) return Value(ErrorCode::Ref);
  if (row2 < row1) std::swap(row1, row2);
  if (column2 < column1) std::swap(column1, column2);
  // Done while the values are still doubles. Converted to unsigned first, a negative row would no
  // longer be recognizable as off the grid.
  if (row1 < 0 || column1 < 0 || row2 >= kRowCount || column2 >= kColumnCount) return Value(ErrorCode::Ref);
  return Value::reference(RangeRef{a.sheet, uint32_t(row1), uint32_t(row2), uint16_t(column1), uint16_t(column2)});
}

// A name as defined names are spelled: a letter, '_' or '\\' first, then letters, digits, '_', '.', '\\'.
bool isPlainName(std::string_view text) {
  // Emptiness is tested first because front() needs at least one character.
  if (text.empty() || !(isLetter(text.front()) || text.front() == '_' || text.front() == '\\')) return false;
  for (char c : text)
    if (!(isLetter(c) || isDigit(c) || c == '_' || c == '.' || c == '\\')) return false;
  return true;
}

// ADDRESS(row, column, [kind], [a1], [sheet]): kind 1 $A$1, 2 A$1, 3 $A1, 4 A1.
Value address(Args args) {
  double row, column, kind;
  bool a1 = true;
  if (auto e = numberArgs(args, row, column)) return Value(*e);
  if (auto e = numberArg(args, 2, kind, 1)) return Value(*e);
  if (present(args, 3))
    if (auto e = booleanArg(args[3], a1)) return Value(*e);
  std::string sheet;
  if (present(args, 4))
    if (auto e = textArg(args[4], sheet)) return Value(*e);
  row = std::trunc(row), column = std::trunc(column), kind = std::trunc(kind);
  // The tests follow the truncation, so a row of 0.9 is refused as 0. Past this point the
  // conversions to integers fit.
  if (row < 1 || row > kRowCount || column < 1 || column > kColumnCount || kind < 1 || kind > 4)
    return Value(ErrorCode::Value);
  bool rowAbsolute = kind == 1 || kind == 2, columnAbsolute = kind == 1 || kind == 3;
  std::string r = std::to_string(int64_t(row)), c = std::to_string(int64_t(column));
  // ADDRESS(5,3,2) has an absolute row and a relative column: "C$5" in A1 style and "R5C[3]" in
  // R1C1 style. columnLetters counts from 0, hence the column - 1.
  std::string text =
      a1 ? (columnAbsolute ? "$" : "") + columnLetters(uint16_t(column - 1)) + (rowAbsolute ? "$" : "") + r
         : "R" + (rowAbsolute ? r : "[" + r + "]") + "C" + (columnAbsolute ? c : "[" + c + "]");
  if (present(args, 4)) {
    // A name that starts with a digit or holds anything besides letters, digits, '_' and '.' has
    // to be quoted.
    bool plain = !sheet.empty() && !isDigit(sheet.front());
    for (char ch : sheet) plain = plain && (isLetter(ch) || isDigit(ch) || ch == '_' || ch == '.');
    std::string quoted = "'";
    // An apostrophe within quotes is doubled: It's becomes 'It''s'. The closing quote is added on
    // the next step.
    for (char ch : sheet) quoted += ch == '\'' ? std::string("''") : std::string(1, ch);
    text = (plain ? sheet : quoted + "'") + "!" + text;
  }
  return Value(text);
}

}  // namespace

void addLookupFunctions(std::vector<FunctionSpec>& out) {
  out.push_back({"CHOOSE",
                 [](CallContext&, Args args) -> Value {
                   double index;
                   if (auto e = numberArg(args[0], index)) return Value(*e);
                   index = std::trunc(index);
                   // args[0] is the index itself, so the choices are args[1] to args[size - 1];
                   // with three arguments, 1 and 2 are valid.
                   if (index < 1 || index >= double(args.size())) return Value(ErrorCode::Value);
                   const Value& chosen = args[size_t(index)];
                   // A choice left blank between separators gives 0.
                   return chosen.isMissing() ? Value(0.0) : chosen;
                 },
                 2, 255, false, "VR"});
  out.push_back({"VLOOKUP", [](CallContext& context, Args args) { return tableLookup(context, args, true); }, 3, 4,
                 false, "VRVV"});
  out.push_back({"HLOOKUP", [](CallContext& context, Args args) { return tableLookup(context, args, false); }, 3, 4,
                 false, "VRVV"});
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
                     // The answer comes from the far edge: the last row of a wide array, the last
                     // column of a tall or square one.
                     return wide ? lookup.at(lookup.rows() - 1, uint32_t(at))
                                 : lookup.at(uint32_t(at), lookup.columns() - 1);
                   }
                   // Reached with three arguments, where the data searched must be a single row or
                   // column.
                   if (lookup.rows() > 1 && lookup.columns() > 1) return Value(ErrorCode::NA);
                   // One of the two sizes is at most 1 here, so the larger is the vector's length.
                   uint32_t n = std::max(lookup.rows(), lookup.columns());
                   int64_t at = findPosition(lookupValue(wanted), n, vectorItems(lookup), 1);
                   if (at < 0) return Value(ErrorCode::NA);
                   // Without a result vector the item found is itself the answer, which may be
                   // smaller than the value asked for.
                   if (args.size() == 2) return vectorItems(lookup)(uint32_t(at));
                   Grid result(context, args[2]);
                   // The result vector may be shorter than the one searched; a position past its
                   // end is #N/A. It may also run the other way, since both are read by linear
                   // index.
                   if (uint32_t(at) >= std::max(result.rows(), result.columns())) return Value(ErrorCode::NA);
                   return vectorItems(result)(uint32_t(at));
                 },
                 2, 3, false, "VR"});
  out.push_back(
      {"ROW", [](CallContext& context, Args args) { return position(context, args, true); }, 0, 1, false, "R"});
  out.push_back(
      {"COLUMN", [](CallContext& context, Args args) { return position(context, args, false); }, 0, 1, false, "R"});
  out.push_back(
      {"ROWS", [](CallContext& context, Args args) { return extent(context, args, true); }, 1, 1, false, "R"});
  out.push_back(
      {"COLUMNS", [](CallContext& context, Args args) { return extent(context, args, false); }, 1, 1, false, "R"});
  out.push_back({"AREAS",
                 [](CallContext&, Args args) -> Value {
                   if (!args[0].isReference()) return Value(ErrorCode::Value);
                   return Value(double(args[0].areas().size()));
                 },
                 1, 1, false, "R"});
  out.push_back({"OFFSET", [](CallContext&, Args args) { return offset(args); }, 3, 5, true, "RV"});
  out.push_back({"ADDRESS", [](CallContext&, Args args) { return address(args); }, 2, 5});
  out.push_back({"INDIRECT",
                 [](CallContext& context, Args args) -> Value {
                   std::string text;
                   bool a1 = true;
                   if (auto e = textArg(args[0], text)) return Value(*e);
                   if (present(args, 1))
                     if (auto e = booleanArg(args[1], a1)) return Value(*e);
                   // The caller's cell is handed over as the base for relative references.
                   Value ref = context.core().parseReference(text, context.caller(),
                                                             a1 ? ReferenceStyle::A1 : ReferenceStyle::R1C1);
                   // A name is tried after the text has failed as a reference, so text that reads
                   // as both means the cell.
                   if (!ref.isError() || !isPlainName(text)) return ref;
                   // A defined name: the range it names.
                   try {
                     Value named = context.core().evaluateName(text, context.caller());
                     // A name that doesn't stand for a range leaves the error from parsing as the
                     // result.
                     return named.isReference() ? named : ref;
                   } catch (const FormulaError&) {
                     return ref;
                   }
                 },
                 1, 2, true});
  out.push_back({"HYPERLINK",
                 [](CallContext&, Args args) -> Value {
                   // The cell shows the friendly name (or the link); following the link is no business of
                   // the calculation.
                   const Value& shown = present(args, 1) ? args[1] : args[0];
                   return shown.isMissing() ? Value(0.0) : shown;
                 },
                 1, 2});
  out.push_back({"INDEX", indexOf, 2, 4, false, "AVVV"});
  out.push_back({"MATCH",
                 [](CallContext& context, Args args) -> Value {
                   const Value& wanted = args[0];
                   if (wanted.isError()) return wanted;
                   double type;
                   if (auto e = numberArg(args, 2, type, 1)) return Value(*e);
                   Grid lookup(context, args[1]);
                   if (lookup.rows() > 1 && lookup.columns() > 1) return Value(ErrorCode::NA);
                   // Just the sign of the type matters, so 0.5 counts as 1 and -7 as -1.
                   int matchType = type > 0 ? 1 : (type < 0 ? -1 : 0);
                   int64_t at = findPosition(lookupValue(wanted), std::max(lookup.rows(), lookup.columns()),
                                             vectorItems(lookup), matchType);
                   if (at < 0) return Value(ErrorCode::NA);
                   // Positions are reported from 1.
                   return Value(double(at) + 1);
                 },
                 2, 3, false, "VRV"});
}

}  // namespace vexa::host
