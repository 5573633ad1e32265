/*
 * Checks the conversions between spreadsheet text and arrays of doubles: reading cells, sorting
 * rows in place, transforming values and writing square tables. Tabs part the cells of a row, and
 * a row has to be closed by a line end to count. The routines return 0 or a TAILRIX code and put
 * their results into buffers of the caller. The fixture passes its own "C" locale to each call, so
 * number formats do not depend on the machine's settings.
 */
#include <locale.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fit_status.h"
#include "numerics.h"
#include "spread_text.h"

namespace tailrix {
namespace {

// Owns one locale for the length of a test: created before the test body and freed after it.
class SpreadTextTest : public ::testing::Test {
 protected:
  SpreadTextTest() : locale_(newlocale(LC_ALL_MASK, "C", nullptr)) {}
  ~SpreadTextTest() override { freelocale(locale_); }

  // Cell positions count from 1, and -1 means that no cell was named.
  struct Result {
    int32_t code;
    int32_t rows;
    std::vector<double> values;
    int32_t badRow = -1, badColumn = -1;
  };
  // Takes the text by value because the parser is given a writable pointer to it. The row count
  // goes in as the number of rows expected and comes back as the number accepted.
  Result Read(std::string text, int32_t rows, int16_t kind, int16_t discrete = 0, int16_t counted = 0,
              std::string_view separator = "") {
    Result result;
    // Room for two columns is made whatever the kind, and the filler -99 makes a cell that was not
    // written show up in a comparison.
    std::vector<double> out(static_cast<std::size_t>(2 * rows), -99);
    result.rows = rows;
    result.code = SpreadStringToDoubles(text.data(), &result.rows, kind, discrete, counted, out.data(), &result.badRow,
                                        &result.badColumn, separator, locale_);
    // Kinds other than 0 and discrete data yield two numbers per row. With kind 1 and two accepted
    // rows, four values are kept.
    int stride = kind != 0 || discrete ? 2 : 1;
    out.resize(static_cast<std::size_t>(result.rows * stride));
    result.values = out;
    return result;
  }

  locale_t locale_;
};

TEST_F(SpreadTextTest, ReadsRowsAndSkipsBlankOnes) {
  // Leading blanks and a dollar sign are passed over, and the empty fourth row lowers the count to
  // 3.
  Result r = Read("1\r\n 2\r\n$ 3\r\n\r\n", 4, 0);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.rows, 3);
  EXPECT_EQ(r.values, (std::vector<double>{1, 2, 3}));
  r = Read("1,234.5\r\n", 1, 0, 0, 0, ",");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.values, (std::vector<double>{1234.5}));
  // Discrete values without counts each get a count of 1, so 3 and 4 become the pairs (3, 1) and
  // (4, 1).
  r = Read("3\r\n4\r\n", 2, 0, 1, 0);
  EXPECT_EQ(r.values, (std::vector<double>{3, 1, 4, 1}));
  EXPECT_EQ(r.rows, 2);
  r = Read("1\t0\r\n\t\r\n2\t0.5\r\n", 3, 1);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.values, (std::vector<double>{1, 0, 2, 0.5}));
}

