// The XLL interface driven through a real add-in (TESTADDIN.xll): loading and closing, registered functions
// of several type texts called from cells and from RUN, the caller, volatile and array functions, and every
// macro function and command answered through the add-in's own Excel4v.
#include <dlfcn.h>

#include <bit>
#include <cmath>
#include <deque>
#include <filesystem>
#include <string_view>
#include <thread>

#include <gtest/gtest.h>

#include <chrono>

#include "vexa/host/host.h"
#include "vexa/win/library.h"
#include "vexa/win/testing.h"
#include "vexa/win/window_registry.h"
#include "vexa/xll/application.h"

namespace {

using vexa::host::CellAddress;
using vexa::host::ErrorCode;
using vexa::host::RangeRef;
using vexa::host::Value;
using vexa::xll::Application;

// Arguments for Excel4v calls, kept alive by the builder.
class Opers {
 public:
  LPXLOPER num(double n) {
    return add([&](XLOPER& x) { x.xltype = xltypeNum, x.val.num = n; });
  }
  LPXLOPER integer(int16_t n) {
    return add([&](XLOPER& x) { x.xltype = xltypeInt, x.val.w = n; });
  }
  LPXLOPER boolean(bool b) {
    return add([&](XLOPER& x) { x.xltype = xltypeBool, x.val.xbool = b; });
  }
  LPXLOPER missing() {
    return add([](XLOPER& x) { x.xltype = xltypeMissing; });
  }
  LPXLOPER str(const std::string& s) {
    std::string& counted = texts_.emplace_back(1, char(s.size()));
    counted += s;
    return add([&](XLOPER& x) { x.xltype = xltypeStr, x.val.str = counted.data(); });
  }
  LPXLOPER ref(const RangeRef& r) {
    auto& list = lists_.emplace_back(4, 0);
    auto* mref = reinterpret_cast<XLMREF*>(list.data());
    mref->count = 1;
    mref->reftbl[0] = XLREF{uint16_t(r.row1), uint16_t(r.row2), uint8_t(r.column1), uint8_t(r.column2)};
    return add([&](XLOPER& x) { x.xltype = xltypeRef, x.val.mref.lpmref = mref, x.val.mref.idSheet = r.sheet; });
  }
  LPXLOPER multi(std::vector<LPXLOPER> elements, uint16_t rows, uint16_t columns) {
    auto& storage = arrays_.emplace_back();
    for (LPXLOPER e : elements) storage.push_back(*e);
    return add([&](XLOPER& x) {
      x.xltype = xltypeMulti, x.val.array.lparray = storage.data(), x.val.array.rows = rows,
      x.val.array.columns = columns;
    });
  }

 private:
  template <typename F>
  LPXLOPER add(F fill) {
    XLOPER& x = opers_.emplace_back();
    fill(x);
    return &x;
  }
  std::deque<XLOPER> opers_;
  std::deque<std::string> texts_;
  std::deque<std::vector<uint16_t>> lists_;
  std::deque<std::vector<XLOPER>> arrays_;
};

// An XLOPER as short text, to compare results in tables.
std::string describe(const XLOPER& x) {
  switch (x.xltype & xltypeMask) {
    case xltypeNum: {
      char buffer[40];
      snprintf(buffer, sizeof buffer, "%g", x.val.num);
      return buffer;
    }
    case xltypeStr: return "'" + std::string(x.val.str + 1, static_cast<unsigned char>(x.val.str[0])) + "'";
    case xltypeBool: return x.val.xbool ? "TRUE" : "FALSE";
    case xltypeErr: return "err" + std::to_string(x.val.err);
    case xltypeInt: return "int" + std::to_string(x.val.w);
    case xltypeNil: return "nil";
    case xltypeMissing: return "missing";
    case xltypeMulti: {
      std::string s = "{";
      for (int i = 0; i < x.val.array.rows * x.val.array.columns; ++i) {
        if (i) s += (i % x.val.array.columns) ? "," : ";";
        s += describe(x.val.array.lparray[i]);
      }
      return s + "}";
    }
    case xltypeRef: {
      if (!x.val.mref.lpmref) return "sheet" + std::to_string(x.val.mref.idSheet);
      const XLREF& r = x.val.mref.lpmref->reftbl[0];
      return "ref" + std::to_string(x.val.mref.idSheet) + ":R" + std::to_string(r.rwFirst + 1) + "C" +
             std::to_string(r.colFirst + 1) + ":R" + std::to_string(r.rwLast + 1) + "C" + std::to_string(r.colLast + 1);
    }
    default: return "type" + std::to_string(x.xltype);
  }
}

using CallExcel = int (*)(int, LPXLOPER, int, LPXLOPER*);

class XllTest : public ::testing::Test {
 protected:
  XllTest() {
    app = std::make_unique<Application>(host);
    app->openAddin(VEXA_TEST_ADDIN);
    addin = dlopen(VEXA_TEST_ADDIN, RTLD_NOW | RTLD_NOLOAD);
    callExcel = reinterpret_cast<CallExcel>(dlsym(addin, "TestCallExcel"));
    book = &host.addWorkbook("Book1.xlsx");
    sheet = &book->addSheet("Sheet1");
    sheet2 = &book->addSheet("Sheet2");
  }
  ~XllTest() override {
    app.reset();
    if (addin) dlclose(addin);
  }

  template <typename T>
  T entry(const char* name) {
    return reinterpret_cast<T>(dlsym(addin, name));
  }

  // Calls the host through the add-in's Excel4v; returns the result described, then freed, or "failed N".
  std::string call(int function, std::vector<LPXLOPER> args = {}) {
    XLOPER result{};
    int code = callExcel(function, &result, int(args.size()), args.data());
    if (code != xlretSuccess) return "failed " + std::to_string(code);
    std::string text = describe(result);
    callExcel(xlFree, nullptr, 1, std::vector<LPXLOPER>{&result}.data());
    return text;
  }

  Value cell(const char* formula, uint32_t row = 0, uint16_t column = 0) {
    sheet->setFormula(row, column, formula);
    return sheet->value(row, column);
  }

  RangeRef range(uint32_t row1, uint16_t column1, uint32_t row2, uint16_t column2,
                 const vexa::host::Sheet* on = nullptr) {
    return RangeRef{(on ? on : sheet)->id(), row1, row2, column1, column2};
  }

