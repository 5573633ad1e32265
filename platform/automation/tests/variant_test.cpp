/*
 * Checks the value type that automation calls carry, within one process and without a bus.
 * Conversions are driven by a table that holds one value's number, integer, boolean and text side
 * by side; refusals are checked by the error code they throw. The array tests cover bounds,
 * element order and the independence of copies. Equality between variants compares the kind as
 * well as the number, so expected values throughout must be built with the exact type.
 */
#include "vexa/automation/variant.h"

#include <gtest/gtest.h>

#include <cmath>

#include "vexa/automation/errors.h"

namespace vexa::automation {
namespace {

// Returns 0 when nothing is thrown, so a conversion that wrongly succeeds shows up as a mismatch
// with the expected code. Exceptions of other types pass through.
int32_t errorCodeOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const AutomationError& error) {
    return error.code();
  }
  return 0;
}

TEST(VariantTest, ConvertsAsAutomationDoes) {
  struct Case {
    Variant value;
    double number;
    int32_t integer;
    bool boolean;
    const char* text;
  };
  // In the two 1E+300 rows the integer is only a filler, as the loop expects Overflow there. The
  // date's 45000.5 rounds to the even 45000, and its half day reads as noon.
  const Case cases[] = {
      {Variant(), 0, 0, false, ""},
      {Variant(true), -1, -1, true, "True"},
      {Variant(false), 0, 0, false, "False"},
      {Variant(int16_t(-7)), -7, -7, true, "-7"},
      {Variant(2.5), 2.5, 2, true, "2.5"},  // half to even
      {Variant(3.5), 3.5, 4, true, "3.5"},
      {Variant(-2.5), -2.5, -2, true, "-2.5"},
      {Variant(" 12.25 "), 12.25, 12, true, " 12.25 "},
      {Variant("1E+300"), 1e300, 0, true, "1E+300"},
      {Variant(1e300), 1e300, 0, true, "1E+300"},
      {Variant(0.1), 0.1, 0, true, "0.1"},
      {Variant(DateValue{45000.5}), 45000.5, 45000, true, "2023-03-15 12:00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.value.toDouble(), c.number);
    EXPECT_EQ(c.value.toBool(), c.boolean);
    EXPECT_EQ(c.value.toString(), c.text);
    // 2e9 lies just below the 32-bit limit of 2147483647, so it parts the rows that fit from those
    // that must overflow.
    if (std::abs(c.number) < 2e9) {
      EXPECT_EQ(c.value.toInt32(), c.integer);
    } else {
      EXPECT_EQ(errorCodeOf([&] { (void)c.value.toInt32(); }), codes::Overflow);
    }
  }
}

TEST(VariantTest, RefusesWhatDoesNotConvert) {
  EXPECT_EQ(errorCodeOf([] { (void)Variant("abc").toDouble(); }), codes::TypeMismatch);
  // An empty text is refused, although an empty Variant converts to 0.
  EXPECT_EQ(errorCodeOf([] { (void)Variant("").toInt32(); }), codes::TypeMismatch);
  EXPECT_EQ(errorCodeOf([] { (void)Variant::null().toDouble(); }), codes::TypeMismatch);
  // 32768 is one above the 16-bit maximum, as 2147483648 below is one above the 32-bit one.
  EXPECT_EQ(errorCodeOf([] { (void)Variant(32768).toInt16(); }), codes::Overflow);
  EXPECT_EQ(errorCodeOf([] { (void)Variant(2147483648.0).toInt32(); }), codes::Overflow);
  EXPECT_EQ(errorCodeOf([] { (void)Variant(std::nan("")).toInt32(); }), codes::Overflow);
  EXPECT_EQ(errorCodeOf([] { (void)Variant(1).array(); }), codes::TypeMismatch);
  EXPECT_EQ(errorCodeOf([] { (void)Variant(1).toObject(); }), codes::TypeMismatch);
  // Null gives a null object pointer, whereas the number above is refused.
  EXPECT_EQ(Variant::null().toObject(), nullptr);
  EXPECT_TRUE(Variant("TRUE").toBool());
  EXPECT_FALSE(Variant(" false").toBool());
}

TEST(VariantTest, ErrorValuesAndMissingArguments) {
  // The number shown is the low 16 bits: 0x07FA is 2042.
  EXPECT_EQ(Variant::error(int32_t(0x800A07FA)).toString(), "Error 2042");  // a cell's #N/A
  EXPECT_EQ(Variant::error(5).toString(), "Error 5");
  EXPECT_TRUE(Variant::missing().isMissing());
  EXPECT_FALSE(Variant::error(5).isMissing());
  EXPECT_EQ(errorCodeOf([] { (void)Variant::error(5).toDouble(); }), codes::TypeMismatch);
  EXPECT_EQ(objectErrorCode(-4009), -2147221504 + 4009);
}

TEST(VariantTest, ArraysKeepBoundsAndLayout) {
  // Two rows, three columns, 1-based: the first index runs fastest.
  VariantArray grid({{1, 2}, {1, 3}});
  for (int32_t row = 1; row <= 2; ++row) {
    for (int32_t column = 1; column <= 3; ++column) grid.at({row, column}) = Variant(row * 10 + column);
  }
  EXPECT_EQ(grid.lowerBound(0), 1);
  EXPECT_EQ(grid.upperBound(1), 3);
  ASSERT_EQ(grid.elements().size(), 6u);
  // With two rows the position is (row - 1) + 2 * (column - 1): 1 for row 2, column 1, and 2 for
  // row 1, column 2.
  EXPECT_EQ(grid.elements()[1], Variant(21));
  EXPECT_EQ(grid.elements()[2], Variant(12));
  EXPECT_EQ(errorCodeOf([&] { (void)grid.at({0, 1}); }), codes::BadIndex);
  EXPECT_EQ(errorCodeOf([&] { (void)grid.at({3, 1}); }), codes::BadIndex);
  EXPECT_EQ(errorCodeOf([&] { (void)grid.at({1}); }), codes::BadIndex);
  // Dimensions count from 0, so a grid of two has no dimension 2.
  EXPECT_EQ(errorCodeOf([&] { (void)grid.upperBound(2); }), codes::BadIndex);
  EXPECT_EQ(errorCodeOf([] { VariantArray({{0, -1}}); }), codes::InvalidArgument);
  // 65537 * 65537 is 4295098369 elements, which cut to 32 bits would pass for a mere 131073.
  EXPECT_EQ(errorCodeOf([] { VariantArray({{0, 65536}, {0, 65536}}); }), codes::InvalidArgument);
  EXPECT_EQ(errorCodeOf([] { VariantArray::fromElements({{0, 2}}, {Variant(1)}); }), codes::InvalidArgument);
}

TEST(VariantTest, CopiesOfArraysAreIndependent) {
  Variant original(VariantArray::vector({Variant(1), Variant("two")}, 1));
  Variant copy = original;
  // Written through the copy; the original must still hold 1 afterwards.
  copy.array().at({1}) = Variant(5.5);
  EXPECT_EQ(original.array().at({1}), Variant(1));
  EXPECT_EQ(copy.array().at({1}), Variant(5.5));
  EXPECT_FALSE(original == copy);
  EXPECT_NE(Variant(int16_t(1)), Variant(1));  // same number, different kind
  EXPECT_NE(Variant(DateValue{1}), Variant(1.0));
}

}  // namespace
}  // namespace vexa::automation
