// Built-in functions where Excel's rules are easy to get wrong: coercion of direct arguments versus
// cells, error codes, the 1900 date system, number formats, and functions applied over arrays.
#include <gtest/gtest.h>

#include "test_support.h"
#include "vexa/host/host.h"

namespace vexa::host {
namespace {

class FunctionTest : public ::testing::Test {
 protected:
  FunctionTest() : sheet(host.addWorkbook("Book1.xlsx").addSheet("Sheet1")) {
    host.setCalculationMode(CalculationMode::Manual);
    sheet.setValue(0, 0, Value(1.0));       // A1
    sheet.setValue(1, 0, Value(true));      // A2
    sheet.setValue(2, 0, Value("2"));       // A3
    sheet.setValue(3, 0, Value(4.0));       // A4
    sheet.setFormula(4, 0, "=\"\"");        // A5: a formula giving empty text
    sheet.setValue(0, 1, Value("x"));       // B1
    sheet.setValue(1, 1, Value("y"));       // B2
    host.calculate();
  }
  Host host;
  Sheet& sheet;
};

TEST_F(FunctionTest, ExcelSemantics) {
  struct Case {
    const char* formula;
    const char* expected;
  } cases[] = {
      // Direct arguments are converted; values in cells are taken only when they are numbers.
      {"=SUM(1,\"2\",TRUE)", "4"},
      {"=SUM(A1:A4)", "5"},
      {"=SUM(A1:A4,\"x\")", "#VALUE!"},
      {"=AVERAGE(A1:A4)", "2.5"},
      {"=COUNT(1,\"2\",\"x\",TRUE)", "3"},
      {"=COUNT(A1:A5)", "2"},
      {"=COUNTA(A1:A5)", "5"},
      {"=MAX(A1:A4,\"3\")", "4"},
      {"=A2+A3", "3"},                        // operators convert cells too
      {"=\"x\"&TRUE&1.5", "xTRUE1.5"},
      {"=AND(B1:B2)", "#VALUE!"},             // no logical values at all
      {"=AND(\"x\")", "#VALUE!"},
      {"=OR(A1:A4)", "TRUE"},
      {"=IF(1/0,1,2)", "#DIV/0!"},
      {"=IF(\"TRUE\",1,2)", "1"},
      {"=ISBLANK(A5)", "FALSE"},              // "" from a formula is not blank
      {"=ISBLANK(C1)", "TRUE"},
      // Excel's error codes.
      {"=LN(0)", "#NUM!"},
      {"=SQRT(-1)", "#NUM!"},
      {"=LOG(10,1)", "#DIV/0!"},
      {"=NORMSINV(1.5)", "#NUM!"},
      {"=NORMDIST(1,0,0,TRUE)", "#NUM!"},
      {"=NORMINV(0,0,1)", "#NUM!"},
      {"=VLOOKUP(1,A1:B4,3,FALSE)", "#REF!"},
      {"=VLOOKUP(1,A1:B4,0,FALSE)", "#VALUE!"},
      {"=INDEX(A1:B4,5,1)", "#REF!"},
      {"=IRR({100,200})", "#NUM!"},
      {"=DATE(-1,1,1)", "#NUM!"},
      {"=CHOOSE(0,1)", "#VALUE!"},
      {"=LEFT(\"abc\",-1)", "#VALUE!"},
      {"=MID(\"abc\",0,1)", "#VALUE!"},
      {"=POWER(0,0)", "#NUM!"},
      {"=0^-1", "#DIV/0!"},
      {"=(-8)^(1/3)", "#NUM!"},
      {"=STDEV(1)", "#DIV/0!"},
      {"=MATCH(5,{1,2;3,4},0)", "#N/A"},
      {"=SUMPRODUCT({1,2},{1,2,3})", "#VALUE!"},
      {"=10^400", "#NUM!"},
      // The 1900 date system, with its 29 February 1900.
      {"=DATE(1900,1,1)", "1"},
      {"=DATE(1900,2,29)", "60"},
      {"=DATE(1900,3,1)", "61"},
      {"=DAY(60)&\"/\"&MONTH(60)", "29/2"},
      {"=YEAR(0)&\"-\"&MONTH(0)&\"-\"&DAY(0)", "1900-1-0"},
      {"=DATE(2024,1,0)", "45291"},
      {"=DATE(2024,-1,1)", "45231"},
      {"=DATE(10000,1,1)", "#NUM!"},
      // Rounding as Excel shows numbers (15 significant digits).
      {"=ROUND(1.005,2)", "1.01"},
      {"=ROUND(-0.5,0)", "-1"},
      {"=ROUNDDOWN(1234.5678,-2)", "1200"},
      {"=ROUNDUP(0.1+0.2,15)", "0.3"},
      {"=MOD(5.5,2)", "1.5"},
      // Texts.
      {"=VALUE(\"1,234.5\")", "1234.5"},
      {"=VALUE(\"50%\")", "0.5"},
      {"=VALUE(\"2024-03-01\")", "45352"},
      {"=VALUE(\"$12\")", "12"},
      {"=LEN(\"h\xC3\xA9llo\")", "5"},
      {"=MID(\"h\xC3\xA9llo\",2,2)", "\xC3\xA9l"},
      {"=TEXT(1234.5,\"$#,##0.00\")", "$1,234.50"},
      {"=TEXT(-1234.5,\"#,##0\")", "-1,235"},
      {"=TEXT(0.000123,\"0.00E+00\")", "1.23E-04"},
      {"=TEXT(45000,\"dddd d mmmm yy\")", "Wednesday 15 March 23"},
      {"=TEXT(0.75,\"h:mm AM/PM\")", "6:00 PM"},
      {"=TEXT(1.5,\"General\")", "1.5"},
      {"=TEXT(0,\"0.0;-0.0;\"\"zero\"\"\")", "zero"},
      {"=TEXT(\"abc\",\"0.00\")", "abc"},
      {"=TRIM(\"  a  b  \")", "a b"},
      // Lookups ignore case and accept wildcards in exact matches.
      {"=MATCH(\"Y\",B1:B2,0)", "2"},
      {"=MATCH(\"?\",B1:B2,0)", "1"},
      {"=COUNTIF(B1:B2,\"<>x\")", "1"},
      {"=SUMIF(A1:A4,\">1\")", "4"},
      // Functions of one value apply element by element to arrays.
      {"=SUM(ABS({-1,2,-3}))", "6"},
      {"=SUMPRODUCT(ROUND({1.26,2.34},1))", "3.6"},
      {"=SUMPRODUCT(LEN(B1:B2))", "2"},
      {"=INDEX(A1:A4*2,4)", "8"},           // INDEX takes its first argument as an array
      {"=A1:A4*2", "#VALUE!"},              // elsewhere a range meets the formula's row (10): none
  };
  for (const auto& c : cases)
    EXPECT_EQ(displayText(host.evaluate(c.formula, CellAddress{sheet.id(), 9, 4})), c.expected) << c.formula;
}

TEST_F(FunctionTest, RandIsUniformOnTheUnitInterval) {
  double sum = 0;
  for (int i = 0; i < 2000; ++i) {
    Value v = host.evaluate("=RAND()", CellAddress{sheet.id(), 0, 5});
    ASSERT_TRUE(v.isNumber());
    ASSERT_GE(v.number(), 0.0);
    ASSERT_LT(v.number(), 1.0);
    sum += v.number();
  }
  EXPECT_NEAR(sum / 2000, 0.5, 0.05);
}

}  // namespace
}  // namespace vexa::host
