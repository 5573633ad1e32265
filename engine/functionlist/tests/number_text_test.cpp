// The engine's number text: whole numbers in decimal, others with ten significant digits.
#include <gtest/gtest.h>

#include "functionlist/number_text.h"

namespace vxk::functionlist {
namespace {

TEST(NumberText, WritesNumbersWithTenSignificantDigits) {
  struct Case {
    double value;
    char separator;
    const char* text;
  };
  const Case cases[] = {
      {0.25, '.', "0.25"},
      {1234567.5, '.', "1234567.5"},
      {1.5e-7, '.', "1.5E-7"},
      {3e12, '.', "3E12"},
      {-2147483648.0, '.', "-2147483648"},
      {2147483647.0, '.', "2147483647"},
      {2147483648.0, '.', "2147483648"},  // ten digits before the point: no separator
      {12345678901.0, '.', "1.23456789E10"},
      {0.0, '.', "0"},
      {-0.5, ',', "-0,5"},
      {1.0 / 3.0, '.', "0.3333333333"},
      {-123.456, ',', "-123,456"},
      {0.1, '.', "0.1"},
      {9.99999999996e-2, '.', "0.1"},  // rounds up to the next power of ten
      {1e-10, '.', "1E-10"},
      {6.02214076e23, '.', "6.02214076E23"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatNumberText(c.value, c.separator), c.text) << c.value;
}

}  // namespace
}  // namespace vxk::functionlist
