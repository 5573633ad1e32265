/*
 * Converts text between UTF-8 and Windows-1252 one character at a time, with the character's code
 * point as the step between. Bytes 0x80 to 0x9F go through a table, read by index one way and
 * searched the other; the rest of the bytes equal their code points.
 */
#include "vexa/win/windows1252.h"

#include <array>

namespace vexa::win {
namespace {

// The characters of the bytes 0x80 to 0x9F.
constexpr std::array<char32_t, 32> kHighControls = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                                    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Three bytes are enough because the largest value the table holds is 0x2122. The euro sign 0x20AC
// becomes E2 82 AC.
void appendUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Decodes the character at text[i], advancing i; an invalid sequence yields one U+FFFD for its first byte.
char32_t nextCharacter(std::string_view text, std::size_t& i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  // The lead byte tells how many bytes follow; 0 marks a stray continuation byte or an impossible
  // lead.
  const int extra = (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : (lead & 0xF8) == 0xF0 ? 3 : 0;
  bool valid = extra > 0 && i + extra < text.size();
  // The shift leaves just the lead's payload bits: 0x1F, 0x0F or 0x07 for one, two or three
  // following bytes.
  char32_t c = lead & (0x3F >> extra);
  for (int k = 1; valid && k <= extra; ++k) {
    valid = (byte(i + k) & 0xC0) == 0x80;
    c = (c << 6) | (byte(i + k) & 0x3F);
  }
  if (!valid) {
    // Advances by one byte only, so a valid character right after a broken lead is still decoded.
    ++i;
    return 0xFFFD;
  }
  i += 1 + extra;
  return c;
}

}  // namespace

char32_t windows1252Character(unsigned char byte) {
  return byte >= 0x80 && byte < 0xA0 ? kHighControls[byte - 0x80] : byte;
}

unsigned char windows1252Byte(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<unsigned char>(c);
  // Finds 0x20AC at index 0 and returns 0x80. Bytes without a character of their own, such as
  // 0x81, stand in the table as themselves and so survive the way there and back.
  for (std::size_t i = 0; i < kHighControls.size(); ++i)
    if (kHighControls[i] == c) return static_cast<unsigned char>(0x80 + i);
  // U+FFFD from nextCharacter ends here too, so each undecodable byte becomes one question mark.
  return '?';
}

std::string utf8ToWindows1252(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) out.push_back(static_cast<char>(windows1252Byte(nextCharacter(utf8, i))));
  return out;
}

std::string windows1252ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) appendUtf8(windows1252Character(static_cast<unsigned char>(ch)), out);
  return out;
}

// Equals the size of utf8ToWindows1252's result, which has one byte per decoded character, without
// building the string.
std::size_t windows1252Length(std::string_view utf8) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < utf8.size(); ++count) nextCharacter(utf8, i);
  return count;
}

}  // namespace vexa::win