TEST_F(SpreadTextTest, ErrorsNameTheirCell) {
  struct Case {
    const char* name;
    std::string text;
    int32_t rows;
    int16_t kind, discrete, counted;
    int32_t code, row, column;
  };
  // Some cases pin the order of the checks: a count of -2.5 is reported as fractional, not as
  // negative. Errors of the text as a whole, such as a missing row end, name no cell and leave
  // both positions at -1.
  const Case cases[] = {
      {"not a number", "1\r\n12a\r\n", 2, 0, 0, 0, TAILRIX_INVALID_VALUE, 2, 1},
      {"nan", "nan\r\n", 1, 0, 0, 0, TAILRIX_INVALID_VALUE, 1, 1},
      {"too large", "2e37\r\n", 1, 0, 0, 0, TAILRIX_VALUE_TOO_LARGE, 1, 1},
      {"too small", "-2e37\r\n", 1, 0, 0, 0, TAILRIX_VALUE_TOO_SMALL, 1, 1},
      {"second cell missing", "1\t\r\n", 1, 1, 0, 0, TAILRIX_MISSING_VALUE, 1, 2},
      {"first cell missing", "\t2\r\n", 1, 1, 0, 0, TAILRIX_MISSING_VALUE, 1, 1},
      {"negative count", "3\t-2\r\n", 1, 0, 1, 1, TAILRIX_MUST_BE_NON_NEGATIVE, 1, 2},
      {"fractional count", "3\t2.5\r\n", 1, 0, 1, 1, TAILRIX_NON_INTEGRAL_DISCRETE, 1, 2},
      {"fractional negative count", "3\t-2.5\r\n", 1, 0, 1, 1, TAILRIX_NON_INTEGRAL_DISCRETE, 1, 2},
      {"probability above 1", "1\t1.2\r\n", 1, 2, 0, 0, TAILRIX_MUST_BE_PROBABILITY, 1, 2},
      {"negative density", "1\t-0.1\r\n", 1, 1, 0, 0, TAILRIX_MUST_BE_NON_NEGATIVE, 1, 2},
      {"no row end", "1\r\n2", 2, 0, 0, 0, TAILRIX_INVALID_SPREAD_STRING, -1, -1},
      {"text ends after a row end", "1\r", 2, 0, 0, 0, TAILRIX_INVALID_SPREAD_STRING, -1, -1},
      {"another kind", "1\r\n", 1, 3, 0, 0, TAILRIX_INVALID_INPUT_DATA_TYPE, -1, -1},
  };
  for (const Case& c : cases) {
    Result r = Read(c.text, c.rows, c.kind, c.discrete, c.counted);
    EXPECT_EQ(r.code, c.code) << c.name;
    EXPECT_EQ(r.badRow, c.row) << c.name;
    EXPECT_EQ(r.badColumn, c.column) << c.name;
  }
  Result r = Read("1\r\n12a\r\n", 2, 0);
  EXPECT_EQ(r.rows, 1);  // the rows accepted before the error
  int32_t rows = 1;
  double out = 0;
  // Null text gives an error code even though the pointers for the bad cell are null as well.
  EXPECT_EQ(SpreadStringToDoubles(nullptr, &rows, 0, 0, 0, &out, nullptr, nullptr, "", locale_),
            TAILRIX_INVALID_POINTER);
}

TEST_F(SpreadTextTest, SortsRowsByTheirFirstCell) {
  std::string text = "3\tx\n\ty\n1\tz\nq\tw\nlast\n";
  // Only the first four rows take part, so "last" keeps its place. A word sorts ahead of an empty
  // cell, and both come ahead of the numbers, which ascend.
  ASSERT_EQ(SortSpreadRows(text.data(), 4, locale_), 0);
  EXPECT_EQ(text, "q\tw\n\ty\n1\tz\n3\tx\nlast\n");
  EXPECT_EQ(SortSpreadRows(text.data(), 0, locale_), TAILRIX_UNKNOWN_ERROR);
  std::string unended = "2\n1";
  EXPECT_EQ(SortSpreadRows(unended.data(), 2, locale_), TAILRIX_INVALID_SPREAD_STRING);
  EXPECT_EQ(SortSpreadRows(nullptr, 2, locale_), TAILRIX_INVALID_POINTER);
}

