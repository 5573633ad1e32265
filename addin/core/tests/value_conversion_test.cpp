// Number, column and reference texts in the spreadsheet's notation.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "addin_state.h"
#include "value_conversion.h"

namespace kestra {
namespace {

// Checks the conversions between cell values and text: numbers in formula notation, column
// letters, quoted references and display texts. The number tests depend on the shared decimal
// separator in Addin(), so they set it before converting. The last test covers the limits of the
// caller's buffer.
TEST(ValueConversionTest, NumbersAsFormulaText) {
  struct Case {
    double x;
    const char* text;
  };
  Addin().decimalSeparator = '.';
  // The cases sit on the edges: 2147483648 is one past the 32-bit signed range, 0.1 + 0.2 is not
  // exactly 0.3 in binary, and 1e12 + 0.5 loses its half.
  for (const Case& c : {Case{3, "3"}, Case{-2147483648.0, "-2147483648"}, Case{2147483648.0, "2147483648"},
                        Case{0.5, "0.5"}, Case{0.1 + 0.2, "0.3"}, Case{123.25, "123.25"}, Case{0.000015, "1.5E-5"},
                        Case{1e12 + 0.5, "1E12"}, Case{-0.25, "-0.25"}}) {
    EXPECT_EQ(FormatFormulaNumber(c.x), c.text) << c.x;
  }
  Addin().decimalSeparator = ',';
  EXPECT_EQ(FormatFormulaNumber(2.5), "2,5");
  const char* end = nullptr;
  // The leading space is skipped, the comma is the decimal sign and d starts an exponent: -1.5
  // times 10^2 is -150, and parsing stops at x.
  EXPECT_DOUBLE_EQ(ParseLocaleNumber(" -1,5d2x", &end), -150);
  EXPECT_STREQ(end, "x");
  // The separator is shared state, so the point is put back for later tests.
  Addin().decimalSeparator = '.';
}

TEST(ValueConversionTest, ColumnsAndReferenceQuoting) {
  // Columns count from zero: 25 is Z, 26 starts the two-letter names.
  for (auto [column, letters] : {std::pair{25, "Z"}, {26, "AA"}, {51, "AZ"}, {52, "BA"}, {255, "IV"}})
    EXPECT_EQ(ColumnLetters(static_cast<int16_t>(column)), letters);
  const char* text = "iv7";
  EXPECT_EQ(ParseColumnLetters(&text), 255);
  EXPECT_STREQ(text, "7");
  text = "B7";
  EXPECT_EQ(ParseColumnLetters(&text), 1);
  EXPECT_STREQ(text, "7");
  // Only the apostrophe inside the quoted part is doubled; the next text does not open with a
  // quote and stays as it is.
  EXPECT_EQ(QuoteReferenceText("'[Book1]Joe's'!A1"), "'[Book1]Joe''s'!A1");
  EXPECT_EQ(QuoteReferenceText("Sheet1!'A1"), "Sheet1!'A1");
}

TEST(ValueConversionTest, DisplayTexts) {
  char buffer[256];
  XLOPER v{};
  v.xltype = xltypeInt;
  // -1 is shown as an unsigned 32-bit number, 2^32 - 1.
  v.val.w = -1;
  XloperToText(&v, buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "4294967295");
  v.xltype = xltypeErr;
  v.val.err = xlerrNA;
  XloperToText(&v, buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "#N/A");
  v.val.err = xlerrDiv0;
  XloperToText(&v, buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "#DIV/0!");
  v.xltype = xltypeNum;
  v.val.num = 70000.9;
  // The fraction is dropped and the low 16 bits kept: 70000 - 65536 = 4464.
  EXPECT_EQ(XloperToShort(&v), static_cast<int16_t>(70000));
}

// Every text lands cut to the buffer it is given, NUL-terminated, and nothing is written past it.
TEST(ValueConversionTest, TextsCutToTheirBuffer) {
  // The first byte is the length, 255, followed by that many characters.
  std::string counted(1, '\xFF');
  counted += std::string(255, 'n');
  XLOPER text{};
  text.xltype = xltypeStr;
  text.val.str = counted.data();
  XLOPER array{};
  array.xltype = xltypeMulti;
  array.val.array.rows = 1000;
  array.val.array.columns = 1000;
  XLOPER error{};
  error.xltype = xltypeErr;
  error.val.err = xlerrDiv0;
  struct Case {
    const XLOPER* value;
    const char* cut;
  };
  for (const Case& c : {Case{&text, "nnnnnnn"}, Case{&array, "XLOPER "}, Case{&error, "#DIV/0!"}}) {
    for (const bool display : {false, true}) {
      if (!display && c.value != &text) continue;
      char buffer[12];
      // The buffer has 12 bytes but the calls are told 8, so the last four must keep their fill;
      // seven characters and the NUL fit.
      std::memset(buffer, '#', sizeof buffer);
      if (display)
        XloperToText(c.value, buffer, 8);
      else
        XloperToCString(c.value, buffer, 8);
      EXPECT_STREQ(buffer, c.cut);
      EXPECT_EQ(std::string(buffer + 8, 4), "####");
    }
  }
}

}  // namespace
}  // namespace kestra