  vexa::win::testing::TestEnvironment environment;
  vexa::host::Host host;
  std::unique_ptr<Application> app;
  void* addin = nullptr;
  CallExcel callExcel = nullptr;
  vexa::host::Workbook* book;
  vexa::host::Sheet* sheet;
  vexa::host::Sheet* sheet2;
  Opers o;
};

TEST_F(XllTest, RegisteredFunctionsConvertArgumentsByTypeText) {
  sheet->setValue(5, 0, Value(5.0));   // A6
  sheet->setValue(5, 1, Value("x"));   // B6
  sheet->setValue(6, 0, Value(true));  // A7
  sheet2->setValue(0, 0, Value(1.0));
  double many = 0;
  for (int k = 1; k <= 10; ++k) many += k * (0.5 * k) + k * 100.0 * k;
  struct Case {
    const char* formula;
    Value expected;
  } cases[] = {
      {"=TestAdd(1.5, 2)", Value(3.5)},
      {"=TestAdd(A6, \"2\")", Value(7.0)},
      {"=TestAdd(\"x\", 1)", Value(ErrorCode::Value)},
      {"=TestMix(3, 4, 5, TRUE, \"abc\")", Value(31543.0)},
      {"=TestMix(40000, 0, 0, 0, \"\")", Value(ErrorCode::Value)},
      {"=TestMix(-3.7, 0, 0, 0, \"\")", Value(-3.0)},
      {"=TestMany(0.5,1,1,2,1.5,3,2,4,2.5,5,3,6,3.5,7,4,8,4.5,9,5,10)", Value(many)},
      {"=TestConcat(\"ab\", 12)", Value("ab12")},
      {"=TestUpper(\"abc\")", Value(3.0)},
      {"=TestDescribe(A6)", Value("num:5")},
      {"=TestDescribe(B6)", Value("str:x")},
      {"=TestDescribe(A7)", Value("bool:1")},
      {"=TestDescribe(C9)", Value("nil")},
      {"=TestDescribe()", Value("missing")},
      {"=TestDescribe(1/0)", Value("err:7")},
      {"=TestDescribe(A6:B7)", Value("multi:2x2,5,x,t4,t256")},
      {"=TestDescribe({1,2;3,4})", Value("multi:2x2,1,2,3,4")},
      {"=TestDescribeRef(A6:B7)", Value("sref:5-6,0-1")},
      {"=TestDescribeRef(Sheet2!A1)", Value("ref:1:0-0,0-0")},
      {"=TestDescribeRef(7)", Value("num:7")},
      {"=TestDescribeRef()", Value("missing")},
      {"=TestSame(B6)", Value("x")},
      {"=LibTwice(21)", Value(42.0)},
      {"=TestOwned()", Value(7.0)},
  };
  for (const Case& c : cases) EXPECT_EQ(cell(c.formula), c.expected) << c.formula;
  EXPECT_GE(entry<int (*)(int)>("TestAutoCalls")(3), 1) << "xlAutoFree of a value the add-in owns";
  const auto* info = app->registration("TestVolatile");
  ASSERT_NE(info, nullptr);
  EXPECT_TRUE(info->isVolatile);
  EXPECT_EQ(app->registration("Test.Command")->macroType, 2);
  EXPECT_EQ(app->registration("LibTwice")->module, "TESTLIB32.DLL");
}

// Registrations of one library hold it together: dropping one leaves the others callable. A module is
// found by its own name only, however recently another library was registered.
TEST_F(XllTest, RegistrationsOfOneLibraryOutliveEachOther) {
  auto registerAs = [&](const char* module, const char* procedure, const char* name) {
    return call(xlfRegister, {o.str(module), o.str(procedure), o.str("BB"), o.str(name)});
  };
  const std::string first = registerAs("TESTLIB32.DLL", "LibTwice", "TwiceA");
  ASSERT_NE(registerAs("TESTLIB32.DLL", "LibTwice", "TwiceB"), "err15");
  EXPECT_EQ(registerAs("NOSUCH32.DLL", "LibTwice", "TwiceC"), "err15");
  EXPECT_EQ(registerAs("TESTLIB32.DLL", "TestAdd", "NotInTheLibrary"), "err15");
  EXPECT_EQ(call(xlfUnregister, {o.num(std::stod(first))}), "TRUE");
  EXPECT_EQ(cell("=TwiceA(4)"), Value(ErrorCode::Name));
  EXPECT_EQ(cell("=TwiceB(4)"), Value(8.0));
  EXPECT_EQ(cell("=TwiceC(4)"), Value(ErrorCode::Name));
}

// A formula that calls a registered function over numbers and cells keeps its own arguments from one
// calculation to the next and refreshes them from its cells; what the procedure gets, and the cell's
// value, are those of the general call (the compiled road switched off), whatever the procedure did to its
// arguments the last time.
TEST_F(XllTest, CallSitesKeepTheirArgumentsAndRefreshThemFromTheirCells) {
  host.setCalculationMode(vexa::host::CalculationMode::Manual);
  sheet->setValue(0, 0, Value(1.0));  // A1
  sheet->setValue(0, 1, Value(2.0));  // B1
  const char* const formulas[] = {"=TestWeigh(A1,B1,3)",   "=TestWeigh(A1)",       "=TestWeigh(A1,TRUE,1)",
                                  "=TestWeigh(C1,1,1)",    "=TestWeigh(-2,B1,A1)", "=TestWeigh(A1,B1,B1)",
                                  "=TestWeigh(A1,B1)*2+A1", "=TestWeigh(C1,1,1)+1",
                                  "=TestMany(A1,B1,A1,B1,A1,B1,A1,B1,A1,B1,A1,B1,A1,B1,A1,B1,A1,B1,A1,-2.5)",
                                  "=TestMany(1,C2,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1)"};
  sheet->setValue(1, 2, Value(3e9));  // C2: beyond a 32-bit integer
  for (uint32_t r = 0; r < std::size(formulas); ++r) sheet->setFormula(r, 3, formulas[r]);
  auto results = [&] {
    std::vector<Value> values;
    for (int full = 0; full < 2; ++full) {  // twice: each call after the procedure spoilt its arguments
      host.calculateFull();
      for (uint32_t r = 0; r < std::size(formulas); ++r) values.push_back(sheet->value(r, 3));
    }
    for (const auto& [column, value] : {std::pair{0, 4.0}, {1, 5.0}, {0, 6.0}}) {
      sheet->setValue(0, uint16_t(column), Value(value));
      host.calculate();
      for (uint32_t r = 0; r < std::size(formulas); ++r) values.push_back(sheet->value(r, 3));
    }
    sheet->setValue(0, 0, Value(1.0));
    sheet->setValue(0, 1, Value(2.0));
    return values;
  };
  const std::vector<Value> compiled = results();
  const Value first[] = {Value(321.0), Value(10001.0), Value(20101.0), Value(ErrorCode::Value),
                         Value(118.0), Value(221.0),   Value(43.0),    Value(ErrorCode::Value),
                         Value(7055.0), Value(ErrorCode::Value)};
  for (uint32_t r = 0; r < std::size(formulas); ++r) {
    EXPECT_EQ(compiled[r], first[r]) << formulas[r];
    EXPECT_EQ(compiled[std::size(formulas) + r], first[r]) << formulas[r] << ", calculated again";
  }
  // A1 = 6, B1 = 5 at the end.
  EXPECT_EQ(compiled[compiled.size() - std::size(formulas)], Value(356.0));
  host.setCompiledRecalculation(false);
  EXPECT_EQ(results(), compiled);

  // Each call site has arguments of its own, which stay where they are.
  host.setCompiledRecalculation(true);
  sheet->setFormula(10, 0, "=TestArgumentAddress(1)");
  sheet->setFormula(11, 0, "=TestArgumentAddress(A1)");
  host.calculateFull();
  const Value a = sheet->value(10, 0), b = sheet->value(11, 0);
  EXPECT_NE(a, b);
  sheet->setValue(0, 0, Value(9.0));
  host.calculate();
  EXPECT_EQ(sheet->value(10, 0), a);
  EXPECT_EQ(sheet->value(11, 0), b);
}

// A call site keeps the integers it passed last; a number that no integer argument takes is refused each
// time it comes (#VALUE!), also twice in a row, and the next good one is passed again.
TEST_F(XllTest, CallSitesCheckEveryIntegerTheyHaveNotPassedBefore) {
  host.setCalculationMode(vexa::host::CalculationMode::Manual);
  sheet->setFormula(0, 3, "=TestMany(1,C1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1)");
  const double base = 55 + 100.0 * (2 + 3 + 4 + 5 + 6 + 7 + 8 + 9 + 10);  // C1 = 0
  const struct {
    double c1;
    Value expected;
  } cases[] = {{7, Value(base + 700)},    {3e9, Value(ErrorCode::Value)}, {3e9, Value(ErrorCode::Value)},
               {7, Value(base + 700)},    {-2.5, Value(base - 200)},      {-3e9, Value(ErrorCode::Value)},
               {-2.5, Value(base - 200)}, {0, Value(base)}};
  for (bool compiled : {true, false}) {
    host.setCompiledRecalculation(compiled);
    host.calculateFull();
    for (const auto& c : cases) {
      sheet->setValue(0, 2, Value(c.c1));
      host.calculate();
      EXPECT_EQ(sheet->value(0, 3), c.expected) << "C1 = " << c.c1 << (compiled ? ", compiled" : ", general");
    }
  }
}

// A number's bits (a NaN is equal to itself), else the value's kind and error.
std::string BitsOf(const Value& v) {
  if (v.isNumber()) return "number " + std::to_string(std::bit_cast<uint64_t>(v.number()));
  return v.isError() ? "error " + std::to_string(int(v.error())) : "type " + std::to_string(int(v.type()));
}

// The three roads of a formula that calls a registered function: machine code, the interpreted chain and
// the general evaluator. Each is calculated three times, so that the chain gets its machine code.
enum class Road { Native, Interpreted, General };
constexpr Road kRoads[] = {Road::Native, Road::Interpreted, Road::General};
const char* roadName(Road road) {
  return road == Road::Native ? "machine code" : road == Road::Interpreted ? "interpreted" : "general";
}
void takeRoad(vexa::host::Host& host, Road road) {
  host.setCompiledRecalculation(road != Road::General);
  host.setNativeRecalculation(road == Road::Native);
}

// A prepared call gives every kind of result as the general call gives it: a plain number, an error the
// procedure returns, a double that is no number (#NUM!), an array (its first element), a text, a number
// the add-in asks to free (xlAutoFree still called once per call), and the calling cell that xlfCaller
// answers, also from inside a larger formula and after a call nested in the procedure's.
TEST_F(XllTest, PreparedCallsGiveEveryResultAsTheGeneralCall) {
  host.setCalculationMode(vexa::host::CalculationMode::Manual);
  sheet->setValue(0, 0, Value(5.0));    // A1
  sheet->setValue(0, 1, Value(1e308));  // B1
  sheet->setValue(0, 2, Value(0.0));    // C1
  const struct {
    const char* formula;
    Value expected;
  } cases[] = {
      {"=TestAdd(A1, 2)", Value(7.0)},
      {"=TestAdd(A1, 2)*2+A1", Value(19.0)},
      {"=TestAdd(B1, B1)", Value(ErrorCode::Num)},
      {"=TestArray(C1, 1)", Value(ErrorCode::Value)},
      {"=TestArray(2, 2)", Value(0.0)},
      {"=TestDescribe(A1)", Value("num:5")},
      {"=TestOwned()", Value(7.0)},
      {"=TestCaller()", Value("[Book1.xlsx]Sheet1!$D$8")},
      {"=LEN(TestCaller())", Value(23.0)},
      {"=TestCallerAfterNested()", Value("[Book1.xlsx]Sheet1!$D$10")},
      {"=LEN(TestCallerAfterNested())", Value(24.0)},
  };
  for (uint32_t r = 0; r < std::size(cases); ++r) sheet->setFormula(r, 3, cases[r].formula);
  auto freed = [&] { return entry<int (*)(int)>("TestAutoCalls")(3); };
  for (Road road : kRoads) {
    takeRoad(host, road);
    const int before = freed();
    for (int full = 1; full <= 3; ++full) {
      host.calculateFull();
      for (uint32_t r = 0; r < std::size(cases); ++r)
        EXPECT_EQ(sheet->value(r, 3), cases[r].expected) << cases[r].formula << ", " << roadName(road) << " " << full;
      EXPECT_EQ(freed(), before + full) << roadName(road);
    }
  }
}

// The integers of a call site that are constants of its formula are converted when the site is prepared:
// every kind as the general call converts it, a constant out of its kind's range #VALUE! on every road, the
// constants staying right beside integers of cells that change. A constant P argument that the procedure
// spoils is given again whole on every call.
TEST_F(XllTest, ConstantIntegersOfACallSiteGoAsTheGeneralCallGivesThem) {
  host.setCalculationMode(vexa::host::CalculationMode::Manual);
  const struct {
    const char* formula;
    const char* a1Is5;
    const char* a1Is70000;
  } cases[] = {
      {"=TestIntegers(1,2,3,4,1)", "1|2|3|4|1", "1|2|3|4|1"},
      {"=TestIntegers(-2.5,-7.9,0.5,65535.9,-2)", "-2|-7|0.5|65535|1", "-2|-7|0.5|65535|1"},
      {"=TestIntegers(2147483647,-32768,A1,0,0)", "2147483647|-32768|5|0|0", "2147483647|-32768|70000|0|0"},
      {"=TestIntegers(A1,7,A1,A1,0)", "5|7|5|5|0", "#VALUE!"},
      {"=TestIntegers(7,A1,-1,3,A1)", "7|5|-1|3|1", "#VALUE!"},
      {"=TestIntegers(3e9,1,A1,1,1)", "#VALUE!", "#VALUE!"},
      {"=TestIntegers(1,32768,1,1,1)", "#VALUE!", "#VALUE!"},
      {"=TestIntegers(A1,1,1,-1,1)", "#VALUE!", "#VALUE!"},
  };
  for (uint32_t r = 0; r < std::size(cases); ++r) sheet->setFormula(r, 3, cases[r].formula);
  auto text = [](const char* expected) {
    return std::string_view(expected) == "#VALUE!" ? Value(ErrorCode::Value) : Value(expected);
  };
  for (Road road : kRoads) {
    takeRoad(host, road);
    for (double a1 : {5.0, 70000.0, 5.0}) {
      sheet->setValue(0, 0, Value(a1));
      for (int full = 1; full <= 3; ++full) {
        host.calculateFull();
        for (uint32_t r = 0; r < std::size(cases); ++r)
          EXPECT_EQ(sheet->value(r, 3), text(a1 == 5 ? cases[r].a1Is5 : cases[r].a1Is70000))
              << cases[r].formula << ", A1 = " << a1 << ", " << roadName(road) << " " << full;
      }
    }
  }
}

// Arrays and texts of a formula's own and ranges of cells holding numbers go to a prepared call, an omitted
// argument too: the procedure gets what the general call gives it, on every road and after it spoiled its
// arguments; a range is read again at every calculation. An array with a text, a range holding anything but
// numbers or too many cells, and a range where the function takes a reference take the general call, which
// gives the same.
TEST_F(XllTest, PreparedArraysAndRangesGiveWhatTheGeneralCallGives) {
  host.setCalculationMode(vexa::host::CalculationMode::Manual);
  for (uint32_t r = 0; r < 3; ++r) {
    sheet->setValue(r, 0, Value(r + 1.0));              // A1:A3 = 1, 2, 3
    sheet->setValue(r, 1, Value(r == 1 ? 0.5 : 0.25));  // B1:B3 = 0.25, 0.5, 0.25
  }
  sheet->setValue(0, 2, Value("x"));  // C1; C2:C3 empty
  std::string e1to33 = "multi:33x1";
  for (uint32_t r = 0; r < 33; ++r) {
    sheet->setValue(r, 4, Value(r + 1.0));  // E1:E33 = 1 ... 33
    e1to33 += "," + std::to_string(r + 1);
  }
  const struct {
    std::string formula;
    std::string expected;
  } cases[] = {
      {"=TestDescribeAll({1,2,3},{0.3,0.5,0.2})", "multi:1x3,1,2,3|multi:1x3,0.3,0.5,0.2|missing"},
      {"=TestDescribeAll(10,20,{21,23,25})", "num:10|num:20|multi:1x3,21,23,25"},
      {"=TestDescribeAll({1;2},A1:A3,B1:B3)", "multi:2x1,1,2|multi:3x1,1,2,3|multi:3x1,0.25,0.5,0.25"},
      {"=TestDescribeAll(A1:B2)", "multi:2x2,1,0.25,2,0.5|missing|missing"},
      {"=TestDescribeAll(5,,{TRUE,#N/A})", "num:5|missing|multi:1x2,t4,t16"},
      {"=TestDescribeAll(A1:A3,A1)", "multi:3x1,1,2,3|num:1|missing"},
      {"=LEN(TestDescribeAll({1,2}))", "29"},
      {"=TestDescribeAll({\"a\",1})", "multi:1x2,a,1|missing|missing"},
      {"=TestDescribeAll(A1:C1)", "multi:1x3,1,0.25,x|missing|missing"},
      {"=TestDescribeAll(C2:C3)", "multi:2x1,t256,t256|missing|missing"},
      {"=TestDescribeAll(E1:E33)", e1to33 + "|missing|missing"},
      {"=TestDescribeRef(A1:A2)", "sref:0-1,0-0"},
      // Integers after an omitted argument or an array, where a call's numbers and the arguments part.
      {"=TestIntegers(A1,2,,4,A1)", "1|2|-|4|1"},
      {"=TestIntegers(A1,2,{1,2},A2,A1)", "1|2|-|2|1"},
      // Texts written in the formula, beside a range and an array or a number.
      {"=TestDescribeAll(A1:A3,\"x\",{1,2})", "multi:3x1,1,2,3|str:x|multi:1x2,1,2"},
      {"=TestDescribeAll(\"ab\",A1,\"\")", "str:ab|num:1|str:"},
  };
  for (uint32_t r = 0; r < std::size(cases); ++r) sheet->setFormula(r, 6, cases[r].formula);
  auto expected = [](const std::string& text) { return text == "29" ? Value(29.0) : Value(text); };
  // A2 changed between calculations: the rows that read it (3, 4 and 6) see each value.
  const struct {
    Value a2;
    const char* a1a3;
    const char* a1b2;
  } changes[] = {{Value(7.0), "multi:3x1,1,7,3", "multi:2x2,1,0.25,7,0.5"},
                 {Value("y"), "multi:3x1,1,y,3", "multi:2x2,1,0.25,y,0.5"},
                 {Value(), "multi:3x1,1,t256,3", "multi:2x2,1,0.25,t256,0.5"},
                 {Value(2.0), "multi:3x1,1,2,3", "multi:2x2,1,0.25,2,0.5"}};
  for (Road road : kRoads) {
    takeRoad(host, road);
    for (int full = 1; full <= 3; ++full) {
      host.calculateFull();
      for (uint32_t r = 0; r < std::size(cases); ++r)
        EXPECT_EQ(sheet->value(r, 6), expected(cases[r].expected))
            << cases[r].formula << ", " << roadName(road) << " " << full;
    }
    for (const auto& change : changes) {
      sheet->setValue(1, 0, change.a2);
      host.calculate();
      const std::string a1a3 = change.a1a3;
      EXPECT_EQ(sheet->value(2, 6), Value("multi:2x1,1,2|" + a1a3 + "|multi:3x1,0.25,0.5,0.25")) << roadName(road);
      EXPECT_EQ(sheet->value(3, 6), Value(std::string(change.a1b2) + "|missing|missing")) << roadName(road);
      EXPECT_EQ(sheet->value(5, 6), Value(a1a3 + "|num:1|missing")) << roadName(road);
    }
  }
}

// A prepared array is built once, for its call site: the procedure finds each site's array where the site
// made it, calculation after calculation, on both compiled roads; a range's numbers are written into the
// site's own elements. The general call gives every formula the registration's one frame.
TEST_F(XllTest, APreparedArrayIsBuiltOnceForItsCallSite) {
  host.setCalculationMode(vexa::host::CalculationMode::Manual);
  for (uint32_t r = 0; r < 3; ++r) sheet->setValue(r, 0, Value(r + 1.0));
  const char* const formulas[] = {"=TestArrayAddress({1,2,3})", "=TestArrayAddress({4;5;6})",
                                  "=TestArrayAddress(A1:A3)", "=TestArrayAddress({\"a\",\"b\",\"c\"})"};
  for (uint32_t r = 0; r < std::size(formulas); ++r) sheet->setFormula(r, 3, formulas[r]);
  auto addresses = [&] {
    std::vector<double> found;
    for (uint32_t r = 0; r < std::size(formulas); ++r) found.push_back(sheet->value(r, 3).number());
    return found;
  };
  for (Road road : {Road::Native, Road::Interpreted}) {
    takeRoad(host, road);
    host.calculateFull();
    const std::vector<double> first = addresses();
    for (uint32_t r = 0; r < 3; ++r) {
      EXPECT_NE(first[r], 0) << formulas[r];
      for (uint32_t other = r + 1; other < std::size(formulas); ++other)
        EXPECT_NE(first[r], first[other]) << formulas[r] << " and " << formulas[other] << ", " << roadName(road);
    }
    for (int full = 2; full <= 3; ++full) {
      sheet->setValue(1, 0, Value(full * 10.0));
      host.calculateFull();
      EXPECT_EQ(addresses(), first) << roadName(road) << " " << full;
    }
  }
  takeRoad(host, Road::General);
  host.calculateFull();
  const std::vector<double> general = addresses();
  EXPECT_NE(general[0], 0);
  EXPECT_EQ(general, std::vector<double>(std::size(formulas), general[0]));
}

// A procedure that asks the host for a cell while its prepared call runs: a cell of the chain still to come
// is calculated first, once (its volatile function called once per calculation), and the number the
// procedure gives and the formulas that read it are those of the general call.
TEST_F(XllTest, PreparedCallsThatAskTheHostForCellsSeeThemCalculatedOnce) {
  host.setCalculationMode(vexa::host::CalculationMode::Manual);
  auto calls = entry<int (*)()>("TestVolatileCalls");
  sheet->setFormula(0, 3, "=TestPeek(2)");          // D1: 1 + E2, which it does not name
  sheet->setFormula(0, 5, "=D1*10");                // F1
  sheet->setFormula(1, 4, "=TestVolatile()*0+A1");  // E2
  sheet->setFormula(2, 3, "=TestPeek(3)");          // D3: 1 + E3, a constant
  sheet->setValue(2, 4, Value(4.0));
  for (Road road : kRoads) {
    takeRoad(host, road);
    for (double a1 : {1.0, 2.0, 3.0, -5.0}) {
      sheet->setValue(0, 0, Value(a1));  // A1
      const int before = calls();
      host.calculateFull();
      const std::string when = std::string(roadName(road)) + ", A1 = " + std::to_string(a1);
      EXPECT_EQ(calls(), before + 1) << when;
      EXPECT_EQ(sheet->value(1, 4), Value(a1)) << when;
      EXPECT_EQ(sheet->value(0, 3), Value(a1 + 1)) << when;
      EXPECT_EQ(sheet->value(0, 5), Value(10 * a1 + 10)) << when;
      EXPECT_EQ(sheet->value(2, 3), Value(5.0)) << when;
    }
  }
}

// A call whose arguments are all the formula's constants is taken by its library directly where the
// library offers it (VexaPrepareDirectCall): on the machine code and the interpreted chain every result is
// the procedure's, an error and a NaN included; the procedure is called where the library declines or an
// argument is a cell's; each record is released once, when its formula goes.
TEST_F(XllTest, DirectCallsGiveWhatTheProcedureGives) {
  host.setCalculationMode(vexa::host::CalculationMode::Manual);
  sheet->setValue(0, 0, Value(9.0));  // A1
  const char* formulas[] = {"=TestHalve(2, 10)",      "=TestHalve(0, 10)", "=TestHalve(-1, 10)",
                            "=TestHalve(2, 10)*3+A1", "=TestHalve(4, A1)", "=TestHalve(2, \"x\")"};
  constexpr int kDirect = 4;  // the first four
  for (uint32_t r = 0; r < std::size(formulas); ++r) sheet->setFormula(r, 3, formulas[r]);
  const auto direct = entry<int (*)(int, int)>("TestDirectCalls");
  // The procedure's own results, from the general evaluator.
  takeRoad(host, Road::General);
  host.calculateFull();
  std::vector<Value> expected;
  for (uint32_t r = 0; r < std::size(formulas); ++r) expected.push_back(sheet->value(r, 3));
  EXPECT_EQ(expected[0], Value(5.0));
  EXPECT_EQ(expected[1], Value(ErrorCode::Div0));
  EXPECT_EQ(expected[3], Value(24.0));
  EXPECT_EQ(expected[4], Value(2.25));
  EXPECT_TRUE(expected[2].isNumber() && std::isnan(expected[2].number()));
  EXPECT_EQ(direct(0, 0), 0);
  for (int declines : {0, 1}) {
    direct(2, declines);
    for (Road road : {Road::Native, Road::Interpreted}) {
      takeRoad(host, road);
      const int before = direct(0, 0);
      for (int full = 1; full <= 3; ++full) {
        host.calculateFull();
        for (uint32_t r = 0; r < std::size(formulas); ++r)
          EXPECT_EQ(BitsOf(sheet->value(r, 3)), BitsOf(expected[r]))
              << formulas[r] << ", " << roadName(road) << " " << full << ", declines " << declines;
      }
      EXPECT_EQ(direct(0, 0) - before, declines ? 0 : 3 * kDirect) << roadName(road);
      EXPECT_LE(direct(1, 0), kDirect) << roadName(road);
    }
  }
  direct(2, 0);
  for (uint32_t r = 0; r < std::size(formulas); ++r) sheet->setValue(r, 3, Value(1.0));
  host.calculateFull();
  EXPECT_EQ(direct(1, 0), 0) << "records left";
}

// Direct calls one after another, with formulas between them that call no function, are taken together by
// their library on the machine code: every result is the procedure's, a NaN and an error included, and each
// call is taken once per calculation, whether the run takes them all, stops at a call it leaves to the call's
// own take (a divisor of 0), or takes at most two. A call inside a formula ends a run.
TEST_F(XllTest, DirectCallsTakenTogetherGiveWhatTheProcedureGives) {
  host.setCalculationMode(vexa::host::CalculationMode::Manual);
  sheet->setValue(0, 0, Value(9.0));  // A1
  const char* formulas[] = {"=TestHalve(2, 10)", "=TestHalve(4, 10)",  "=A1*2",
                            "=IF(A1>1,\"a\",\"b\")", "=TestHalve(-1, 10)", "=TestHalve(0, 10)",
                            "=TestHalve(8, 10)", "=TestHalve(2, 6)",   "=TestHalve(2, 10)*3+A1",
                            "=TestHalve(5, 10)", "=TestHalve(10, 10)"};
  constexpr int kDirect = 9;  // all but the product and the label
  for (uint32_t r = 0; r < std::size(formulas); ++r) sheet->setFormula(r, 3, formulas[r]);
  const auto direct = entry<int (*)(int, int)>("TestDirectCalls");
  takeRoad(host, Road::General);
  host.calculateFull();
  std::vector<std::string> expected;
  for (uint32_t r = 0; r < std::size(formulas); ++r) expected.push_back(BitsOf(sheet->value(r, 3)));
  // Taken together: the first run's calls up to the divisor of 0, the last run's two.
  const struct {
    int limit, together;
  } limits[] = {{-1, 3 + 2}, {2, 2 + 2}, {0, 0}};
  for (const auto& limit : limits) {
    direct(4, limit.limit);
    for (Road road : {Road::Native, Road::Interpreted}) {
      takeRoad(host, road);
      host.calculateFull();  // the machine code made, each call's record noted
      const int taken = direct(0, 0), together = direct(3, 0);
      for (int full = 1; full <= 3; ++full) {
        host.calculateFull();
        for (uint32_t r = 0; r < std::size(formulas); ++r)
          EXPECT_EQ(BitsOf(sheet->value(r, 3)), expected[r])
              << formulas[r] << ", " << roadName(road) << " " << full << ", limit " << limit.limit;
      }
      EXPECT_EQ(direct(0, 0) - taken, 3 * kDirect) << roadName(road) << ", limit " << limit.limit;
      EXPECT_EQ(direct(3, 0) - together, road == Road::Native ? 3 * limit.together : 0)
          << roadName(road) << ", limit " << limit.limit;
    }
  }
  direct(4, -1);
  // Calls that went to the procedure (each declined by the library) leave no site in use: the runs take
  // their calls together again afterwards.
  takeRoad(host, Road::Native);
  host.calculateFull();
  direct(2, 1);
  host.calculateFull();
  direct(2, 0);
  const int together = direct(3, 0);
  host.calculateFull();
  EXPECT_EQ(direct(3, 0) - together, 3 + 2);
  for (uint32_t r = 0; r < std::size(formulas); ++r) EXPECT_EQ(BitsOf(sheet->value(r, 3)), expected[r]) << formulas[r];
}

// A formula's call follows its function's registrations from one calculation to the next: a newer
// registration of the name is called instead, none gives #NAME?, and the name registered again is called
// again.
TEST_F(XllTest, PreparedCallsFollowTheirFunctionsRegistration) {
  host.setCalculationMode(vexa::host::CalculationMode::Manual);
  sheet->setValue(0, 0, Value(5.0));  // A1
  sheet->setFormula(0, 3, "=TestAdd(A1)");
  sheet->setFormula(1, 3, "=TestAdd(A1)+1");
  auto registerAs = [&](const char* module, const char* procedure, const char* type) {
    return call(xlfRegister, {o.str(module), o.str(procedure), o.str(type), o.str("TestAdd")});
  };
  for (Road road : kRoads) {
    takeRoad(host, road);
    auto expect = [&](Value d1, Value d2, const char* when) {
      for (int k = 0; k < 3; ++k) {
        host.calculateFull();
        EXPECT_EQ(sheet->value(0, 3), d1) << when << ", " << roadName(road);
        EXPECT_EQ(sheet->value(1, 3), d2) << when << ", " << roadName(road);
      }
    };
    expect(Value(5.0), Value(6.0), "first registration");
    const std::string twice = registerAs("TESTLIB32.DLL", "LibTwice", "BB");
    expect(Value(10.0), Value(11.0), "newer registration");
    EXPECT_EQ(call(xlfUnregister, {o.num(std::stod(twice))}), "TRUE");
    expect(Value(ErrorCode::Name), Value(ErrorCode::Name), "unregistered");
    registerAs("TESTADDIN.XLL", "TestAdd", "BBB");
    expect(Value(5.0), Value(6.0), "registered again");
  }
}

// A registration dropped by a procedure in the middle of a calculation: the formulas calculated after it
// see the function gone on every road, not a call through the registration that no longer exists.
TEST_F(XllTest, ARegistrationDroppedDuringACalculationIsNotCalledAfterwards) {
  host.setCalculationMode(vexa::host::CalculationMode::Manual);
  for (Road road : kRoads) {
    takeRoad(host, road);
    const std::string id =
        call(xlfRegister, {o.str("TESTADDIN.XLL"), o.str("TestAdd"), o.str("BBB"), o.str("TestDropped")});
    sheet->setFormula(0, 0, "=TestDropped(1,2)");
    sheet->setFormula(0, 1, "=TestUnregister(" + id + ")+A1*0");  // B1, after A1
    sheet->setFormula(0, 2, "=TestDropped(B1,2)");                 // C1, after B1
    // A call its library takes directly (TestHalve's), dropped in the same way.
    const std::string halve =
        call(xlfRegister, {o.str("TESTADDIN.XLL"), o.str("TestHalve"), o.str("PJP"), o.str("TestHalveDropped")});
    sheet->setFormula(1, 0, "=TestHalveDropped(2,10)");               // A2
    sheet->setFormula(1, 1, "=TestUnregister(" + halve + ")+A2*0");  // B2, after A2
    sheet->setFormula(1, 2, "=TestHalveDropped(2,10)");               // C2
    host.calculateFull();
    EXPECT_EQ(sheet->value(0, 0), Value(3.0)) << roadName(road);
    EXPECT_EQ(sheet->value(0, 1), Value(1.0)) << roadName(road);
    EXPECT_EQ(sheet->value(0, 2), Value(ErrorCode::Name)) << roadName(road);
    EXPECT_EQ(sheet->value(1, 0), Value(5.0)) << roadName(road);
    EXPECT_EQ(sheet->value(1, 2), Value(ErrorCode::Name)) << roadName(road);
  }
}

// A formula that gives up after its call was made (a division by zero after it) is finished by the
// general code with the call's result: the function is called once per calculation on every road.
TEST_F(XllTest, AFormulaThatGivesUpAfterItsCallDoesNotCallAgain) {
  host.setCalculationMode(vexa::host::CalculationMode::Manual);
  auto calls = entry<int (*)()>("TestVolatileCalls");
  sheet->setFormula(0, 3, "=TestVolatile()/A1");  // D1
  for (Road road : kRoads) {
    takeRoad(host, road);
    for (double a1 : {2.0, 0.0, 0.0, 0.0, 4.0}) {
      sheet->setValue(0, 0, Value(a1));
      const int before = calls();
      host.calculateFull();
      const std::string when = std::string(roadName(road)) + ", A1 = " + std::to_string(a1);
      EXPECT_EQ(calls(), before + 1) << when;
      EXPECT_EQ(sheet->value(0, 3), a1 == 0 ? Value(ErrorCode::Div0) : Value((before + 1) / a1)) << when;
    }
  }
}

// A procedure that throws gives #VALUE! on every road and leaves nothing of its call behind: outside a
// formula there is no calling cell, and no worksheet function counts as running (the book may be
// calculated again).
TEST_F(XllTest, AProcedureThatThrowsLeavesNoCallRunning) {
  host.setCalculationMode(vexa::host::CalculationMode::Manual);
  ASSERT_NE(call(xlfRegister, {o.str("TESTLIB32.DLL"), o.str("LibThrow"), o.str("PP"), o.str("LibThrow")}), "err15");
  sheet->setFormula(0, 3, "=LibThrow(1)");
  sheet->setFormula(1, 3, "=LibThrow(A1)+1");
  for (Road road : kRoads) {
    takeRoad(host, road);
    for (int full = 1; full <= 3; ++full) {
      host.calculateFull();
      const std::string when = std::string(roadName(road)) + " " + std::to_string(full);
      EXPECT_EQ(sheet->value(0, 3), Value(ErrorCode::Value)) << when;
      EXPECT_EQ(sheet->value(1, 3), Value(ErrorCode::Value)) << when;
      EXPECT_EQ(call(xlfCaller), "err23") << when;
      EXPECT_EQ(call(xlcCalculateNow), "TRUE") << when;
    }
  }
}

TEST_F(XllTest, CallerIsTheCallingCellOrTheArrayRange) {
  EXPECT_EQ(cell("=TestCaller()", 2, 1), Value("[Book1.xlsx]Sheet1!$B$3"));
  sheet->setArrayFormula(range(4, 0, 5, 1), "=TestCaller()");
  EXPECT_EQ(sheet->value(5, 1), Value("[Book1.xlsx]Sheet1!$A$5:$B$6"));
  // Outside a formula there is no calling cell.
  EXPECT_EQ(call(xlfCaller), "err23");
}

TEST_F(XllTest, VolatileFunctionRunsOncePerCalculateNow) {
  auto calls = entry<int (*)()>("TestVolatileCalls");
  cell("=TestVolatile()", 0, 0);
  sheet->setFormula(0, 1, "=A1*2");
  sheet->setValue(0, 2, Value(1.0));
  int before = calls();
  for (int i = 1; i <= 5; ++i) {
    EXPECT_EQ(call(xlcCalculateNow), "TRUE");
    EXPECT_EQ(calls(), before + i);
  }
  EXPECT_EQ(sheet->value(0, 1), Value(2.0 * (before + 5)));
}

TEST_F(XllTest, ArrayResultFillsTheArrayFormulaRange) {
  sheet->setArrayFormula(range(0, 0, 1, 2), "=TestArray(2, 3)");
  EXPECT_EQ(sheet->value(0, 0), Value(0.0));
  EXPECT_EQ(sheet->value(0, 2), Value(2.0));
  EXPECT_EQ(sheet->value(1, 0), Value(10.0));
  EXPECT_EQ(sheet->value(1, 2), Value(12.0));
  // A larger range gets #N/A beyond the array; a plain formula shows the first element.
  sheet->setArrayFormula(range(3, 0, 3, 3), "=TestArray(1, 3)");
  EXPECT_EQ(sheet->value(3, 3), Value(ErrorCode::NA));
  EXPECT_EQ(cell("=TestArray(2, 2)", 6, 0), Value(0.0));
}

TEST_F(XllTest, CommandsAndFunctionsRunFromRunAndUdf) {
  EXPECT_EQ(call(xlcRun, {o.str("Test.Command"), o.num(21)}), "42");
  EXPECT_EQ(app->statusText(), "command 21");
  EXPECT_EQ(call(xlcRun, {o.str("TestAdd"), o.num(1), o.num(2)}), "3");
  EXPECT_EQ(call(xlUDF, {o.str("TestConcat"), o.str("a"), o.str("b")}), "'ab'");
  std::vector<Value> four{Value(4.0)};
  EXPECT_EQ(app->runMacro("Test.Command", four), Value(8.0));
  EXPECT_EQ(call(xlcRun, {o.str("NoSuchMacro")}), "failed 32");
  // A macro sheet's macro: formulas run downwards until RETURN.
  auto& macros = book->addSheet("Macro1", vexa::host::SheetKind::MacroSheet);
  macros.setFormula(0, 0, "=TestCommand(5)");
  macros.setFormula(1, 0, "=RETURN(TestAdd(20, 22))");
  macros.setFormula(2, 0, "=TestCommand(99)");
  book->defineName("Go", "=Macro1!$A$1");
  EXPECT_EQ(call(xlcRun, {o.str("Go")}), "42");
  EXPECT_EQ(call(xlcRun, {o.ref(range(0, 0, 0, 0, &macros))}), "42");
}

// A command runs when a running macro comes to its cell, once: a recalculation runs none, in a worksheet's cell or
// in a macro sheet's.
TEST_F(XllTest, CommandsRunOnlyWhenAMacroComesToTheirCell) {
  const auto runs = [&] { return cell("=TestCommandRuns()", 9, 9).number(); };
  const double before = runs();
  host.setCalculationMode(vexa::host::CalculationMode::Automatic);
  EXPECT_EQ(cell("=Test.Command(7)+1", 0, 0), Value(ErrorCode::Value));
  auto& macros = book->addSheet("Macro1", vexa::host::SheetKind::MacroSheet);
  macros.setFormula(0, 0, "=Test.Command(5)");
  macros.setFormula(1, 0, "=RETURN(0)");
  host.calculateFull();
  EXPECT_EQ(runs(), before);
  EXPECT_EQ(app->statusText(), "");
  EXPECT_EQ(call(xlcRun, {o.ref(range(0, 0, 0, 0, &macros))}), "0");
  EXPECT_EQ(runs(), before + 1);
  EXPECT_EQ(app->statusText(), "command 5");
  host.calculateFull();
  EXPECT_EQ(runs(), before + 1);
  EXPECT_EQ(sheet->value(0, 0), Value(ErrorCode::Value));
}

// A message sent every iteration by name reaches the macro the name stands for at that moment: the one
// defined last, none once its workbook is closed, and under the workbook's new name after a rename.
TEST_F(XllTest, UdfByNameFollowsMacrosAndWorkbooksAsTheyChange) {
  vexa::host::Workbook& tree = app->addAddinWorkbook("TREE.XLA");
  app->defineMacro(tree, "LinkedModel!Message", [](Application&, std::span<Value> args) {
    return Value(args.size() == 1 ? args[0].number() + 1 : -1.0);
  });
  const std::string name = "=[TREE.XLA]LinkedModel!Message";
  EXPECT_EQ(call(xlUDF, {o.str(name), o.integer(3)}), "4");
  EXPECT_EQ(call(xlUDF, {o.str(name), o.integer(4)}), "5") << "asked again";
  EXPECT_EQ(call(xlUDF, {o.str("TREE.XLA!Message"), o.num(1)}), "2") << "the book and the bare name";

  app->defineMacro(tree, "LinkedModel!Message", [](Application&, std::span<Value>) { return Value("second"); });
  EXPECT_EQ(call(xlUDF, {o.str(name), o.integer(3)}), "'second'");

  // A macro that redefines itself while it runs: this call ends in the old one, the next reaches the new one.
  app->defineMacro(tree, "LinkedModel!Message", [this, &tree](Application&, std::span<Value>) {
    app->defineMacro(tree, "LinkedModel!Message", [](Application&, std::span<Value>) { return Value("new"); });
    return Value("old");
  });
  EXPECT_EQ(call(xlUDF, {o.str(name)}), "'old'");
  EXPECT_EQ(call(xlUDF, {o.str(name)}), "'new'");

  host.renameWorkbook(tree, "DEND.XLA");
  EXPECT_EQ(call(xlUDF, {o.str(name)}), "failed 32");
  EXPECT_EQ(call(xlUDF, {o.str("=[DEND.XLA]LinkedModel!Message")}), "'new'");

  host.closeWorkbook(tree);
  EXPECT_EQ(call(xlUDF, {o.str("=[DEND.XLA]LinkedModel!Message")}), "failed 32");
}

TEST_F(XllTest, AddinLifecycle) {
  auto autoCalls = entry<int (*)(int)>("TestAutoCalls");
  EXPECT_EQ(cell("=TestAdd(1, 2)"), Value(3.0));
  app->openAddin(VEXA_TEST_ADDIN, true);
  EXPECT_EQ(autoCalls(1), 1) << "xlAutoAdd";
  EXPECT_EQ(app->addins().size(), 1u);
  EXPECT_TRUE(app->closeAddin("TESTADDIN.xll"));
  EXPECT_EQ(autoCalls(2), 1) << "xlAutoRemove";
  EXPECT_EQ(autoCalls(0), 1) << "xlAutoClose";
  EXPECT_TRUE(app->registrations().empty());
  EXPECT_EQ(cell("=TestAdd(1, 2)"), Value(ErrorCode::Name));
  EXPECT_FALSE(app->closeAddin("TESTADDIN.xll"));
  EXPECT_THROW(app->openAddin("/nonexistent/NONE.XLL"), vexa::win::LibraryError);
  EXPECT_THROW(app->openAddin(VEXA_TEST_LIBRARY), vexa::xll::XllError);
}

// A block of numbers is read without the general conversion of each cell: whatever a cell holds, the block
// answers for it what the cell alone answers.
TEST_F(XllTest, BlockCoerceAnswersEachCellAsItsOwnCoerce) {
  const std::string longText(300, 'x');
  const struct {
    const char* what;
    Value middle;
    const char* formula;
  } cases[] = {
      {"number", Value(-2.5), nullptr},
      {"formula's number", Value(), "=2*3"},
      {"error", Value(ErrorCode::NA), nullptr},
      {"formula's error", Value(), "=1/0"},
      {"text", Value("t"), nullptr},
      {"long text", Value(longText), nullptr},
      {"empty", Value(), nullptr},
      {"boolean", Value(true), nullptr},
  };
  sheet->setValue(0, 0, Value(1.0));
  sheet->setValue(0, 2, Value(3.0));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.formula)
      sheet->setFormula(0, 1, c.formula);
    else
      sheet->setValue(0, 1, c.middle);
    const std::string alone = call(xlCoerce, {o.ref(range(0, 1, 0, 1))});
    EXPECT_EQ(call(xlCoerce, {o.ref(range(0, 0, 0, 2))}), "{1," + alone + ",3}");
    EXPECT_EQ(call(xlCoerce, {o.ref(range(0, 1, 0, 2))}), "{" + alone + ",3}");
  }
}

