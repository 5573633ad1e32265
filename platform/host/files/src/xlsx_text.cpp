/*
 * Converts text to and from the form that workbook parts use for characters XML cannot carry, and
 * escapes XML's own special characters. The two steps are separate: a writer encodes the text
 * first and then escapes the result.
 */
#include "xlsx_text.h"

#include "text_encoding.h"

#include <cstdint>
#include <cstdio>
#include <optional>

namespace vexa::files {

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of an "_xHHHH_" run at text[i], if there is one.
std::optional<uint32_t> escapeAt(std::string_view text, size_t i) {
  // A run is seven characters long, and the length is checked first so that the indexing below
  // stays within the text.
  if (i + 7 > text.size() || text[i] != '_' || (text[i + 1] != 'x' && text[i + 1] != 'X') || text[i + 6] != '_')
    return std::nullopt;
  uint32_t unit = 0;
  for (size_t k = i + 2; k < i + 6; ++k) {
    int digit = hexDigit(text[k]);
    if (digit < 0) return std::nullopt;
    unit = unit * 16 + uint32_t(digit);
  }
  return unit;
}

}  // namespace

std::string decodeXlsxText(std::string_view text) {
  if (text.find('_') == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    auto unit = escapeAt(text, i);
    if (!unit) {
      out += text[i++];
      continue;
    }
    i += 7;
    uint32_t cp = *unit;
    // Two runs that form a surrogate pair become one character: D83D and DE00 give 0x10000 +
    // 0xF400 + 0x200 = 0x1F600. A half without its partner becomes U+FFFD.
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      auto low = escapeAt(text, i);
      if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
        i += 7;
      } else {
        cp = 0xFFFD;
      }
    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    appendUtf8(out, cp);
  }
  return out;
}

std::string encodeXlsxText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    bool control = c < 0x20 && c != '\t' && c != '\n';
    // A literal "_x0041_" is written as "_x005F_x0041_": decoding turns the first run into the
    // underscore and copies the rest, so the text comes back unchanged.
    if (control || escapeAt(text, i)) {
      char buffer[16];
      std::snprintf(buffer, sizeof buffer, "_x%04X_", control ? unsigned(c) : 0x5Fu);
      out += buffer;  // for a literal run only its underscore is escaped; the rest follows as it is
    } else {
      out += char(c);
    }
  }
  return out;
}

void appendEscaped(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
}

std::string escaped(std::string_view text) {
  std::string out;
  appendEscaped(out, text);
  return out;
}

}  // namespace vexa::files
