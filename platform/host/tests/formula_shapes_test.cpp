// A book's formulas of one shape, loaded from a file (the later ones taking the first one's code with their
// own cells and numbers), against the same formulas entered one by one: the same results, bit for bit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "test_support.h"
#include "vexa/host/host.h"
#include "vexa/host/workbook.h"

namespace vexa::host {
namespace {

// Shapes with {x}, {y}, {z} for cells and {a}, {b} for numbers, each filled seven ways: other cells, the same
// cell twice, cells no other cell names yet, zeros, a number written twice, tiny and large numbers, ranges
// of one size (the first, third and fifth) holding a cell of the formula or not. The shapes outside what a
// shape's code may serve (lookups over ranges, texts, percentages, other sheets ...) are compiled as ever.
const char* const kShapes[] = {
    "={a}*{x}+{b}*{y}+0.2*{z}+-{a}",
    "=MIN(MAX({x}/(ABS({y})+1),-10),{a})",
    "=IF({x}>{y},{x}-{a}*{z},{y}+{b}*{z})",
    "=MAX({x},{y},{z})-{a}",
    "=MIN({x},{y})+{b}",
    "=EXP(MIN({x},5)/10)+LN(1+ABS({y}))",
    "=IF(AND({x}>{a},{y}<{z}),{x},{b}*{y})",
    "=IF(OR({x}>{z},{y}<0),{x}*{a},{y})+{b}",
    "=-{x}--{y}*---{a}",
    "={x}^{a}-{y}^{b}/({x}+{z})",
    "=ROUND({x}*{a},2)+MOD({y},3)-INT({z})",
    "=NOT({x}>{y})+CHOOSE(2,{x},{y},{z})",
    "=IFERROR(LN({x}),{a})*{y}",
    "=AND({x},{y})+OR({z},FALSE)",
    "=SUM({x}:{y})/{a}+{z}*0.5",
    "=SUM({x},{y})",
    "=VLOOKUP(ABS({x}),$M$1:$O$3,2,TRUE)*{a}+{y}",
    "=INDEX($O$1:$O$3,MATCH(ABS({x}),$M$1:$M$3,1))+{y}*{a}",
    "=NPV({a},{x}:{y})",
    "={x}*{a}%+{y}",
    "=LEN({x}&\"ab\")+{y}",
    "=Other!{x}+{y}*{a}",
    // Words that read as cells up to a '(' (LOG10, ATAN2), blanks between tokens, a span of rows.
    "=LOG10(ABS({x})+1)*{a}+ {y} *{b}-ATAN2({z},2)",
    "=.5*{x}+1E-3*{y}-{a}",
    "=SUM(2:3)+{x}*{a}",
    // Ranges of one size in other places, over cells of the formula and cells no other cell names yet; a
    // literal zero beside SUM.
    "=SUM({x}:{y})+{x}*{a}",
    "=NPV({a},{x}:{y})+SUM({y}:{z})-{b}",
    "=SUM({x}:{y})*0+{z}",
    // An area written corner to corner either way (one area of the formula), and blanks about an area.
    "=SUM({y}:{x})*{a}+SUM({x}:{y})",
    "=SUM( {x}:{y} )+{z}",
    // Lookups, whose numbers steer the code: the same numbers, then a column that differs.
    "=VLOOKUP(ABS({x}),$M$1:$O$3,3,TRUE)+INDEX($O$1:$O$3,MATCH(ABS({y}),$M$1:$M$3,1))+{z}",
    "=VLOOKUP(ABS({x}),$M$1:$O$3,{b},TRUE)+{y}",
    "=HLOOKUP({x},$M$1:$O$3,2,TRUE)*{a}+{y}",
    // IFERROR of a quotient whose divisor may be an empty cell.
    "=IFERROR({x}/{y},{a})+{z}*{b}",
};

struct Filling {
  const char *x, *y, *z, *a, *b;
};
const Filling kFillings[] = {
    {"B2", "C3", "$A$1", "0.3", "0.5"},   {"D7", "D7", "$A$4", "0.25", "0.25"},
    {"Z90", "Y91", "X92", "0", "1E-300"}, {"F20", "B5", "$A$2", "123456789.125", "2"},
    {"C4", "B3", "C3", "0.5", "7"},
    // Rows and numbers of many digits (one of sixteen, which the tokens leave to the lexer) and the grid's last
    // rows and columns.
    {"B12345", "C12346", "$A$1234", "12345678", "87654321.123456"},
    {"IU65535", "IV65536", "$IU$65530", "0.000001", "1234567890123456"},
};

std::string filled(std::string text, const Filling& f) {
  for (const auto& [hole, with] : {std::pair{"{x}", f.x}, {"{y}", f.y}, {"{z}", f.z}, {"{a}", f.a}, {"{b}", f.b}})
    for (size_t at = text.find(hole); at != std::string::npos; at = text.find(hole, at + 1)) text.replace(at, 3, with);
  return text;
}

// The model's inputs: every cell a number of its own, so that a formula reading another cell than its
// own gives another result.
void fillInputs(Sheet& sheet) {
  for (uint32_t row = 0; row < 4; ++row) sheet.setValue(row, 0, Value(0.5 + row * 1.125));
  for (uint32_t row = 0; row < 20; ++row)
    for (uint16_t column = 1; column < 6; ++column) sheet.setValue(row, column, Value(row * 0.7 - column * 1.37));
  for (uint32_t row = 0; row < 3; ++row) {
    sheet.setValue(row, 12, Value(double(row)));
    sheet.setValue(row, 13, Value(row - 4.25));
    sheet.setValue(row, 14, Value(10.0 * row + 0.5));
  }
}

std::vector<std::string> formulas() {
  std::vector<std::string> all;
  for (const char* shape : kShapes)
    for (const Filling& filling : kFillings) all.push_back(filled(shape, filling));
  return all;
}

// The book with the formulas in column I, entered one by one (each compiled on its own). It defines no
// name: a name defined as a book loads has every formula compiled again at the first calculation.
Workbook& enterBook(Host& host) {
  Workbook& book = host.addWorkbook("Shapes.xlsx");
  Sheet& sheet = book.addSheet("Model");
  book.addSheet("Other").setValue(1, 1, Value(4.0));
  fillInputs(sheet);
  const std::vector<std::string> all = formulas();
  for (uint32_t row = 0; row < all.size(); ++row) sheet.setFormula(row, 8, all[row]);
  return book;
}

uint64_t bitsOf(const Value& value) { return value.isNumber() ? std::bit_cast<uint64_t>(value.number()) : 0; }

// The book `enter` makes (its formulas in column I), saved and loaded again: the loaded formulas calculate
// as the entered ones on each road (the numeric code as machine code, interpreted, and the general evaluator).
void expectLoadedAsEntered(Workbook& (*enter)(Host&), const std::vector<std::string>& all) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("vexa_shapes_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::filesystem::path path = folder / "Shapes.xlsx";
  Host entered;
  entered.setCalculationMode(CalculationMode::Manual);
  Workbook& enteredBook = enter(entered);
  entered.saveWorkbook(enteredBook, path);
  Host loaded;
  loaded.setCalculationMode(CalculationMode::Manual);
  Workbook& loadedBook = loaded.openWorkbook(path);
  const Sheet& mine = *loadedBook.sheet("Model");
  const Sheet& theirs = *enteredBook.sheet("Model");
  for (int road = 0; road < 3; ++road) {
    for (Host* host : {&loaded, &entered}) {
      host->setCompiledRecalculation(road < 2);
      host->setNativeRecalculation(road == 0);
      host->calculateFull();
    }
    for (uint32_t row = 0; row < all.size(); ++row) {
      SCOPED_TRACE(all[row] + " on road " + std::to_string(road));
      EXPECT_EQ(mine.formula(row, 8), theirs.formula(row, 8));
      const Value a = mine.value(row, 8), b = theirs.value(row, 8);
      EXPECT_EQ(a, b);
      EXPECT_EQ(bitsOf(a), bitsOf(b));
    }
  }
  std::filesystem::remove_all(folder);
}

TEST(FormulaShapes, LoadedFormulasOfOneShapeCalculateAsFormulasEnteredOneByOne) {
  expectLoadedAsEntered(enterBook, formulas());
}

// Formulas of one shape passing thousands of ranges and cells, each its own, and two fixed ones: more than
// a load keeps references to, so that one reference takes the place of another.
std::vector<std::string> manyReferences() {
  std::vector<std::string> all;
  for (uint32_t row = 1; row <= 6000; ++row) {
    const std::string r = std::to_string(row), next = std::to_string(row + 1 + row % 3);
    all.push_back("=SUM(B" + r + ":C" + next + ")+MAX(D" + next + ",$A$1)+SUM($B$2:$C$4)*" + r);
  }
  return all;
}

Workbook& enterManyReferences(Host& host) {
  Workbook& book = host.addWorkbook("Shapes.xlsx");
  Sheet& sheet = book.addSheet("Model");
  sheet.setValue(0, 0, Value(-1e9));
  for (uint32_t row = 0; row < 6004; ++row)
    for (uint16_t column = 1; column < 4; ++column) sheet.setValue(row, column, Value(row * 0.7 - column * 1.37));
  const std::vector<std::string> all = manyReferences();
  for (uint32_t row = 0; row < all.size(); ++row) sheet.setFormula(row, 8, all[row]);
  return book;
}

TEST(FormulaShapes, FormulasPassingManyReferencesCalculateAsFormulasEnteredOneByOne) {
  expectLoadedAsEntered(enterManyReferences, manyReferences());
}

// Loaded formulas of one shape calling a registered function: when it is taken away and registered again,
// each of them is compiled again, the formulas a shape served as well as the one compiled for it.
FunctionSpec timesFunction(double factor) {
  return {"Times", [factor](CallContext&, std::span<const Value> args) -> Value {
            return Value(factor * args[0].number());
          },
          1, 1};
}

TEST(FormulaShapes, LoadedFormulasFollowTheFunctionsTheyCall) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("vexa_shapes_calls_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::filesystem::path path = folder / "Calls.xlsx";
  {
    Host entered;
    Workbook& book = entered.addWorkbook("Calls.xlsx");
    Sheet& sheet = book.addSheet("Model");
    for (uint32_t row = 0; row < 20; ++row) {
      sheet.setValue(row, 1, Value(double(row)));
      sheet.setFormula(row, 8, "=Times(B" + std::to_string(row + 1) + ")+0.5");
    }
    entered.saveWorkbook(book, path);
  }
  Host loaded;
  loaded.registerFunction(timesFunction(2));
  Workbook& book = loaded.openWorkbook(path);
  loaded.calculateFull();  // the file's values are the errors of a host without the function
  const Sheet& sheet = *book.sheet("Model");
  const auto expectEach = [&sheet](const auto& expected) {
    for (uint32_t row = 0; row < 20; ++row) {
      SCOPED_TRACE(row);
      EXPECT_EQ(sheet.value(row, 8), expected(row));
    }
  };
  expectEach([](uint32_t row) { return Value(2.0 * row + 0.5); });
  EXPECT_TRUE(loaded.unregisterFunction("Times"));
  expectEach([](uint32_t) { return Value(ErrorCode::Name); });
  loaded.registerFunction(timesFunction(3));
  expectEach([](uint32_t row) { return Value(3.0 * row + 0.5); });
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace vexa::host
