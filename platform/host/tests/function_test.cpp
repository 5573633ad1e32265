// Built-in functions where Excel's rules are easy to get wrong: coercion of direct arguments versus
// cells, error codes, the 1900 date system, number formats, and functions applied over arrays.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "test_support.h"
#include "vexa/host/host.h"

namespace vexa::host {
namespace {

class FunctionTest : public ::testing::Test {
 protected:
  FunctionTest() : sheet(host.addWorkbook("Book1.xlsx").addSheet("Sheet1")) {
    host.setCalculationMode(CalculationMode::Manual);
    sheet.setValue(0, 0, Value(1.0));   // A1
    sheet.setValue(1, 0, Value(true));  // A2
    sheet.setValue(2, 0, Value("2"));   // A3
    sheet.setValue(3, 0, Value(4.0));   // A4
    sheet.setFormula(4, 0, "=\"\"");    // A5: a formula giving empty text
    sheet.setValue(0, 1, Value("x"));   // B1
    sheet.setValue(1, 1, Value("y"));   // B2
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
      {"=A2+A3", "3"},  // operators convert cells too
      {"=\"x\"&TRUE&1.5", "xTRUE1.5"},
      {"=AND(B1:B2)", "#VALUE!"},  // no logical values at all
      {"=AND(\"x\")", "#VALUE!"},
      {"=OR(A1:A4)", "TRUE"},
      {"=IF(1/0,1,2)", "#DIV/0!"},
      {"=IF(\"TRUE\",1,2)", "1"},
      // Texts read as dates where they are written as dates; numbers between commas are none.
      {"=\"March 1, 2024\"+0", "45352"},
      {"=\"3/1/2024\"+0", "45352"},
      {"=\"2,1,2\"+0", "#VALUE!"},
      {"=\"1,1,\"+0", "#VALUE!"},
      {"=ISBLANK(A5)", "FALSE"},  // "" from a formula is not blank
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
      // A number a hair from a boundary rounds as its 15 digits show it; one further away as it stands.
      {"=ROUND(2.675,2)", "2.68"},
      {"=ROUND(-1.4999999999999998,0)", "-2"},
      {"=ROUND(1.4999999999,0)", "1"},
      {"=ROUNDDOWN(2.9999999999999996,0)", "3"},
      {"=ROUNDUP(1.0000000000000002,0)", "1"},
      {"=ROUNDUP(-7.25,1)", "-7.3"},
      {"=ROUND(123456789012.5,0)", "123456789013"},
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
      {"=INDEX(A1:A4*2,4)", "8"},                                // INDEX takes its first argument as an array
      {"=A1:A4*2", "#VALUE!"},                                   // elsewhere a range meets the formula's row (10): none
      {"=ROMAN(499,TRUE)&\" \"&ROMAN(499,FALSE)", "CDXCIX ID"},  // TRUE classic, FALSE simplest
      // Unknown functions, and those of later versions, are unknown names.
      {"=NOSUCH(1)", "#NAME?"},
      {"=HYPGEOM.DIST(1,4,8,20,FALSE)", "#NAME?"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(displayText(host.evaluate(c.formula, CellAddress{sheet.id(), 9, 4})), c.expected) << c.formula;
}

// Where LibreOffice (the fixtures' oracle) and Excel part, the host does as Excel documents.
TEST_F(FunctionTest, ExcelWhereLibreOfficeDiffers) {
  struct Case {
    const char* formula;
    const char* expected;
  } cases[] = {
      {"=ATAN2(0,0)", "#DIV/0!"},  // LibreOffice: 0
      {"=PRODUCT(2,\"3\")", "6"},  // numbers typed as text count; LibreOffice: #VALUE!
      {"=MEDIAN(5,1,3,\"2\")", "2.5"},
      {"=MODE(2,1,1,2,3)", "2"},        // the first of equally frequent values; LibreOffice: the smallest
      {"=MODE(1,2,3)", "#N/A"},         // LibreOffice: #VALUE!
      {"=GEOMEAN(1,0)", "#NUM!"},       // LibreOffice: 0
      {"=RANK(7,{1,5,9})", "#VALUE!"},  // the list must be a reference
      {"=RANK(7,A1:A4)", "#N/A"},       // a number not in the list; LibreOffice ranks it
      {"=PERCENTRANK({1,1,2,3,3,4,5,5,6,9},4)", "0.555"},  // cut, not rounded, to 3 digits
      {"=PERCENTRANK({1,1,2,3,3,4,5,5,6,9},7,2)", "0.92"},
      {"=PERCENTRANK({1,2,3},4)", "#N/A"},  // LibreOffice: #VALUE!
      {"=SLOPE({1,2,3},{1,2})", "#N/A"},    // LibreOffice: #VALUE!
      {"=EFFECT(0,4)", "#NUM!"},            // LibreOffice: 0
      {"=FIND(\"\",\"abc\",2)", "2"},       // empty text is found at the start; LibreOffice: #VALUE!
      {"=CHAR(233)", "\xC3\xA9"},           // Windows-1252, whatever the system's code page
      {"=CHAR(128)", "\xE2\x82\xAC"},
      {"=CODE(\"\xC3\xA9t\xC3\xA9\")", "233"},  // LibreOffice: 195, the first byte of UTF-8
      {"=CODE(\"\xE2\x82\xAC\")", "128"},
      {"=CODE(\"\xE2\x80\x8B\")", "63"},  // not in Windows-1252
      {"=CHAR(129)", "\xC2\x81"},         // an undefined byte: the control character of its number
      {"=CODE(CHAR(129))&CODE(CHAR(141))&CODE(CHAR(143))&CODE(CHAR(144))&CODE(CHAR(157))", "129141143144157"},
      {"=DOLLAR(-1234.567,-2)", "($1,200)"},         // LibreOffice: -$1,200
      {"=TIME(1.9,2.9,3.9)", "0.0430902777777778"},  // parts cut to integers; LibreOffice keeps fractions
      {"=AREAS((A1:B2,C3,D4))", "3"},                // unions are written wrongly by LibreOffice
      {"=TYPE(FALSE)", "4"},                         // LibreOffice has no booleans
      {"=ISODD(\"7\")", "#VALUE!"},
      {"=ISEVEN(TRUE)", "#VALUE!"},
      {"=HYPGEOMDIST(1,4,8,20)", "0.363261093911249"},  // LibreOffice saves it under a later name
      {"=HYPGEOMDIST(5,4,8,20)", "#NUM!"},
      {"=CELL(\"address\",Other!C7)", "[Book1.xlsx]Other!$C$7"},  // LibreOffice: Other!$C$7
      {"=INFO(\"recalc\")", "Manual"},
      {"=INFO(\"release\")", "9.0"},
      {"=INFO(\"nonsense\")", "#VALUE!"},
      // YEARFRAC's basis 0 takes the last day of February as the 30th; LibreOffice: 181/360.
      {"=YEARFRAC(DATE(2012,2,29),DATE(2012,8,31),0)", "0.5"},
      // Bonds, as documented (the examples of DURATION and MDURATION); LibreOffice: 5.99195, 5.73392.
      {"=ROUND(DURATION(DATE(2008,1,1),DATE(2016,1,1),0.08,0.09,2,1),6)", "5.993775"},
      {"=ROUND(MDURATION(DATE(2008,1,1),DATE(2016,1,1),0.08,0.09,2,1),5)", "5.73567"},
      // YIELD within the last coupon period is simple interest; LibreOffice compounds (0.0652226).
      {"=ROUND(YIELD(DATE(2008,2,15),DATE(2008,5,15),0.0575,99.8,100,2,0),10)", "0.0646993456"},
      // TBILLEQ is 365 * rate / (360 - rate * days); bills beyond a year are #NUM!.
      {"=ROUND(TBILLEQ(DATE(2008,3,31),DATE(2008,12,1),0.0914),10)", "0.0988160791"},
      {"=TBILLPRICE(DATE(2008,3,31),DATE(2009,6,1),0.09)", "#NUM!"},
      // ODDFPRICE and ODDFYIELD, as in their documented examples; LibreOffice has neither (#VALUE!).
      {"=ROUND(ODDFYIELD(DATE(2008,11,11),DATE(2021,3,1),DATE(2008,10,15),DATE(2009,3,1),0.0575,84.5,100,2,0),7)",
       "0.0772455"},
      {"=ROUND(ODDFPRICE(DATE(2008,11,11),DATE(2021,3,1),DATE(2008,10,15),DATE(2009,3,1),0.0785,0.0625,100,2,1),6)",
       "113.597717"},
      // CONVERT between groups or of unknown units is #N/A; LibreOffice: #VALUE!.
      {"=CONVERT(1,\"m\",\"sec\")", "#N/A"},
      {"=CONVERT(1,\"furlong\",\"m\")", "#N/A"},
      {"=CONVERT(1,\"kft\",\"m\")", "#N/A"},  // imperial units take no prefixes
      // WEEKNUM counts from the week of 1 January on; LibreOffice: week 1 of the next year.
      {"=WEEKNUM(DATE(2024,12,31))", "53"},
  };
  host.workbook("Book1.xlsx")->addSheet("Other");
  for (const auto& c : cases)
    EXPECT_EQ(displayText(host.evaluate(c.formula, CellAddress{sheet.id(), 9, 4})), c.expected) << c.formula;
}

// Two departures from earlier versions of the host: an empty count argument is 0, not "left out", and
// lengths and positions count UTF-16 units as Excel does.
TEST_F(FunctionTest, TextCountsAsExcelCounts) {
  const std::string clef = "\xF0\x9D\x84\x9E";  // U+1D11E, outside the basic plane: two units
  struct Case {
    std::string formula;
    const char* expected;
  } cases[] = {
      {"=LEFT(\"Calc\",)", ""},
      {"=RIGHT(\"Calc\",)", ""},
      {"=LEFT(\"Calc\")", "C"},
      {"=MID(\"Calc\",2,)", ""},
      {"=REPT(\"x\",)", ""},
      {"=LEN(\"a" + clef + "b\")", "4"},
      {"=LEFT(\"a" + clef + "b\",3)", "a\xF0\x9D\x84\x9E"},
      {"=LEFT(\"a" + clef + "b\",2)", "a"},  // half a pair is left out
      {"=MID(\"a" + clef + "b\",4,1)", "b"},
      {"=RIGHT(\"a" + clef + "b\",1)", "b"},
      {"=FIND(\"b\",\"a" + clef + "b\")", "4"},
      {"=SEARCH(\"B\",\"" + clef + clef + "b\")", "5"},
      {"=LEN(\"h\xC3\xA9llo\")", "5"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(displayText(host.evaluate(c.formula, CellAddress{sheet.id(), 9, 4})), c.expected) << c.formula;
}

// Database criteria: conditions in one row must all hold, any row may; a text without a comparison
// matches the texts it begins, as in Excel's filters.
TEST_F(FunctionTest, DatabaseCriteria) {
  const char* rows[][2] = {{"Name", "Sales"}, {"David", "10"}, {"Davolio", "20"}, {"Dave", "40"}, {"Ann", "80"}};
  for (uint32_t r = 0; r < 5; ++r) {
    sheet.setValue(r, 3, Value(rows[r][0]));                                          // D1:D5
    sheet.setValue(r, 4, r == 0 ? Value(rows[r][1]) : Value(std::stod(rows[r][1])));  // E1:E5
  }
  // The criteria at G1 (as many rows and columns as given), and DSUM of Sales over them.
  auto dsum = [&](std::vector<std::vector<const char*>> cells) {
    for (uint32_t r = 0; r < 4; ++r)
      for (uint16_t c = 6; c < 8; ++c) sheet.setValue(r, c, Value());
    for (uint32_t r = 0; r < cells.size(); ++r)
      for (uint16_t c = 0; c < cells[r].size(); ++c)
        if (*cells[r][c]) sheet.setValue(r, uint16_t(6 + c), Value(cells[r][c]));
    std::string range = "G1:" + columnLetters(uint16_t(5 + cells[0].size())) + std::to_string(cells.size());
    return displayText(host.evaluate("=DSUM(D1:E5,\"Sales\"," + range + ")", CellAddress{sheet.id(), 9, 4}));
  };
  EXPECT_EQ(dsum({{"Name"}, {"Dav"}}), "70");                  // David, Davolio, Dave
  EXPECT_EQ(dsum({{"Name"}, {"=Dave"}}), "40");                // exactly
  EXPECT_EQ(dsum({{"Name", "Sales"}, {"Dav", ">15"}}), "60");  // both in one row
  EXPECT_EQ(dsum({{"Name"}, {"Ann"}, {"Davi"}}), "90");        // either row
  EXPECT_EQ(dsum({{"Name"}, {"Ann"}, {""}}), "150");           // an empty row matches every record
  EXPECT_EQ(displayText(host.evaluate("=DSUM(D1:E5,\"Nope\",G1:H4)", CellAddress{sheet.id(), 9, 4})), "#VALUE!");
  // With the field left out, DCOUNTA counts the matching records (here Ann).
  EXPECT_EQ(displayText(host.evaluate("=DCOUNTA(D1:E5,,G1:G2)", CellAddress{sheet.id(), 9, 4})), "1");
}

// BESSELK is computed exactly; Excel (and LibreOffice) use a polynomial approximation good to about eight
// digits, so Excel's documented result agrees to that.
TEST_F(FunctionTest, BesselKAgreesWithExcelToItsPrecision) {
  Value v = host.evaluate("=BESSELK(1.5,1)", CellAddress{sheet.id(), 9, 4});
  ASSERT_TRUE(v.isNumber());
  EXPECT_NEAR(v.number(), 0.277387804, 1e-8);
  EXPECT_EQ(displayText(host.evaluate("=BESSELK(-1,1)", CellAddress{sheet.id(), 9, 4})), "#NUM!");
}

// INDIRECT reads references and the names of ranges, never formulas.
TEST_F(FunctionTest, IndirectReadsReferencesAndNames) {
  Workbook& book = *host.workbook("Book1.xlsx");
  book.defineName("Inputs", "=Sheet1!$A$1:$A$4");
  book.defineName("First", "=Sheet1!$A$1");
  struct Case {
    const char* formula;
    const char* expected;
  } cases[] = {
      {"=SUM(INDIRECT(\"A1:A4\"))", "5"},  {"=SUM(INDIRECT(\"Inputs\"))", "5"},
      {"=INDIRECT(\"First\")+1", "2"},     {"=ROWS(INDIRECT(\"Inputs\"))", "4"},
      {"=INDIRECT(\"Nothing\")", "#REF!"}, {"=INDIRECT(\"SUM(A1:A4)\")", "#REF!"},  // formula text is not run
      {"=INDIRECT(\"1+1\")", "#REF!"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(displayText(host.evaluate(c.formula, CellAddress{sheet.id(), 9, 4})), c.expected) << c.formula;
}

// TINV and FINV far in their tails and with a probability near 1, against SciPy (fixtures/make_inverse_corners.py).
TEST_F(FunctionTest, InverseTAndFAgreeWithTheirReferenceAtTheCorners) {
  std::ifstream table(VEXA_HOST_FIXTURES "/inverse_corners.tsv");
  ASSERT_TRUE(table.is_open());
  int rows = 0;
  for (std::string line; std::getline(table, line); ++rows) {
    std::istringstream fields(line);
    std::string name, p, a, b, expected;
    std::getline(fields, name, '\t');
    std::getline(fields, p, '\t');
    std::getline(fields, a, '\t');
    std::getline(fields, b, '\t');
    std::getline(fields, expected, '\t');
    const std::string formula = "=" + name + "(" + p + "," + a + (b.empty() ? "" : "," + b) + ")";
    const Value v = host.evaluate(formula, CellAddress{sheet.id(), 9, 4});
    if (expected == "inf") {
      EXPECT_EQ(displayText(v), "#NUM!") << formula;
      continue;
    }
    ASSERT_TRUE(v.isNumber()) << formula << " gives " << displayText(v);
    const double reference = std::stod(expected);
    EXPECT_NEAR(v.number() / reference, 1, 1e-8) << formula << " gives " << v.number() << ", not " << reference;
  }
  EXPECT_GT(rows, 250);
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
