// Numbers as texts: the format names and patterns of DoubleToText, the special values, dates and times read
// by TextToDouble, and the subtraction that keeps the special values.
#include <gtest/gtest.h>

#include "internationalization.h"
#include "number_text.h"

namespace vxkmodel {
namespace {

// A row fails on its own, and the message names its format and value.
TEST(NumberTextTest, DoubleToTextByFormatNameAndPattern) {
  struct Case {
    double value;
    const char* format;
    const char* text;
  };
  // Format names are matched without regard to case: "blank n/a" empties a value that is not
  // available, and "BLANK N/A" writes 1234567.891 in plain digits. The special values keep their
  // words even under a pattern such as "0.00". Rounding comes before the sign and the exponent are
  // settled: -0.004 under "0.00" loses its minus, and 9.99995 carries over to 1.0000E+01. "E-00"
  // shows a sign for negative exponents alone, so 1200 gives 1.2E03.
  const Case cases[] = {
      {kNotAvailable, "blank n/a", ""},
      {kNotAvailable, "Numeric", "N/A"},
      {kPlusInfinity, "CStr", "+Infinity"},
      {kMinusInfinity, "0.00", "-Infinity"},
      {5e-11, "Numeric", "0.0000"},
      {5e-11, "MinimalNumeric", "0"},
      {2.5, "MinimalNumeric", "2.5"},
      {2.123456789, "MinimalNumeric", "2.1235"},
      {12345, "MinimalNumeric", "1.2345E+04"},
      {12345, "Numeric", "1.2345E+04"},
      {0.0005, "Numeric", "5.0000E-04"},
      {0.1, "CStr", "0.1"},
      {1234567.891, "BLANK N/A", "1234567.891"},
      {3.2, "0.", "3."},
      {3.14159, "0.00", "3.14"},
      {0.5, "#.##", ".5"},
      {7, "000", "007"},
      {1234567.8, "#,##0.0", "1,234,567.8"},
      {0.256, "0.0%", "25.6%"},
      {-0.004, "0.00", "0.00"},
      {9.99995, "0.0000E+00", "1.0000E+01"},
      {0.00012, "0.00E-00", "1.20E-04"},
      {1200, "0.0E-00", "1.2E03"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DoubleToText(c.value, std::string(c.format)), c.text) << c.format << " " << c.value;
}

TEST(NumberTextTest, DisplayModesShowSignificantDigitsWithTheirZerosAndExponentsOnlyForVeryLargeOrSmallNumbers) {
  struct Case {
    double value;
    int mode;
    double scale;
    int digits;
    const char* text;
  };
  // What scale and digits mean depends on the mode. In mode 1 digits counts significant digits,
  // yet whole digits are not rounded away: 123456 with 3 stays 123456. In mode 2 the scale sets
  // the last place shown, so 0.1 with 2 digits gives two decimals. Modes 3 and 4 take the scale as
  // the number of decimals, and the unknown mode 7 gives an empty text.
  const Case cases[] = {
      {kNotAvailable, 1, 0, 3, "N/A"},
      {kPlusInfinity, 3, 2, 0, "+Infinity"},
      {0.1, 0, 0, 0, "0.1"},
      {0.012345, 1, 0, 3, "0.0123"},
      {1.5e10, 1, 0, 3, "1.50E+10"},
      {123456, 1, 0, 3, "123456"},
      {0.5, 1, 0, 3, "0.500"},
      {-2, 1, 0, 3, "-2.00"},
      {0.00009, 1, 0, 2, "9.0E-05"},
      {999999999, 1, 0, 3, "999999999"},
      {120, 2, 0.1, 2, "120.00"},
      {123.456, 2, 0.1, 2, "123.46"},
      {123.456, 2, 1e-12, 2, "123.4560000"},  // at most 10 digits
      {3.14159e-6, 2, 1e-9, 2, "3.1416E-06"},
      {3e-6, 2, 1e-9, 2, "3.0E-06"},
      {3.2, 3, 0, 0, "3."},
      {3.14159, 3, 2, 0, "3.14"},
      {0.123, 4, 1, 0, "12.3%"},
      {5, 7, 0, 3, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatNumber(c.value, c.mode, c.scale, c.digits), c.text) << c.value << " mode " << c.mode;
  // Zeros go only from behind the decimal point, and the point goes with them if nothing is left
  // there. "120" and the exponent in "1.50E+10" keep theirs.
  for (const auto& [shown, plain] : {std::pair{"10.0000", "10"}, {"1.50E+10", "1.5E+10"}, {"0.500", "0.5"},
                                     {"3.", "3"}, {"120", "120"}, {"-2.0E-05", "-2E-05"}, {"100.010", "100.01"}})
    EXPECT_EQ(WithoutTrailingZeros(shown), plain) << shown;
  // The bounds apply to the size without its sign: 1e9 already needs an exponent and 0.0001 does
  // not yet. Zero needs none, although it lies below the lower bound.
  for (const auto& [value, needs] :
       {std::pair{1e9, true}, {0.00009, true}, {999999999.0, false}, {0.0001, false}, {0.0, false}, {-2e9, true}})
    EXPECT_EQ(NeedsExponent(value), needs) << value;
}

TEST(NumberTextTest, TextToDoubleTakesSpecialWordsNumbersDatesAndTimesWithoutTrimming) {
  struct Case {
    const char* text;
    bool taken;
    double value;
  };
  // Dates become day serials and times fractions of a day: 18:00 is 0.75, so 2024-03-01 18:00 is
  // 45352 + 0.75.
  const Case cases[] = {
      {"N/A", true, kNotAvailable},
      {" N/A", false, kNotAvailable},
      {"infinity", true, kPlusInfinity},
      {"-Infinity", true, kMinusInfinity},
      {"12.5", true, 12.5},
      {" 12.5", false, kNotAvailable},
      {"1e3", true, 1000},
      {"", false, kNotAvailable},
      {"abc", false, kNotAvailable},
      {"2024-03-01", true, 45352},
      {"12:00", true, 0.5},
      {"06:00:00", true, 0.25},
      {"2024-03-01 18:00", true, 45352.75},
  };
  for (const Case& c : cases) {
    // Starts at 0 so that the refused rows prove that TextToDouble itself sets kNotAvailable.
    double value = 0;
    EXPECT_EQ(TextToDouble(c.text, value), c.taken) << c.text;
    EXPECT_DOUBLE_EQ(value, c.value) << c.text;
  }
}

TEST(NumberTextTest, SubtractKeepsTheSpecialValues) {
  // Two equal infinities have no defined difference. EXPECT_EQ works here only because
  // kNotAvailable equals itself, which a NaN would not.
  EXPECT_EQ(Subtract(kPlusInfinity, kPlusInfinity), kNotAvailable);
  EXPECT_EQ(Subtract(kMinusInfinity, kMinusInfinity), kNotAvailable);
  EXPECT_EQ(Subtract(5, kMinusInfinity), kPlusInfinity);
  EXPECT_EQ(Subtract(kMinusInfinity, 5), kMinusInfinity);
  EXPECT_EQ(Subtract(5, kPlusInfinity), kMinusInfinity);
  EXPECT_EQ(Subtract(kNotAvailable, 5), kNotAvailable);
  EXPECT_EQ(Subtract(3, 3), 0);
  EXPECT_EQ(Subtract(7.5, 2), 5.5);
}

}  // namespace
}  // namespace vxkmodel
