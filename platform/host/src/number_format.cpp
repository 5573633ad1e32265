// The number formats of TEXT: sections (positive;negative;zero), digit placeholders 0 and #, decimal
// point, thousands separator, percent, scientific E+00, quoted and escaped literals, and date and time
// codes (y, m, d, h, s, AM/PM). Formats always use '.' and ',' as Excel's English TEXT does.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "date_util.h"
#include "function_support.h"
#include "text_util.h"

namespace vexa::host {

namespace {

// Cuts at each semicolon outside quotes and escapes, but keeps the quotes and backslashes in the
// pieces, because formatDate and formatDigits interpret them later. The result holds at least one
// section, even for an empty format, so formatNumber may read sections[0] unchecked.
std::vector<std::string> splitSections(std::string_view format) {
  std::vector<std::string> sections(1);
  bool quoted = false;
  for (size_t i = 0; i < format.size(); ++i) {
    char c = format[i];
    if (c == '"') quoted = !quoted;
    // The escaped pair is copied in one go, so that `\;` does not split and `\"` does not open a
    // quoted text.
    if (!quoted && c == '\\' && i + 1 < format.size()) {
      sections.back() += c;
      sections.back() += format[++i];
      continue;
    }
    if (!quoted && c == ';') {
      sections.emplace_back();
      continue;
    }
    sections.back() += c;
  }
  return sections;
}

// Removes [Red], [$-409] and similar bracketed codes.
std::string stripBrackets(std::string_view section) {
  std::string out;
  bool quoted = false;
  for (size_t i = 0; i < section.size(); ++i) {
    char c = section[i];
    if (c == '"') quoted = !quoted;
    if (!quoted && c == '[') {
      size_t close = section.find(']', i);
      // A bracket that is never closed is kept as an ordinary character.
      if (close != std::string_view::npos) {
        i = close;
        continue;
      }
    }
    out += c;
  }
  return out;
}

// Decides between formatDate and formatDigits. The letters y, d, h and s outside quotes and
// escapes settle it even beside digit placeholders, so "ss.00" is a date format. An m alone counts
// only when there are no placeholders: "mmm" is a date, "0 m" a number.
bool isDateFormat(std::string_view section) {
  bool quoted = false, digits = false, dateCodes = false, minutes = false;
  for (size_t i = 0; i < section.size(); ++i) {
    char c = lowerAscii(section[i]);
    if (section[i] == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == '\\') {
      ++i;
      continue;
    }
    if (c == '0' || c == '#' || c == '?') digits = true;
    if (c == 'y' || c == 'd' || c == 'h' || c == 's') dateCodes = true;
    if (c == 'm') minutes = true;
  }
  return dateCodes || (minutes && !digits);
}

const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};
const char* const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

std::string twoDigits(int64_t n) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "%02lld", static_cast<long long>(n));
  return buffer;
}

