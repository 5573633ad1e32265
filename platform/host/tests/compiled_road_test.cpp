// The compiled road (numeric code and fast paths) against the general evaluator calling the functions
// themselves: random formulas over numbers, empty cells, texts, booleans and errors give the same values
// and the same errors both ways. The fuzzer's corpus replays through the same check.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <random>
#include <sstream>

#include "../fuzz/exercise_roads.h"
#include "test_support.h"

namespace vexa::host {
namespace {

class SeededChoices {
 public:
  explicit SeededChoices(uint32_t seed) : random_(seed) {}
  uint32_t below(uint32_t n) { return n <= 1 ? 0 : std::uniform_int_distribution<uint32_t>(0, n - 1)(random_); }

 private:
  std::mt19937 random_;
};

void ExpectNoMismatch(const std::vector<fuzz::RoadMismatch>& mismatches) {
  for (const fuzz::RoadMismatch& m : mismatches)
    ADD_FAILURE() << m.formula << ": compiled " << ::testing::PrintToString(m.compiled) << ", general "
                  << ::testing::PrintToString(m.general);
}

// Each formula's value on the compiled road (index true) is the general evaluator's (index false).
template <typename Formulas>
void ExpectTheRoadsAgree(const Formulas& formulas, const std::vector<Value> (&roads)[2]) {
  for (uint32_t r = 0; r < std::size(formulas); ++r)
    EXPECT_TRUE(fuzz::Identical(roads[true][r], roads[false][r]))
        << formulas[r] << ": compiled " << ::testing::PrintToString(roads[true][r]) << ", general "
        << ::testing::PrintToString(roads[false][r]);
}

// The formulas of column C calculated by the general evaluator and then as machine code agree.
template <typename Formulas>
void ExpectTheRoadsAgreeOnColumnC(Host& host, Sheet& sheet, const Formulas& formulas) {
  std::vector<Value> roads[2];
  for (bool compiled : {false, true}) {
    host.setCompiledRecalculation(compiled);
    host.calculateFull();
    host.calculateFull();  // as machine code on the compiled road
    for (uint32_t r = 0; r < std::size(formulas); ++r) roads[compiled].push_back(sheet.value(r, 2));
  }
  ExpectTheRoadsAgree(formulas, roads);
}

TEST(CompiledRoad, RandomFormulasGiveWhatTheGeneralEvaluatorGives) {
  for (uint32_t seed = 1; seed <= 400; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    SeededChoices choices(seed);
    bool native = false;
    ExpectNoMismatch(fuzz::CompareRoads(choices, &native));
    ASSERT_TRUE(native) << "the calculation did not run as machine code";
    if (HasFailure()) break;
  }
}

// An overflow is #NUM! wherever it arises, also when an operation after it would give a number of it: a
// power of 0, an exponent of minus infinity.
TEST(CompiledRoad, AnOverflowStaysAnErrorThroughOperationsThatWouldDropIt) {
  Host host;
  host.setCalculationMode(CalculationMode::Manual);
  Sheet& sheet = host.addWorkbook("Overflow.xlsx").addSheet("Sheet1");
  sheet.setValue(0, 0, Value(0.0));
  const char* const formulas[] = {"=(1E300*1E300)^0", "=(1E300*1E300)^A1", "=SUM(1E300*1E300)^A1",
                                  "=EXP(-(1E300*1E300))", "=EXP(-1E300*1E300*A1-1E300*1E300)"};
  for (uint32_t r = 0; r < std::size(formulas); ++r) sheet.setFormula(r, 2, formulas[r]);
  host.calculateFull();
  for (uint32_t r = 0; r < std::size(formulas); ++r) EXPECT_EQ(sheet.value(r, 2), Value(ErrorCode::Num)) << formulas[r];
}

// An IF on a comparison jumps on the comparison itself: each operator, below, at and above, gives the
// branch the general evaluator takes.
TEST(CompiledRoad, AnIfOnAComparisonTakesTheGeneralEvaluatorsBranch) {
  Host host;
  host.setCalculationMode(CalculationMode::Manual);
  Sheet& sheet = host.addWorkbook("Compare.xlsx").addSheet("Sheet1");
  const char* const operators[] = {"=", "<>", "<", "<=", ">", ">="};
  for (uint32_t k = 0; k < std::size(operators); ++k)
    sheet.setFormula(k, 2, std::string("=IF(A1") + operators[k] + "B1,1,2)*10+IF(A1" + operators[k] + "2,3,4)");
  for (double a : {1.0, 2.0, 3.0}) {
    sheet.setValue(0, 0, Value(a));
    sheet.setValue(0, 1, Value(2.0));
    std::vector<Value> roads[2];
    for (bool compiled : {true, false}) {
      host.setCompiledRecalculation(compiled);
      host.calculateFull();
      for (uint32_t k = 0; k < std::size(operators); ++k) roads[compiled].push_back(sheet.value(k, 2));
    }
    EXPECT_EQ(roads[true], roads[false]) << "A1 = " << a;
    EXPECT_EQ(roads[true][2], Value(a < 2 ? 13.0 : 24.0)) << "A1 = " << a;
  }
}

// SUM adds its argument to 0 (-0 becomes 0), also where the branches of an IF or IFERROR meet after one
// that ends with a range SUM sums alone.
TEST(CompiledRoad, ASumOfBranchesAddsEveryBranchToZero) {
  Host host;
  host.setCalculationMode(CalculationMode::Manual);
  Sheet& sheet = host.addWorkbook("Zeros.xlsx").addSheet("Sheet1");
  sheet.setValue(0, 0, Value(0.0));   // A1
  sheet.setValue(1, 0, Value(-0.0));  // A2
  sheet.setValue(0, 1, Value(1.0));   // B1:B2
  sheet.setValue(1, 1, Value(2.0));
  const char* const formulas[] = {"=SUM(IF(A1>=0,-A1,SUM(B1:B2)))", "=SUM(SUM(IF(0<=A1,-A1,SUM(B1:B2))))",
                                  "=SUM(IF(A1>=0,A2,SUM(B1:B2)))",  "=SUM(IFERROR(-A1,SUM(B1:B2)))",
                                  "=SUM(IF(A1<0,SUM(B1:B2),-A1))",  "=SUM(IF(A1>=0,-A1,SUM(B1:B2)))+SUM(B1:B2)"};
  for (uint32_t r = 0; r < std::size(formulas); ++r) sheet.setFormula(r, 2, formulas[r]);
  ExpectTheRoadsAgreeOnColumnC(host, sheet, formulas);
}

// A cell's infinity compares as a number in the general evaluator, where ABS of it, or an overflow, is an
// error and a NaN (no number) compares as equal to everything: comparisons in the machine code give the
// same, whether the cells held these values or plain numbers when the code was made.
TEST(CompiledRoad, ComparisonsOfInfinitiesAndNaNsGiveWhatTheGeneralEvaluatorGives) {
  Host host;
  host.setCalculationMode(CalculationMode::Manual);
  Sheet& sheet = host.addWorkbook("Infinity.xlsx").addSheet("Sheet1");
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  const Value special[] = {Value(inf), Value(-inf), Value(nan), Value(2.0), Value()};  // A1:A5
  const char* const operands[] = {"A1", "-A1", "ABS(A1)", "A1*1", "B2", "ABS(B2)"};
  std::vector<std::string> formulas;
  for (const char* x : operands)
    for (const char* y : {"A2", "A3", "A4", "A5", "-A2", "ABS(A2)"}) {
      formulas.push_back(std::string("=IF(") + x + ">" + y + ",1,2)");
      formulas.push_back(std::string("=(") + x + "=" + y + ")+(" + x + "<=" + y + ")*10");
      formulas.push_back(std::string("=IF(AND(") + x + "<>" + y + "," + x + ">=0),3,4)");
    }
  for (uint32_t r = 0; r < formulas.size(); ++r) sheet.setFormula(r, 2, formulas[r]);
  sheet.setFormula(1, 1, "=A1");  // B2
  auto fill = [&](bool plain) {
    for (uint32_t r = 0; r < std::size(special); ++r) sheet.setValue(r, 0, plain ? Value(r + 1.0) : special[r]);
  };
  for (bool plainWhenMade : {true, false}) {
    SCOPED_TRACE(plainWhenMade ? "numbers when the code was made" : "these values when the code was made");
    std::vector<Value> roads[2];
    for (bool compiled : {false, true}) {
      host.setCompiledRecalculation(compiled);
      fill(plainWhenMade);
      host.calculateFull();
      host.calculateFull();  // the machine code is made on the compiled road
      fill(false);
      host.calculateFull();
      for (uint32_t r = 0; r < formulas.size(); ++r) roads[compiled].push_back(sheet.value(r, 2));
    }
    EXPECT_TRUE(host.nativeRecalculation());
    ExpectTheRoadsAgree(formulas, roads);
  }
}

// Formulas that read one another: when a cell that held a number when the code was made later overflows a
// formula or holds no number, the error arises at that formula and not after it, the formulas reading it
// see the error, and the others their numbers. C1 giving up first (LN of -1) before the overflow, and C3
// giving up on what C2 left, take the code's other ways out. A circular reference reads the cycle's values
// of the last calculation on every road. A long run overflows far from its start. A value that is not
// finite on the way to a formula's number (what MIN, MAX, a comparison, a divisor or EXP would drop) is the
// formula's error too, among formulas that are right.
TEST(CompiledRoad, AFormulaThatStopsBeingANumberIsTheGeneralEvaluatorsInARunOfFormulas) {
  std::vector<std::vector<std::string>> chains = {
      {"=LN(B1)", "=A1*1E300", "=MIN(C2,5)", "=C2+1", "=A1*2"},
      {"=A1*3", "=MAX(A1*1E300,5)", "=C1+C2", "=IF(A1*1E300>0,1,2)+C1", "=MIN(C1/(A1-2),7)",
       "=EXP(A1*1E300-1E308)+1", "=5/(A1*1E300)", "=C4+C5", "=C1/(A1-2)", "=A1+1"},
      {"=A1*1E300", "=C1*2", "=C2-C1", "=ABS(A1)+1"},
      {"=A1*3", "=C1*1E300", "=IF(C2>1,C2,C1)+1", "=EXP(C1)", "=C3+C4"},
      {"=C3+A1*1E300", "=C1+1", "=C2*2", "=A1+1"},
      {"=A1/1E10"},
  };
  for (int row = 2; row <= 40; ++row)
    chains.back().push_back("=C" + std::to_string(row - 1) + (row == 30 ? "*1E300" : "+1"));
  const Value inputs[] = {Value(2.0), Value(1e300), Value("x"), Value(), Value(-1e300), Value(ErrorCode::Div0)};
  for (const auto& chain : chains) {
    SCOPED_TRACE(chain.front());
    for (const Value& a1 : inputs) {
      SCOPED_TRACE("A1 " + ::testing::PrintToString(a1));
      std::vector<Value> roads[2];
      for (bool compiled : {false, true}) {
        // A book of its own per road: a cycle's values depend on the calculations before.
        Host host;
        host.setCalculationMode(CalculationMode::Manual);
        host.setCompiledRecalculation(compiled);
        Sheet& sheet = host.addWorkbook("Runs.xlsx").addSheet("Sheet1");
        sheet.setValue(0, 0, Value(1.0));
        sheet.setValue(0, 1, Value(-1.0));
        for (uint32_t r = 0; r < chain.size(); ++r) sheet.setFormula(r, 2, chain[r]);
        host.calculateFull();
        host.calculateFull();  // the machine code is made while A1 holds a number
        sheet.setValue(0, 0, a1);
        host.calculateFull();
        host.calculateFull();
        for (uint32_t r = 0; r < chain.size(); ++r) roads[compiled].push_back(sheet.value(r, 2));
      }
      ExpectTheRoadsAgree(chain, roads);
    }
  }
}

// A function that asks for a cell of the chain before its turn has it evaluated then, once: the machine
// code leaves the rest of the chain to the interpreter, which steps over that cell, also when it is the
// very next step.
TEST(CompiledRoad, ACellAskedForBeforeItsTurnIsEvaluatedOnceOnEveryRoad) {
  Host host;
  host.setCalculationMode(CalculationMode::Manual);
  Sheet& sheet = host.addWorkbook("Early.xlsx").addSheet("Sheet1");
  int ticks = 0;
  RegisterTickAndPeek(host, ticks);
  // The chain: A1, then B1 (which A1 asks for), then the numeric B2 and B3.
  sheet.setFormula(0, 0, "=Peek(\"B1\")");
  sheet.setFormula(0, 1, "=Tick()+1");
  sheet.setFormula(1, 1, "=B1*10");
  sheet.setFormula(2, 1, "=A1+B2");
  for (bool native : {true, false}) {
    SCOPED_TRACE(native ? "machine code" : "interpreted");
    host.setNativeRecalculation(native);
    for (int pass = 0; pass < 6; ++pass) {
      const int before = ticks;
      if (pass < 3)
        host.calculateFull();
      else
        host.calculate();
      ASSERT_EQ(ticks, before + 1) << "pass " << pass;
      const double b1 = ticks + 1.0;
      EXPECT_EQ(sheet.value(0, 0), Value(b1));
      EXPECT_EQ(sheet.value(1, 1), Value(b1 * 10));
      EXPECT_EQ(sheet.value(2, 1), Value(b1 * 11));
    }
    EXPECT_EQ(host.nativeRecalculation(), native);
  }
}

// A function with prepared calls that tells what it was given and where: the calling cell's row, then per
// argument "N" and its number, or what else the general call saw ("E" empty, "T" text, "B" boolean,
// "X" error, "M" omitted). Both calls count themselves. A prepared call also notes, by its cell's row, what
// it was told of its arguments: "C" a constant given again as told, "!" a constant given otherwise, "." a
// cell's number.
struct DescribeCalls {
  int prepared = 0;
  int general = 0;
  std::map<uint32_t, std::string> constants;
};

std::string DescribeNumber(double x) {
  char text[32];
  std::snprintf(text, sizeof text, "N%.17g", x);
  return text;
}

class DescribeSite : public PreparedCall {
 public:
  DescribeSite(DescribeCalls& calls, std::span<const PreparedArgument> args)
      : calls_(calls), args_(args.begin(), args.end()) {}
  bool call(const double* args, const CellAddress& caller, Value& result) override {
    ++calls_.prepared;
    std::string out = "R" + std::to_string(caller.row + 1) + ":";
    std::string& constants = calls_.constants[caller.row];
    constants.clear();
    for (size_t k = 0; k < args_.size(); ++k) {
      out += (k ? "|" : "") + DescribeNumber(args[k]);
      const bool same = std::memcmp(&args_[k].number, &args[k], sizeof(double)) == 0;
      constants += args_[k].constant ? (same ? 'C' : '!') : '.';
    }
    result = Value(out);
    return true;
  }

