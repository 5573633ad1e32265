// Recalculation: dependency order, what a change recalculates, volatile cells, cycles, calculation modes,
// array formulas, and functions registered from outside (as add-ins will).
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "test_support.h"
#include "vexa/host/calculation_interrupt.h"
#include "vexa/host/host.h"

namespace vexa::host {
namespace {

class RecalcTest : public ::testing::Test {
 protected:
  RecalcTest() : book(host.addWorkbook("Book1.xlsx")), sheet(book.addSheet("Sheet1")) {}
  Host host;
  Workbook& book;
  Sheet& sheet;
};

TEST_F(RecalcTest, EvaluatesInDependencyOrderWhateverTheEntryOrder) {
  host.setCalculationMode(CalculationMode::Manual);
  // A chain entered backwards: A5 = A4+1 ... A1 = 1, plus a range consumer and a cross-sheet consumer.
  for (uint32_t r = 4; r >= 1; --r) sheet.setFormula(r, 0, "=A" + std::to_string(r) + "+1");
  sheet.setFormula(0, 0, "=1");
  sheet.setFormula(0, 1, "=SUM(A1:A5)");
  Sheet& second = book.addSheet("Second");
  second.setFormula(0, 0, "=Sheet1!B1*2");
  host.calculate();
  EXPECT_EQ(sheet.value(4, 0), Value(5.0));
  EXPECT_EQ(sheet.value(0, 1), Value(15.0));
  EXPECT_EQ(second.value(0, 0), Value(30.0));
  EXPECT_EQ(host.circularReference(), "");
}

// An interrupted calculation, whether in its chain (a formula entered since) or in its formulas, leaves the
// formulas with functions as they were; the calculation after it recalculates them all, changed or not.
TEST_F(RecalcTest, AnInterruptedCalculationLeavesItsFormulasToTheNext) {
  host.setCalculationMode(CalculationMode::Manual);
  sheet.setValue(0, 0, Value(1.0));
  sheet.setFormula(0, 1, "=SUM(A1,1)");
  host.calculate();
  for (const bool newChain : {false, true}) {
    SCOPED_TRACE(newChain ? "in its chain" : "in its formulas");
    sheet.setValue(0, 0, Value(newChain ? 9.0 : 5.0));
    if (newChain) sheet.setFormula(1, 1, "=SUM(A1,2)");
    interruptCalculation(host);
    host.calculate();
    EXPECT_EQ(sheet.value(0, 1), Value(newChain ? 6.0 : 2.0));
    host.calculate();
    EXPECT_EQ(sheet.value(0, 1), Value(newChain ? 10.0 : 6.0));
    if (newChain) {
      EXPECT_EQ(sheet.value(1, 1), Value(11.0));
    }
  }
}

TEST_F(RecalcTest, AChangeRecalculatesItsDependentsOnly) {
  host.setCalculationMode(CalculationMode::Manual);
  sheet.setValue(0, 0, Value(1.0));
  sheet.setFormula(0, 1, "=A1*2");        // depends on A1
  sheet.setFormula(0, 2, "=B1+1");        // through B1
  sheet.setFormula(1, 1, "=SUM(A1:A3)");  // through a range
  sheet.setFormula(2, 1, "=7");           // independent
  host.calculate();
  uint64_t before = host.cellEvaluations();
  sheet.setValue(1, 0, Value(5.0));  // A2: only the range consumer
  host.calculate();
  EXPECT_EQ(host.cellEvaluations() - before, 1u);
  EXPECT_EQ(sheet.value(1, 1), Value(6.0));
  before = host.cellEvaluations();
  sheet.setValue(0, 0, Value(10.0));  // A1: B1, C1 and B2
  host.calculate();
  EXPECT_EQ(host.cellEvaluations() - before, 3u);
  EXPECT_EQ(sheet.value(0, 2), Value(21.0));
  before = host.cellEvaluations();
  host.calculate();  // nothing changed, nothing volatile
  EXPECT_EQ(host.cellEvaluations(), before);
  host.calculateFull();
  EXPECT_EQ(host.cellEvaluations() - before, 4u);
}

// A formula over a range recalculates when a changed cell lies anywhere in the range, whatever other cells
// changed with it (above, below or beside the range, in its columns or not, on another sheet), and not
// otherwise.
TEST_F(RecalcTest, AChangeInsideARangeRecalculatesTheFormulasOverIt) {
  host.setCalculationMode(CalculationMode::Manual);
  Sheet& second = book.addSheet("Second");
  sheet.setFormula(0, 10, "=SUM(B2:D4)");         // K1
  sheet.setFormula(1, 10, "=SUM(C10:C12)");       // K2
  sheet.setFormula(2, 10, "=SUM(Second!B2:B3)");  // K3
  struct Case {
    const char* changed;  // cells given a new value together, "Sheet!A1" on the second sheet
    std::vector<uint32_t> recalculated;  // rows of column K
  };
  const Case cases[] = {
      {"C3", {0}},
      {"D2", {0}},
      {"A3 E3 B5 B1", {}},
      {"B1 B9 D3", {0}},
      {"C9 C13 B11 D11", {}},
      {"C12", {1}},
      {"Second!B2", {2}},
      {"Second!C2 Second!B4", {}},
      {"B2 C10 Second!B3", {0, 1, 2}},
  };
  double next = 1;
  for (const Case& c : cases) {
    host.calculate();
    std::vector<double> before;
    for (uint32_t row = 0; row < 3; ++row) before.push_back(sheet.value(row, 10).number());
    const uint64_t evaluations = host.cellEvaluations();
    std::string list = c.changed;
    for (size_t at = 0; at < list.size();) {
      const size_t end = std::min(list.find(' ', at), list.size());
      std::string name = list.substr(at, end - at);
      Sheet* target = &sheet;
      if (name.starts_with("Second!")) {
        target = &second;
        name = name.substr(7);
      }
      const uint16_t column = uint16_t(name[0] - 'A');
      const uint32_t row = uint32_t(std::stoul(name.substr(1)) - 1);
      target->setValue(row, column, Value(next++));
      at = end + 1;
    }
    host.calculate();
    EXPECT_EQ(host.cellEvaluations() - evaluations, c.recalculated.size()) << c.changed;
    for (uint32_t row : c.recalculated) EXPECT_NE(sheet.value(row, 10).number(), before[row]) << c.changed;
  }
}

TEST_F(RecalcTest, VolatileCellsAndTheirDependentsRecalculateEveryTime) {
  host.setCalculationMode(CalculationMode::Manual);
  sheet.setFormula(0, 0, "=RAND()");
  sheet.setFormula(0, 1, "=A1*100");
  sheet.setFormula(0, 2, "=5");
  host.calculate();
  double first = sheet.value(0, 0).number();
  uint64_t before = host.cellEvaluations();
  host.calculate();
  EXPECT_EQ(host.cellEvaluations() - before, 2u);  // A1 and B1, never C1
  EXPECT_NE(sheet.value(0, 0).number(), first);
  EXPECT_DOUBLE_EQ(sheet.value(0, 1).number(), sheet.value(0, 0).number() * 100);
}

TEST_F(RecalcTest, ACycleIsReportedAndDoesNotHang) {
  host.setCalculationMode(CalculationMode::Manual);
  sheet.setFormula(0, 0, "=B1+1");
  sheet.setFormula(0, 1, "=C1+1");
  sheet.setFormula(0, 2, "=A1+1");
  sheet.setFormula(1, 0, "=A1*2");  // downstream of the cycle
  sheet.setFormula(2, 0, "=10");    // unrelated
  host.calculate();
  const std::string& message = host.circularReference();
  EXPECT_NE(message.find("Circular reference"), std::string::npos);
  for (const char* cell : {"Sheet1!A1", "Sheet1!B1", "Sheet1!C1"})
    EXPECT_NE(message.find(cell), std::string::npos) << message;
  EXPECT_EQ(sheet.value(2, 0), Value(10.0));
  sheet.setFormula(0, 2, "=1");  // breaking the cycle clears the report
  host.calculate();
  EXPECT_EQ(host.circularReference(), "");
  EXPECT_EQ(sheet.value(1, 0), Value(6.0));
}

TEST_F(RecalcTest, ASelfReferenceIsACycle) {
  sheet.setFormula(0, 0, "=A1+1");
  EXPECT_EQ(host.circularReference(), "Circular reference: Sheet1!A1 -> Sheet1!A1");
}

TEST_F(RecalcTest, AutomaticModeRecalculatesOnEveryChangeManualOnlyWhenAsked) {
  sheet.setValue(0, 0, Value(2.0));
  sheet.setFormula(0, 1, "=A1*3");
  EXPECT_EQ(sheet.value(0, 1), Value(6.0));
  host.setCalculationMode(CalculationMode::Manual);
  sheet.setValue(0, 0, Value(4.0));
  EXPECT_EQ(sheet.value(0, 1), Value(6.0));
  host.calculate();
  EXPECT_EQ(sheet.value(0, 1), Value(12.0));
}

TEST_F(RecalcTest, ErrorsPropagateThroughDependents) {
  sheet.setFormula(0, 0, "=1/0");
  sheet.setFormula(0, 1, "=A1+1");
  sheet.setFormula(0, 2, "=SUM(A1:B1)");
  sheet.setFormula(0, 3, "=IFERROR(C1,-1)");
  EXPECT_EQ(sheet.value(0, 1), Value(ErrorCode::Div0));
  EXPECT_EQ(sheet.value(0, 2), Value(ErrorCode::Div0));
  EXPECT_EQ(sheet.value(0, 3), Value(-1.0));
}

TEST_F(RecalcTest, UnknownFunctionsGiveNameErrorUntilRegistered) {
  sheet.setFormula(0, 0, "=VexaNormal(10,2)+1");
  sheet.setFormula(0, 1, "=A1*2");
  EXPECT_EQ(sheet.value(0, 0), Value(ErrorCode::Name));
  EXPECT_EQ(sheet.value(0, 1), Value(ErrorCode::Name));
  int calls = 0;
  CellAddress seenCaller;
  host.registerFunction({"VexaNormal",
                         [&](CallContext& context, std::span<const Value> args) -> Value {
                           ++calls;
                           seenCaller = context.caller();
                           return Value(args[0].number() + args[1].number());
                         },
                         2, 2, true});
  EXPECT_EQ(sheet.value(0, 0), Value(13.0));
  EXPECT_EQ(sheet.value(0, 1), Value(26.0));
  EXPECT_EQ(seenCaller, (CellAddress{sheet.id(), 0, 0}));
  int before = calls;
  host.calculate();  // registered as volatile
  EXPECT_EQ(calls, before + 1);
  EXPECT_TRUE(host.unregisterFunction("VEXANORMAL"));
  EXPECT_EQ(sheet.value(0, 0), Value(ErrorCode::Name));
}

TEST_F(RecalcTest, RegisteredFunctionsReceiveReferencesOrValuesAsDeclared) {
  host.setCalculationMode(CalculationMode::Manual);
  sheet.setValue(0, 0, Value(1.0));
  sheet.setValue(1, 0, Value(2.0));
  std::vector<ValueType> seen;
  host.registerFunction({"Probe",
                         [&](CallContext& context, std::span<const Value> args) -> Value {
                           seen.clear();
                           for (const Value& a : args) seen.push_back(a.type());
                           return context.scalar(args[0]);
                         },
                         1, 3, false, "RV"});
  sheet.setFormula(1, 1, "=Probe(A1:A2,A1,)");  // a range, a cell value, a missing argument
  host.calculate();
  EXPECT_EQ(seen, (std::vector<ValueType>{ValueType::Reference, ValueType::Number, ValueType::Missing}));
  EXPECT_EQ(sheet.value(1, 1), Value(2.0));  // implicit intersection of A1:A2 with row 2
}

TEST_F(RecalcTest, AFunctionThatThrowsGivesAnErrorAndTheRestStillCalculates) {
  host.registerFunction(
      {"Broken", [](CallContext&, std::span<const Value>) -> Value { throw std::runtime_error("x"); }, 0, 0});
  sheet.setFormula(0, 0, "=Broken()");
  sheet.setFormula(0, 1, "=2+2");
  EXPECT_EQ(sheet.value(0, 0), Value(ErrorCode::Value));
  EXPECT_EQ(sheet.value(0, 1), Value(4.0));
}

TEST_F(RecalcTest, FunctionsThatEvaluateFormulasCannotRecurseForever) {
  // Like EVALUATE: a registered function evaluating formula text in the calling cell.
  host.registerFunction({"Eval",
                         [](CallContext& context, std::span<const Value> args) -> Value {
                           if (!args[0].isText()) return Value(ErrorCode::Value);
                           return context.host().evaluate(args[0].text(), context.caller());
                         },
                         1, 1});
  sheet.setFormula(0, 0, "=Eval(\"1+1\")");
  EXPECT_EQ(sheet.value(0, 0), Value(2.0));
  sheet.setValue(1, 0, Value("Eval(A2)"));  // evaluates itself again and again
  sheet.setFormula(1, 1, "=Eval(A2)");
  EXPECT_EQ(sheet.value(1, 1), Value(ErrorCode::Value));
}

// A function that writes a formula and asks for a calculation while the chain runs, as a fit's link does through
// the model program: the chains still running are not rebuilt under it, and once the calculation ends the book
// is calculated with the new formula.
TEST_F(RecalcTest, AFormulaWrittenAndCalculatedByAFunctionWaitsForTheRunningChain) {
  host.setCalculationMode(CalculationMode::Manual);
  bool written = false;
  host.registerFunction({"Rewrite",
                         [&](CallContext& context, std::span<const Value>) -> Value {
                           if (!std::exchange(written, true)) {
                             sheet.setFormula(0, 2, "=A1*2");
                             context.host().calculate();
                           }
                           return Value(1.0);
                         },
                         0, 0});
  sheet.setValue(0, 0, Value(5.0));
  // Enough formulas after the function's that the chain runs on past it.
  for (uint32_t r = 0; r < 200; ++r) sheet.setFormula(r, 3, "=A1+" + std::to_string(r));
  sheet.setFormula(1, 1, "=Rewrite()");
  host.calculateFull();
  EXPECT_TRUE(written);
  EXPECT_EQ(sheet.value(0, 2), Value(10.0)) << "the formula the function wrote, calculated";
  EXPECT_EQ(sheet.value(199, 3), Value(204.0));
  sheet.setValue(0, 0, Value(7.0));
  host.calculate();
  EXPECT_EQ(sheet.value(0, 2), Value(14.0));
  EXPECT_EQ(sheet.value(199, 3), Value(206.0));
}

TEST_F(RecalcTest, ArrayFormulasFillTheirRange) {
  for (uint32_t r = 0; r < 3; ++r) sheet.setValue(r, 0, Value(double(r + 1)));  // A1:A3 = 1,2,3
  sheet.setArrayFormula(RangeRef{0, 0, 3, 1, 1}, "=A1:A3*10");                  // B1:B4
  EXPECT_EQ(sheet.value(0, 1), Value(10.0));
  EXPECT_EQ(sheet.value(2, 1), Value(30.0));
  EXPECT_EQ(sheet.value(3, 1), Value(ErrorCode::NA));  // beyond the array
  EXPECT_EQ(sheet.formula(1, 1), "=A1:A3*10");
  EXPECT_EQ(sheet.arrayRange(2, 1), (RangeRef{sheet.id(), 0, 3, 1, 1}));
  EXPECT_THROW(sheet.setValue(1, 1, Value(5.0)), std::invalid_argument);  // part of an array
  sheet.setArrayFormula(RangeRef{0, 0, 0, 2, 2}, "=SUM(A1:A3*A1:A3)");    // C1
  EXPECT_EQ(sheet.value(0, 2), Value(14.0));
  sheet.setFormula(0, 3, "=SUM(A1:A3*A1:A3)");  // not array-entered: implicit intersection with row 1
  EXPECT_EQ(sheet.value(0, 3), Value(1.0));
  sheet.setValue(1, 0, Value(5.0));
  EXPECT_EQ(sheet.value(1, 1), Value(50.0));
  EXPECT_EQ(sheet.value(0, 2), Value(35.0));
}

TEST_F(RecalcTest, ClearingAnArrayFormulaClearsItsRange) {
  sheet.setArrayFormula(RangeRef{0, 0, 1, 0, 0}, "={1;2}");
  EXPECT_EQ(sheet.value(1, 0), Value(2.0));
  sheet.clear(0, 0);
  EXPECT_FALSE(sheet.hasFormula(1, 0));
  EXPECT_TRUE(sheet.value(1, 0).isEmpty());
}

// A function that reads a cell it does not depend on (given by its address text) sees the value of the
// running calculation, whichever cell the chain reaches first, and the cell is evaluated once.
TEST_F(RecalcTest, ACellAskedForBeforeItsTurnIsCalculatedOnDemandOnce) {
  host.setCalculationMode(CalculationMode::Manual);
  int ticks = 0;
  RegisterTickAndPeek(host, ticks);
  // The reader comes first in the chain: it was entered first and nothing orders it after the source.
  sheet.setFormula(0, 0, "=Peek(\"Second!B1\")");
  Sheet& second = book.addSheet("Second");
  second.setValue(0, 0, Value(100.0));
  second.setFormula(0, 1, "=Tick()+A1");
  struct Pass {
    const char* what;
    std::function<void()> calculate;
  };
  const Pass passes[] = {
      {"full", [&] { host.calculateFull(); }},
      {"volatile cells", [&] { host.calculate(); }},
      {"after a change",
       [&] {
         second.setValue(0, 0, Value(200.0));
         host.calculate();
       }},
  };
  for (const Pass& pass : passes) {
    SCOPED_TRACE(pass.what);
    const int before = ticks;
    pass.calculate();
    EXPECT_EQ(ticks, before + 1);
    EXPECT_EQ(sheet.value(0, 0), second.value(0, 1));
  }
  // Outside a calculation nothing is due.
  const int before = ticks;
  host.calculateIfDue(CellAddress{second.id(), 0, 1});
  EXPECT_EQ(ticks, before);
}

// Loading an add-in registers and its closing removes many functions: each formula calling one of them is
// compiled again once, at the next calculation, and no other formula is touched.
TEST_F(RecalcTest, RegistrationsCompileTheirCallersOnceAtTheNextCalculation) {
  host.setCalculationMode(CalculationMode::Manual);
  for (uint32_t r = 0; r < 40; ++r) sheet.setFormula(r, 0, "=Twice(" + std::to_string(r) + ")+Fn7(1)");
  for (uint32_t r = 0; r < 60; ++r) sheet.setFormula(r, 1, "=ROW()*2");
  host.calculate();
  EXPECT_EQ(sheet.value(3, 0), Value(ErrorCode::Name));
  const auto twice = [](CallContext&, std::span<const Value> args) { return Value(2 * args[0].number()); };
  uint64_t before = host.formulaCompilations();
  for (int k = 0; k < 50; ++k) host.registerFunction({"Fn" + std::to_string(k), twice, 1, 1});
  host.registerFunction({"Twice", twice, 1, 1});
  EXPECT_EQ(host.formulaCompilations(), before);
  host.calculate();
  EXPECT_EQ(host.formulaCompilations() - before, 40u);
  EXPECT_EQ(sheet.value(3, 0), Value(8.0));
  before = host.formulaCompilations();
  for (int k = 0; k < 50; ++k) host.unregisterFunction("Fn" + std::to_string(k));
  host.calculate();
  EXPECT_EQ(host.formulaCompilations() - before, 40u);
  EXPECT_EQ(sheet.value(3, 0), Value(ErrorCode::Name));
  EXPECT_EQ(sheet.value(3, 1), Value(8.0));
  // In automatic mode a function that no formula calls compiles and calculates nothing.
  host.setCalculationMode(CalculationMode::Automatic);
  before = host.formulaCompilations();
  const uint64_t evaluated = host.cellEvaluations();
  host.registerFunction({"Unused", twice, 1, 1});
  host.unregisterFunction("Unused");
  EXPECT_EQ(host.formulaCompilations(), before);
  EXPECT_EQ(host.cellEvaluations(), evaluated);
}

// A name changes what the formulas made before it mean: they are compiled again at the next calculation;
// those made after it (a book's formulas, which it reads after its names) are not compiled twice.
TEST_F(RecalcTest, ANameCompilesAgainOnlyTheFormulasMadeBeforeIt) {
  host.setCalculationMode(CalculationMode::Manual);
  for (uint32_t r = 0; r < 20; ++r) sheet.setFormula(r, 0, "=Rate*" + std::to_string(r));
  book.defineName("Rate", "=2");
  uint64_t before = host.formulaCompilations();
  for (uint32_t r = 0; r < 30; ++r) sheet.setFormula(r, 1, "=Rate+" + std::to_string(r));
  host.calculate();
  EXPECT_EQ(host.formulaCompilations() - before, 50u) << "30 made, and the 20 made before the name once more";
  EXPECT_EQ(sheet.value(3, 0), Value(6.0));
  EXPECT_EQ(sheet.value(3, 1), Value(5.0));
  before = host.formulaCompilations();
  book.defineName("Rate", "=3");
  host.calculate();
  EXPECT_EQ(host.formulaCompilations() - before, 50u);
  EXPECT_EQ(sheet.value(3, 0), Value(9.0));
  EXPECT_EQ(sheet.value(3, 1), Value(6.0));
}

TEST_F(RecalcTest, ClosingAWorkbookCalculatesOnlyTheFormulasThatReadIt) {
  Workbook& other = host.addWorkbook("Other.xlsx");
  other.addSheet("Data").setValue(0, 0, Value(21.0));
  Workbook& third = host.addWorkbook("Third.xlsx");
  third.addSheet("Notes").setValue(0, 0, Value(1.0));
  for (uint32_t r = 0; r < 30; ++r) sheet.setFormula(r, 0, "=ROW()+1");
  sheet.setFormula(0, 2, "=RAND()");
  sheet.setFormula(0, 1, "=[Other.xlsx]Data!A1*2");
  EXPECT_EQ(sheet.value(0, 1), Value(42.0));
  uint64_t compiled = host.formulaCompilations(), evaluated = host.cellEvaluations();
  host.closeWorkbook(other);
  EXPECT_EQ(sheet.value(0, 1), Value(ErrorCode::Ref));
  EXPECT_EQ(host.formulaCompilations() - compiled, 1u);
  EXPECT_EQ(host.cellEvaluations() - evaluated, 2u);  // the reader, and RAND as in every calculation
  // A workbook nothing reads closes without a calculation, volatile cells included.
  compiled = host.formulaCompilations();
  evaluated = host.cellEvaluations();
  host.closeWorkbook(third);
  EXPECT_EQ(host.formulaCompilations(), compiled);
  EXPECT_EQ(host.cellEvaluations(), evaluated);
}

// IF, IFERROR and CHOOSE evaluate only the argument they return: a function in a branch not taken is not
// called and its error does not reach the result. AND and OR evaluate every argument, as Excel does.
TEST_F(RecalcTest, OnlyTheTakenBranchIsEvaluated) {
  host.setCalculationMode(CalculationMode::Manual);
  int calls = 0;
  host.registerFunction({"Counted",
                         [&](CallContext&, std::span<const Value> args) -> Value {
                           ++calls;
                           return args[0];
                         },
                         1, 1, true});
  sheet.setValue(0, 1, Value(1.0));  // B1
  sheet.setValue(1, 1, Value("x"));  // B2
  struct Case {
    const char* formula;
    Value result;
    int calls;
  };
  const Case cases[] = {
      {"=IF(B1>0,5,Counted(1/0))", Value(5.0), 0},
      {"=IF(B1<0,Counted(1),7)", Value(7.0), 0},
      {"=IF(B1<0,Counted(1))", Value(false), 0},
      {"=IF(B1>0,Counted(3),Counted(4))", Value(3.0), 1},
      {"=IF(B2,Counted(1),Counted(2))", Value(ErrorCode::Value), 0},
      {"=IF(1/0,Counted(1),2)", Value(ErrorCode::Div0), 0},
      {"=IF(B1>0,IF(B1>5,Counted(1),IFERROR(1/0,8)),Counted(2))", Value(8.0), 0},
      {"=IFERROR(B1*2,Counted(9))", Value(2.0), 0},
      {"=IFERROR(B2*2,Counted(9))", Value(9.0), 1},
      {"=CHOOSE(2,Counted(1),B1+10,Counted(3))", Value(11.0), 0},
      {"=CHOOSE(4,Counted(1),2)", Value(ErrorCode::Value), 0},
      {"=SUM(CHOOSE(B1,A5:A6,Counted(1)))", Value(0.0), 0},
      {"=AND(B1<0,Counted(1)>0)", Value(false), 1},
      {"=OR(B1>0,Counted(1/0))", Value(ErrorCode::Div0), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.formula);
    sheet.setFormula(0, 0, c.formula);
    calls = 0;
    host.calculate();
    EXPECT_EQ(sheet.value(0, 0), c.result);
    EXPECT_EQ(calls, c.calls);
  }
  // An array formula may take both branches, element by element.
  sheet.setFormula(0, 0, "");
  sheet.setArrayFormula(RangeRef{0, 4, 4, 0, 1}, "=IF({1,0},Counted({1,2}),{3,4})");
  calls = 0;
  host.calculate();
  EXPECT_EQ(sheet.value(4, 0), Value(1.0));
  EXPECT_EQ(sheet.value(4, 1), Value(4.0));
  EXPECT_EQ(calls, 2);  // once per element
}

// SUM, MIN, MAX, ABS, EXP, LN, NPV, IF, IFERROR, AND, OR and comparisons take a fast path over numbers; it gives what
// the functions give (array formulas always call the functions), and leaves anything else to them.
TEST_F(RecalcTest, FastPathsGiveWhatTheFunctionsGive) {
  host.setCalculationMode(CalculationMode::Manual);
  const Value column[] = {Value(1.5), Value(), Value(-2.25), Value(1e-17), Value(4.0)};
  for (uint32_t r = 0; r < 5; ++r) sheet.setValue(r, 0, column[r]);  // A1:A5 numbers and a gap
  sheet.setValue(0, 1, Value(2.0));
  sheet.setValue(1, 1, Value("text"));  // B1:B3 mixed
  sheet.setValue(2, 1, Value(true));
  sheet.setFormula(0, 2, "=1/0");                                                     // C1 an error
  const Value keys[] = {Value(1.0), Value(2.0), Value("t"), Value(3.0), Value(4.0)};  // G1:H5 a table
  for (uint32_t r = 0; r < 5; ++r) {
    sheet.setValue(r, 6, keys[r]);
    sheet.setValue(r, 7, Value(10.0 * (r + 1)));
  }
  // clang-format off
  const char* formulas[] = {
      "=SUM(A1:A5)", "=SUM(A1:A5,2,A1)", "=SUM(B1:B3)", "=SUM(A1:C1)", "=SUM(TRUE,1)", "=SUM(A10:A20)",
      "=MIN(A1:A5)", "=MAX(A1:A5,-9)", "=MAX(A10:A20)", "=MIN(B1:B3)", "=MAX(A1,C1)",
      "=ABS(A3)", "=EXP(A1)", "=EXP(1000)", "=LN(A1)", "=LN(A3)", "=LN(B2)",
      "=NPV(0.08,A1:A5)", "=NPV(-1,A1:A5)", "=NPV(0.1,A1:B3)", "=NPV(0.05,A1,3,A3:A4)",
      "=IF(A1>A3,1,2)", "=IF(A1=1.5,1,2)", "=IF(A2<=0,1,2)", "=IF(A1,A3,1)", "=IF(0,A1)", "=IF(A1>0,B2,1)",
      "=IF(A2=0,A2,1)", "=IF(B2,1,2)", "=IF(A1,C1)", "=IFERROR(A1*2,0)", "=IFERROR(C1,7)", "=AND(A1>0,A3<0)",
      "=OR(0,A3>0)", "=AND(A1,B2)", "=OR(B3,0)", "=AND(A1:A3)", "=OR(C1,1)", "=MIN(A1,A3)", "=MAX(A2,A3)",
      "=MAX(B2,-1)", "=MIN(B3,5)", "=MAX(C1,1)", "=MIN(MAX(A1/(ABS(A3)+1),-10),10)", "=EXP(A1)+LN(1+ABS(A3))",
      "=EXP(A2)", "=ABS(B2)", "=LN(A2)", "=MAX(A1,A4,4)-1", "=MIN(A4,A1)*2",
      "=IF(A1>A3,A1-0.1*A5,A3+0.1*A5)", "=IF(AND(A1>0,A3<A5),A1,0.5*A3)", "=IF(OR(A1>A5,A3<0),A1*0.9,A3)+0.1",
      "=SUM(A1:A5)/5+A1*0.5", "=SUM(B1:B3)+1", "=SUM(A1:C1)*2", "=IF(A1>0,A1>1,2)+1", "=(A1>0)+(A2=0)*2",
      "=IF(A1>0,IF(A3>0,1,A2),3)*2", "=IF(A1<0,1,IF(A3<0,A4,2))-A1", "=IF(A2,1,2)", "=IF(B2,1,2)+1", "=IF(A1>B2,1,2)",
      "=AND(A1,A3>0)*3", "=OR(A2,A3)+1", "=SUM(A1:B2)", "=VLOOKUP(2,G1:I5,2,TRUE)", "=VLOOKUP(A1,G1:I5,2)",
      "=VLOOKUP(3.5,G1:I5,3)", "=VLOOKUP(-1,G1:I5,2)", "=VLOOKUP(2,G1:I5,2,FALSE)", "=VLOOKUP(2.5,G1:I5,2,0)",
      "=VLOOKUP(2,G1:I5,5)", "=VLOOKUP(9,G1:H5,2)*0.1+A1", "=MATCH(3.5,G1:G5)", "=MATCH(3,G1:G5,0)",
      "=MATCH(-2,G1:G5,1)", "=MATCH(A1,G1:G5,-1)", "=MATCH(2,G1:H1)", "=MATCH(B2,G1:G5,0)",
      "=IF(1E300*1E300>0,1,2)", "=MIN(1E300*1E300,1)", "=OR(1E300*1E300-1E300*1E300,1)",
      "=NPV(0.08,A1:A5)*2", "=INDEX(G1:G5,2)+1", "=INDEX(H1:H5,A1)", "=SUM(-A2)",
  };
  // clang-format on
  uint32_t row = 10;
  for (const char* formula : formulas) {
    sheet.setFormula(row, 4, formula);
    sheet.setArrayFormula(RangeRef{sheet.id(), row, row, 5, 5}, formula);
    ++row;
  }
  host.calculate();
  row = 10;
  for (const char* formula : formulas) {
    SCOPED_TRACE(formula);
    EXPECT_EQ(sheet.value(row, 4), sheet.value(row, 5));
    ++row;
  }
  EXPECT_EQ(sheet.value(10, 4), Value(1.5 - 2.25 + 1e-17 + 4.0));
  // A function an add-in registers under a built-in's name is called instead.
  host.registerFunction({"SUM", [](CallContext&, std::span<const Value>) { return Value(42.0); }, 1, 255, false, "R"});
  host.calculate();
  EXPECT_EQ(sheet.value(10, 4), Value(42.0));
}

}  // namespace
}  // namespace vexa::host
