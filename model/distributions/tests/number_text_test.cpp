// Numbers as texts: the format names and patterns of DoubleToText, the special values, dates and times read
// by TextToDouble, and the subtraction that keeps the special values.
#include <gtest/gtest.h>

#include "internationalization.h"
#include "number_text.h"

namespace vxkmodel {
namespace {

TEST(NumberTextTest, DoubleToTextByFormatNameAndPattern) {
  struct Case {
    double value;
    const char* format;
    const char* text;
  };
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

TEST(NumberTextTest, TextToDoubleTakesSpecialWordsNumbersDatesAndTimesWithoutTrimming) {
  struct Case {
    const char* text;
    bool taken;
    double value;
  };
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
    double value = 0;
    EXPECT_EQ(TextToDouble(c.text, value), c.taken) << c.text;
    EXPECT_DOUBLE_EQ(value, c.value) << c.text;
  }
}

TEST(NumberTextTest, SubtractKeepsTheSpecialValues) {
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
