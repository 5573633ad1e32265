/*
 * Checks string helpers on small literal inputs, with no fixture or state shared between tests.
 * Four of the five helpers are shown to edit the caller's string in place, so those tests check
 * the argument as well as the result, or call again on the changed string. FormatDecimals is
 * checked by its result alone.
 */
#include <gtest/gtest.h>

#include "text_utilities.h"

namespace vxkrslts {
namespace {

TEST(TextUtilities, SplitHeadTakesItemsOffADelimitedList) {
  std::string list = "3#4#";
  EXPECT_EQ(SplitHead(list, '#'), "3");
  EXPECT_EQ(list, "4#");
  EXPECT_EQ(SplitHead(list, '#'), "4");
  EXPECT_EQ(list, "");
  // Without a delimiter nothing is taken off, so a loop that runs until the list is empty needs a
  // delimiter after the last item too.
  std::string plain = "abc";
  EXPECT_EQ(SplitHead(plain, '#'), "");
  EXPECT_EQ(plain, "abc");
}

TEST(TextUtilities, RemoveCharChangesTheArgumentToo) {
  std::string address = "$A$1";
  EXPECT_EQ(RemoveChar(address, '$'), "A1");
  EXPECT_EQ(address, "A1");
}

TEST(TextUtilities, ReplaceAllReplacesEveryOccurrenceOnce) {
  struct Case {
    const char* text;
    const char* find;
    const char* replacement;
    const char* expected;
  };
  // "axa" gives "aaxaa" because inserted text is not searched again; a rescan would keep finding
  // "a".
  for (const Case& c : {Case{"1,2,3", ",", ";", "1;2;3"}, Case{"axa", "a", "aa", "aaxaa"},
                        Case{"1,,2", ",", ";", "1;;2"}, Case{",,,", ",", ";", ";;;"},
                        Case{"[Old.xls]S!A1+[Old.xls]S!B1", "Old.xls", "New.xlsx", "[New.xlsx]S!A1+[New.xlsx]S!B1"},
                        Case{"none", ",", ";", "none"}}) {
    std::string text = c.text;
    EXPECT_EQ(ReplaceAll(text, c.find, c.replacement), c.expected) << c.text;
    EXPECT_EQ(text, c.expected);
  }
}

TEST(TextUtilities, FormatDecimalsDropsTrailingZerosAndTheLeadingZero) {
  struct Case {
    int16_t decimals;
    const char* number;
    const char* separator;
    const char* expected;
  };
  // The input has a point whatever the output separator: "0.5" with "," gives ",5". A lone "0"
  // keeps its zero, 7.6 rounds to 8 without a separator, and text that is no number gives "0".
  for (const Case& c : {Case{2, "3.14159", ".", "3.14"}, Case{2, "2.5", ".", "2.5"}, Case{2, "0", ".", "0"},
                        Case{2, "-1.5", ".", "-1.5"}, Case{2, "12", ".", "12"}, Case{2, "0.5", ".", ".5"},
                        Case{2, "0.5", ",", ",5"}, Case{2, "3.14159", ",", "3,14"}, Case{0, "7.6", ".", "8"},
                        Case{2, "abc", ".", "0"}, Case{3, "1234.5", ".", "1234.5"}}) {
    EXPECT_EQ(FormatDecimals(c.decimals, c.number, c.separator), c.expected) << c.number;
  }
}

TEST(TextUtilities, ReplaceCharacterKeepsTheLength) {
  std::string text = "a\rb\tc\r";
  // 169 is the code of U+00A9, two bytes in UTF-8, so the length kept is in characters, not bytes.
  EXPECT_EQ(ReplaceCharacter(text, 13, 169), "a\u00A9b\tc\u00A9");
  EXPECT_EQ(ReplaceCharacter(text, 9, 169), "a\u00A9b\u00A9c\u00A9");
}

}  // namespace
}  // namespace vxkrslts
