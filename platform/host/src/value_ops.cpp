/*
 * Converts values between numbers, booleans and texts, and applies binary operators on top of
 * those conversions. Text on its way to a number is scanned as a plain number first and handed to
 * the date and time parser when a character does not fit. In the other direction, numbers are
 * rounded to 15 significant digits before being written. Operators pass on operand errors, then
 * compare, join or calculate. Failed conversions report through a false return and an error code,
 * not exceptions.
 */
#include "value_ops.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "date_util.h"
#include "text_util.h"

namespace vexa::host {

// `error` is meaningful only after a false return. An error value hands on its own code; other
// failures give #VALUE!.
bool toNumber(const Value& value, double& number, ErrorCode& error) {
  switch (value.type()) {
    case ValueType::Number: number = value.number(); return true;
    case ValueType::Boolean: number = value.boolean() ? 1 : 0; return true;
    case ValueType::Empty:
    case ValueType::Missing: number = 0; return true;
    case ValueType::Error: error = value.error(); return false;
    case ValueType::Text:
      if (parseNumberText(value.text(), number)) return true;
      error = ErrorCode::Value;
      return false;
    case ValueType::Array:
      // An array stands for its top-left element, converted by the same rules; an array without
      // elements is #VALUE!.
      if (value.rows() > 0 && value.columns() > 0) return toNumber(value.at(0, 0), number, error);
      error = ErrorCode::Value;
      return false;
    // References are not followed here, so a caller must fetch the cell's value first.
    case ValueType::Reference: error = ErrorCode::Value; return false;
  }
  return false;
}

bool toBoolean(const Value& value, bool& boolean, ErrorCode& error) {
  switch (value.type()) {
    case ValueType::Number: boolean = value.number() != 0; return true;
    case ValueType::Boolean: boolean = value.boolean(); return true;
    case ValueType::Empty:
    case ValueType::Missing: boolean = false; return true;
    case ValueType::Error: error = value.error(); return false;
    case ValueType::Text:
      // The text is not trimmed and numeric text is not accepted: "1" converts with toNumber but
      // gives #VALUE! here.
      if (equalsIgnoreCase(value.text(), "TRUE")) {
        boolean = true;
        return true;
      }
      if (equalsIgnoreCase(value.text(), "FALSE")) {
        boolean = false;
        return true;
      }
      error = ErrorCode::Value;
      return false;
    case ValueType::Array:
      if (value.rows() > 0 && value.columns() > 0) return toBoolean(value.at(0, 0), boolean, error);
      error = ErrorCode::Value;
      return false;
    case ValueType::Reference: error = ErrorCode::Value; return false;
  }
  return false;
}

std::string toText(const Value& value) {
  switch (value.type()) {
    case ValueType::Number: return formatGeneral(value.number());
    case ValueType::Boolean: return value.boolean() ? "TRUE" : "FALSE";
    case ValueType::Text: return std::string(value.text());
    case ValueType::Error: return std::string(errorText(value.error()));
    case ValueType::Array: return value.rows() && value.columns() ? toText(value.at(0, 0)) : std::string();
    // Empty, missing and reference values all give an empty text.
    default: return {};
  }
}

namespace {

// Consumes up to maxDigits digits from the front of `text` and leaves any further ones there for
// the caller to deal with. The limit also keeps `value` from overflowing. False when there is no
// leading digit.
bool parseDigits(std::string_view& text, int& value, size_t maxDigits) {
  size_t n = 0;
  value = 0;
  while (n < text.size() && n < maxDigits && isDigit(text[n])) value = value * 10 + (text[n++] - '0');
  text.remove_prefix(n);
  return n > 0;
}

void skipSpaces(std::string_view& text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
}

// "h:mm[:ss[.fff]] [AM|PM]" as a fraction of a day (hours may exceed 24 without AM/PM).
bool parseTime(std::string_view text, double& fraction) {
  int h, m, s = 0;
  double subsecond = 0;
  if (!parseDigits(text, h, 4) || text.empty() || text.front() != ':') return false;
  text.remove_prefix(1);
  // Two digits at most are taken, so in "12:345" the 5 stays behind and fails the AM/PM test
  // below.
  if (!parseDigits(text, m, 2) || m > 59) return false;
  if (!text.empty() && text.front() == ':') {
    text.remove_prefix(1);
    if (!parseDigits(text, s, 2) || s > 59) return false;
    if (!text.empty() && text.front() == '.') {
      text.remove_prefix(1);
      double scale = 0.1;
      while (!text.empty() && isDigit(text.front()))
        subsecond += (text.front() - '0') * scale, scale /= 10, text.remove_prefix(1);
    }
  }
  skipSpaces(text);
  if (!text.empty()) {
    bool pm = upperAscii(text.front()) == 'P';
    if (!pm && upperAscii(text.front()) != 'A') return false;
    text.remove_prefix(1);
    if (!text.empty() && upperAscii(text.front()) == 'M') text.remove_prefix(1);
    // Anything after the suffix, or an hour above 12 with one, is no time. A lone "A" or "P" is
    // enough as a suffix.
    if (!text.empty() || h > 12) return false;
    // The remainder turns 12 into 0 before the half day is added: 12 AM is 0, 12 PM is 12 and 1 PM
    // is 13.
    h = h % 12 + (pm ? 12 : 0);
  }
  // "1:30:15 PM" gives (13 * 3600 + 30 * 60 + 15) / 86400 = 48615 / 86400, about 0.5627.
  fraction = (h * 3600.0 + m * 60.0 + s + subsecond) / 86400.0;
  return true;
}

int monthOfName(std::string_view word) {
  static constexpr std::string_view names[] = {"january", "february", "march",     "april",   "may",      "june",
                                               "july",    "august",   "september", "october", "november", "december"};
  // Three letters are the fewest that tell all months apart. Any longer prefix also matches, so
  // "mar" and "march" give 3 and "sept" gives 9; 0 means no month.
  if (word.size() < 3) return 0;
  for (int i = 0; i < 12; ++i)
    if (word.size() <= names[i].size() && equalsIgnoreCase(word, names[i].substr(0, word.size()))) return i + 1;
  return 0;
}

// Y-M-D, M/D/Y, D-Mon-Y, D Mon Y, Mon D, Y and Mon-Y (the 1st); two-digit years are 1930-2029.
bool parseDate(std::string_view text, double& serial) {
  // One number or month name of the text. A number leaves month at 0 and a name leaves number at
  // -1, which is how the patterns below tell them apart; digits decides how a year is read.
  struct Item {
    int number = -1, month = 0, digits = 0;
  };
  std::vector<Item> items;
  char separator = 0;
  bool comma = false;
  while (!text.empty()) {
    char c = text.front();
    if (c == ' ' || c == ',' || c == '-' || c == '/') {
      comma = comma || c == ',';
      if (c == '-' || c == '/') {
        // '-' and '/' may not be mixed, so "2024-03/01" is refused; spaces and commas are not
        // counted as separators here.
        if (separator && separator != c) return false;
        separator = c;
      }
      text.remove_prefix(1);
      continue;
    }
    Item item;
    if (isDigit(c)) {
      size_t before = text.size();
      if (!parseDigits(text, item.number, 4)) return false;
      item.digits = int(before - text.size());
    } else if (isLetter(c)) {
      size_t n = 0;
      while (n < text.size() && isLetter(text[n])) ++n;
      item.month = monthOfName(text.substr(0, n));
      if (!item.month) return false;
      text.remove_prefix(n);
    } else {
      return false;
    }
    items.push_back(item);
  }
  // A comma only follows a month's name or its day ("March 1, 2024"): "2,1,2" is no date.
  if (comma && std::none_of(items.begin(), items.end(), [](const Item& i) { return i.month != 0; })) return false;
  int y, m, d;
  auto year = [](const Item& i) {
    // The count of digits decides, not the value: "29" is 2029 and "30" is 1930, while "024" stays
    // 24 and fails the range check below.
    return i.digits <= 2 ? (i.number < 30 ? 2000 + i.number : 1900 + i.number) : i.number;
  };
  if (items.size() == 3 && items[0].month == 0 && items[1].month == 0 && items[2].month == 0) {
    if (items[0].digits == 4)
      y = items[0].number, m = items[1].number, d = items[2].number;  // 2024-03-01
    else
      m = items[0].number, d = items[1].number, y = year(items[2]);  // 3/1/2024
  } else if (items.size() == 3 && items[1].month) {
    d = items[0].number, m = items[1].month, y = year(items[2]);  // 1-Mar-2024
  } else if (items.size() == 3 && items[0].month && items[1].number >= 0 && items[2].number >= 0) {
    m = items[0].month, d = items[1].number, y = year(items[2]);  // March 1, 2024
  } else if (items.size() == 2 && items[0].month && items[1].number >= 0) {
    // A month and one number are read as month and year, not month and day: "Mar 24" is 1 March
    // 2024.
    m = items[0].month, d = 1, y = year(items[1]);  // Mar-2024
  } else {
    return false;
  }
  // A month name in the day's place arrives as -1 and is refused here.
  if (d < 0 || y < 1900 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
  // Excel's calendar has a 29 February 1900 that the real one lacks, so that date skips the length
  // check. Days up to 28 exist in every month and need none.
  if (d > 28 && !(y == 1900 && m == 2 && d == 29)) {
    // The month's length is the distance between the firsts of two months; December moves on to
    // January of the next year. For February 2023 it is 28, so day 29 is refused.
    int64_t next = daysFromCivil(y + (m == 12), m % 12 + 1, 1), first = daysFromCivil(y, m, 1);
    if (d > next - first) return false;
  }
  serial = dateSerial(y, m, d);
  return true;
}

}  // namespace

bool parseDateText(std::string_view text, double& serial) {
  text = trimSpaces(text);
  // The time starts with the digits before the first ':'.
  size_t colon = text.find(':');
  std::string_view datePart = text, timePart;
  if (colon != std::string_view::npos) {
    // Walks back over the hour's digits: in "3/1/2024 13:30" the colon is at 11 and the time
    // starts at 9, leaving "3/1/2024" as the date.
    size_t start = colon;
    while (start > 0 && isDigit(text[start - 1])) --start;
    datePart = trimSpaces(text.substr(0, start));
    timePart = text.substr(start);
  }
  double date = 0, time = 0;
  if (!timePart.empty() && !parseTime(timePart, time)) return false;
  if (!datePart.empty() && !parseDate(datePart, date)) return false;
  if (datePart.empty() && timePart.empty()) return false;
  // The date gives whole days and the time a fraction of one; a part that is absent counts as 0,
  // so "12:00" alone is 0.5. `serial` is written only on success.
  serial = date + time;
  return true;
}

bool parseNumberText(std::string_view text, double& number) {
  text = trimSpaces(text);
  if (text.empty()) return false;
  bool negative = false;
  // Sign, '$' and '%' are stripped before the scan, in this order, so "-$5" is read but "$-5" is
  // not.
  if (text.front() == '-' || text.front() == '+') {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (!text.empty() && text.front() == '$') text.remove_prefix(1);
  bool percent = !text.empty() && text.back() == '%';
  if (percent) text.remove_suffix(1);
  if (text.empty()) return false;
  std::string plain;
  bool sawDigit = false, sawPoint = false, sawExponent = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (isDigit(c)) {
      sawDigit = true;
      // A comma is skipped only with a digit somewhere before it and exactly three digits after
      // it, ahead of any point or exponent: "1,234.5" becomes 1234.5. "12,34" falls through to the
      // date parser, which refuses it.
      plain += c;
    } else if (c == ',' && sawDigit && !sawPoint && !sawExponent && i + 3 < text.size() + 0 && isDigit(text[i + 1]) &&
               isDigit(text[i + 2]) && isDigit(text[i + 3]) && (i + 4 == text.size() || !isDigit(text[i + 4]))) {
      continue;  // thousands separator
    } else if (c == '.' && !sawPoint && !sawExponent) {
      sawPoint = true;
      plain += c;
    } else if ((c == 'e' || c == 'E') && sawDigit && !sawExponent) {
      sawExponent = true;
      plain += 'e';
      // The exponent's sign is taken along here, since a sign met by the loop itself counts as a
      // foreign character.
      if (i + 1 < text.size() && (text[i + 1] == '+' || text[i + 1] == '-')) plain += text[++i];
      // An exponent without digits, as in "1e" or "1e+", is no number.
      if (i + 1 >= text.size()) return false;
    } else {
      // A character that no plain number has, such as the first '-' in "2024-03-01". A minus sign,
      // percent sign or decimal point already seen rules out a date; otherwise the whole remaining
      // text is tried as one, not just the part from here on.
      if (negative || percent || sawPoint) return false;
      return parseDateText(text, number);
    }
  }
  if (!sawDigit) return false;
  // from_chars does not depend on the locale, so '.' is the decimal point everywhere. It must use
  // up all of `plain`; a partial match is a failure.
  auto result = std::from_chars(plain.data(), plain.data() + plain.size(), number);
  if (result.ec != std::errc() || result.ptr != plain.data() + plain.size()) return false;
  if (negative) number = -number;
  // "50%" is scanned as 50 and becomes 0.5.
  if (percent) number /= 100;
  return std::isfinite(number);
}

std::string formatGeneral(double number) {
  if (number == 0) return "0";
  // Not a number of Excel's: what its arithmetic gives instead.
  if (!std::isfinite(number)) return std::string(errorText(ErrorCode::Num));
  char buffer[40];
  // Round to 15 significant digits first, then choose the form.
  std::snprintf(buffer, sizeof buffer, "%.14e", number);
  // Reading the rounded text back makes the exponent match the digits shown. 0.1 + 0.2 prints as
  // 3.00000000000000e-01, so it continues as 0.3.
  double rounded = std::strtod(buffer, nullptr);
  int exponent = int(std::floor(std::log10(std::fabs(rounded))));
  std::string out;
  // Scientific form is for 1E+15 and above and for magnitudes below 1E-9. Its mantissa loses
  // trailing zeros and then a bare point, so 1e20 gives "1E+20".
  if (exponent >= 15 || exponent < -9) {
    std::string mantissa(buffer, std::strchr(buffer, 'e'));
    while (mantissa.back() == '0') mantissa.pop_back();
    if (mantissa.back() == '.') mantissa.pop_back();
    int e = std::atoi(std::strchr(buffer, 'e') + 1);
    char exp[16];
    std::snprintf(exp, sizeof exp, "E%c%02d", e < 0 ? '-' : '+', e < 0 ? -e : e);
    return mantissa + exp;
  }
  // Keeps 15 significant digits in total: 1234.5 has exponent 3, so it is printed with 11 decimals
  // and then trimmed back to "1234.5".
  int decimals = 14 - exponent;
  if (decimals < 0) decimals = 0;
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, rounded);
  out = buffer;
  // Zeros may be trimmed only after a decimal point; without this test 100000000000000 would lose
  // its own.
  if (out.find('.') != std::string::npos) {
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
  }
  if (out == "-0") out = "0";
  return out;
}

std::string displayText(const Value& value) { return toText(value); }

// Wraps the text in quotes and doubles each quote inside it, so a"b becomes "a""b".
std::string textLiteral(std::string_view text) {
  std::string literal = "\"";
  for (const char c : text) {
    if (c == '"') literal += '"';
    literal += c;
  }
  return literal + '"';
}

// Types are ranked first, so 100 is less than "1"; contents matter only when the ranks are equal.
int compareValues(const Value& a, const Value& b) {
  auto rank = [](const Value& v, const Value& other) {
    switch (v.type()) {
      case ValueType::Number: return 0;
      case ValueType::Text: return 1;
      case ValueType::Boolean: return 2;
      case ValueType::Empty:
      // An empty value takes the rank of what it is compared with, and then counts as "", FALSE or
      // 0 below. Two empties both rank 0 and are equal.
      case ValueType::Missing: return other.isText() ? 1 : other.isBoolean() ? 2 : 0;
      // Errors, arrays and references share the last rank and compare equal to each other;
      // scalarBinary returns errors before it gets here.
      default: return 3;
    }
  };
  int ra = rank(a, b), rb = rank(b, a);
  if (ra != rb) return ra < rb ? -1 : 1;
  switch (ra) {
    case 0: {
      double x = a.isNumber() ? a.number() : 0, y = b.isNumber() ? b.number() : 0;
      return x < y ? -1 : (x > y ? 1 : 0);
    }
    case 1: return compareIgnoreCase(a.isText() ? a.text() : "", b.isText() ? b.text() : "");
    case 2: {
      int x = a.isBoolean() && a.boolean(), y = b.isBoolean() && b.boolean();
      return x - y;
    }
    default: return 0;
  }
}

Value scalarBinary(Op op, const Value& a, const Value& b) {
  if (a.isError()) return a;
  if (b.isError()) return b;
  // Relies on the six comparison operators standing next to each other in Op, with Equal first and
  // GreaterEqual last.
  if (op >= Op::Equal && op <= Op::GreaterEqual) {
    int c = compareValues(a, b);
    switch (op) {
      case Op::Equal: return Value(c == 0);
      case Op::NotEqual: return Value(c != 0);
      case Op::Less: return Value(c < 0);
      case Op::LessEqual: return Value(c <= 0);
      case Op::Greater: return Value(c > 0);
      default: return Value(c >= 0);
    }
  }
  // Must come before the numeric conversion, which would refuse ordinary texts: 1 joined with TRUE
  // is "1TRUE".
  if (op == Op::Concat) return Value(toText(a) + toText(b));
  double x, y;
  ErrorCode e;
  // The right operand is not converted once the left has failed, so `e` holds the left one's
  // error.
  if (!toNumber(a, x, e) || !toNumber(b, y, e)) return Value(e);
  switch (op) {
    case Op::Add: return numberResult(x + y);
    case Op::Subtract: return numberResult(x - y);
    case Op::Multiply: return numberResult(x * y);
    // Tested before dividing, since the infinite quotient would otherwise come out of numberResult
    // as #NUM!.
    case Op::Divide: return y == 0 ? Value(ErrorCode::Div0) : numberResult(x / y);
    case Op::Power:
      // pow would give 1 for 0^0 and infinity for 0^-1, so both are caught first. A negative base
      // with a fractional exponent gives NaN, which numberResult turns into #NUM!.
      if (x == 0 && y == 0) return Value(ErrorCode::Num);
      if (x == 0 && y < 0) return Value(ErrorCode::Div0);
      return numberResult(std::pow(x, y));
    default: return Value(ErrorCode::Value);
  }
}

}  // namespace vexa::host