TEST_F(XllTest, SpecialFunctions) {
  sheet->setValue(0, 0, Value(5.0));
  sheet->setValue(0, 1, Value("text"));
  EXPECT_EQ(call(xlCoerce, {o.ref(range(0, 0, 0, 1))}), "{5,'text'}");
  // A block row by row, each cell as its own type; more rows than an array holds is #NUM!.
  sheet->setValue(1, 0, Value(ErrorCode::Div0));
  EXPECT_EQ(call(xlCoerce, {o.ref(range(0, 0, 1, 2))}), "{5,'text',nil;err7,nil,nil}");
  EXPECT_EQ(call(xlCoerce, {o.ref(range(0, 0, 65535, 0))}), "err36");
  sheet->setValue(1, 0, Value());
  EXPECT_EQ(call(xlCoerce, {o.ref(range(0, 0, 0, 0)), o.integer(xltypeStr)}), "'5'");
  EXPECT_EQ(call(xlCoerce, {o.str("12"), o.integer(xltypeNum)}), "12");
  EXPECT_EQ(call(xlCoerce, {o.str("x"), o.integer(xltypeNum)}), "failed 8");
  EXPECT_EQ(call(xlSet, {o.ref(range(2, 0, 2, 1)), o.multi({o.num(1), o.str("b")}, 1, 2)}), "TRUE");
  EXPECT_EQ(sheet->value(2, 1), Value("b"));
  EXPECT_EQ(call(xlSet, {o.ref(range(2, 0, 2, 1))}), "TRUE");
  EXPECT_TRUE(sheet->value(2, 1).isEmpty());
  EXPECT_EQ(call(xlSheetNm, {o.ref(range(0, 0, 0, 0, sheet2))}), "'[Book1.xlsx]Sheet2'");
  EXPECT_EQ(call(xlSheetId, {o.str("[Book1.xlsx]Sheet2")}), "sheet" + std::to_string(sheet2->id()));
  EXPECT_EQ(call(xlSheetId), "sheet" + std::to_string(sheet->id()));
  EXPECT_EQ(call(xlSheetId, {o.str("Nope")}), "failed 8");
  EXPECT_EQ(call(xlGetHwnd), "int" + std::to_string(int16_t(app->mainWindow() & 0xFFFF)));
  EXPECT_EQ(call(xlEnableXLMsgs), "nil");
  EXPECT_EQ(call(xlDisableXLMsgs), "nil");
  {
    vexa::win::testing::ScopedKeyState keys;
    EXPECT_EQ(call(xlAbort), "FALSE");
    keys.keys().press(vexa::win::Key::Escape);
    EXPECT_EQ(call(xlAbort), "TRUE");
    EXPECT_EQ(call(xlAbort), "TRUE") << "a break stays pending";
    EXPECT_EQ(call(xlAbort, {o.boolean(false)}), "TRUE");
    EXPECT_EQ(call(xlAbort), "FALSE") << "FALSE clears it";
  }
  EXPECT_EQ(call(12345), "failed 2");
  EXPECT_EQ(call(xlFree | 0x0100), "failed 2");
}