TEST_F(SpreadTextTest, Transforms) {
  const std::string rows = "4\r\n-1\r\nword\r\n";
  std::vector<double> out(3, -99);
  ResetFloatingPoint();
  // Kind 2 raises to a power: the root of 4 is stored as 2 before the row with -1 stops the run,
  // so results written before an error remain in the output.
  EXPECT_EQ(TransformSpreadValues(rows.c_str(), 3, 2, 0.5, 0, out.data(), locale_),
            TAILRIX_FRACTIONAL_POWER_OF_NEGATIVE);
  EXPECT_EQ(out[0], 2);
  ASSERT_EQ(TransformSpreadValues(rows.c_str(), 3, 2, 2, 0, out.data(), locale_), 0);
  // A word is no error here: its place receives NotAvailableValue and the other rows are still
  // transformed.
  EXPECT_EQ(out, (std::vector<double>{16, 1, NotAvailableValue}));
  EXPECT_EQ(TransformSpreadValues(rows.c_str(), 3, 3, 0, 0, out.data(), locale_), TAILRIX_LOG_OF_NON_POSITIVE);
  // Kind 1 scales and shifts: 4 * 2 + 1 = 9 and -1 * 2 + 1 = -1.
  ASSERT_EQ(TransformSpreadValues(rows.c_str(), 3, 1, 2, 1, out.data(), locale_), 0);
  EXPECT_EQ(out, (std::vector<double>{9, -1, NotAvailableValue}));
  const std::string halves = "2.5\r-2.5\r";
  ASSERT_EQ(TransformSpreadValues(halves.c_str(), 2, 5, 0, 0, out.data(), locale_), 0);
  // Halves round upwards and not away from zero: 2.5 becomes 3 but -2.5 becomes -2.
  EXPECT_EQ(out[0], 3);
  EXPECT_EQ(out[1], -2);
  EXPECT_EQ(TransformSpreadValues("1000\r", 1, 4, 0, 0, out.data(), locale_), TAILRIX_MATH_ERROR);
  EXPECT_EQ(TransformSpreadValues("1\r", 1, 6, 0, 0, out.data(), locale_), TAILRIX_UNDEFINED_TRANSFORM);
  EXPECT_EQ(TransformSpreadValues("1", 1, 1, 0, 0, out.data(), locale_), TAILRIX_INVALID_SPREAD_STRING);
  EXPECT_EQ(TransformSpreadValues("1\r", 0, 1, 0, 0, out.data(), locale_), TAILRIX_UNKNOWN_ERROR);
}

TEST_F(SpreadTextTest, WritesSquareTables) {
  const double values[] = {1, 0.5, 0.5, 1};
  char out[32];
  ASSERT_EQ(SquareTableToSpreadString(2, 2, values, out, locale_), 0);
  EXPECT_STREQ(out, "1.000\t0.500\r0.500\t1.000");
  const double missing[] = {1, NotAvailableValue, -0.25, 1};
  SquareTableToSpreadString(2, 2, missing, out, locale_);
  // The input runs down the columns: the second value, which is missing, lands in row two, and
  // -0.25 ends up in row one. A return character parts the rows, with none after the last.
  EXPECT_STREQ(out, "1.000\t-0.250\r?\t1.000");
  // A table of size 0 must still terminate the buffer, or the text of the previous call would
  // remain.
  SquareTableToSpreadString(0, 0, values, out, locale_);
  EXPECT_STREQ(out, "");
}

TEST_F(SpreadTextTest, CellsOfAnyMagnitudeKeepToTheCallersBuffer) {
  // The caller gives 8 characters per cell; a cell that needs more is written as "?".
  const double values[] = {12345.678, -100, 999.999, -99.999};
  // The 16 extra characters are a guard zone that shows any write beyond the 32 the caller grants.
  std::vector<char> out(8 * 4 + 16, '#');
  ASSERT_EQ(SquareTableToSpreadString(2, 2, values, out.data(), locale_), 0);
  EXPECT_STREQ(out.data(), "?\t999.999\r?\t-99.999");
  // 1e300 written out with three decimals would need over 300 characters, many times the whole
  // buffer.
  const double large[] = {1e300, -5e299, 123456, 7777777};
  std::fill(out.begin(), out.end(), '#');
  SquareTableToSpreadString(2, 2, large, out.data(), locale_);
  EXPECT_LE(std::strlen(out.data()) + 1, 8u * 4);
  for (std::size_t i = 8 * 4; i < out.size(); ++i) EXPECT_EQ(out[i], '#') << i;
}

}  // namespace
}  // namespace tailrix