// Splits the serial into whole days and seconds of the day, then walks the section once, replacing
// each run of a code letter and copying the rest.
std::string formatDate(double value, std::string_view section) {
  int64_t days = int64_t(std::floor(value));
  int64_t seconds = int64_t(std::llround((value - double(days)) * 86400));
  // Rounding to whole seconds can reach the next midnight: 1.999999 leaves 86399.9 seconds,
  // rounded to 86400, which must become day 2 at 0:00:00 rather than hour 24.
  if (seconds >= 86400) {
    ++days;
    seconds -= 86400;
  }
  int64_t year;
  int month, day;
  serialDate(days, year, month, day);
  int weekday = int(((days + 6) % 7 + 7) % 7);  // serial 1 (1900-01-01) is shown as a Sunday by Excel
  int64_t hour = seconds / 3600, minute = seconds / 60 % 60, second = seconds % 60;
  // The marker usually stands after the hour it changes, so it has to be known before any output:
  // 15:05 with "h:mm AM/PM" gives "3:05 PM".
  bool twelveHour = false;
  for (size_t i = 0; i + 4 < section.size() + 1; ++i)
    if (equalsIgnoreCase(section.substr(i, 5), "AM/PM") || equalsIgnoreCase(section.substr(i, 3), "A/P"))
      twelveHour = true;

  std::string out;
  bool lastWasHour = false;
  for (size_t i = 0; i < section.size();) {
    char c = section[i], lc = lowerAscii(c);
    if (c == '"') {
      size_t close = section.find('"', i + 1);
      if (close == std::string_view::npos) close = section.size();
      out += section.substr(i + 1, close - i - 1);
      i = close + 1;
      continue;
    }
    if (c == '\\' && i + 1 < section.size()) {
      out += section[i + 1];
      i += 2;
      continue;
    }
    // Tested before the code letters, since the M of the marker would otherwise be taken for a
    // month.
    if (equalsIgnoreCase(section.substr(i, 5), "AM/PM")) {
      out += hour < 12 ? "AM" : "PM";
      i += 5;
      continue;
    }
    if (equalsIgnoreCase(section.substr(i, 3), "A/P")) {
      out += hour < 12 ? "A" : "P";
      i += 3;
      continue;
    }
    // The length n of the run picks the form: for d, 1 gives "5", 2 "05", 3 "Thu" and 4 or more
    // "Thursday".
    if (lc == 'y' || lc == 'm' || lc == 'd' || lc == 'h' || lc == 's') {
      size_t n = 0;
      while (i + n < section.size() && lowerAscii(section[i + n]) == lc) ++n;
      // "m" after an hour or before seconds means minutes.
      bool isMinute = false;
      // The look ahead passes over separators to the next letter, so the mm of "mm:ss" is minutes
      // although no hour comes before it.
      if (lc == 'm') {
        size_t j = i + n;
        while (j < section.size() && !isLetter(section[j])) ++j;
        isMinute = lastWasHour || (j < section.size() && lowerAscii(section[j]) == 's');
      }
      // Hours 0 and 12 both read 12 on a twelve-hour clock.
      int64_t hour12 = hour % 12 == 0 ? 12 : hour % 12;
      switch (lc) {
        case 'y': out += n <= 2 ? twoDigits(year % 100) : std::to_string(year); break;
        case 'd':
          if (n == 1)
            out += std::to_string(day);
          else if (n == 2)
            out += twoDigits(day);
          else if (n == 3)
            out += std::string(kDays[weekday]).substr(0, 3);
          else
            out += kDays[weekday];
          break;
        case 'h':
          out += n == 1 ? std::to_string(twelveHour ? hour12 : hour) : twoDigits(twelveHour ? hour12 : hour);
          break;
        case 's': out += n == 1 ? std::to_string(second) : twoDigits(second); break;
        // Only m gets here. Five letters give the month's initial alone; four, or more than five,
        // the full name.
        default:
          if (isMinute)
            out += n == 1 ? std::to_string(minute) : twoDigits(minute);
          else if (n == 1)
            out += std::to_string(month);
          else if (n == 2)
            out += twoDigits(month);
          else if (n == 3)
            out += std::string(kMonths[month - 1]).substr(0, 3);
          else if (n == 5)
            out += kMonths[month - 1][0];
          else
            out += kMonths[month - 1];
      }
      // Changed by code letters only, so the separator in "h:mm" does not make the hour forgotten.
      lastWasHour = lc == 'h';
      i += n;
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

// Printing the scaled value with 15 significant digits removes binary noise before the half is
// rounded away from zero. 1.005 to 2 places scales to 100.49999999999999, prints as 100.5, rounds
// to 101 and gives 1.01.
double roundDecimal(double x, int decimals) {
  double scale = std::pow(10.0, decimals);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.14e", x * scale);
  return std::round(std::strtod(buffer, nullptr)) / scale;
}

// Expects digits only, without sign or point. A comma goes in wherever a multiple of three digits
// remains: "1234567" becomes "1,234,567".
std::string groupThousands(const std::string& digits) {
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// Separates the section into literal text before the digits, the digit pattern and literal text
// after it, then lays the absolute value out by the pattern. `withSign` is false when the section
// was chosen for negative numbers and shows that itself.
std::string formatDigits(double value, std::string_view section, bool withSign) {
  std::string before, pattern, after;
  int percents = 0;
  bool inPattern = false, done = false;
  auto isPlaceholder = [](char c) { return c == '0' || c == '#' || c == '?'; };
  for (size_t i = 0; i < section.size(); ++i) {
    char c = section[i];
    char next = i + 1 < section.size() ? section[i + 1] : '\0';
    // Branches that set a literal fall through to the end of the loop, where it joins `before` or
    // `after`; those that extend the pattern continue instead. A literal met after the pattern has
    // begun closes it.
    std::string literal;
    if (c == '"') {
      size_t close = section.find('"', i + 1);
      if (close == std::string_view::npos) close = section.size();
      literal = std::string(section.substr(i + 1, close - i - 1));
      i = close;
    } else if (c == '\\' && next) {
      literal = std::string(1, next);
      ++i;
    } else if (!done &&
               (isPlaceholder(c) || (inPattern && (c == '.' || c == ',')) || (c == '.' && isPlaceholder(next)))) {
      inPattern = true;
      pattern += c;
      continue;
    } else if (inPattern && !done && (c == 'E' || c == 'e') && (next == '+' || next == '-')) {
      pattern += 'E';
      pattern += next;
      ++i;
      while (i + 1 < section.size() && section[i + 1] == '0') pattern += section[++i];
      continue;
    } else if (c == '_' && next) {
      literal = " ";  // the width of the next character
      ++i;
    } else if (c == '*' && next) {
      ++i;  // fill character: no width to fill here
    } else {
      // Each bare % multiplies the value by 100 and is still printed: 0.125 with "0.0%" gives
      // "12.5%". A quoted or escaped one is taken by the branches above and does not scale.
      if (c == '%') ++percents;
      literal = std::string(1, c);
    }
    if (inPattern) done = true;
    (done ? after : before) += literal;
  }
  // Without placeholders the section is pure text, and neither the number nor a minus is shown.
  if (pattern.empty()) return before;
  for (int i = 0; i < percents; ++i) value *= 100;
  bool negative = value < 0;
  value = std::fabs(value);

  std::string mantissa = pattern, exponentPattern;
  if (size_t e = pattern.find('E'); e != std::string::npos) {
    mantissa = pattern.substr(0, e);
    exponentPattern = pattern.substr(e + 1);
  }
  size_t point = mantissa.find('.');
  std::string integerPattern = mantissa.substr(0, point);
  std::string fractionPattern = point == std::string::npos ? "" : mantissa.substr(point + 1);
  bool thousands = integerPattern.find(',') != std::string::npos;
  int minInteger = 0, decimals = 0, minDecimals = 0;
  for (char c : integerPattern) minInteger += c == '0';
  // `decimals` is how many places are rounded to, `minDecimals` the place of the last 0, down to
  // which trailing zeros stay. "0.0##" has 3 and 1, so 1.5 is printed as "1.500" and cut back to
  // "1.5".
  for (char c : fractionPattern) {
    if (c == '0' || c == '#' || c == '?') ++decimals;
    if (c == '0') minDecimals = decimals;
  }

  std::string exponentText;
  if (!exponentPattern.empty()) {
    // Zero has no logarithm, so its exponent is set to 0.
    int exponent = value == 0 ? 0 : int(std::floor(std::log10(value)));
    int integerDigits = std::max(minInteger, 1);
    // The mantissa gets as many integer digits as the pattern has zeros before the point: 12345
    // with "00.0E+0" goes from exponent 4 to 3 and shows "12.3E+3".
    exponent -= integerDigits - 1;
    double m = value / std::pow(10.0, exponent);
    // Rounding may add a digit to the mantissa: 9.996 with "0.00E+00" would print as 10.00, so the
    // exponent goes up by one and the result is "1.00E+01".
    if (roundDecimal(m, decimals) >= std::pow(10.0, integerDigits)) {
      ++exponent;
      m = value / std::pow(10.0, exponent);
    }
    value = m;
    char sign = exponentPattern[0];
    int width = int(exponentPattern.size()) - 1;
    exponentText = "E";
    if (exponent < 0)
      exponentText += '-';
    else if (sign == '+')
      exponentText += '+';
    std::string digits = std::to_string(std::abs(exponent));
    while (int(digits.size()) < width) digits.insert(digits.begin(), '0');
    exponentText += digits;
  }

  double rounded = roundDecimal(value, decimals);
  // A double can have 309 digits before the point, hence the large buffer.
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, rounded);
  std::string text = buffer;
  size_t dot = text.find('.');
  std::string integerDigits = text.substr(0, dot);
  std::string fractionDigits = dot == std::string::npos ? "" : text.substr(dot + 1);
  // With no 0 before the point a lone zero is dropped: 0.5 with "#.##" gives ".5".
  if (integerDigits == "0" && minInteger == 0) integerDigits.clear();
  while (int(integerDigits.size()) < minInteger) integerDigits.insert(integerDigits.begin(), '0');
  // Comes after the padding, so that added zeros are grouped too: 5 with "0,000" gives "0,005".
  if (thousands) integerDigits = groupThousands(integerDigits);
  while (int(fractionDigits.size()) > minDecimals && fractionDigits.back() == '0') fractionDigits.pop_back();

  std::string number = integerDigits;
  // The point stays even when every decimal was trimmed: 3 with "0.#" gives "3.".
  if (point != std::string::npos) number += "." + fractionDigits;
  // Judged on the rounded value, so -0.001 with "0.00" gives "0.00" without a minus. The sign goes
  // ahead of the leading literal: -5 with "$0" gives "-$5".
  bool showMinus = withSign && negative && rounded != 0;
  return (showMinus ? "-" : "") + before + number + exponentText + after;
}

}  // namespace

std::string formatNumber(double value, std::string_view format) {
  std::vector<std::string> sections = splitSections(format);
  std::string section = sections[0];
  bool withSign = true;
  // The negative section carries its own marks, so the minus is left out: -5 with "0;(0)" gives
  // "(5)".
  if (value < 0 && sections.size() > 1 && !sections[1].empty()) {
    section = sections[1];
    withSign = false;
  } else if (value == 0 && sections.size() > 2 && !sections[2].empty()) {
    section = sections[2];
  }
  // Must come before the tests below: the d of [Red] would make isDateFormat take a number format
  // for a date.
  section = stripBrackets(section);
  if (section.empty() || equalsIgnoreCase(trimSpaces(section), "General"))
    return formatGeneral(withSign ? value : std::fabs(value));
  if (isDateFormat(section)) {
    // The error is returned as text, since the result is a plain string; formatDate thus gets no
    // negative value from here.
    if (value < 0) return "#VALUE!";
    return formatDate(value, section);
  }
  return formatDigits(value, section, withSign);
}

}  // namespace vexa::host
