/*
 * Checks the texts of the fitting error codes, both through FitError, which fills a caller's
 * buffer, and through FitErrorText, which returns a string, and then the Escape poll, which
 * reports a cancel request once per key press.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <vexa/win/testing.h>

#include "fit_errors.h"
#include "tailrix.h"

namespace tailrix {
namespace {

TEST(FitErrorTest, TextsOfTheCodes) {
  struct Case {
    int16_t code;
    const char* text;
  };
  const Case cases[] = {
      {-3081, "Can not take fractional power of negative number."},
      {-3079, "Undefined error."},
      {-3077, "Action cancelled."},
      {-3042, "Invalid pointer."},
      {-3031, "Maximum number of sample points allowed is 100000"},
      {-3030, "Maximum number of curve points allowed is 30000"},
      {-3029, "Maximum number of sample points allowed is 100000"},
      {-3025, "Minimum allowed value is -1E+037."},
      {-3024, "Maximum allowed value is +1E+037."},
      {-3009, "Maxium of input data more than fixed upper bound."},
      {-3001, "-->DEBUG ERROR<--"},
      {-3000, "Undefined error."},
      {-3082, "Undefined error."},
      {4, "Undefined error."},
      {0, "Undefined error."},
  };
  for (const Case& c : cases) {
    char buffer[80];
    // Filled with x so that the comparison passes only if the text is written with its terminating
    // zero.
    std::memset(buffer, 'x', sizeof buffer);
    int16_t length = FitError(c.code, buffer);
    EXPECT_STREQ(buffer, c.text) << c.code;
    EXPECT_EQ(length, static_cast<int16_t>(std::strlen(c.text))) << c.code;
  }
}

TEST(FitErrorTest, EveryCodeFitsTheSmallestBuffer) {
  for (int code = -3081; code <= -3001; ++code) {
    std::string text = FitErrorText(static_cast<int16_t>(code));
    EXPECT_LE(text.size(), 64u) << code;
    EXPECT_FALSE(text.empty()) << code;
  }
  // This code lies within the range but has no text of its own; -3000 and -3082, just outside it,
  // give "Undefined error." instead.
  EXPECT_EQ(FitErrorText(-3044), "Unknown error.");
  EXPECT_EQ(FitErrorText(-3043), "No data available.");
  EXPECT_EQ(FitErrorText(-3002), "Out of memory.");
}

TEST(EscapePollTest, APressCountsOnceAndOnlyAfterIt) {
  vexa::win::testing::ScopedKeyState keys;
  // Polled before the press to show that nothing is pending; the press is then used up by the
  // first poll that sees it.
  EXPECT_EQ(EscapeCancelRequested(), 0);
  keys.keys().press(vexa::win::Key::Escape);
  EXPECT_EQ(EscapeCancelRequested(), 1);
  EXPECT_EQ(EscapeCancelRequested(), 0);
}

}  // namespace
}  // namespace tailrix
