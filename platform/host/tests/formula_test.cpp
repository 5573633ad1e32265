// Formula text: operators and their precedence, constants, separators, A1/R1C1 writing.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "test_support.h"
#include "vexa/host/host.h"

namespace vexa::host {
namespace {

class FormulaTest : public ::testing::Test {
 protected:
  FormulaTest() : book(host.addWorkbook("Book1.xlsx")), sheet(book.addSheet("Sheet1")) {
    host.setCalculationMode(CalculationMode::Manual);
    sheet.setValue(0, 0, Value(2.0));     // A1
    sheet.setValue(1, 0, Value(3.0));     // A2
    sheet.setValue(2, 0, Value("text"));  // A3
    sheet.setValue(0, 1, Value(10.0));    // B1
    sheet.setValue(1, 1, Value(20.0));    // B2
  }
  std::string eval(const std::string& formula) {
    return displayText(host.evaluate(formula, CellAddress{sheet.id(), 9, 9}));
  }
  Host host;
  Workbook& book;
  Sheet& sheet;
};

TEST_F(FormulaTest, OperatorsFollowExcelPrecedence) {
  struct Case {
    const char* formula;
    const char* expected;
  } cases[] = {
      {"=1+2*3", "7"},
      {"=(1+2)*3", "9"},
      {"=-2^2", "4"},    // negation binds tighter than ^
      {"=2^3^2", "64"},  // ^ is left-associative
      {"=2^-1", "0.5"},
      {"=50%", "0.5"},
      {"=-50%*2", "-1"},
      {"=2*50%^2", "0.5"},  // % before ^
      {"=1+2&3", "33"},     // & after +
      {"=1+1=2", "TRUE"},   // comparison last
      {"=\"a\"&1=\"A1\"", "TRUE"},
      {"=3>2>1", "TRUE"},  // (3>2)>1: TRUE > 1, booleans sort after numbers
      {"=1/0", "#DIV/0!"},
      {"=A1+A3", "#VALUE!"},
      {"=#N/A+1", "#N/A"},
      {"=A1 * -B1", "-20"},
      {"=\"x\"\"y\"", "x\"y"},
      {"=1E3+1.5e-1", "1000.15"},
      {"=.5+0", "0.5"},
      {"=TRUE+TRUE", "2"},
      {"=\"3\"*\"4\"", "12"},
      {"=A1<>A2", "TRUE"},
      {"=\"abc\"<\"ABD\"", "TRUE"},
      {"=\"a\"=\"A\"", "TRUE"},
      {"=1<\"a\"", "TRUE"},
      {"=\"z\"<TRUE", "TRUE"},
      {"=C9=0", "TRUE"},  // empty cell equals 0 and ""
      {"=C9=\"\"", "TRUE"},
      {"=SUM(A1:B2 B1:B2)", "30"},  // intersection
      {"=SUM((A1,B2))", "22"},      // union
      {"=SUM(A1:A2:B1)", "35"},     // range operator
      {"=SUM(A1:B2 C1:C2)", "#NULL!"},
      {"=SUM({1,2;3,4})", "10"},
      {"=SUM({1,2;3,4}*2)", "20"},
      {"=IF(A1>1,,1)", "0"},  // missing argument
      {"=0.1+0.2", "0.3"},
      {"=1/3", "0.333333333333333"},
      {"=2^60", "1.15292150460685E+18"},
      {"=1E-11*1", "1E-11"},
      {"=123456789012345", "123456789012345"},
  };
  for (const auto& c : cases) EXPECT_EQ(eval(c.formula), c.expected) << c.formula;
}

// A number that is not finite has no text of its own: it shows as the error Excel's arithmetic gives.
// A number typed in a formula is the double nearest its decimal text, whatever its length, separator or
// exponent: the same bits as a full conversion of the text.
TEST_F(FormulaTest, NumbersReadAsTheNearestDouble) {
  std::mt19937_64 random(7);
  std::vector<std::string> texts = {"0.1",
                                    "0.3",
                                    "0.4359",
                                    "123456789012345",
                                    "999999999999999.",
                                    "1234567890123456",
                                    "0.000000000000001",
                                    "9007199254740993",
                                    "12345678901234567890",
                                    ".5",
                                    "1E3",
                                    "2.5e-3",
                                    "1.7976931348623157E308",
                                    "0"};
  for (int n = 0; n < 2000; ++n) {
    const int digits = 1 + int(random() % 18);
    std::string text;
    for (int d = 0; d < digits; ++d) text += char('0' + random() % 10);
    if (random() % 4 != 0) text.insert(text.begin() + std::ptrdiff_t(random() % (text.size() + 1)), '.');
    if (text == ".") text = "0";
    texts.push_back(text);
  }
  for (const std::string& text : texts) {
    const Value value = host.evaluate("=" + text, CellAddress{sheet.id(), 9, 9});
    ASSERT_TRUE(value.isNumber()) << text;
    EXPECT_EQ(std::bit_cast<uint64_t>(value.number()), std::bit_cast<uint64_t>(std::strtod(text.c_str(), nullptr)))
        << text;
  }
  // With a comma for the decimal separator, the same number.
  InternationalSettings german;
  german.decimalSeparator = ',';
  german.listSeparator = ';';
  sheet.setFormula(7, 0, "=0,4359", german.localSyntax());
  host.calculate();
  EXPECT_EQ(std::bit_cast<uint64_t>(sheet.value(7, 0).number()), std::bit_cast<uint64_t>(0.4359));
}

TEST_F(FormulaTest, ConversionKeepsTheTextAsWritten) {
  // Between A1 and R1C1 only the cells of a reference are written anew; blanks, line breaks, quotes, number forms
  // and case stay, and the way back gives the text entered.
  CellAddress at{sheet.id(), 4, 2};  // C5
  FormulaSyntax a1, r1c1;
  r1c1.style = ReferenceStyle::R1C1;
  const struct {
    const char* a1;
    const char* r1c1;
  } cases[] = {
      {"=VexaNormal(10,2) + 1", "=VexaNormal(10,2) + 1"},
      {"=  SUM( 1 , 2 )  ", "=  SUM( 1 , 2 )  "},
      {"=vexanormal(10,2)+\nSUM( A1,\r\n\tB1 )", "=vexanormal(10,2)+\nSUM( R[-4]C[-2],\r\n\tR[-4]C[-1] )"},
      {"=VexaUniform(0,1)+'Sheet1'!B1", "=VexaUniform(0,1)+'Sheet1'!R[-4]C[-1]"},
      {"=A1*1E+3+1.50-1e5+.5", "=R[-4]C[-2]*1E+3+1.50-1e5+.5"},
      {"=VexaIndep( D1 )+\"a  b\"&TRUE", "=VexaIndep( R[-4]C[1] )+\"a  b\"&TRUE"},
      {"=SUM({1, 2;3,4}) + $A$1:B2", "=SUM({1, 2;3,4}) + R1C1:R[-3]C[-1]"},
      {"=sum(b1:$c$2)+a:a*A1", "=sum(r[-4]c[-1]:r2c3)+c[-2]:c[-2]*R[-4]C[-2]"},  // references in lower case stay so
      // Functions, sheets, names and booleans in any case stay as written.
      {"=Sum(1)+vexaNormal(0,1)*True-false+sheet1!A1+Book1.xlsx!totAL",
       "=Sum(1)+vexaNormal(0,1)*True-false+sheet1!R[-4]C[-2]+Book1.xlsx!totAL"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(host.convertFormula(c.a1, at, a1, r1c1), c.r1c1) << c.a1;
    EXPECT_EQ(host.convertFormula(c.r1c1, at, r1c1, a1), c.a1) << c.r1c1;
    EXPECT_EQ(host.convertFormula(c.a1, at, a1, a1), c.a1) << c.a1;
  }
  // A formula entered in R1C1 keeps its text as well, and answers it in either style.
  sheet.setFormula(4, 2, cases[2].r1c1, r1c1);
  EXPECT_EQ(sheet.formula(4, 2), cases[2].a1);
  EXPECT_EQ(sheet.formula(4, 2, r1c1), cases[2].r1c1);
  // Column letters of mixed case keep each letter's case wherever the text stays A1; R1C1 has only its two letters,
  // which are upper case unless every letter of the column was lower case.
  const char* mixed = "=SUM(aB1:Ab$3,sheet1!iV1,aA:Bb,$Cd$7)";
  EXPECT_EQ(host.convertFormula(mixed, at, a1, a1), mixed);
  EXPECT_EQ(host.convertFormula(mixed, at, a1, a1, ReferenceType::Absolute),
            "=SUM($aB$1:$Ab$3,sheet1!$iV$1,$aA:$Bb,$Cd$7)");
  EXPECT_EQ(host.convertFormula(mixed, at, a1, r1c1), "=SUM(R[-4]C[25]:R3C[25],sheet1!R[-4]C[253],C[24]:C[51],R7C82)");
  // Text that does not parse is refused, as ever.
  EXPECT_THROW(host.convertFormula("=SUM( 1,", at, a1, r1c1), FormulaError);
}

TEST(ValueText, ANumberThatIsNotFiniteShowsAsNum) {
  for (double x : {std::numeric_limits<double>::quiet_NaN(), HUGE_VAL, -HUGE_VAL})
    EXPECT_EQ(displayText(Value(x)), "#NUM!") << x;
  EXPECT_EQ(displayText(Value(1e300)), "1E+300");
}

TEST_F(FormulaTest, RejectsMalformedText) {
  for (const char* bad : {"=1+", "=(1", "=SUM(", "=SUM(1", "=\"abc", "=1 +* 2", "={1,2;3}", "=A1:", "=#FOO!", "=)"})
    EXPECT_THROW(sheet.setFormula(5, 5, bad), FormulaError) << bad;
  EXPECT_FALSE(sheet.hasFormula(5, 5));
}

// Excel's limits: 8,192 characters and 64 levels of parentheses and calls; up to them a formula works, past
// them it is refused with a reason instead of recursing without bound.
TEST_F(FormulaTest, LengthAndNestingStopAtExcelsLimits) {
  auto nested = [](int levels, const std::string& open) {
    return "=" +
           [&] {
             std::string text;
             for (int i = 0; i < levels; ++i) text += open;
             return text;
           }() +
           "1" + std::string(levels, ')');
  };
  auto sum = [](int terms) {
    std::string text = "=1";
    for (int i = 1; i < terms; ++i) text += "+1";
    return text;
  };
  struct Case {
    std::string formula;
    const char* result;  // nullptr: refused with this reason
    const char* reason;
  };
  const Case cases[] = {
      {nested(64, "("), "1", nullptr},
      {nested(63, "ABS("), "1", nullptr},
      {nested(65, "("), nullptr, "nested deeper than 64 levels"},
      {nested(4000, "("), nullptr, "nested deeper than 64 levels"},
      {nested(65, "ABS("), nullptr, "nested deeper than 64 levels"},
      {sum(4096), "4096", nullptr},  // 8,192 characters with the "="
      {sum(4097), nullptr, "longer than 8192 characters"},
      {sum(20000), nullptr, "longer than 8192 characters"},
      {"=" + std::string(8000, '-') + "1", "1", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.formula.substr(0, 20) + "... of " + std::to_string(c.formula.size()));
    if (c.result) {
      sheet.setFormula(9, 0, c.formula);
      host.calculate();
      EXPECT_EQ(displayText(sheet.value(9, 0)), c.result);
      continue;
    }
    try {
      sheet.setFormula(9, 0, c.formula);
      ADD_FAILURE() << "accepted";
    } catch (const FormulaError& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
  }
}

TEST_F(FormulaTest, WrongArgumentCountIsRefused) {
  EXPECT_THROW(sheet.setFormula(5, 5, "=ABS(1,2)"), FormulaError);
  EXPECT_THROW(sheet.setFormula(5, 5, "=PI(1)"), FormulaError);
}

TEST_F(FormulaTest, ConvertsBetweenA1AndR1C1) {
  CellAddress at{sheet.id(), 4, 2};  // C5
  FormulaSyntax a1, r1c1;
  r1c1.style = ReferenceStyle::R1C1;
  struct Case {
    const char* a1;
    const char* r1c1;
  } cases[] = {
      {"=A1", "=R[-4]C[-2]"},
      {"=$A$1", "=R1C1"},
      {"=C5+$C5+C$5", "=RC+RC3+R5C"},
      {"=SUM(A:B)", "=SUM(C[-2]:C[-1])"},
      {"=SUM($2:$3)", "=SUM(R2:R3)"},
      {"=Sheet1!A1:B2", "=Sheet1!R[-4]C[-2]:R[-3]C[-1]"},
      {"='My Sheet'!$B$2", "='My Sheet'!R2C2"},
      {"=[Book2.xlsx]Data!$A$1", "=[Book2.xlsx]Data!R1C1"},
      // Calls and unions inside one another's arguments keep each operand with its own node.
      {"=IF(SUM(A1,(B1,C1))>0,MAX(1,-A1,2%),-(3))",
       "=IF(SUM(R[-4]C[-2],(R[-4]C[-1],R[-4]C))>0,MAX(1,-R[-4]C[-2],2%),-(3))"},
      {"=ROUND(MIN(ABS(A1),MAX(B1,,C1)),IF(,1,))", "=ROUND(MIN(ABS(R[-4]C[-2]),MAX(R[-4]C[-1],,R[-4]C)),IF(,1,))"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(host.convertFormula(c.a1, at, a1, r1c1), c.r1c1) << c.a1;
    EXPECT_EQ(host.convertFormula(c.r1c1, at, r1c1, a1), c.a1) << c.r1c1;
  }
}

TEST_F(FormulaTest, LocalSeparatorsReadAndWrite) {
  InternationalSettings german;
  german.decimalSeparator = ',';
  german.listSeparator = ';';
  german.arrayColumnSeparator = '.';
  german.arrayRowSeparator = ';';
  FormulaSyntax local = german.localSyntax();
  sheet.setFormula(5, 0, "=ROUND(1,25;1)+SUM({1.2;3.4})", local);
  EXPECT_EQ(sheet.formula(5, 0), "=ROUND(1.25,1)+SUM({1,2;3,4})");
  EXPECT_EQ(sheet.formula(5, 0, local), "=ROUND(1,25;1)+SUM({1.2;3.4})");
  // Only the separators change: blanks and number forms stay, also inside texts.
  sheet.setFormula(5, 1, "= ROUND( 1,50E+3 ; 1 ) & \"a;b,c\"", local);
  EXPECT_EQ(sheet.formula(5, 1), "= ROUND( 1.50E+3 , 1 ) & \"a;b,c\"");
  EXPECT_EQ(sheet.formula(5, 1, local), "= ROUND( 1,50E+3 ; 1 ) & \"a;b,c\"");
  host.calculate();
  EXPECT_EQ(displayText(sheet.value(5, 0)), "11.3");
}

TEST_F(FormulaTest, FormulaTextIsKeptAsWritten) {
  sheet.setFormula(6, 0, "=sum( A1 , B1 )");
  EXPECT_EQ(sheet.formula(6, 0), "=sum( A1 , B1 )");
  sheet.setFormula(6, 1, "=R1C1*2", FormulaSyntax{ReferenceStyle::R1C1});
  EXPECT_EQ(sheet.formula(6, 1), "=$A$1*2");
  sheet.setFormula(6, 2, "12.5");  // entered as typed: a number
  EXPECT_FALSE(sheet.hasFormula(6, 2));
  EXPECT_EQ(sheet.value(6, 2), Value(12.5));
  sheet.setFormula(6, 3, "#N/A");
  EXPECT_EQ(sheet.value(6, 3), Value(ErrorCode::NA));
}

}  // namespace
}  // namespace vexa::host
