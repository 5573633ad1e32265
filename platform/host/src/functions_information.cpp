// Information functions: the IS functions, N, NA, TYPE, ERROR.TYPE, CELL and INFO.
#include <cmath>
#include <filesystem>

#include "function_support.h"
#include "text_util.h"
#include "vexa/host/workbook.h"

namespace vexa::host {

namespace {

// Wraps a one-argument test as a function spec. The test is a plain function pointer, so the
// lambdas passed in addInformationFunctions must stay captureless. The body reads args[0] without
// a size check, which holds because the spec takes exactly one argument. An error argument goes to
// the test like any other value; ISERROR, ISERR and ISNA depend on that.
FunctionSpec predicate(std::string name, bool (*test)(const Value&)) {
  return {std::move(name), [test](CallContext&, Args args) { return Value(test(args[0])); }, 1, 1};
}

// ISEVEN and ISODD: the number cut to an integer; a text or a boolean is #VALUE!.
FunctionSpec parity(std::string name, bool even) {
  return {std::move(name),
          [even](CallContext&, Args args) -> Value {
            // Tested before numberArg, so that a text such as "4" ends here whatever numberArg
            // would make of it.
            if (args[0].isBoolean() || args[0].isText()) return Value(ErrorCode::Value);
            double x;
            if (auto e = numberArg(args[0], x)) return Value(*e);
            // The sign goes first, then the fraction: -3.7 becomes 3.7, then 3, and the remainder
            // 1 makes it odd. With no negative operand the remainder can be just 0 or 1.
            bool isEven = std::fmod(std::trunc(std::fabs(x)), 2) == 0;
            return Value(isEven == even);
          },
          1, 1};
}

// What CELL tells of a reference's top-left cell.
Value cellInfo(CallContext& context, Args args) {
  std::string kind;
  if (auto e = textArg(args[0], kind)) return Value(*e);
  // Without a second argument the answer is about the cell that holds the formula.
  CellAddress cell = context.caller();
  if (present(args, 1)) {
    if (!args[1].isReference()) return Value(ErrorCode::Value);
    // Of a reference with several areas, the first one counts.
    const RangeRef& a = args[1].areas().front();
    cell = CellAddress{a.sheet, a.row1, a.column1};
  }
  // Read once here for "contents", "type" and "prefix"; the other kinds don't use it.
  Value value = context.cellValue(cell.sheet, cell.row, cell.column);
  kind = toLowerAscii(kind);
  // Rows and columns are held 0-based, so row 4 is reported as 5.
  if (kind == "row") return Value(double(cell.row + 1));
  if (kind == "col") return Value(double(cell.column + 1));
  if (kind == "address") {
    // Row 4 and column 2 give "$C$5".
    std::string address = "$" + columnLetters(cell.column) + "$" + std::to_string(cell.row + 1);
    if (cell.sheet == context.caller().sheet) return Value(address);
    // Another sheet's cell is named with its book and sheet.
    const Sheet* sheet = context.host().sheetById(cell.sheet);
    if (!sheet) return Value(ErrorCode::Ref);
    return Value("[" + sheet->workbook().name() + "]" + sheet->name() + "!" + address);
  }
  if (kind == "contents") return value;
  // An error, a number and a boolean all count as "v"; just empties and texts have letters of
  // their own.
  if (kind == "type") return Value(value.isEmpty() ? "b" : value.isText() ? "l" : "v");
  if (kind == "prefix") return Value(value.isText() ? "'" : "");
  // From here to "width" the answers are constants and don't depend on the cell.
  if (kind == "format") return Value("G");
  if (kind == "color" || kind == "parentheses") return Value(0.0);
  if (kind == "protect") return Value(1.0);
  if (kind == "width") return Value(8.0);
  if (kind == "filename") {
    const Sheet* sheet = context.host().sheetById(cell.sheet);
    if (!sheet) return Value(ErrorCode::Ref);
    const Workbook& book = sheet->workbook();
    // As Excel: the folder, the book in brackets, then the sheet; empty for a book never saved.
    if (book.path().empty()) return Value("");
    // With folder /data, book B and sheet S the result is "/data/[B]S". The separator before the
    // bracket is '/' on every platform.
    std::string folder = book.path().parent_path().string();
    return Value(folder + "/[" + book.name() + "]" + sheet->name());
  }
  return Value(ErrorCode::Value);
}

}  // namespace

void addInformationFunctions(std::vector<FunctionSpec>& out) {
  out.push_back({"NA", [](CallContext&, Args) { return Value(ErrorCode::NA); }, 0, 0});
  out.push_back(predicate("ISBLANK", [](const Value& v) { return v.isEmpty() || v.isMissing(); }));
  out.push_back(predicate("ISERROR", [](const Value& v) { return v.isError(); }));
  // ISERR and ISNA split ISERROR between them: an error value satisfies exactly one of the two.
  out.push_back(predicate("ISERR", [](const Value& v) { return v.isError() && v.error() != ErrorCode::NA; }));
  out.push_back(predicate("ISNA", [](const Value& v) { return v.isError() && v.error() == ErrorCode::NA; }));
  out.push_back(predicate("ISNUMBER", [](const Value& v) { return v.isNumber(); }));
  out.push_back(predicate("ISTEXT", [](const Value& v) { return v.isText(); }));
  out.push_back(predicate("ISNONTEXT", [](const Value& v) { return !v.isText(); }));
  out.push_back(predicate("ISLOGICAL", [](const Value& v) { return v.isBoolean(); }));
  // Built by hand because predicate gives its specs no argument kinds, and this one needs "R".
  out.push_back({"ISREF", [](CallContext&, Args args) { return Value(args[0].isReference()); }, 1, 1, false, "R"});
  out.push_back(parity("ISEVEN", true));
  out.push_back(parity("ISODD", false));
  out.push_back({"N",
                 [](CallContext& context, Args args) -> Value {
                   // A copy, since the steps below replace it: first a reference by its cell, then
                   // an array by its first element.
                   Value v = args[0];
                   // A reference gives its first cell.
                   if (v.isReference()) {
                     const RangeRef& a = v.areas().front();
                     v = context.cellValue(a.sheet, a.row1, a.column1);
                   }
                   // Comes after the reference step, so an array found in the cell is cut to one
                   // value as well.
                   if (v.isArray()) v = v.at(0, 0);
                   if (v.isNumber() || v.isError()) return v;
                   if (v.isBoolean()) return Value(v.boolean() ? 1.0 : 0.0);
                   // Texts and empties end here as 0.
                   return Value(0.0);
                 },
                 1, 1, false, "R"});
  out.push_back({"TYPE",
                 [](CallContext& context, Args args) -> Value {
                   Value v = args[0].isReference() ? context.scalar(args[0]) : args[0];
                   // Several areas have no single value, so the answer is the code for an error,
                   // whatever context.scalar gave.
                   if (args[0].isReference() && args[0].areas().size() > 1) return Value(16.0);
                   switch (v.type()) {
                     case ValueType::Text: return Value(2.0);
                     case ValueType::Boolean: return Value(4.0);
                     case ValueType::Error: return Value(16.0);
                     case ValueType::Array: return Value(64.0);
                     // Numbers and empties share the code 1.
                     default: return Value(1.0);
                   }
                 },
                 1, 1, false, "R"});
  out.push_back({"ERROR.TYPE",
                 [](CallContext&, Args args) -> Value {
                   if (!args[0].isError()) return Value(ErrorCode::NA);
                   // The result is the enumerator's value plus one, so the order of ErrorCode is
                   // part of what users see: reordering it changes the numbers.
                   return Value(double(int(args[0].error()) + 1));
                 },
                 1, 1});
  out.push_back({"CELL", cellInfo, 1, 2, false, "VR"});
  out.push_back({"INFO",
                 [](CallContext& context, Args args) -> Value {
                   std::string kind;
                   if (auto e = textArg(args[0], kind)) return Value(*e);
                   kind = toLowerAscii(kind);
                   if (kind == "release") return Value("9.0");
                   if (kind == "system") return Value("pcdos");
                   if (kind == "osversion") return Value("Windows (32-bit) 4.90");
                   if (kind == "recalc")
                     return Value(context.host().calculationMode() == CalculationMode::Manual ? "Manual" : "Automatic");
                   if (kind == "origin") return Value("$A:$A$1");
                   // The working directory of the process, which need not be the folder of a
                   // workbook.
                   if (kind == "directory") return Value(std::filesystem::current_path().string() + "/");
                   if (kind == "numfile") {
                     // Counts sheets across all the host's workbooks: books of 3 and 1 sheets give
                     // 4.
                     double sheets = 0;
                     for (Workbook* book : context.host().workbooks()) sheets += double(book->sheets().size());
                     return Value(sheets);
                   }
                   return Value(ErrorCode::Value);
                 },
                 1, 1});
}

}  // namespace vexa::host
