// Number, column and reference texts in the spreadsheet's notation.
#include <gtest/gtest.h>

#include "addin_state.h"
#include "value_conversion.h"

namespace kestra {
namespace {

TEST(ValueConversionTest, NumbersAsFormulaText) {
  struct Case {
    double x;
    const char* text;
  };
  Addin().decimalSeparator = '.';
  for (const Case& c : {Case{3, "3"}, Case{-2147483648.0, "-2147483648"}, Case{2147483648.0, "2147483648"},
                        Case{0.5, "0.5"}, Case{0.1 + 0.2, "0.3"}, Case{123.25, "123.25"}, Case{0.000015, "1.5E-5"},
                        Case{1e12 + 0.5, "1E12"}, Case{-0.25, "-0.25"}}) {
    char buffer[64];
    FormatFormulaNumber(buffer, c.x);
    EXPECT_STREQ(buffer, c.text) << c.x;
  }
  Addin().decimalSeparator = ',';
  char buffer[64];
  FormatFormulaNumber(buffer, 2.5);
  EXPECT_STREQ(buffer, "2,5");
  const char* end = nullptr;
  EXPECT_DOUBLE_EQ(ParseLocaleNumber(" -1,5d2x", &end), -150);
  EXPECT_STREQ(end, "x");
  Addin().decimalSeparator = '.';
}

TEST(ValueConversionTest, ColumnsAndReferenceQuoting) {
  char buffer[64];
  for (auto [column, letters] : {std::pair{25, "Z"}, {26, "AA"}, {51, "AZ"}, {52, "BA"}, {255, "IV"}}) {
    ColumnLetters(static_cast<int16_t>(column), buffer);
    EXPECT_STREQ(buffer, letters);
  }
  const char* text = "iv7";
  EXPECT_EQ(ParseColumnLetters(&text), 255);
  EXPECT_STREQ(text, "7");
  text = "B7";
  EXPECT_EQ(ParseColumnLetters(&text), 1);
  EXPECT_STREQ(text, "7");
  QuoteReferenceText("'[Book1]Joe's'!A1", buffer);
  EXPECT_STREQ(buffer, "'[Book1]Joe''s'!A1");
  QuoteReferenceText("Sheet1!'A1", buffer);
  EXPECT_STREQ(buffer, "Sheet1!'A1");
}

TEST(ValueConversionTest, DisplayTexts) {
  char buffer[256];
  XLOPER v{};
  v.xltype = xltypeInt;
  v.val.w = -1;
  XloperToText(&v, buffer);
  EXPECT_STREQ(buffer, "4294967295");
  v.xltype = xltypeErr;
  v.val.err = xlerrNA;
  XloperToText(&v, buffer);
  EXPECT_STREQ(buffer, "#N/A");
  v.val.err = xlerrDiv0;
  XloperToText(&v, buffer);
  EXPECT_STREQ(buffer, "#DIV/0!");
  v.xltype = xltypeNum;
  v.val.num = 70000.9;
  EXPECT_EQ(XloperToShort(&v), static_cast<int16_t>(70000));
}

}  // namespace
}  // namespace kestra
