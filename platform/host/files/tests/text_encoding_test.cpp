#include <gtest/gtest.h>

#include <string>

#include "text_encoding.h"

namespace vexa::files {
namespace {

// Long ASCII runs are checked a word at a time: the cases put multi-byte and broken sequences after such
// runs, across and at the ends of 8-byte words.
TEST(Utf8, ValidAfterAndAcrossAsciiRuns) {
  const std::string ascii(13, 'a');
  const struct {
    std::string text;
    bool valid;
  } cases[] = {
      {"", true},
      {ascii, true},
      {ascii + "\xC3\xA9" + ascii, true},                 // é after 13 bytes: across a word's end
      {std::string(7, 'a') + "\xE2\x82\xAC", true},       // € starting at the last byte of a word
      {std::string(16, 'a') + "\xF0\x9F\x98\x80", true},  // a 4-byte sequence right after two words
      {std::string(8, 'a') + "\x80" + ascii, false},      // a lone continuation byte
      {std::string(15, 'a') + "\xC3", false},             // cut short at the end
      {ascii + "\xC0\xAF" + ascii, false},                // overlong
      {ascii + "\xED\xA0\x80", false},                    // a surrogate
      {std::string(8, 'a') + "\xFF" + std::string(8, 'a'), false},
  };
  for (const auto& c : cases) EXPECT_EQ(isValidUtf8(c.text), c.valid) << c.text.size() << " bytes";
}

}  // namespace
}  // namespace vexa::files