TEST_F(XllTest, WorkspaceDocumentAndWindowInformation) {
  sheet->setValue(9, 3, Value(1.0));  // D10
  auto& macros = book->addSheet("Macro1", vexa::host::SheetKind::MacroSheet);
  struct Case {
    int function;
    std::vector<LPXLOPER> args;
    std::string expected;
  } cases[] = {
      {xlfGetWorkspace, {o.num(2)}, "'9.0'"},
      {xlfGetWorkspace, {o.num(4)}, "FALSE"},
      {xlfGetWorkspace, {o.num(40)}, "TRUE"},
      {xlfGetDocument, {o.num(3), o.str("Sheet1")}, "1"},
      {xlfGetDocument, {o.num(3), o.str("Macro1")}, "3"},
      {xlfGetDocument, {o.num(3), o.str("Book1.xlsx")}, "5"},
      {xlfGetDocument, {o.num(3), o.str("Nope")}, "err15"},
      {xlfGetDocument, {o.num(10)}, "10"},
      {xlfGetDocument, {o.num(12), o.str("[Book1.xlsx]Sheet1")}, "4"},
      {xlfGetDocument, {o.num(10), o.str("Sheet2")}, "0"},
      {xlfGetDocument, {o.num(1)}, "'[Book1.xlsx]Sheet1'"},
      {xlfGetDocument, {o.num(14)}, "1"},
      {xlfGetWorkbook,
       {o.num(1), o.str("Book1.xlsx")},
       "{'[Book1.xlsx]Sheet1','[Book1.xlsx]Sheet2','[Book1.xlsx]Macro1'}"},
      {xlfGetWorkbook, {o.num(3)}, "{'[Book1.xlsx]Sheet1'}"},
      {xlfGetWindow, {o.num(23)}, "3"},
      {xlfGetWindow, {o.num(1)}, "'Book1.xlsx'"},
      {xlfDocuments, {o.num(1)}, "{'Book1.xlsx'}"},
      {xlfDocuments, {o.num(2)}, "err42"},
      {xlfIstext, {o.str("a")}, "TRUE"},
      {xlfIstext, {o.num(1)}, "FALSE"},
  };
  for (const Case& c : cases) EXPECT_EQ(call(c.function, c.args), c.expected) << c.function;
  (void)macros;

  // International settings: 45 items, separators at 3, 5, 12 to 16.
  XLOPER intl{};
  LPXLOPER type = o.num(37);
  ASSERT_EQ(callExcel(xlfGetWorkspace, &intl, 1, &type), xlretSuccess);
  ASSERT_EQ(intl.xltype & xltypeMask, xltypeMulti);
  EXPECT_EQ(intl.val.array.rows * intl.val.array.columns, 45);
  EXPECT_EQ(describe(intl.val.array.lparray[2]), "'.'");
  EXPECT_EQ(describe(intl.val.array.lparray[4]), "','");
  EXPECT_EQ(describe(intl.val.array.lparray[11]), "'{'");
  EXPECT_EQ(describe(intl.val.array.lparray[14]), "';'");
  LPXLOPER free[] = {&intl};
  callExcel(xlFree, nullptr, 1, free);
  auto settings = host.international();
  settings.decimalSeparator = ',';
  settings.listSeparator = ';';
  settings.thousandsSeparator = '.';
  host.setInternational(settings);
  EXPECT_EQ(call(xlfGetWorkspace, {o.num(37)}).rfind("{1,1,',','.',';'", 0), 0u);

  // Settings the commands change, read back.
  EXPECT_EQ(call(xlcWorkspace, {o.missing(), o.missing(), o.boolean(true)}), "TRUE");
  EXPECT_EQ(call(xlfGetWorkspace, {o.num(4)}), "TRUE");
  EXPECT_EQ(call(xlcEcho, {o.boolean(false)}), "TRUE");
  EXPECT_EQ(call(xlfGetWorkspace, {o.num(40)}), "FALSE");
  EXPECT_EQ(call(xlcError, {o.integer(0)}), "TRUE");
  EXPECT_EQ(call(xlfGetWorkspace, {o.num(38)}), "0");
  EXPECT_EQ(call(xlcCalculation, {o.integer(3)}), "TRUE");
  EXPECT_EQ(call(xlfGetDocument, {o.num(14)}), "3");
  EXPECT_EQ(host.calculationMode(), vexa::host::CalculationMode::Manual);
  EXPECT_EQ(call(xlcAppMinimize), "TRUE");
  EXPECT_EQ(call(xlfGetWindow, {o.num(23)}), "2");
  EXPECT_EQ(call(xlcAppRestore), "TRUE");
  EXPECT_EQ(call(xlfGetWindow, {o.num(23)}), "1");
  EXPECT_EQ(call(xlcAppMaximize), "TRUE");
  EXPECT_EQ(call(xlcAppActivate, {o.str("Vexa")}), "TRUE");
  ASSERT_GE(app->commandsRun().size(), 2u);
  EXPECT_EQ(app->commandsRun().back(), xlcAppActivate);
  EXPECT_EQ(app->commandsRun().end()[-2], xlcAppMaximize);
  // A busy host runs no command; a window state the host cannot tell is no number.
  const std::size_t run = app->commandsRun().size();
  app->setBusy(true);
  EXPECT_EQ(call(xlcAppActivate), "failed 32");
  app->setBusy(false);
  EXPECT_EQ(app->commandsRun().size(), run) << "a refused command is not run";
  app->setWindowState(0);
  EXPECT_EQ(call(xlfGetWindow, {o.num(23)}), "err15");
  app->setWindowState(3);
  EXPECT_EQ(call(xlcMessage, {o.boolean(true), o.str("5 of 9 cells")}), "TRUE");
  EXPECT_EQ(app->statusText(), "5 of 9 cells");
  EXPECT_EQ(call(xlcMessage, {o.boolean(false)}), "TRUE");
  EXPECT_EQ(app->statusText(), "");
  EXPECT_EQ(call(xlfCancelKey, {o.boolean(false)}), "TRUE");
}