 private:
  DescribeCalls& calls_;
  std::vector<PreparedArgument> args_;
};

FunctionSpec DescribeFunction(DescribeCalls& calls) {
  FunctionSpec spec;
  spec.name = "DESCRIBE";
  spec.maxArgs = 3;
  spec.argKinds = "RV";  // the first argument as a reference (a cell arrives as one), the others as values
  spec.body = [&calls](CallContext& context, std::span<const Value> args) {
    ++calls.general;
    std::string out = "R" + std::to_string(context.caller().row + 1) + ":";
    for (size_t k = 0; k < args.size(); ++k) {
      const Value v = context.scalar(args[k]);
      out += k ? "|" : "";
      switch (v.type()) {
        case ValueType::Number: out += DescribeNumber(v.number()); break;
        case ValueType::Empty: out += "E"; break;
        case ValueType::Text: out += "T"; break;
        case ValueType::Boolean: out += "B"; break;
        case ValueType::Missing: out += "M"; break;
        default: out += "X"; break;
      }
    }
    return Value(out);
  };
  spec.prepare = [&calls](std::span<const PreparedArgument> args) -> std::unique_ptr<PreparedCall> {
    // Numbers and cells alone: an omitted argument, an array or a range takes the general call.
    for (const PreparedArgument& a : args)
      if (a.numbers() != 1) return nullptr;
    return std::make_unique<DescribeSite>(calls, args);
  };
  return spec;
}

// A formula that is one call over numbers and cells holding numbers takes its prepared call; any other
// argument (an empty cell, a text, a boolean, an error, an omitted one, an expression) or any other shape
// of formula takes the general call, and both roads give the same. A prepared site reads its cells anew
// at each calculation, and knows which of its arguments are the formula's constants.
TEST(CompiledRoad, PreparedCallsTakeNumbersAndGiveWhatTheGeneralCallGives) {
  struct Case {
    const char* formula;
    const char* expected;
    bool prepared;
    const char* constants;  // of a prepared call
  };
  const Case cases[] = {
      {"=DESCRIBE(1,2.5,3)", "R1:N1|N2.5|N3", true, "CCC"},
      {"=DESCRIBE(A1,A1)", "R2:N2|N2", true, ".."},
      {"=DESCRIBE(-2.5,-A1)", "R3:N-2.5|N-2", false, ""},
      {"=DESCRIBE(-2.5)", "R4:N-2.5", true, "C"},
      {"=DESCRIBE()", "R5:", true, ""},
      {"=DESCRIBE(A2,1)", "R6:E|N1", false, ""},
      {"=DESCRIBE(1,A2)", "R7:N1|E", false, ""},
      {"=DESCRIBE(A3)", "R8:T", false, ""},
      {"=DESCRIBE(TRUE,1)", "R9:B|N1", false, ""},
      {"=DESCRIBE(A4,A5)", "R10:B|X", false, ""},
      {"=DESCRIBE(1,,2)", "R11:N1|M|N2", false, ""},
      {"=DESCRIBE(A1*2)", "R12:N4", false, ""},
      {"=DESCRIBE(A1)&\"\"", "R13:N2", false, ""},
      {"=DESCRIBE(A1,-0,A1)", "R14:N2|N-0|N2", true, ".C."},
      {"=DESCRIBE(7,A1)", "R15:N7|N2", true, "C."},
  };
  DescribeCalls calls;
  Host host;
  host.registerFunction(DescribeFunction(calls));
  host.setCalculationMode(CalculationMode::Manual);
  Sheet& sheet = host.addWorkbook("Prepared.xlsx").addSheet("Sheet1");
  sheet.setValue(0, 0, Value(2.0));  // A2 stays empty
  sheet.setValue(2, 0, Value("2"));
  sheet.setValue(3, 0, Value(true));
  sheet.setValue(4, 0, Value(ErrorCode::NA));
  for (uint32_t r = 0; r < std::size(cases); ++r) sheet.setFormula(r, 2, cases[r].formula);

  for (int road : {0, 1, 2}) {  // compiled (machine code straight, per shape), general
    const bool compiled = road < 2;
    SCOPED_TRACE(road == 0 ? "compiled road" : road == 1 ? "compiled road, per shape" : "general road");
    host.setCompiledRecalculation(compiled);
    host.setShapeMachineCode(road == 1);
    for (int run = 1; run <= 2; ++run) {  // the second as machine code
      SCOPED_TRACE("calculation " + std::to_string(run));
      calls = {};
      host.calculateFull();
      int prepared = 0;
      for (uint32_t r = 0; r < std::size(cases); ++r) {
        EXPECT_EQ(sheet.value(r, 2), Value(cases[r].expected)) << cases[r].formula;
        prepared += compiled && cases[r].prepared;
        if (compiled && cases[r].prepared) {
          EXPECT_EQ(calls.constants[r], cases[r].constants) << cases[r].formula;
        }
      }
      EXPECT_EQ(calls.prepared, prepared);
      EXPECT_EQ(calls.general, int(std::size(cases)) - prepared);
    }
    EXPECT_EQ(host.nativeRecalculation(), compiled);
  }

  // A changed cell reaches the prepared sites that read it (rows 2, 14 and 15); a cell that no longer holds a
  // number leaves them for once.
  host.setCompiledRecalculation(true);
  host.calculateFull();
  const struct {
    Value a1;
    const char* expected;
    int prepared;
  } changes[] = {{Value(7.0), "R2:N7|N7", 3},
                 {Value("x"), "R2:T|T", 0},
                 {Value(), "R2:E|E", 0},
                 {Value(-0.0), "R2:N-0|N-0", 3},
                 {Value(3.0), "R2:N3|N3", 3}};
  for (const auto& change : changes) {
    SCOPED_TRACE(change.expected);
    calls = {};
    sheet.setValue(0, 0, change.a1);
    host.calculate();
    EXPECT_EQ(sheet.value(1, 2), Value(change.expected));
    EXPECT_EQ(calls.prepared, change.prepared);
    if (change.prepared) {
      EXPECT_EQ(calls.constants[13], ".C.");
    }
  }
}

// A prepared function of numbers that gives twice its argument, except text for 13 and an error for 14.
class TwiceSite : public PreparedCall {
 public:
  explicit TwiceSite(DescribeCalls& calls) : calls_(calls) {}
  bool call(const double* args, const CellAddress&, Value& result) override {
    ++calls_.prepared;
    result = Twice(args[0]);
    return true;
  }
  static Value Twice(double x) { return x == 13 ? Value("thirteen") : x == 14 ? Value(ErrorCode::Num) : Value(2 * x); }

