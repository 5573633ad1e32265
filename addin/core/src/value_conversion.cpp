/*
 * Turns spreadsheet values into C texts and numbers, and numbers, columns and references into the
 * notation of formulas and back. XloperToText is the broad entry: it picks a formatter by the
 * value's type and passes the result through one bounded copy or snprintf, so long results are cut
 * to the buffer. The number routines share the host's decimal separator from the add-in state,
 * which is read afresh on each call, so formatting and parsing follow the same setting.
 */
#include "value_conversion.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "addin_state.h"
#include "spreadsheet_calls.h"

namespace kestra {
namespace {

char DecimalSeparator() {
  const char separator = Addin().decimalSeparator;
  // A separator not yet set reads as 0 and must not end up as a NUL inside a number's text.
  return separator != 0 ? separator : '.';
}

// As much of the text as the buffer holds, NUL-terminated.
void CopyCut(std::string_view text, char* buffer, std::size_t size) {
  if (size == 0) return;
  const std::size_t n = std::min(text.size(), size - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

void TrimTrailingZeros(std::string& text) {
  const char separator = DecimalSeparator();
  // Zeros are dropped only behind a separator; without this test "3000000000" would shrink to "3".
  if (text.find(separator) == std::string::npos) return;
  while (!text.empty() && text.back() == '0') text.pop_back();
  if (!text.empty() && text.back() == separator) text.pop_back();
}

}  // namespace

std::optional<std::string_view> XloperTextView(const XLOPER* value) {
  const int type = value->xltype & xltypeMask;
  if ((type != xltypeStr && type != xltypeLongStr) || value->val.str == nullptr) return std::nullopt;
  // The first byte of a counted text is its length, read as unsigned so that lengths from 128 to
  // 255 do not turn negative.
  if (type == xltypeStr)
    return std::string_view(value->val.str + 1, static_cast<unsigned char>(value->val.str[0]));
  uint32_t length = 0;
  // The length is stored low byte first, so the loop starts from the highest: bytes 5, 1, 0, 0
  // give 261. Built bytewise, it needs no alignment.
  for (int i = 3; i >= 0; --i) length = length << 8 | static_cast<unsigned char>(value->val.str[i]);
  return std::string_view(value->val.str + 4, length);
}

void XloperToCString(const XLOPER* value, char* buffer, std::size_t size) {
  if (const auto text = XloperTextView(value)) CopyCut(*text, buffer, size);
}

// Numbers and integers only: a logical value gives 0.0 here, while XloperToShort and XloperToLong
// pass it on.
double XloperToDouble(const XLOPER* value) {
  switch (value->xltype & xltypeMask) {
    case xltypeNum: return value->val.num;
    case xltypeInt: return value->val.w;
    default: return 0.0;
  }
}

int16_t XloperToShort(const XLOPER* value) {
  switch (value->xltype & xltypeMask) {
    case xltypeBool: return static_cast<int16_t>(value->val.xbool);
    case xltypeInt: return value->val.w;
    case xltypeNum: {
      // Truncated, and kept to 16 bits without leaving the result to an overflowing conversion.
      const double x = std::trunc(value->val.num);
      // Written as a negated "less than" so that NaN, which fails every comparison, also gives 0.
      if (!(std::fabs(x) < 2147483648.0)) return 0;
      // Keeps the low 16 bits: 70000.9 is cut to 70000 and comes out as 4464.
      return static_cast<int16_t>(static_cast<uint16_t>(static_cast<int64_t>(x) & 0xFFFF));
    }
    default: return 0;
  }
}

int32_t XloperToLong(const XLOPER* value) {
  switch (value->xltype & xltypeMask) {
    case xltypeBool: return value->val.xbool;
    case xltypeInt: return value->val.w;
    case xltypeNum: {
      const double x = std::trunc(value->val.num);
      // The bound keeps the value inside 64 bits, where the conversion is defined; NaN gives 0
      // too.
      if (!(std::fabs(x) < 9.2e18)) return 0;
      // Keeps the low 32 bits, so 4294967301.7 gives 5 and not a saturated value.
      return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(x)));
    }
    default: return 0;
  }
}

void XloperToText(const XLOPER* value, char* buffer, std::size_t size) {
  switch (value->xltype & xltypeMask) {
    case xltypeNum: CopyCut(FormatFormulaNumber(value->val.num), buffer, size); return;
    case xltypeStr:
    case xltypeLongStr: XloperToCString(value, buffer, size); return;
    case xltypeBool: CopyCut(value->val.xbool ? "TRUE" : "FALSE", buffer, size); return;
    case xltypeErr: {
      // The spreadsheet's own spellings, so that a text pasted into a formula reads back as the error.
      const char* text = "ERR";
      switch (value->val.err) {
        case xlerrDiv0: text = "#DIV/0!"; break;
        case xlerrValue: text = "#VALUE!"; break;
        case xlerrRef: text = "#REF!"; break;
        case xlerrName: text = "#NAME?"; break;
        case xlerrNum: text = "#NUM!"; break;
        case xlerrNA: text = "#N/A"; break;
      }
      CopyCut(text, buffer, size);
      return;
    }
    case xltypeRef:
    case xltypeSRef: CopyCut(FormatReferenceText(value), buffer, size); return;
    case xltypeMulti:
      std::snprintf(buffer, size, "XLOPER array (%d x %d)", value->val.array.rows, value->val.array.columns);
      return;
    case xltypeMissing: CopyCut("MISSING", buffer, size); return;
    case xltypeInt:
      std::snprintf(buffer, size, "%u", static_cast<uint32_t>(static_cast<int32_t>(value->val.w)));
      return;
    default: std::snprintf(buffer, size, "XLOPER of type %d", value->xltype & xltypeMask); return;
  }
}

// Rounds to ten digits first and then places the separator. 1234.5 prints as 1.234500000e+03,
// which gives the digits 1234500000 and a point position of 4, hence "1234.5". 0.25 has position 0
// and becomes "0.25", while 0.05 has position -1 and becomes "5E-2".
std::string FormatFormulaNumber(double x) {
  if (x == std::trunc(x) && x >= -2147483648.0 && x <= 2147483647.0) return std::to_string(static_cast<long long>(x));
  // 10 significant digits and the position of the decimal point, rounded to nearest.
  char scientific[32];
  std::snprintf(scientific, sizeof scientific, "%.9e", std::fabs(x));
  // Index 1 holds the decimal point that snprintf wrote and is skipped, whatever character it is.
  const std::string digits = scientific[0] + std::string(scientific + 2, 9);
  const int decpt = std::atoi(std::strchr(scientific, 'e') + 1) + 1;
  const char separator = DecimalSeparator();
  std::string text = x < 0 ? "-" : "";
  if (decpt >= 0 && decpt <= 10) {
    if (decpt == 0) text += '0';
    text.append(digits, 0, static_cast<std::size_t>(decpt));
    if (decpt < 10) text += separator + digits.substr(static_cast<std::size_t>(decpt));
    TrimTrailingZeros(text);
    return text;
  }
  text += digits[0];
  text += separator + digits.substr(1);
  TrimTrailingZeros(text);
  return text + "E" + std::to_string(decpt - 1);
}

// With "." the C library does the reading. With another separator the extent of the number is
// scanned here, copied, and rewritten for strtod: "1,5d3)" becomes "1.5e3", gives 1500, and `end`
// stands at the ")".
double ParseLocaleNumber(const char* text, const char** end) {
  const char separator = DecimalSeparator();
  if (separator == '.') {
    char* stop = nullptr;
    const double value = std::strtod(text, &stop);
    if (end != nullptr) *end = stop;
    return value;
  }
  const char* p = text;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') ++p;
  if (*p == '+' || *p == '-') ++p;
  while (*p >= '0' && *p <= '9') ++p;
  const char* separatorAt = nullptr;
  if (*p == separator) {
    separatorAt = p++;
    while (*p >= '0' && *p <= '9') ++p;
  }
  if (*p == 'd' || *p == 'D' || *p == 'e' || *p == 'E') {
    ++p;
    if (*p == '+' || *p == '-') ++p;
    while (*p >= '0' && *p <= '9') ++p;
  }
  if (end != nullptr) *end = p;
  std::string copy;
  // A number of 4097 characters or more is not copied and reads as 0, though `end` still moves
  // past it.
  if (p - text < 4097) copy.assign(text, p);
  // The copy starts at `text`, leading blanks included, so the separator has the same offset in
  // both.
  if (separatorAt != nullptr && !copy.empty()) copy[static_cast<std::size_t>(separatorAt - text)] = '.';
  for (char& c : copy)
    if (c == 'd' || c == 'D') c = 'e';
  return std::strtod(copy.c_str(), nullptr);
}

// The column counts from 0: 25 is "Z", 26 is "AA", 255 is "IV". Two letters reach as far as 701,
// "ZZ"; callers must stay within 0 to 701.
std::string ColumnLetters(int16_t column) {
  if (column < 26) return std::string(1, static_cast<char>('A' + column));
  return {static_cast<char>('A' + (column - 26) / 26), static_cast<char>('A' + (column - 26) % 26)};
}

// Reverses ColumnLetters and moves the caller's pointer past the letters: "IV" gives 9 * 26 + 22 -
// 1 = 255, and "C5" gives 2 with the pointer at "5". The first character is not tested, so the
// caller must already stand on a letter.
int ParseColumnLetters(const char** text) {
  const char* p = *text;
  const int first = std::toupper(static_cast<unsigned char>(p[0]));
  const int second = std::toupper(static_cast<unsigned char>(p[1]));
  if (second >= 'A' && second <= 'Z') {
    *text = p + 2;
    return (first - 64) * 26 + (second - 64) - 1;
  }
  *text = p + 1;
  return first - 65;
}

std::string QuoteReferenceText(std::string_view text) {
  const std::size_t bang = text.rfind('!');
  const std::size_t sheetLength = bang != std::string_view::npos ? bang : text.size();
  // Apostrophes that enclose the whole sheet part are delimiters and stay single: 'Year's end'!A1
  // becomes 'Year''s end'!A1. A text without "!" is treated as sheet part throughout. Running a
  // result through again would double its inner apostrophes once more.
  const bool enclosed = sheetLength >= 2 && text[0] == '\'' && text[sheetLength - 1] == '\'';
  std::string quoted;
  quoted.reserve(text.size() + 8);
  for (std::size_t i = 0; i < sheetLength; ++i) {
    quoted += text[i];
    const bool outer = enclosed && (i == 0 || i == sheetLength - 1);
    if (text[i] == '\'' && !outer) quoted += '\'';
  }
  if (bang != std::string_view::npos) quoted += text.substr(bang);
  return quoted;
}

}  // namespace kestra
