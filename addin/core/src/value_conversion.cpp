#include "value_conversion.h"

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
  return separator != 0 ? separator : '.';
}

}  // namespace

void XloperToCString(const XLOPER* value, char* buffer) {
  if ((value->xltype & xltypeMask) != xltypeStr || value->val.str == nullptr) return;
  const auto length = static_cast<unsigned char>(value->val.str[0]);
  std::memcpy(buffer, value->val.str + 1, length);
  buffer[length] = '\0';
}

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
      if (!(std::fabs(x) < 2147483648.0)) return 0;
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
      if (!(std::fabs(x) < 9.2e18)) return 0;
      return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(x)));
    }
    default: return 0;
  }
}

void XloperToText(const XLOPER* value, char* buffer) {
  switch (value->xltype & xltypeMask) {
    case xltypeNum: FormatFormulaNumber(buffer, value->val.num); return;
    case xltypeStr: XloperToCString(value, buffer); return;
    case xltypeBool: std::strcpy(buffer, value->val.xbool ? "TRUE" : "FALSE"); return;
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
      std::strcpy(buffer, text);
      return;
    }
    case xltypeRef:
    case xltypeSRef: std::snprintf(buffer, 256, "%s", FormatReferenceText(value).c_str()); return;
    case xltypeMulti:
      std::sprintf(buffer, "XLOPER array (%d x %d)", value->val.array.rows, value->val.array.columns);
      return;
    case xltypeMissing: std::strcpy(buffer, "MISSING"); return;
    case xltypeInt:
      std::sprintf(buffer, "%u", static_cast<uint32_t>(static_cast<int32_t>(value->val.w)));
      return;
    default: std::sprintf(buffer, "XLOPER of type %d", value->xltype & xltypeMask); return;
  }
}

void TrimTrailingZeros(char* text) {
  const char separator = DecimalSeparator();
  if (std::strchr(text, separator) == nullptr) return;
  std::size_t n = std::strlen(text);
  while (n > 0 && text[n - 1] == '0') text[--n] = '\0';
  if (n > 0 && text[n - 1] == separator) text[--n] = '\0';
}

void FormatFormulaNumber(char* buffer, double x) {
  if (x == std::trunc(x) && x >= -2147483648.0 && x <= 2147483647.0) {
    std::sprintf(buffer, "%lld", static_cast<long long>(x));
    return;
  }
  // 10 significant digits and the position of the decimal point, rounded to nearest.
  char scientific[32];
  std::snprintf(scientific, sizeof scientific, "%.9e", std::fabs(x));
  char digits[11];
  digits[0] = scientific[0];
  std::memcpy(digits + 1, scientific + 2, 9);
  digits[10] = '\0';
  const int decpt = std::atoi(std::strchr(scientific, 'e') + 1) + 1;
  const char separator = DecimalSeparator();
  char* out = buffer;
  if (x < 0) *out++ = '-';
  if (decpt >= 0 && decpt <= 10) {
    if (decpt == 0) *out++ = '0';
    std::memcpy(out, digits, static_cast<std::size_t>(decpt));
    out += decpt;
    if (decpt < 10) {
      *out++ = separator;
      std::memcpy(out, digits + decpt, static_cast<std::size_t>(10 - decpt));
      out += 10 - decpt;
    }
    *out = '\0';
    TrimTrailingZeros(buffer);
    return;
  }
  *out++ = digits[0];
  *out++ = separator;
  std::memcpy(out, digits + 1, 9);
  out[9] = '\0';
  TrimTrailingZeros(buffer);
  std::sprintf(buffer + std::strlen(buffer), "E%d", decpt - 1);
}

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
  if (p - text < 4097) copy.assign(text, p);
  if (separatorAt != nullptr && !copy.empty()) copy[static_cast<std::size_t>(separatorAt - text)] = '.';
  for (char& c : copy)
    if (c == 'd' || c == 'D') c = 'e';
  return std::strtod(copy.c_str(), nullptr);
}

void ColumnLetters(int16_t column, char* buffer) {
  if (column < 26) {
    buffer[0] = static_cast<char>('A' + column);
    buffer[1] = '\0';
    return;
  }
  buffer[0] = static_cast<char>('A' + (column - 26) / 26);
  buffer[1] = static_cast<char>('A' + (column - 26) % 26);
  buffer[2] = '\0';
}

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

void WidenText(uint16_t* wide, const char* text) {
  do {
    *wide++ = static_cast<unsigned char>(*text);
  } while (*text++ != '\0');
}

void NarrowText(char* buffer, const uint16_t* wide) {
  do {
    *buffer++ = static_cast<char>(*wide & 0xFF);
  } while (*wide++ != 0);
}

void TrimBlanks(char* text) {
  std::size_t n = std::strlen(text);
  while (n > 0 && text[n - 1] == ' ') text[--n] = '\0';
  std::size_t start = 0;
  while (text[start] == ' ') ++start;
  if (start > 0) std::memmove(text, text + start, n - start + 1);
}

void QuoteReferenceText(const char* text, char* buffer) {
  const char* bang = std::strrchr(text, '!');
  const std::size_t sheetLength = bang != nullptr ? static_cast<std::size_t>(bang - text) : std::strlen(text);
  const bool enclosed = sheetLength >= 2 && text[0] == '\'' && text[sheetLength - 1] == '\'';
  char* out = buffer;
  for (std::size_t i = 0; i < sheetLength; ++i) {
    *out++ = text[i];
    const bool outer = enclosed && (i == 0 || i == sheetLength - 1);
    if (text[i] == '\'' && !outer) *out++ = '\'';
  }
  if (bang != nullptr) {
    std::strcpy(out, bang);
  } else {
    *out = '\0';
  }
}

}  // namespace kestra
