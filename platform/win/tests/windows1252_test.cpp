// Windows-1252 and UTF-8 both ways, the bytes the code page leaves undefined among them.
#include <gtest/gtest.h>

#include <string>

#include <vexa/win/windows1252.h>

namespace vexa::win {
namespace {

TEST(Windows1252Test, BytesAndCharactersBothWays) {
  struct Case {
    unsigned char byte;
    const char* utf8;
  };
  for (const Case& c :
       {Case{'A', "A"}, Case{0x80, "\u20AC"}, Case{0x81, "\u0081"}, Case{0x8A, "\u0160"}, Case{0x8D, "\u008D"},
        Case{0x8F, "\u008F"}, Case{0x90, "\u0090"}, Case{0x99, "\u2122"}, Case{0x9D, "\u009D"}, Case{0x9F, "\u0178"},
        Case{0xA0, "\u00A0"}, Case{0xE9, "\u00E9"}, Case{0xFF, "\u00FF"}}) {
    const std::string byte(1, static_cast<char>(c.byte));
    EXPECT_EQ(windows1252ToUtf8(byte), c.utf8) << int(c.byte);
    EXPECT_EQ(utf8ToWindows1252(c.utf8), byte) << int(c.byte);
    EXPECT_EQ(windows1252Byte(windows1252Character(c.byte)), c.byte) << int(c.byte);
  }
  std::string every;
  for (int b = 1; b < 256; ++b) every += static_cast<char>(b);
  EXPECT_EQ(utf8ToWindows1252(windows1252ToUtf8(every)), every);
}

TEST(Windows1252Test, WhatTheCodePageLacksBecomesAQuestionMark) {
  // A character outside the code page, one outside the basic plane, a C1 control the page defines otherwise,
  // a stray continuation byte and a sequence cut short.
  EXPECT_EQ(utf8ToWindows1252("a\u0100b\U0001F600c\u0080d\x80"
                              "e\xC3"),
            "a?b?c?d?e?");
  EXPECT_EQ(windows1252Length("a\u0100b\U0001F600\xC3"), 5u);
}

}  // namespace
}  // namespace vexa::win