TEST_F(XllTest, CellsNamesReferencesAndFormulas) {
  sheet->setValue(0, 0, Value(4.0));
  sheet->setFormula(1, 0, "=A1+1");
  book->defineName("Total", "=Sheet1!$A$1:$B$2");
  book->defineName("VexaSearchRange", "=Sheet1!$A$1");
  struct Case {
    int function;
    std::vector<LPXLOPER> args;
    std::string expected;
  } cases[] = {
      {xlfGetCell, {o.num(5), o.ref(range(1, 0, 1, 0))}, "5"},
      {xlfGetCell, {o.num(6), o.ref(range(1, 0, 1, 0))}, "'=A1+1'"},
      {xlfGetCell, {o.num(6), o.ref(range(0, 0, 0, 0))}, "'4'"},
      {xlfGetCell, {o.num(48), o.ref(range(1, 0, 1, 0))}, "TRUE"},
      {xlfGetCell, {o.num(48), o.ref(range(0, 0, 0, 0))}, "FALSE"},
      {xlfGetName, {o.str("Total")}, "'=Sheet1!R1C1:R2C2'"},
      {xlfGetName, {o.str("Book1.xlsx!Total")}, "'=Sheet1!R1C1:R2C2'"},
      {xlfGetName, {o.str("Nope")}, "err29"},
      {xlfNames, {o.str("Book1.xlsx"), o.num(1), o.str("Vexa*")}, "{'VexaSearchRange'}"},
      {xlfNames, {o.missing(), o.num(3)}, "{'Total','VexaSearchRange'}"},
      {xlfNames, {o.str("Book1.xlsx"), o.num(2)}, "err42"},
      {xlfTextref, {o.str("Sheet2!B3"), o.boolean(true)}, "ref" + std::to_string(sheet2->id()) + ":R3C2:R3C2"},
      {xlfTextref, {o.str("R3C2")}, "ref" + std::to_string(sheet->id()) + ":R3C2:R3C2"},
      {xlfTextref, {o.str("Total"), o.boolean(true)}, "ref" + std::to_string(sheet->id()) + ":R1C1:R2C2"},
      {xlfTextref, {o.str("not a ref"), o.boolean(true)}, "err23"},
      {xlfReftext, {o.ref(range(2, 1, 3, 2)), o.boolean(true)}, "'[Book1.xlsx]Sheet1!$B$3:$C$4'"},
      {xlfReftext, {o.ref(range(2, 1, 2, 1))}, "'[Book1.xlsx]Sheet1!R3C2'"},
      {xlfEvaluate, {o.str("=A1*10+1")}, "41"},
      {xlfEvaluate, {o.str("Sheet1!A2")}, "ref" + std::to_string(sheet->id()) + ":R2C1:R2C1"},
      {xlfEvaluate, {o.str("=(")}, "err15"},
      {xlfFormulaConvert,
       {o.str("=A1+B2"), o.boolean(true), o.boolean(false), o.missing(), o.ref(range(2, 1, 2, 1))},
       "'=R[-2]C[-1]+R[-1]C'"},
      {xlfFormulaConvert, {o.str("=R1C1*2"), o.boolean(false), o.boolean(true)}, "'=$A$1*2'"},
      {xlfActiveCell, {}, "ref" + std::to_string(sheet->id()) + ":R1C1:R1C1"},
  };
  for (const Case& c : cases) EXPECT_EQ(call(c.function, c.args), c.expected) << c.function;

  // FORMULA enters R1C1 text into a cell; text without "=" is entered as typed.
  EXPECT_EQ(call(xlcFormula, {o.str("=R[-1]C*2"), o.ref(range(2, 0, 2, 0))}), "TRUE");
  EXPECT_EQ(sheet->formula(2, 0), "=A2*2");
  EXPECT_EQ(sheet->value(2, 0), Value(10.0));
  EXPECT_EQ(call(xlcFormula, {o.str("Revenue\x01"
                                    "12"),
                              o.ref(range(3, 0, 3, 0))}),
            "TRUE");
  EXPECT_EQ(sheet->value(3, 0), Value("Revenue\x01"
                                      "12"));
  EXPECT_EQ(call(xlcFormula, {o.str("=(")}), "FALSE");
  // An A1 formula given in R1C1 form relative to its cell (FORMULA.CONVERT) and entered there (FORMULA) keeps
  // the text as written, whatever case each letter has; the same R1C1 text in another cell is what it means there.
  const struct {
    const char* written;
    const char* r1c1;       // relative to A5
    const char* belowText;  // the R1C1 text entered in A6
  } entered[] = {
      {"=Sum( aB1:Ab$3 )+sheet1!aA:Bb*True", "'=Sum( R[-4]C[27]:R3C[27] )+sheet1!C[26]:C[53]*True'",
       "=Sum( AB2:AB$3 )+sheet1!AA:BB*True"},
      {"=iV1+$Cd$2+b1", "'=R[-4]C[255]+R2C82+r[-4]c[1]'", "=IV2+$CD$2+b2"},
      {"=a1+cD:Cd", "'=r[-4]c+C[81]:C[81]'", "=a2+CD:CD"},
  };
  for (const auto& e : entered) {
    const std::string r1c1 = call(xlfFormulaConvert, {o.str(e.written), o.boolean(true), o.boolean(false), o.missing(),
                                                      o.ref(range(4, 0, 4, 0))});
    ASSERT_EQ(r1c1, e.r1c1);
    const std::string text = r1c1.substr(1, r1c1.size() - 2);
    EXPECT_EQ(call(xlcFormula, {o.str(text.c_str()), o.ref(range(4, 0, 4, 0))}), "TRUE");
    EXPECT_EQ(sheet->formula(4, 0), e.written);
    EXPECT_EQ(call(xlcFormula, {o.str(text.c_str()), o.ref(range(5, 0, 5, 0))}), "TRUE");
    EXPECT_EQ(sheet->formula(5, 0), e.belowText);
  }
  // SET.NAME defines and deletes names.
  EXPECT_EQ(call(xlfSetName, {o.str("Here"), o.ref(range(0, 0, 0, 0))}), "TRUE");
  EXPECT_EQ(call(xlfGetName, {o.str("Here")}), "'=[Book1.xlsx]Sheet1!R1C1'");
  EXPECT_EQ(call(xlfSetName, {o.str("Here")}), "TRUE");
  EXPECT_EQ(book->findName("Here"), nullptr);
  // A text value stays a text, whatever quotes it holds: nothing in it becomes part of the formula.
  EXPECT_EQ(call(xlfSetName, {o.str("Said"), o.str("x\"&NOW()&\"")}), "TRUE");
  ASSERT_NE(book->findName("Said"), nullptr);
  EXPECT_EQ(book->findName("Said")->formula, "=\"x\"\"&NOW()&\"\"\"");
  EXPECT_EQ(call(xlfEvaluate, {o.str("=Said")}), "'x\"&NOW()&\"'");
}

