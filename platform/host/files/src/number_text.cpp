/*
 * Converts numbers, error values, ISO dates and durations between text and cell values. Numbers go
 * through from_chars and to_chars, which ignore the locale, so the decimal mark is always a point.
 * The date and duration readers build on the same number parser and count in days, with the time
 * as a fraction. Text that a parser does not accept gives nullopt, not an exception.
 */
#include "number_text.h"

#include <array>
#include <charconv>
#include <cmath>

namespace vexa::files {

std::optional<double> parseNumber(std::string_view text) {
  if (text.empty()) return std::nullopt;
  // from_chars also takes "inf" and "nan"; spreadsheet files never mean those.
  char first = text[0] == '-' ? (text.size() > 1 ? text[1] : '\0') : text[0];
  if (!((first >= '0' && first <= '9') || first == '.')) return std::nullopt;
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  // The number must fill the whole text, so "12abc" is refused, as is "1E999", which does not fit
  // a double.
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::string formatNumber(double value) {
  std::array<char, 32> buffer{};
  auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  std::string text(buffer.data(), ec == std::errc() ? end : buffer.data());
  for (char& c : text)
    if (c == 'e') c = 'E';
  return text;
}

namespace {
// The order must match the values of ErrorValue, because the position here is cast to and from
// that type.
constexpr std::array<std::string_view, 7> kErrorTexts = {"#NULL!", "#DIV/0!", "#VALUE!", "#REF!",
                                                         "#NAME?", "#NUM!",   "#N/A"};
}

std::string_view errorText(ErrorValue error) { return kErrorTexts.at(size_t(error)); }

std::optional<ErrorValue> parseErrorText(std::string_view text) {
  for (size_t i = 0; i < kErrorTexts.size(); ++i)
    if (text == kErrorTexts[i]) return ErrorValue(i);
  return std::nullopt;
}

namespace {

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Counts years from March, which puts the leap day last, so January and February belong to the
  // year before.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era is 400 years, or 146097 days, and 719468 is the count from 0000-03-01 to 1970-01-01.
  // That day itself has era 4 and doe 135080: 584388 + 135080 - 719468 = 0.
  return era * 146097 + int64_t(doe) - 719468;
}

// Reads exactly `width` digits at `pos`.
std::optional<unsigned> digits(std::string_view text, size_t pos, size_t width) {
  if (pos + width > text.size()) return std::nullopt;
  unsigned n = 0;
  for (size_t i = pos; i < pos + width; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    n = n * 10 + unsigned(text[i] - '0');
  }
  return n;
}

}  // namespace

std::optional<double> isoDateToSerial(std::string_view text) {
  auto year = digits(text, 0, 4);
  auto month = digits(text, 5, 2);
  auto day = digits(text, 8, 2);
  // The digit checks come first: once the day has been read, the text has at least 10 characters
  // and the dashes can be indexed.
  if (!year || !month || !day || text[4] != '-' || text[7] != '-' || *month < 1 || *month > 12 || *day < 1 || *day > 31)
    return std::nullopt;
  // Day 0 is 1899-12-30, so 2024-01-15 gives 45306. 1900-03-01 gives 61, the first serial that
  // needs no correction below.
  double serial = double(daysFromCivil(*year, *month, *day) - daysFromCivil(1899, 12, 30));
  // The 1900 system counts a 29 February 1900 that never was: earlier dates are one day lower.
  if (serial < 61) serial -= 1;
  if (text.size() == 10) return serial;
  auto hour = digits(text, 11, 2);
  auto minute = digits(text, 14, 2);
  auto second = digits(text, 17, 2);
  if (text[10] != 'T' || !hour || !minute || !second || text[13] != ':' || text[16] != ':') return std::nullopt;
  double fraction = 0;
  std::string_view rest = text.substr(19);
  if (!rest.empty() && rest.back() == 'Z') rest.remove_suffix(1);
  if (!rest.empty()) {
    // The added zero turns ".5" into "0.5". An offset such as "+01:00" fails here, while a final
    // "Z" has been dropped without changing the time.
    auto parsed = parseNumber(std::string("0") + std::string(rest));
    if (!parsed || rest[0] != '.') return std::nullopt;
    fraction = *parsed;
  }
  return serial + ((*hour * 60.0 + *minute) * 60.0 + *second + fraction) / 86400.0;
}

std::optional<double> isoDurationToDays(std::string_view text) {
  bool negative = !text.empty() && text[0] == '-';
  if (negative) text.remove_prefix(1);
  if (!text.starts_with("PT") && !text.starts_with("P")) return std::nullopt;
  double seconds = 0;
  size_t i = 1;
  std::string number;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if ((c >= '0' && c <= '9') || c == '.') {
      number += c;
      continue;
    }
    if (c == 'T' && number.empty()) continue;
    // A unit with no digits before it fails here, because an empty number does not parse.
    auto value = parseNumber(number);
    if (!value) return std::nullopt;
    number.clear();
    switch (c) {
      case 'D': seconds += *value * 86400; break;
      case 'H': seconds += *value * 3600; break;
      case 'M': seconds += *value * 60; break;
      case 'S': seconds += *value; break;
      default: return std::nullopt;
    }
  }
  // Digits left over with no unit after them make the text invalid.
  if (!number.empty()) return std::nullopt;
  return (negative ? -seconds : seconds) / 86400.0;
}

}  // namespace vexa::files