 private:
  DescribeCalls& calls_;
};

FunctionSpec TwiceFunction(DescribeCalls& calls) {
  FunctionSpec spec;
  spec.name = "TWICE";
  spec.minArgs = spec.maxArgs = 1;
  spec.body = [&calls](CallContext&, std::span<const Value> args) {
    ++calls.general;
    return args[0].isNumber() ? TwiceSite::Twice(args[0].number()) : Value(ErrorCode::Value);
  };
  spec.prepare = [&calls](std::span<const PreparedArgument>) { return std::make_unique<TwiceSite>(calls); };
  return spec;
}

// A prepared call inside a larger formula: a number goes on through the numeric code; a text or an error,
// or a failure of the code after the call, leaves the formula to the general code, which takes the call's
// result and never calls twice. Both roads give the same values.
TEST(CompiledRoad, PreparedCallsInsideFormulasAreMadeOnce) {
  struct Case {
    const char* formula;
    Value expected;
    int prepared;  // the calls made by the prepared site on the compiled road, the rest by the general call
    int calls;
  };
  // A1 = 2, A2 empty, A3 = 13, A4 = 14.
  const Case cases[] = {
      {"=TWICE(A1)+1", Value(5.0), 1, 1},
      {"=0.5*TWICE(3)+A1", Value(5.0), 1, 1},
      {"=1/(TWICE(A1)-4)", Value(ErrorCode::Div0), 1, 1},
      {"=TWICE(A3)+1", Value(ErrorCode::Value), 1, 1},
      {"=MAX(TWICE(A4),1)", Value(ErrorCode::Num), 1, 1},
      {"=IF(A1>1,TWICE(A1),0)*2", Value(8.0), 1, 1},
      {"=IF(A1>5,TWICE(A1),0)*2", Value(0.0), 0, 0},
      {"=IF(TWICE(A3)=\"thirteen\",7,8)", Value(7.0), 0, 1},
      {"=IFERROR(TWICE(A4),9)", Value(9.0), 1, 1},
      {"=IFERROR(TWICE(A1),9)+1", Value(5.0), 1, 1},
      {"=TWICE(A2)+1", Value(ErrorCode::Value), 0, 1},
      {"=TWICE(A1)+TWICE(A1)", Value(8.0), 0, 2},
      {"=TWICE(A1+1)*2", Value(12.0), 0, 1},
  };
  for (const Case& c : cases) {
    for (int road : {0, 1, 2}) {  // compiled (machine code straight, per shape), general
      const bool compiled = road < 2;
      SCOPED_TRACE(std::string(c.formula) + (road == 0   ? " (compiled road)"
                                             : road == 1 ? " (compiled road, per shape)"
                                                         : " (general road)"));
      DescribeCalls calls;
      Host host;
      host.registerFunction(TwiceFunction(calls));
      host.setCalculationMode(CalculationMode::Manual);
      host.setCompiledRecalculation(compiled);
      host.setShapeMachineCode(road == 1);
      Sheet& sheet = host.addWorkbook("Inner.xlsx").addSheet("Sheet1");
      sheet.setValue(0, 0, Value(2.0));
      sheet.setValue(2, 0, Value(13.0));
      sheet.setValue(3, 0, Value(14.0));
      sheet.setFormula(0, 2, c.formula);
      for (int run = 1; run <= 2; ++run) {  // the second as machine code
        SCOPED_TRACE("calculation " + std::to_string(run));
        calls = {};
        host.calculateFull();
        EXPECT_EQ(sheet.value(0, 2), c.expected);
        EXPECT_EQ(calls.prepared, compiled ? c.prepared : 0);
        EXPECT_EQ(calls.prepared + calls.general, c.calls);
      }
      EXPECT_EQ(host.nativeRecalculation(), compiled);
    }
  }
}

// A cell holding a NaN (an add-in may give one) compares as equal to every number in the lookup functions:
// the fast paths leave such a lookup, or a NaN looked up, to the functions.
TEST(CompiledRoad, LookupsOverANaNGiveWhatTheFunctionsGive) {
  Host host;
  host.setCalculationMode(CalculationMode::Manual);
  Sheet& sheet = host.addWorkbook("NaN.xlsx").addSheet("Sheet1");
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double keys[] = {1, nan, 3, 4}, values[] = {10, 20, 30, 40};
  for (uint32_t r = 0; r < std::size(keys); ++r) {
    sheet.setValue(r, 12, Value(keys[r]));
    sheet.setValue(r, 13, Value(values[r]));
  }
  sheet.setValue(0, 0, Value(nan));
  const char* const formulas[] = {
      "=MATCH(3,M1:M4,0)",     "=MATCH(3,M1:M4)",    "=MATCH(2.5,M1:M4,1)",  "=VLOOKUP(3,M1:N4,2,FALSE)",
      "=VLOOKUP(3.5,M1:N4,2)", "=MATCH(A1,M3:M4,0)", "=VLOOKUP(A1,M3:N4,2)", "=INDEX(N1:N4,MATCH(4,M1:M4,0))"};
  for (uint32_t r = 0; r < std::size(formulas); ++r) sheet.setFormula(r, 2, formulas[r]);
  ExpectTheRoadsAgreeOnColumnC(host, sheet, formulas);
}

// VLOOKUP over a table of constants and HLOOKUP over its transpose give the functions' values and errors on
// every road: keys found, between keys, below the first and beyond the last, exact matches found and
// missing, an index truncated, out of range or below 1, what the table holds at the place (a number,
// nothing, a text), and a looked-up value that is empty, a text, a boolean or an error. Those of numbers
// found at a number's place run without the general evaluator; the others are left to it.
TEST(CompiledRoad, TableLookupsGiveWhatTheFunctionsGive) {
  Host host;
  host.setCalculationMode(CalculationMode::Manual);
  Sheet& sheet = host.addWorkbook("Lookups.xlsx").addSheet("Sheet1");
  // M1:O5 and its transpose M11:Q13: keys 1 2 3 5 8, then 10 20 30 40 50, then 7 (empty) 9 "x" 11.
  const Value table[3][5] = {{Value(1.0), Value(2.0), Value(3.0), Value(5.0), Value(8.0)},
                             {Value(10.0), Value(20.0), Value(30.0), Value(40.0), Value(50.0)},
                             {Value(7.0), Value(), Value(9.0), Value("x"), Value(11.0)}};
  for (uint32_t line = 0; line < 3; ++line)
    for (uint32_t k = 0; k < 5; ++k) {
      sheet.setValue(k, uint16_t(12 + line), table[line][k]);
      sheet.setValue(10 + line, uint16_t(12 + k), table[line][k]);
    }
  const Value cells[] = {Value(3.0), Value(4.5), Value(0.5), Value(), Value("t"),
                         Value(true), Value(ErrorCode::Div0), Value(8.0), Value(100.0)};  // A1:A9
  for (uint32_t r = 0; r < std::size(cells); ++r) sheet.setValue(r, 0, cells[r]);
  struct Case {
    const char* arguments;  // after the table
    bool compiled;
  };
  const Case cases[] = {{"A1,#,2", true},         {"A2,#,2", true},         {"A8,#,3", true},
                        {"A9,#,3", true},         {"A1,#,2,FALSE", true},   {"A1,#,2.9,0", true},
                        {"A1,#,3,TRUE", true},    {"A3,#,2", false},        {"A4,#,2", false},
                        {"A5,#,2", false},        {"A6,#,2", false},        {"A7,#,2", false},
                        {"A2,#,2,FALSE", false},  {"A1,#,4", false},        {"A1,#,0", false},
                        {"A1*0+2,#,3", false},    {"A1+2,#,3", false},      {"A1*2+A1,#,1,0", false}};
  std::vector<std::string> formulas;
  size_t left = 0;
  for (const char* function : {"VLOOKUP", "HLOOKUP"})
    for (const Case& c : cases) {
      std::string arguments = c.arguments;
      arguments.replace(arguments.find('#'), 1, function[0] == 'V' ? "$M$1:$O$5" : "$M$11:$Q$13");
      formulas.push_back("=A1*2-" + std::string(function) + "(" + arguments + ")");
      left += !c.compiled;
    }
  for (uint32_t r = 0; r < formulas.size(); ++r) sheet.setFormula(r, 2, formulas[r]);
  ExpectTheRoadsAgreeOnColumnC(host, sheet, formulas);
  EXPECT_EQ(sheet.value(1, 2), Value(6 - 30.0));
  EXPECT_EQ(sheet.value(std::size(cases) + 13, 2), Value(ErrorCode::Ref));
  host.calculateFull();
  const uint64_t general = host.generalEvaluations();
  host.calculateFull();
  EXPECT_TRUE(host.nativeRecalculation());
  EXPECT_EQ(host.generalEvaluations() - general, left);
}

// IFERROR of any expression is that expression's number on the compiled road; its errors (#DIV/0!, #N/A,
// #VALUE!, #NUM! of an overflow, an error cell), and values that are no number (a text, a boolean), take
// the general evaluator, which gives the second argument or the value; an empty cell passed on is 0. Nested,
// inside IF's branches and SUM, and with a second argument that is a text, a range or a call.
TEST(CompiledRoad, IfErrorGivesWhatTheFunctionGives) {
  Host host;
  host.setCalculationMode(CalculationMode::Manual);
  Sheet& sheet = host.addWorkbook("IfError.xlsx").addSheet("Sheet1");
  const Value cells[] = {Value(3.0),  Value(),     Value("t"),   Value(true),
                         Value(ErrorCode::NA), Value(0.0), Value("2"), Value(1e300)};  // A1:A8; A2 empty
  for (uint32_t r = 0; r < std::size(cells); ++r) sheet.setValue(r, 0, cells[r]);
  for (uint32_t r = 0; r < 3; ++r) {  // M1:N3
    sheet.setValue(r, 12, Value(1.0 + r));
    sheet.setValue(r, 13, Value(10.0 * (r + 1)));
  }
  struct Case {
    const char* formula;
    bool compiled;
  };
  const Case cases[] = {{"=IFERROR(A1/2,-1)", true},
                        {"=IFERROR(A1/A6,-1)", false},
                        {"=IFERROR(A1/A2,-1)", false},
                        {"=IFERROR(A3*2,-1)", false},
                        {"=IFERROR(A7*2,-1)", false},
                        {"=IFERROR(A4+1,-1)", false},
                        {"=IFERROR(A5,-1)", false},
                        {"=IFERROR(A8*A8,-1)", false},
                        {"=IFERROR(A2,-1)", true},
                        {"=IFERROR(A2+1,-1)", true},
                        {"=IFERROR(A1,\"none\")", true},
                        {"=IFERROR(A6,\"none\")", true},
                        {"=IFERROR(A5,\"none\")", false},
                        {"=IFERROR(1/A6,M1:M3)", false},
                        {"=IFERROR(VLOOKUP(A1,M1:N3,2),0)*2", true},
                        {"=IFERROR(VLOOKUP(A1+5,M1:N3,2,FALSE),0)*2", false},
                        {"=IFERROR(IFERROR(1/A6,A1/A2),7)", false},
                        {"=IFERROR(IFERROR(1/A1,A1/A2),7)+1", true},
                        {"=IF(A1>2,IFERROR(A1/A6,5),IFERROR(A1,6))", false},
                        {"=IF(A1>2,IFERROR(A1/2,5),IFERROR(A1/A6,6))", true},
                        {"=SUM(IFERROR(SUM(M1:M3),0))+IFERROR(LN(A6),IFERROR(A1*2,0))", true},
                        {"=IFERROR(A1>2,0)+IFERROR(A1<2,0)", true},
                        {"=IFERROR(-A6,SUM(A1:A8))", true},
                        {"=IFERROR(A1/A6,SUM(A1:A8))", false}};
  std::vector<std::string> formulas;
  size_t left = 0;
  for (const Case& c : cases) {
    formulas.push_back(c.formula);
    left += !c.compiled;
  }
  for (uint32_t r = 0; r < formulas.size(); ++r) sheet.setFormula(r, 2, formulas[r]);
  ExpectTheRoadsAgreeOnColumnC(host, sheet, formulas);
  EXPECT_EQ(sheet.value(1, 2), Value(-1.0));
  EXPECT_EQ(sheet.value(8, 2), Value(0.0));
  EXPECT_EQ(sheet.value(12, 2), Value("none"));
  host.calculateFull();
  const uint64_t general = host.generalEvaluations();
  host.calculateFull();
  EXPECT_TRUE(host.nativeRecalculation());
  EXPECT_EQ(host.generalEvaluations() - general, left);
}

// NPV, the lookups and INDEX deep in a formula, with values below them on the stack (in registers, and
// beyond them in memory), give what the general evaluator gives and leave those values as they were.
TEST(CompiledRoad, LookupsAndNpvDeepInAFormulaGiveWhatTheGeneralEvaluatorGives) {
  Host host;
  host.setCalculationMode(CalculationMode::Manual);
  Sheet& sheet = host.addWorkbook("Deep.xlsx").addSheet("Sheet1");
  const Value range[] = {Value(3.0), Value(), Value(-2.5), Value(7.0)};  // A1:A4
  for (uint32_t r = 0; r < std::size(range); ++r) sheet.setValue(r, 0, range[r]);
  sheet.setValue(0, 1, Value("t"));   // B1
  for (uint32_t r = 0; r < 6; ++r) {  // M1:N6
    sheet.setValue(r, 12, Value(0.5 * r));
    sheet.setValue(r, 13, Value(10.0 + r));
  }
  for (uint32_t r = 0; r < 20; ++r) sheet.setValue(r, 4, Value(1.0 + r / 8.0));  // E1:E20
  const char* const operations[] = {"NPV(E1/10,A1:A4)",    "NPV(E1/10,A1:B1)",      "NPV(-1,A1:A4)",
                                    "VLOOKUP(E3,M1:N6,2)", "VLOOKUP(E1,M1:N6,2,0)", "VLOOKUP(-E1,M1:N6,2)",
                                    "MATCH(E2,M1:M6)",     "MATCH(E4-1,M1:M6,0)",   "INDEX(N1:N6,E3)",
                                    "INDEX(N1:N6,E20)",    "INDEX(A1:A4,E9)",
                                    // INDEX of a MATCH, taken together: a row, one beyond INDEX's range,
                                    // none, an empty cell's.
                                    "INDEX(N1:N6,MATCH(E2,M1:M6))", "INDEX(N1:N4,MATCH(E20,M1:M6))",
                                    "INDEX(N1:N6,MATCH(E4-1,M1:M6,0))", "INDEX(N1:N6,MATCH(-E1,M1:M6))",
                                    "INDEX(A1:A4,MATCH(E1/2,M1:M4))"};
  std::vector<std::string> formulas;
  for (uint32_t depth : {0u, 5u, 12u, 13u, 14u, 20u})
    for (const char* operation : operations) {
      std::string formula = operation;
      for (uint32_t d = depth; d > 0; --d) formula = "E" + std::to_string(d) + "-(" + formula + ")";
      formulas.push_back("=" + formula);
    }
  for (uint32_t r = 0; r < formulas.size(); ++r) sheet.setFormula(r, 2, formulas[r]);
  ExpectTheRoadsAgreeOnColumnC(host, sheet, formulas);
  EXPECT_TRUE(host.nativeRecalculation());
}

// A chain too long for straight machine code lists each range's cells once and becomes machine code per
// shape of formula: formulas that read the same cells, also inside an IF's branches that jump over them (or
// IFERROR's, or SUMPRODUCT's ranges one after another), give what the general evaluator gives, whether the
// cells read hold numbers, nothing or a text. The first formula of a shape lists its ranges where the later
// ones share them: their code differs, and so do the places of their numbers.
TEST(CompiledRoad, FormulasReadingTheSameCellsGiveWhatTheGeneralEvaluatorGives) {
  Host host;
  host.setCalculationMode(CalculationMode::Manual);
  Sheet& sheet = host.addWorkbook("Shared.xlsx").addSheet("Sheet1");
  for (uint32_t r = 0; r < 4; ++r) sheet.setValue(r, 0, Value(1.5 * r - 1));  // A1:A4
  for (uint32_t r = 0; r < 6; ++r) {                                          // M1:N6
    sheet.setValue(r, 12, Value(0.5 * r));
    sheet.setValue(r, 13, Value(10.0 + r));
  }
  sheet.setValue(0, 4, Value(2.0));  // E1
  sheet.setValue(1, 4, Value(1.7));  // E2
  const char* const shapes[] = {
      "=SUM(A1:A4)+NPV(0.1,A1:A4)",
      "=IF(E1>1,SUM(A1:A4),VLOOKUP(E2,M1:N6,2))*2+VLOOKUP(E1,M1:N6,2)",
      "=IF(E1<1,VLOOKUP(E2,M1:N6,2),INDEX(N1:N6,MATCH(E2,M1:M6)))+SUM(A1:A4)",
      "=IF(E2>1,NPV(0.1,A1:A4),MATCH(E1,M1:M6,0))-INDEX(N1:N6,E1)",
      "=IF(E1>E2,IF(E2>5,SUM(A1:A4),VLOOKUP(E2,M1:N6,2)),NPV(0.2,A1:A4))+MATCH(E2,M1:M6)",
      "=SUM(A1:A4)*VLOOKUP(E2,M1:N6,2)-NPV(0.1,A1:A4)",
      "=IF(E1>1,E1,SUM(A1:A4))+E2+E2+E2+E2",  // a jump over a shared list that lands on the next operation
      "=SUMPRODUCT(A1:A4,A1:A4)+IFERROR(LN(E2-E1),SUM(A1:A4))",
      "=IF(E1>1,SUMPRODUCT(A1:A4,M1:M4),NPV(0.1,A1:A4))+CHOOSE(2,E1,SUMPRODUCT(A1:A4))"};
  // Repeated down column C until the chain is too long for straight machine code.
  std::vector<std::string> formulas;
  for (uint32_t r = 0; r < 3000; ++r) formulas.push_back(shapes[r % std::size(shapes)]);
  for (uint32_t r = 0; r < formulas.size(); ++r) sheet.setFormula(r, 2, formulas[r]);
  for (const Value& a2 : {Value(0.5), Value(), Value("t")}) {
    SCOPED_TRACE("A2 " + ::testing::PrintToString(a2));
    sheet.setValue(1, 0, a2);
    ExpectTheRoadsAgreeOnColumnC(host, sheet, formulas);
    EXPECT_TRUE(host.nativeRecalculation());
  }
  EXPECT_EQ(sheet.value(4, 2), Value(13.0 + 4));  // E1 > E2: VLOOKUP(1.7) is 13, MATCH(1.7) 4
}

// Formulas of one shape over ranges of their own (a column's cells, a row's) share their machine code, each
// reading its own cells, which may hold nothing or a text in some rows.
TEST(CompiledRoad, FormulasOfOneShapeOverRangesOfTheirOwnGiveWhatTheGeneralEvaluatorGives) {
  Host host;
  host.setCalculationMode(CalculationMode::Manual);
  host.setShapeMachineCode(true);
  Sheet& sheet = host.addWorkbook("Ranges.xlsx").addSheet("Sheet1");
  for (uint32_t r = 0; r < 40; ++r) {
    sheet.setValue(r, 0, Value(0.25 * r - 3));                                              // A
    for (uint16_t c = 3; c < 8; ++c) sheet.setValue(r, c, Value(double(r % 7) + c * 0.5));  // D:H
  }
  sheet.setValue(9, 0, Value());      // A10 empty
  sheet.setValue(20, 0, Value("t"));  // A21 a text
  sheet.setValue(30, 5, Value());     // F31 empty
  std::vector<std::string> formulas;
  for (uint32_t r = 1; r <= 34; ++r) {
    const std::string a = "A" + std::to_string(r), n = std::to_string(r);
    formulas.push_back("=SUM(" + a + ":A" + std::to_string(r + 5) + ")*2+NPV(0.1,D" + n + ":H" + n + ")-SUM(E" + n +
                       ":G" + n + ")");
  }
  for (uint32_t r = 0; r < formulas.size(); ++r) sheet.setFormula(r, 2, formulas[r]);
  ExpectTheRoadsAgreeOnColumnC(host, sheet, formulas);
  EXPECT_TRUE(host.nativeRecalculation());
}

// SUMPRODUCT over ranges of numbers is summed on the compiled road without arrays: the same bits as the
// function's, and whatever is not a range of numbers (empty cells, texts, errors, other shapes, arrays,
// several areas) gives what the function gives.
TEST(CompiledRoad, SumProductGivesWhatTheFunctionGives) {
  Host host;
  host.setCalculationMode(CalculationMode::Manual);
  Sheet& sheet = host.addWorkbook("SumProduct.xlsx").addSheet("Sheet1");
  const double numbers[] = {0.1, -2.5, 1e300, 3.75, 1.0 / 3, 7, -0.2, 1e-9};
  for (uint32_t r = 0; r < 8; ++r) {
    sheet.setValue(r, 0, Value(numbers[r]));          // A1:A8
    sheet.setValue(r, 1, Value(numbers[7 - r] * 3));  // B1:B8
  }
  sheet.setValue(0, 3, Value(1.5));  // D1:D3: a number, nothing, a text
  sheet.setValue(2, 3, Value("t"));
  sheet.setFormula(0, 4, "=1/0");  // E1: an error
  sheet.setValue(1, 4, Value(2.0));
  const char* const formulas[] = {"=SUMPRODUCT(A1:A8,B1:B8)",
                                  "=SUMPRODUCT(A1:A2,B1:B2)+1",
                                  "=SUMPRODUCT(A4:B8)",
                                  "=SUMPRODUCT(A1:A8,B1:B8,A1:A8)",
                                  "=SUMPRODUCT(A1,B1)",
                                  "=SUMPRODUCT(A1:A3,A1:A3)",
                                  "=SUMPRODUCT(A1:A2,D1:D2)",
                                  "=SUMPRODUCT(A1:A3,D1:D3)",
                                  "=SUMPRODUCT(A1:A2,E1:E2)",
                                  "=SUMPRODUCT(A1:A8,B1:B7)",
                                  "=SUMPRODUCT(A1:A2,{1;2})",
                                  "=SUMPRODUCT((A1:A2,B1:B2))",
                                  "=SUMPRODUCT(A1:B2,A5:B6)",
                                  "=SUMPRODUCT(D1:D3)",
                                  "=SUMPRODUCT(A1:A2*2,B1:B2)",
                                  "=SUMPRODUCT(A3:A4,A3:A4)",
                                  "=IF(SUMPRODUCT(A3:A4,A3:A4)>0,1,2)",
                                  "=IF(SUMPRODUCT(A1:A2,D1:D2)>0,1,2)"};
  for (uint32_t r = 0; r < std::size(formulas); ++r) sheet.setFormula(r, 2, formulas[r]);
  ExpectTheRoadsAgreeOnColumnC(host, sheet, formulas);
}

// MIN and MAX of a value and a number written in the formula give the functions' bits whatever the value is:
// equal to the number, zeros of either sign against a number of zero or not, infinities and what is no number.
TEST(CompiledRoad, MinAndMaxWithANumberGiveWhatTheFunctionsGive) {
  Host host;
  host.setCalculationMode(CalculationMode::Manual);
  Sheet& sheet = host.addWorkbook("MinMax.xlsx").addSheet("Sheet1");
  const char* const formulas[] = {"=MIN(A1,5)",        "=MAX(A1,-10)",  "=MIN(MAX(A1/(ABS(A1)+1),-0.5),0.5)",
                                  "=MAX(A1,0)",        "=MIN(A1,-0.0)", "=MIN(A1*1E300,5)",
                                  "=MAX(5,A1)",        "=MIN(A1,5,A1)", "=EXP(MIN(A1,5)/10)",
                                  "=MAX(A1,-10)+A1*0", "=MAX(-A1,0)",   "=MIN(-A1,0)"};
  const Value values[] = {
      Value(5.0), Value(-10.0),           Value(0.0), Value(-0.0), Value(7.25), Value(-7.5), Value(1e300),
      Value("t"), Value(ErrorCode::Div0), Value()};
  for (uint32_t r = 0; r < std::size(formulas); ++r) sheet.setFormula(r, 2, formulas[r]);
  for (const Value& a1 : values) {
    SCOPED_TRACE("A1 " + ::testing::PrintToString(a1));
    sheet.setValue(0, 0, a1);
    ExpectTheRoadsAgreeOnColumnC(host, sheet, formulas);
  }
}

// The worksheet functions of the numeric code give the functions' bits and errors, interpreted and as machine
// code: ordinary values, boundaries (a rate of 0 or -1, no periods, halves and near-halves, places beyond
// 15 or below -308, divisors of 0, an index out of range), errors, infinities, texts, booleans and empty
// cells as arguments, and CHOOSE's options that would give up or err where they are not chosen. Cells
// compared with texts, and their lengths, whatever they hold (also the labels of formulas before them).
// IFERROR of LN, whose error alone, of a number, is IFERROR's on the numeric road. Formulas whose values are
// texts (labels), and formulas reading them. Cells
// compared with texts, and their lengths, whatever they hold (also the labels of formulas before them).
TEST(CompiledRoad, WorksheetFunctionsGiveWhatTheFunctionsGive) {
  Host host;
  host.setCalculationMode(CalculationMode::Manual);
  Sheet& sheet = host.addWorkbook("Functions.xlsx").addSheet("Sheet1");
  // A1:A19; A2 stays empty.
  const Value cells[] = {Value(2.5),
                         Value(),
                         Value("t"),
                         Value(true),
                         Value(ErrorCode::Div0),
                         Value(-0.0),
                         Value(1e300),
                         Value(-2.5),
                         Value(0.08),
                         Value("2"),
                         Value(HUGE_VAL),
                         Value(12.0),
                         Value("High"),
                         Value("hIGH"),
                         Value(""),
                         Value("\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80"),
                         // A17:A19, a hair from where they round: their 15-digit forms decide.
                         Value(2.675),
                         Value(-1.4999999999999998),
                         Value(2.9999999999999996)};
  for (uint32_t r = 0; r < std::size(cells); ++r) sheet.setValue(r, 0, cells[r]);
  sheet.setFormula(0, 3, "=IF(A1>0,\"High\",\"Low\")");  // D1:D2, labels
  sheet.setFormula(1, 3, "=IF(A8>0,\"High\",\"Low\")");
  const char* const formulas[] = {"=PMT(A9/12,36,-A1*1000)",
                                  "=PMT(A9,A12,A1,A8)",
                                  "=PMT(A9,A12,A1,A8,1)",
                                  "=PMT(A9,A12,A1,0,A4)",
                                  "=PMT(0,A12,A1)",
                                  "=PMT(A9,0,A1)",
                                  "=PMT(A9,A2,A1)",
                                  "=PMT(A3,1,1)",
                                  "=PMT(A10,12,1)",
                                  "=PMT(A5,1,1)",
                                  "=PMT(-1,2,1)",
                                  "=PMT(A7,A7,A7)",
                                  "=PMT(A9,A12,A1,,1)",
                                  "=PMT(A11,2,1)",
                                  "=PMT(A9,A12,A1,A8,-3)",
                                  "=FV(A9,A12,-A1,-A8)/20",
                                  "=FV(0,A12,A1)",
                                  "=FV(A9,A12,A1,A8,A12)",
                                  "=FV(A9,1E300,1)",
                                  "=FV(A11,1,1)",
                                  "=FV(-1,2,A1,A8)",
                                  "=FV(A9,A12,A3)",
                                  "=PV(A9,A12,-A1)/A12",
                                  "=PV(0,3,A1,A8,1)",
                                  "=PV(-1,2,1)",
                                  "=PV(A9,A12,A3)",
                                  "=PV(A9,-A12,A1,A8)",
                                  "=NPV(A9,A1,-A8*2,A1+A12)",
                                  "=NPV(A9/12,A1,A2,A1)",
                                  "=NPV(A9,A3,A1)",
                                  "=NPV(A9,A4,A1)",
                                  "=NPV(-1,A1,A8)",
                                  "=NPV(A2,A1,A8)",
                                  "=NPV(A9,A7*10,A1)",
                                  "=NPV(A9,A7,-A7)",
                                  "=NPV(A11,A1)",
                                  "=NPV(A9,A1:A2,A8)",
                                  "=NPV(A9,TRUE,A1)",
                                  "=ROUND(A1*A8/100,2)",
                                  "=ROUND(2.675,2)",
                                  "=ROUND(-1.4999999999999998,0)",
                                  "=ROUNDDOWN(A8,0)",
                                  "=ROUNDUP(A8,0)",
                                  "=ROUNDUP(2.9999999999999996,0)",
                                  "=ROUND(A7,-300)",
                                  "=ROUND(A1,16)",
                                  "=ROUND(A1,-400)",
                                  "=ROUND(A1,1E10)",
                                  "=ROUND(A1,A3)",
                                  "=ROUND(A5,1)",
                                  "=ROUND(A11,2)",
                                  "=ROUNDDOWN(A7*10,-2)",
                                  "=ROUND(A1,A4)",
                                  "=ROUND(A1,A2)",
                                  "=ROUNDUP(-0.0001,3)",
                                  "=ROUND(A8,0)",
                                  "=ROUNDUP(A8,0.9)",
                                  "=ROUNDDOWN(-A1,0)",
                                  "=ROUND(A6,2)",
                                  "=ROUND(-A9/1000,2)",
                                  "=ROUNDUP(-A9,1)",
                                  "=ROUND(A12*1234.5,-2)",
                                  "=ROUNDDOWN(A12*-1234.5,-3)",
                                  "=ROUND(A1*1E14,0)",
                                  "=ROUND(A1*1E15,-1)",
                                  "=ROUND(A9*33.4375,2.7)",
                                  "=ROUND(A1+0.175,2)",
                                  "=ROUNDUP(A12/3,15)",
                                  "=ROUND(A3,2)",
                                  "=ROUND(A2,1)",
                                  "=ROUND(A4,1)",
                                  "=ROUND(A17,2)",
                                  "=ROUND(A18,0)",
                                  "=ROUNDDOWN(A19,0)",
                                  "=ROUNDUP(-A19,0)",
                                  "=MOD(A1,A8)",
                                  "=MOD(-7,3)",
                                  "=MOD(7,-3)",
                                  "=MOD(A1,0)",
                                  "=MOD(A1,A2)",
                                  "=MOD(A7,1E-300)",
                                  "=MOD(A3,2)",
                                  "=MOD(A6,3)",
                                  "=MOD(A11,3)",
                                  "=MOD(A10,A12)",
                                  "=INT(A8)",
                                  "=INT(A1)",
                                  "=INT(-0.5)",
                                  "=INT(A6)",
                                  "=INT(A3)",
                                  "=INT(A11)",
                                  "=INT(A4)",
                                  "=INT(A7)",
                                  "=MOD(A7,0.1)",
                                  "=MOD(A8,-0.7)",
                                  "=MOD(A1,A11)",
                                  "=MOD(0,A6)",
                                  // The operands deeper than the registers of the code's stack.
                                  "=(A1+A12)*((A1+A12)*((A1+A12)*((A1+A12)*((A1+A12)*((A1+A12)*((A1+A12)*("
                                  "(A1+A12)*((A1+A12)*((A1+A12)*((A1+A12)*((A1+A12)*((A1+A12)*((A1+A12)*("
                                  "MOD(A1*3,A8)+INT(A8*A1)))))))))))))))",
                                  "=(A1+A12)*((A1+A12)*((A1+A12)*((A1+A12)*((A1+A12)*((A1+A12)*((A1+A12)*("
                                  "(A1+A12)*((A1+A12)*((A1+A12)*((A1+A12)*((A1+A12)*((A1+A12)*((A1+A12)*("
                                  "MOD(A1,A2)))))))))))))))",
                                  "=NOT(A1>A8)",
                                  "=NOT(A2)",
                                  "=NOT(A6)",
                                  "=NOT(A4)",
                                  "=NOT(A3)",
                                  "=NOT(A5)",
                                  "=IF(NOT(A1>A12),1,2)",
                                  "=NOT(A11)",
                                  "=NOT(A1)+1",
                                  "=NOT(NOT(A8))",
                                  "=CHOOSE(1+MOD(INT(ABS(A8)),3),A1,A12,0.5)",
                                  "=CHOOSE(A1,A8,A9,A12)",
                                  "=CHOOSE(0,1,2)",
                                  "=CHOOSE(4,1,2,3)",
                                  "=CHOOSE(A3,1,2)",
                                  "=CHOOSE(2,A3,A1)",
                                  "=CHOOSE(1,A3,A1)",
                                  "=CHOOSE(2,A2,A1)",
                                  "=CHOOSE(1,A2,A1)+1",
                                  "=CHOOSE(1,A2,A1)",
                                  "=CHOOSE(A4,5,6)",
                                  "=CHOOSE(2,A1>0,A8>0)",
                                  "=CHOOSE(2,1E300*1E300,A1)",
                                  "=CHOOSE(1,1E300*1E300,A1)",
                                  "=CHOOSE(A1,A1:A2,A3)",
                                  "=CHOOSE(A11,1,2)",
                                  "=CHOOSE(2,1,A5)",
                                  "=CHOOSE(1,1,A5)",
                                  "=CHOOSE(-A1,1,2)",
                                  "=CHOOSE(2,IF(A1>0,1,2),IF(A8>0,3,4))*CHOOSE(A12/4,A1,LN(A8),A9)",
                                  "=CHOOSE(2,1,A1>0)+CHOOSE(1,A8,TRUE)",
                                  "=IF(A1>2,CHOOSE(2,A1,A8),CHOOSE(3,1,2))",
                                  "=IF(A13=\"High\",A1*1.1,A8)+LEN(A13)*0.01",
                                  "=A14=\"HIGH\"",
                                  "=A14<>\"High\"",
                                  "=A1=\"2.5\"",
                                  "=A2=\"\"",
                                  "=A2<>\"x\"",
                                  "=A4=\"TRUE\"",
                                  "=A5=\"t\"",
                                  "=A11<>\"t\"",
                                  "=A15=\"\"",
                                  "=LEN(A13)",
                                  "=LEN(A16)",
                                  "=LEN(A1)",
                                  "=LEN(A2)",
                                  "=LEN(A4)",
                                  "=LEN(A5)",
                                  "=LEN(A15)",
                                  "=(A3=\"t\")+(A3<>\"T\")",
                                  "=IF(D1=\"High\",1,2)+LEN(D1)",
                                  "=IF(D2<>\"high\",3,4)*LEN(D2)",
                                  "=NOT(D1=\"Low\")",
                                  "=IFERROR(LN(A1-A8),0)+A12*0.5",
                                  "=IFERROR(LN(A8),A1)",
                                  "=IFERROR(LN(A6),1)",
                                  "=IFERROR(LN(A2),2)",
                                  "=IFERROR(LN(A3),3)",
                                  "=IFERROR(LN(A11),4)",
                                  "=IFERROR(LN(A7*A7),5)",
                                  "=IFERROR(LN(A1),A3)",
                                  "=IFERROR(LN(A8),A3)",
                                  "=IFERROR(LN(A8),A2)",
                                  "=IFERROR(LN(A1),TRUE)",
                                  "=IF(A1>0,IFERROR(LN(A8),-1),2)",
                                  "=IFERROR(LN(A1)+1,0)",
                                  "=IFERROR(LN(A9),0)*IFERROR(LN(-A12),IFERROR(LN(A6),7))",
                                  "=IF(A1>A8,\"High\",\"Low\")",
                                  "=IF(A8>0,\"a\",IF(A1>0,\"b\",\"c\"))",
                                  "=\"x\"",
                                  "=IF(A3>0,\"a\",\"b\")",
                                  "=IF(A1>0,\"a\",1)",
                                  "=IF(A5,\"a\",\"b\")",
                                  "=IF(A2,\"\",\"b\")",
                                  "=IF(A1<0,\"a\",\"b\")&\"\"",
                                  "=D1",
                                  "=D2&\"\""};
  for (uint32_t r = 0; r < std::size(formulas); ++r) sheet.setFormula(r, 2, formulas[r]);
  std::vector<Value> roads[3];  // the general evaluator, interpreted, machine code
  for (int road = 0; road < 3; ++road) {
    host.setCompiledRecalculation(road > 0);
    host.setNativeRecalculation(road == 2);
    host.calculateFull();
    host.calculateFull();  // as machine code on that road
    for (uint32_t r = 0; r < std::size(formulas); ++r) roads[road].push_back(sheet.value(r, 2));
    EXPECT_EQ(host.nativeRecalculation(), road == 2);
  }
  for (int road : {1, 2}) {
    SCOPED_TRACE(road == 1 ? "interpreted" : "machine code");
    for (uint32_t r = 0; r < std::size(formulas); ++r)
      EXPECT_TRUE(fuzz::Identical(roads[road][r], roads[0][r]))
          << formulas[r] << ": compiled " << ::testing::PrintToString(roads[road][r]) << ", general "
          << ::testing::PrintToString(roads[0][r]);
  }
  // A few of them as the functions are known to give them.
  auto valueOf = [&](std::string_view formula) {
    const auto at = std::find(std::begin(formulas), std::end(formulas), formula);
    return sheet.value(uint32_t(at - std::begin(formulas)), 2);
  };
  EXPECT_EQ(valueOf("=ROUND(2.675,2)"), Value(2.68));
  EXPECT_EQ(valueOf("=ROUND(A17,2)"), Value(2.68));
  EXPECT_EQ(valueOf("=ROUNDDOWN(A19,0)"), Value(3.0));
  EXPECT_EQ(valueOf("=PMT(A9,0,A1)"), Value(ErrorCode::Num));
  EXPECT_EQ(valueOf("=MOD(A1,0)"), Value(ErrorCode::Div0));
  EXPECT_EQ(valueOf("=MOD(-7,3)"), Value(2.0));
  EXPECT_EQ(valueOf("=CHOOSE(4,1,2,3)"), Value(ErrorCode::Value));
  EXPECT_EQ(valueOf("=CHOOSE(2,A3,A1)"), Value(2.5));
  EXPECT_EQ(valueOf("=CHOOSE(2,1E300*1E300,A1)"), Value(2.5));
  EXPECT_EQ(valueOf("=A14=\"HIGH\""), Value(true));
  EXPECT_EQ(valueOf("=LEN(A16)"), Value(6.0));  // a character beyond the basic plane counts 2
  EXPECT_EQ(valueOf("=IF(D2<>\"high\",3,4)*LEN(D2)"), Value(9.0));
  EXPECT_EQ(valueOf("=IFERROR(LN(A6),1)"), Value(1.0));
  EXPECT_EQ(valueOf("=IFERROR(LN(A8),A3)"), Value("t"));
  EXPECT_EQ(valueOf("=IF(A8>0,\"a\",IF(A1>0,\"b\",\"c\"))"), Value("b"));
  EXPECT_EQ(valueOf("=D2&\"\""), Value("Low"));
}

// The machine code works an annuity out for the rate and periods its cells held when the code was made. Once
// they hold others (or a text, an error, a zero), the function's value still comes: after each change, made
// one after another with the same code and calculated in full (so that the code takes every formula), each
// formula gives what the general evaluator gives.
TEST(CompiledRoad, AnAnnuityFollowsItsRateAndPeriodsAfterItsCodeIsMade) {
  const char* const formulas[] = {"=PMT(A1/12,A2,-A3)",     "=PMT(A1,A2,A3,A4)",   "=FV(A1,A2,-A3,-A4)/20",
                                  "=FV(A1,A2,A3)",          "=PV(A1,A2,-A3)",      "=PV(A1,A2,A3,A4)",
                                  "=PMT(0.08/12,36,A3)*A2", "=PMT(A1,A2,A3,A4,1)", "=1/PV(A1,A2,-A3)",
                                  // A rate or periods of the formula's own numbers beside one of a cell.
                                  "=PMT(0.08/12,A2,-A3)",   "=FV(A1,-(-10),-A3)",  "=PV(-0.05*-1,A2*1,A3,A4)",
                                  // Numbers of the formula's own that the rate takes or not.
                                  "=PMT(IF(A2>12,0.01,0.02),12,A3)", "=FV(IFERROR(LN(A1+1),0.5),10,-A3)"};
  struct Change {
    uint32_t row;
    Value value;
  };
  const Change changes[] = {
      {0, Value(0.05)},   {1, Value(24.0)}, {0, Value(0.0)},  {0, Value(-0.0)},     {0, Value(0.08)},
      {1, Value(0.0)},    {1, Value(-0.0)}, {1, Value(12.0)}, {2, Value(HUGE_VAL)}, {2, Value(1e300)},
      {3, Value(-1e308)}, {0, Value(-1.0)}, {0, Value("x")},  {0, Value(0.08)},     {3, Value(ErrorCode::Div0)},
      {3, Value()},       {2, Value(-0.0)}};
  Host hosts[2];
  Sheet* sheets[2];
  for (bool compiled : {false, true}) {
    Host& host = hosts[compiled];
    host.setCalculationMode(CalculationMode::Manual);
    host.setCompiledRecalculation(compiled);
    host.setNativeRecalculation(compiled);
    Sheet& sheet = host.addWorkbook("Annuities.xlsx").addSheet("Sheet1");
    sheets[compiled] = &sheet;
    const double cells[] = {0.08, 12, 1000, 50};  // the rate, periods, payment or value, future or present value
    for (uint32_t r = 0; r < std::size(cells); ++r) sheet.setValue(r, 0, Value(cells[r]));
    for (uint32_t r = 0; r < std::size(formulas); ++r) sheet.setFormula(r, 2, formulas[r]);
    host.calculateFull();
    host.calculateFull();  // as machine code on the compiled road
  }
  EXPECT_TRUE(hosts[true].nativeRecalculation());
  for (const Change& change : changes) {
    SCOPED_TRACE("A" + std::to_string(change.row + 1) + " " + ::testing::PrintToString(change.value));
    for (bool compiled : {false, true}) {
      sheets[compiled]->setValue(change.row, 0, change.value);
      hosts[compiled].calculateFull();
    }
    for (uint32_t r = 0; r < std::size(formulas); ++r)
      EXPECT_TRUE(fuzz::Identical(sheets[true]->value(r, 2), sheets[false]->value(r, 2)))
          << formulas[r] << ": compiled " << ::testing::PrintToString(sheets[true]->value(r, 2)) << ", general "
          << ::testing::PrintToString(sheets[false]->value(r, 2));
  }
}

// The roads a calculation may take: the chain's machine code (straight, or per shape of formula), the chain
// interpreted, the general evaluator.
struct Road {
  const char* name;
  bool compiled, native, perShape;
  void take(Host& host) const {
    host.setCompiledRecalculation(compiled);
    host.setNativeRecalculation(native);
    host.setShapeMachineCode(perShape);
  }
};
constexpr Road kRoads[] = {{"machine code", true, true, false},
                           {"machine code per shape", true, true, true},
                           {"interpreted", true, false, false},
                           {"general road", false, false, false}};

// Ascending lookups over a table of constants look at its last key first (past it, the scan passes every key).
// After each change of the table or of the values looked up, made with the code made once and calculated in
// full, each road gives what the general evaluator gives: a top raised or lowered below another key, keys
// that are texts, empty or errors, the first key above the last.
TEST(CompiledRoad, LookupsFollowTheirTablesAfterTheCodeIsMade) {
  const char* const formulas[] = {"=VLOOKUP(D1,A1:B5,2)",          "=MATCH(D1,A1:A5)",
                                  "=INDEX(B1:B5,MATCH(D1,A1:A5,1))", "=VLOOKUP(D2,A1:B5,2,TRUE)*2",
                                  "=MATCH(D3,A1:A5,1)+D4",         "=VLOOKUP(D1,A2:B5,2)",
                                  "=MATCH(D2,A1:A4)",              "=INDEX(B1:B4,MATCH(D1,A1:A5))"};
  struct Change {
    uint32_t row, column;
    Value value;
  };
  const Change changes[] = {
      {4, 0, Value(9.0)}, {4, 0, Value(3.0)},   {4, 0, Value(5.0)},  {2, 0, Value("x")},   {2, 0, Value(3.0)},
      {4, 0, Value()},    {4, 0, Value(5.0)},   {0, 3, Value(4.5)},  {0, 0, Value(6.0)},   {0, 0, Value(1.0)},
      {0, 3, Value(1e300)}, {4, 0, Value(ErrorCode::NA)}, {4, 0, Value(5.0)}, {1, 3, Value(-1.0)}, {3, 0, Value(5.0)},
      {0, 3, Value(5.0)}, {3, 0, Value(4.0)},   {0, 3, Value(7.0)}};
  Host hosts[std::size(kRoads)];
  Sheet* sheets[std::size(kRoads)];
  for (size_t road = 0; road < std::size(kRoads); ++road) {
    Host& host = hosts[road];
    host.setCalculationMode(CalculationMode::Manual);
    kRoads[road].take(host);
    Sheet& sheet = host.addWorkbook("Tables.xlsx").addSheet("Sheet1");
    sheets[road] = &sheet;
    for (uint32_t r = 0; r < 5; ++r) {
      sheet.setValue(r, 0, Value(1.0 + r));
      sheet.setValue(r, 1, Value(10.0 * (r + 1)));
    }
    const double looked[] = {7, 5, 2.5, 0};  // D1:D4: past the top, at it, within, below the first key
    for (uint32_t r = 0; r < std::size(looked); ++r) sheet.setValue(r, 3, Value(looked[r]));
    for (uint32_t r = 0; r < std::size(formulas); ++r) sheet.setFormula(r, 2, formulas[r]);
    host.calculateFull();
    host.calculateFull();  // as machine code on its roads
  }
  EXPECT_TRUE(hosts[0].nativeRecalculation());
  for (const Change& change : changes) {
    SCOPED_TRACE(std::string(1, char('A' + change.column)) + std::to_string(change.row + 1) + " " +
                 ::testing::PrintToString(change.value));
    for (size_t road = 0; road < std::size(kRoads); ++road) {
      sheets[road]->setValue(change.row, uint16_t(change.column), change.value);
      hosts[road].calculateFull();
    }
    for (size_t road = 0; road + 1 < std::size(kRoads); ++road)
      for (uint32_t r = 0; r < std::size(formulas); ++r)
        EXPECT_TRUE(fuzz::Identical(sheets[road]->value(r, 2), sheets[std::size(kRoads) - 1]->value(r, 2)))
            << kRoads[road].name << ", " << formulas[r] << ": " << ::testing::PrintToString(sheets[road]->value(r, 2))
            << ", general " << ::testing::PrintToString(sheets[std::size(kRoads) - 1]->value(r, 2));
  }
}

// A function that sets a table's key while the book calculates: the lookups after it see the key it set, also
// where the machine code had looked at the table's top before.
TEST(CompiledRoad, ALookupAfterAKeyChangesInTheCalculationSeesTheNewKey) {
  for (size_t road = 0; road < std::size(kRoads); ++road) {
    SCOPED_TRACE(kRoads[road].name);
    Host host;
    Sheet* sheet = nullptr;
    FunctionSpec setKey;
    setKey.name = "SETKEY";
    setKey.minArgs = setKey.maxArgs = 1;
    setKey.body = [&sheet](CallContext&, std::span<const Value> args) {
      sheet->setValue(4, 0, args[0]);  // A5
      return Value(0.0);
    };
    host.registerFunction(setKey);
    host.setCalculationMode(CalculationMode::Manual);
    kRoads[road].take(host);
    sheet = &host.addWorkbook("Keys.xlsx").addSheet("Sheet1");
    for (uint32_t r = 0; r < 5; ++r) {
      sheet->setValue(r, 0, Value(1.0 + r));
      sheet->setValue(r, 1, Value(10.0 * (r + 1)));
    }
    sheet->setValue(0, 3, Value(7.0));  // D1, past the top until A5 becomes 9
    sheet->setValue(1, 3, Value(5.0));  // D2, which the last formula sets A5 back to
    sheet->setFormula(0, 2, "=VLOOKUP(D1,A1:B5,2)");
    sheet->setFormula(1, 2, "=SETKEY(9+C1*0)");
    sheet->setFormula(2, 2, "=VLOOKUP(D1,A1:B5,2)+C2");
    sheet->setFormula(3, 2, "=SETKEY(D2+C3*0)");
    for (int run = 1; run <= 2; ++run) {  // the second as machine code on its roads
      host.calculateFull();
      EXPECT_EQ(sheet->value(0, 2), Value(50.0));
      EXPECT_EQ(sheet->value(2, 2), Value(40.0));
    }
    EXPECT_EQ(host.nativeRecalculation(), kRoads[road].native);
  }
}

// A formula's number is kept apart from the cell's earlier value of another kind: a text that C1 held
// before it became a number must reach no reader, on any road; and the text given again replaces it.
TEST(CompiledRoad, EveryReaderOfACellSeesTheNumberThatReplacedItsText) {
  struct Case {
    const char* formula;
    Value whenText, whenNumber;  // C1 "x", C1 6
  };
  const Case cases[] = {
      {"=ISTEXT(C1)", Value(true), Value(false)},
      {"=C1&\"\"", Value("x"), Value("6")},
      {"=COUNT(C1:C2)", Value(0.0), Value(1.0)},
      {"=SUM(C1:C2)", Value(0.0), Value(6.0)},
      {"=SUMPRODUCT(C1:C2+1)", Value(ErrorCode::Value), Value(8.0)},
      {"=MATCH(6,C1:C2,0)", Value(ErrorCode::NA), Value(1.0)},
      {"=IFERROR(C1+1,\"no\")", Value("no"), Value(7.0)},
  };
  Host host;
  host.setCalculationMode(CalculationMode::Manual);
  Sheet& sheet = host.addWorkbook("Readers.xlsx").addSheet("Sheet1");
  sheet.setValue(0, 1, Value("x"));
  sheet.setFormula(0, 2, "=IF(A1>0,A1*2,B1)");
  for (uint32_t r = 0; r < std::size(cases); ++r) sheet.setFormula(r, 3, cases[r].formula);
  auto expect = [&](bool text) {
    EXPECT_EQ(sheet.value(0, 2), text ? Value("x") : Value(6.0));
    sheet.forEachCell([&](uint32_t row, uint16_t column, const Value& v) {
      if (row == 0 && column == 2) {
        EXPECT_EQ(v, text ? Value("x") : Value(6.0)) << "the sheet's cells";
      }
    });
    for (uint32_t r = 0; r < std::size(cases); ++r)
      EXPECT_EQ(sheet.value(r, 3), text ? cases[r].whenText : cases[r].whenNumber) << cases[r].formula;
  };
  for (const Road& road : kRoads) {
    SCOPED_TRACE(road.name);
    road.take(host);
    for (double a1 : {-3.0, 3.0, -3.0, 3.0}) {
      SCOPED_TRACE("A1 " + std::to_string(a1));
      sheet.setValue(0, 0, Value(a1));
      host.calculateFull();
      host.calculateFull();  // as machine code on that road
      expect(a1 < 0);
      sheet.setValue(0, 0, Value(-a1));
      host.calculate();  // only what depends on A1
      expect(a1 > 0);
    }
    EXPECT_EQ(host.nativeRecalculation(), road.native);
  }
}

// A label (a formula whose branches are texts) follows its condition from one calculation to the next, the
// same text given again included, and its readers compare and measure the text it holds now.
TEST(CompiledRoad, ALabelAndItsReadersFollowItsCondition) {
  Host host;
  host.setCalculationMode(CalculationMode::Manual);
  Sheet& sheet = host.addWorkbook("Labels.xlsx").addSheet("Sheet1");
  sheet.setFormula(0, 1, "=IF(A1>0,\"Hi\",\"Low\")");                  // B1
  sheet.setFormula(0, 2, "=IF(B1=\"Hi\",10,20)+LEN(B1)");              // C1
  sheet.setFormula(0, 3, "=IF(A1>5,\"Hi\",IF(A1>0,\"Low\",\"Hi\"))");  // D1: "Hi" from either branch
  sheet.setFormula(0, 4, "=(D1<>\"hi\")+(B1=D1)*2");                   // E1
  for (const Road& road : kRoads) {
    SCOPED_TRACE(road.name);
    road.take(host);
    sheet.setValue(0, 0, Value(1.0));
    host.calculateFull();
    host.calculateFull();  // as machine code on that road
    for (double a1 : {1.0, -1.0, -1.0, 7.0, 3.0, 1.0, -2.0, 9.0}) {
      SCOPED_TRACE("A1 " + std::to_string(a1));
      sheet.setValue(0, 0, Value(a1));
      host.calculate();
      const bool hi = a1 > 0;
      EXPECT_EQ(sheet.value(0, 1), Value(hi ? "Hi" : "Low"));
      EXPECT_EQ(sheet.value(0, 2), Value(hi ? 12.0 : 23.0));
      const bool low = a1 > 0 && a1 <= 5;
      EXPECT_EQ(sheet.value(0, 3), Value(low ? "Low" : "Hi"));
      EXPECT_EQ(sheet.value(0, 4), Value((low ? 1.0 : 0.0) + (hi != low ? 2.0 : 0.0)));
    }
    EXPECT_EQ(host.nativeRecalculation(), road.native);
  }
}

// A label's cell that the general code fills with an error in some calculations (its condition's), and a
// typed text: their readers compare and measure what each cell holds now, whatever the label held before.
TEST(CompiledRoad, ALabelsReadersFollowItsOtherValues) {
  Host host;
  host.setCalculationMode(CalculationMode::Manual);
  Sheet& sheet = host.addWorkbook("Labels.xlsx").addSheet("Sheet1");
  sheet.setFormula(0, 1, "=IF(A1>0,\"Hi\",\"low\")");                 // B1
  sheet.setFormula(0, 2, "=(B1=\"Low\")+LEN(B1)*10");                 // C1
  sheet.setFormula(0, 3, "=(B1<>\"HI\")+(F1=\"low\")*2+LEN(F1)*10");  // D1
  const Value div0(ErrorCode::Div0);
  for (const Road& road : kRoads) {
    SCOPED_TRACE(road.name);
    road.take(host);
    sheet.setValue(0, 0, Value(1.0));
    sheet.setValue(0, 5, Value("LOW"));
    host.calculateFull();
    host.calculateFull();  // as machine code on that road
    for (const Value& a1 : {Value(1.0), Value(-1.0), Value(-1.0), div0, Value(-1.0), Value(1.0), div0, Value(1.0),
                            Value(-1.0), div0, div0, Value(-1.0)}) {
      SCOPED_TRACE("A1 " + displayText(a1));
      const std::string f1 = a1 == div0 ? "Lo" : "LOW";
      sheet.setValue(0, 0, a1);
      sheet.setValue(0, 5, Value(f1));
      host.calculate();
      if (a1 == div0) {
        for (uint16_t column : {1, 2, 3}) EXPECT_EQ(sheet.value(0, column), div0);
        continue;
      }
      const std::string b1 = a1.number() > 0 ? "Hi" : "low";
      EXPECT_EQ(sheet.value(0, 1), Value(b1));
      EXPECT_EQ(sheet.value(0, 2), Value((b1 == "low" ? 1.0 : 0.0) + double(b1.size()) * 10));
      EXPECT_EQ(sheet.value(0, 3), Value((b1 != "Hi" ? 1.0 : 0.0) + 2.0 + double(f1.size()) * 10));
    }
    EXPECT_EQ(host.nativeRecalculation(), road.native);
  }
}

TEST(CompiledRoad, TheFuzzersCorpusReplays) {
  int replayed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(HOST_ROADS_CORPUS)) {
    std::ifstream file(entry.path(), std::ios::binary);
    std::stringstream data;
    data << file.rdbuf();
    SCOPED_TRACE(entry.path().string());
    const std::string bytes = data.str();
    fuzz::ByteChoices choices(bytes);
    bool native = false;
    ExpectNoMismatch(fuzz::CompareRoads(choices, &native));
    ASSERT_TRUE(native) << "the calculation did not run as machine code";
    ++replayed;
  }
  EXPECT_GT(replayed, 0);
}

}  // namespace
}  // namespace vexa::host