TEST_F(XllTest, FormulaConvertGivesEveryReferenceTheAskedType) {
  book->defineName("Total", "=Sheet1!$A$1:$B$2");
  const LPXLOPER a1 = o.boolean(true), r1c1 = o.boolean(false);
  struct Case {
    const char* formula;
    LPXLOPER from, to;
    LPXLOPER type;
    LPXLOPER relativeTo;
    std::string expected;
  } cases[] = {
      {"=A1+$B$2", a1, a1, o.num(1), o.missing(), "'=$A$1+$B$2'"},
      {"=A1+$B$2", a1, a1, o.num(2), o.missing(), "'=A$1+B$2'"},
      {"=A1+$B$2", a1, a1, o.num(3), o.missing(), "'=$A1+$B2'"},
      {"=A1+$B$2", a1, a1, o.num(4), o.missing(), "'=A1+B2'"},
      {"=SUM($A$1:B2,C:C,3:3)", a1, a1, o.num(4), o.missing(), "'=SUM(A1:B2,C:C,3:3)'"},
      {"=Sheet2!A1*Total", a1, a1, o.num(1), o.missing(), "'=Sheet2!$A$1*Total'"},
      // R1C1 relative parts are counted from the given cell (C3).
      {"=A1+$B$2", a1, r1c1, o.num(4), o.ref(range(2, 2, 2, 2)), "'=R[-2]C[-2]+R[-1]C[-1]'"},
      {"=A1+$B$2", a1, r1c1, o.num(2), o.ref(range(2, 2, 2, 2)), "'=R1C[-2]+R2C[-1]'"},
      {"=R[1]C[-1]", r1c1, r1c1, o.num(1), o.ref(range(2, 2, 2, 2)), "'=R4C2'"},
      {"=R[1]C[-1]", r1c1, a1, o.num(3), o.ref(range(2, 2, 2, 2)), "'=$B4'"},
      {"=A1", a1, a1, o.num(0), o.missing(), "err15"},
      {"=A1", a1, a1, o.num(5), o.missing(), "err15"},
      {"=A1", a1, a1, o.str("absolute"), o.missing(), "err15"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(call(xlfFormulaConvert, {o.str(c.formula), c.from, c.to, c.type, c.relativeTo}), c.expected)
        << c.formula << " type " << describe(*c.type);
}

// A text that many cells share (one shared string of a file) is searched where it lies, once per search:
// copying and upper-casing it for every cell took minutes.
TEST_F(XllTest, FindingReadsASharedTextOnce) {
  const Value shared(std::string(10 << 20, 'x'));
  for (uint32_t row = 0; row < 20000; ++row) sheet->setValue(row, 0, shared);
  sheet->setValue(20000, 0, Value("Vexa"));
  EXPECT_EQ(call(xlcFormulaGoto, {o.ref(range(0, 0, 0, 0))}), "TRUE");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(call(xlcFormulaFind, {o.str("vexa"), o.num(2), o.num(2), o.num(1)}), "TRUE");
  EXPECT_EQ(call(xlfActiveCell), "ref" + std::to_string(sheet->id()) + ":R20001C1:R20001C1");
  EXPECT_EQ(call(xlcFormulaFind, {o.str("XY"), o.num(2), o.num(2), o.num(1)}), "FALSE");
  // A bound far above the few milliseconds it takes, far below the minutes it took.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST_F(XllTest, MovingAboutAndFinding) {
  sheet->setValue(1, 1, Value("Vexa one"));     // B2
  sheet->setFormula(3, 0, "=1+LEN(\"vexa\")");  // A4
  sheet->setValue(4, 2, Value(3.0));            // C5
  std::string id = std::to_string(sheet->id());
  // FORMULA.FIND by rows from the active cell, round and round.
  EXPECT_EQ(call(xlcFormulaGoto, {o.ref(range(4, 2, 4, 2))}), "TRUE");
  EXPECT_EQ(call(xlcFormulaFind, {o.str("Vexa"), o.num(1), o.num(2), o.num(1)}), "TRUE");
  EXPECT_EQ(call(xlfActiveCell), "ref" + id + ":R2C2:R2C2");
  EXPECT_EQ(call(xlcFormulaFind, {o.str("Vexa"), o.num(1), o.num(2), o.num(1)}), "TRUE");
  EXPECT_EQ(call(xlfActiveCell), "ref" + id + ":R4C1:R4C1");
  EXPECT_EQ(call(xlcFormulaFind, {o.str("Vexa"), o.num(1), o.num(2), o.num(1)}), "TRUE");
  EXPECT_EQ(call(xlfActiveCell), "ref" + id + ":R2C2:R2C2");
  EXPECT_EQ(call(xlcFormulaFind, {o.str("Vexa"), o.num(2), o.num(2), o.num(1)}), "TRUE") << "in values";
  EXPECT_EQ(call(xlfActiveCell), "ref" + id + ":R2C2:R2C2");
  EXPECT_EQ(call(xlcFormulaFind, {o.str("Quillon"), o.num(1), o.num(2), o.num(1)}), "FALSE");
  // SELECT with an active cell; ACTIVATE of sheets and workbooks.
  EXPECT_EQ(call(xlcSelect, {o.ref(range(0, 0, 2, 2)), o.ref(range(1, 1, 1, 1))}), "TRUE");
  EXPECT_EQ(call(xlfActiveCell), "ref" + id + ":R2C2:R2C2");
  EXPECT_EQ(call(xlcActivate, {o.str("Sheet2")}), "TRUE");
  EXPECT_EQ(app->activeSheet(), sheet2);
  EXPECT_EQ(call(xlfGetDocument, {o.num(1)}), "'[Book1.xlsx]Sheet2'");
  EXPECT_EQ(call(xlcActivate, {o.str("Nope")}), "FALSE");
  host.addWorkbook("Book2.xlsx").addSheet("Data");
  EXPECT_EQ(call(xlcActivate, {o.str("Book1.xlsx")}), "TRUE");
  EXPECT_EQ(app->activeSheet(), sheet2);
  EXPECT_EQ(call(xlcActivate, {o.str("[Book2.xlsx]Data")}), "TRUE");
  EXPECT_EQ(call(xlfDocuments, {o.num(1)}), "{'Book1.xlsx','Book2.xlsx'}");
}

TEST_F(XllTest, SheetsWorkbooksAndWindows) {
  auto events = entry<const char* (*)()>("TestWindowEvents");
  auto clear = entry<void (*)()>("TestClearWindowEvents");
  // The main window and the workbook's window are in the window registry.
  EXPECT_EQ(vexa::win::findWindow("XLMAIN", std::nullopt), app->mainWindow());
  ASSERT_EQ(app->windows(*book).size(), 1u);
  EXPECT_EQ(vexa::win::windowInfo(app->windows(*book)[0])->className, "EXCEL9");
  EXPECT_STREQ(events(), "create;title:Book1.xlsx;");
  clear();
  // A second window: both get numbered titles; closing it takes the numbers away again.
  EXPECT_EQ(call(xlcNewWindow), "TRUE");
  EXPECT_STREQ(events(), "create;title:Book1.xlsx:1;title:Book1.xlsx:2;");
  ASSERT_EQ(app->windows(*book).size(), 2u);
  clear();
  EXPECT_EQ(call(xlcClose), "TRUE");
  EXPECT_STREQ(events(), "destroy;title:Book1.xlsx;");
  clear();
  host.renameWorkbook(*book, "Plan.xlsx");
  EXPECT_STREQ(events(), "title:Plan.xlsx;");
  EXPECT_EQ(vexa::win::windowInfo(app->windows(*book)[0])->title, "Plan.xlsx");
  // Sheets: insert, rename, hide, delete.
  EXPECT_EQ(call(xlcWorkbookInsert, {o.integer(1)}), "TRUE");
  EXPECT_EQ(call(xlfGetDocument, {o.num(1)}), "'[Plan.xlsx]Sheet3'");
  // The new name may name the sheet's own workbook, and no other.
  EXPECT_EQ(call(xlcWorkbookName, {o.str("Sheet3"), o.str("[Other.xlsx]VexaStatsDataHiddenSheet")}), "FALSE");
  EXPECT_EQ(call(xlcWorkbookName, {o.str("Sheet3"), o.str("[Plan.xlsx]VexaStatsDataHiddenSheet")}), "TRUE");
  // FALSE asks for a plainly hidden sheet, not a very hidden one: hidden all the same.
  EXPECT_EQ(call(xlcWorkbookHide, {o.str("VexaStatsDataHiddenSheet"), o.boolean(false)}), "TRUE");
  ASSERT_NE(book->sheet("VexaStatsDataHiddenSheet"), nullptr);
  EXPECT_TRUE(book->sheet("VexaStatsDataHiddenSheet")->hidden());
  EXPECT_EQ(call(xlcWorkbookDelete, {o.str("VexaStatsDataHiddenSheet")}), "TRUE");
  EXPECT_EQ(book->sheet("VexaStatsDataHiddenSheet"), nullptr);
  EXPECT_EQ(call(xlcWorkbookName, {o.str("Nope"), o.str("X")}), "FALSE");
  // OPEN a saved workbook, CLOSE it with its last window.
  auto file = environment.windowsDirectory() / "Saved.xlsx";
  auto& saved = host.addWorkbook("Saved.xlsx");
  saved.addSheet("S").setValue(0, 0, Value(9.0));
  host.saveWorkbook(saved, file);
  host.closeWorkbook(saved);
  clear();
  EXPECT_EQ(call(xlcOpen, {o.str(file.string())}), "TRUE");
  EXPECT_STREQ(events(), "create;title:Saved.xlsx;");
  EXPECT_EQ(call(xlfGetDocument, {o.num(1)}), "'[Saved.xlsx]S'");
  clear();
  EXPECT_EQ(call(xlcClose), "TRUE");
  EXPECT_STREQ(events(), "destroy;");
  EXPECT_EQ(host.workbook("Saved.xlsx"), nullptr);
  EXPECT_EQ(call(xlcOpen, {o.str((environment.windowsDirectory() / "missing.xlsx").string())}), "FALSE");
}

TEST_F(XllTest, ProgramLoadsAddinBeforeTheBook) {
  auto file = environment.windowsDirectory() / "Calls.xlsx";
  sheet->setFormula(0, 0, "=TestAdd(1, 2)");
  sheet->setFormula(0, 1, "=LibTwice(A1)");
  host.saveWorkbook(*book, file);
  std::string command =
      std::string(VEXA_PROGRAM) + " calc --addin " + VEXA_TEST_ADDIN + " " + file.string() + " Sheet1!A1:B1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
  EXPECT_EQ(pclose(pipe), 0);
  EXPECT_EQ(out, "Sheet1!A1\t3\nSheet1!B1\t6\n");
}

TEST_F(XllTest, CallsFromOtherThreadsFail) {
  int code = 0;
  std::thread other([&] {
    XLOPER result{};
    code = callExcel(xlfGetWorkspace, &result, 1, std::vector<LPXLOPER>{o.num(2)}.data());
  });
  other.join();
  EXPECT_EQ(code, xlretFailed);
}

}  // namespace
