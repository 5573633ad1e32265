/*
 * Converts between doubles and text in the user's syntax. Reading tries the special words first,
 * then a number, then a date or time. Writing sorts out the special values first and then prints
 * either through Printed, for the plain and "Numeric" forms, or through FormatPattern, for which
 * the significant-digit and fixed-decimal functions build a pattern. The special values are
 * ordinary finite doubles recognised by exact equality, so they must be tested before any scaling
 * or rounding changes them.
 */
#include "number_text.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include <QDateTime>
#include <QLocale>

#include "internationalization.h"

namespace vxkmodel {
namespace {

// The cast matters: toupper is undefined for a negative char, which bytes beyond ASCII can be.
std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// C formatting in the user's syntax: the point becomes the user's decimal separator, the exponent a capital.
std::string Printed(const char* format, int precision, double value) {
  // Enough for the formats passed in: at most 17 significant digits, or four decimals with "f" for
  // sizes up to 9999. A large value printed with "f" would be cut off.
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, precision, value);
  std::string text = buffer;
  const std::string& decimal = Separators().DecimalSeparator;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == 'e') text[at] = 'E';
    if (text[at] == '.') {
      text.replace(at, 1, decimal);
      // Steps to the end of the inserted separator, so that its own characters are not examined
      // again.
      at += decimal.size() - 1;
    }
  }
  // C writes at least two exponent digits with a sign, as the spreadsheet does: nothing more to do.
  return text;
}

// Seventeen digits are enough to identify any double, so more would add nothing.
std::string Significant(double value, int digits) { return Printed("%.*G", std::clamp(digits, 1, 17), value); }

// A number in the user's syntax (the text in capitals): the user's decimal separator, digits, signs and an
// exponent; what else C would take (hex, inf, nan, a thousands separator) is no number.
std::optional<double> LocaleNumber(const std::string& word) {
  // Rewrites the word in C syntax for strtod: with a decimal comma "1,5E+3" becomes "1.5E+3" and
  // gives 1500, while "1.5" is refused at the point.
  std::string plain;
  const std::string& decimal = Separators().DecimalSeparator;
  for (std::size_t at = 0; at < word.size();) {
    if (word.compare(at, decimal.size(), decimal) == 0) {
      plain += '.';
      at += decimal.size();
      continue;
    }
    const char c = word[at++];
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == 'E')) return std::nullopt;
    plain += c;
  }
  char* end = nullptr;
  const double parsed = std::strtod(plain.c_str(), &end);
  // Refuses words made of permitted characters that are still no number: "E5" has nothing to
  // parse, "1E" leaves a rest, and "1E999" overflows to infinity.
  if (end == plain.c_str() || *end != '\0' || !std::isfinite(parsed)) return std::nullopt;
  return parsed;
}

// A date, a time or both in the user's short form or the ISO form: days since 30 December 1899 with the time of
// day as the fraction.
std::optional<double> DateSerial(const std::string& text) {
  const QString shown = QString::fromStdString(text);
  const QLocale locale = QLocale::system();
  const QDate epoch(1899, 12, 30);
  const auto serial = [&epoch](const QDate& date, const QTime& time) {
    // A day has 86400000 milliseconds: noon on 1 January 1900 is 2 days after the epoch plus 0.5,
    // so 2.5.
    return static_cast<double>(epoch.daysTo(date)) + time.msecsSinceStartOfDay() / 86400000.0;
  };
  // The user's own form is tried before the ISO ones, so it decides when a text could be read both
  // ways. A form has to match the whole text, hence the separate passes for date with time, date
  // alone and time alone.
  for (const QString& form : {locale.dateTimeFormat(QLocale::ShortFormat), QStringLiteral("yyyy-MM-dd hh:mm:ss"),
                              QStringLiteral("yyyy-MM-dd hh:mm"), QStringLiteral("yyyy-MM-ddThh:mm:ss")})
    if (const QDateTime both = QDateTime::fromString(shown, form); both.isValid())
      return serial(both.date(), both.time());
  for (const QString& form : {locale.dateFormat(QLocale::ShortFormat), QStringLiteral("yyyy-MM-dd")})
    if (const QDate date = QDate::fromString(shown, form); date.isValid()) return serial(date, QTime(0, 0));
  // A time alone is set on the epoch day, so only the fraction remains: 06:00 gives 0.25.
  for (const QString& form : {locale.timeFormat(QLocale::ShortFormat), locale.timeFormat(QLocale::LongFormat),
                              QStringLiteral("hh:mm:ss"), QStringLiteral("h:mm:ss"), QStringLiteral("hh:mm"),
                              QStringLiteral("h:mm")})
    if (const QTime time = QTime::fromString(shown, form); time.isValid()) return serial(epoch, time);
  return std::nullopt;
}

}  // namespace

bool IsSpecialValue(double value) { return value == kNotAvailable || value == kPlusInfinity || value == kMinusInfinity; }

bool TextToDouble(const std::string& text, double& value) {
  // Set before any test, so that each failing return leaves "not available" in value.
  value = kNotAvailable;
  const std::string word = Upper(text);
  if (word == "N/A" || word == "#N/A!" || word == "NA") return true;
  if (word == "+INFINITY" || word == "INFINITY") {
    value = kPlusInfinity;
    return true;
  }
  if (word == "-INFINITY") {
    value = kMinusInfinity;
    return true;
  }
  // The special words were compared untrimmed above, so a special word with blanks around it also
  // ends here.
  if (word.empty() || Trimmed(word) != word) return false;
  if (const std::optional<double> number = LocaleNumber(word)) {
    value = *number;
    return true;
  }
  if (const std::optional<double> serial = DateSerial(text)) {
    value = *serial;
    return true;
  }
  return false;
}

std::string DoubleToText(double value, const std::string& format) {
  if (value == kNotAvailable) return Upper(format) == "BLANK N/A" ? std::string() : "N/A";
  if (IsSpecialValue(value)) return DoubleToText(value);
  if (format == "CStr" || Upper(format) == "BLANK N/A" || format.empty()) return Significant(value, 15);
  if (format == "Numeric") return DoubleToText(value);
  // The shorter text wins and a tie keeps four decimals: 2.5 gives "2.5" rather than "2.5000", but
  // one third gives "0.3333" rather than fifteen digits.
  if (format == "MinimalNumeric") {
    const double magnitude = std::fabs(value);
    if (magnitude < 1e-10) return "0";
    const std::string numeric = DoubleToText(value);
    if (magnitude < 0.001 || magnitude > 9999) return numeric;
    const std::string plain = Significant(value, 15);
    return plain.size() < numeric.size() ? plain : numeric;
  }
  return FormatPattern(value, format);
}

// Splits the pattern into integer, decimal and exponent parts, prints the value with the largest
// number of decimals allowed, then trims or pads the digits to what "0" and "#" ask for. With
// "#,##0.0#", 1234.5 is printed as 1234.50, loses one zero and is grouped to 1,234.5 where the
// separators are comma and point.
std::string FormatPattern(double value, const std::string& pattern) {
  std::string mantissa = pattern;
  const bool percent = !mantissa.empty() && mantissa.back() == '%';
  if (percent) {
    mantissa.pop_back();
    value *= 100;
  }
  // The exponent: "E+00" always signed, "E-00" signed when negative.
  std::size_t exponentAt = std::string::npos;
  // An E counts as an exponent only with a sign behind it, so the code that builds the exponent
  // can rely on a second character.
  for (std::size_t at = 0; at + 1 < mantissa.size(); ++at)
    if ((mantissa[at] == 'E' || mantissa[at] == 'e') && (mantissa[at + 1] == '+' || mantissa[at + 1] == '-')) {
      exponentAt = at;
      break;
    }
  std::string exponentPattern;
  if (exponentAt != std::string::npos) {
    exponentPattern = mantissa.substr(exponentAt);
    mantissa.resize(exponentAt);
  }
  const auto point = mantissa.find('.');
  const std::string integral = mantissa.substr(0, point);
  const std::string fraction = point == std::string::npos ? std::string() : mantissa.substr(point + 1);
  const auto count = [](const std::string& part, const std::string& of) {
    return static_cast<int>(std::ranges::count_if(part, [&of](char c) { return of.find(c) != std::string::npos; }));
  };
  // "0" and "#" together set the rounding, "0" alone the digits that must stay. At least one
  // integer digit is assumed, so that ".00E+00" still scales to a number between 1 and 10.
  const int decimals = count(fraction, "0#"), mandatoryDecimals = count(fraction, "0");
  const int integerDigits = std::max(count(integral, "0#"), 1), mandatoryIntegers = count(integral, "0");
  const bool grouped = integral.find(',') != std::string::npos;

  int exponent = 0;
  if (!exponentPattern.empty() && value != 0) {
    // Leaves as many digits before the point as the pattern has: 12345 has exponent 4, so
    // "0.00E+00" keeps 4 and shows 1.23E+04, while "00.0E+00" uses 3 and shows 12.3E+03.
    exponent = DecimalExponent(value) - (integerDigits - 1);
    double scaled = value / std::pow(10.0, exponent);
    // Rounding may carry into one more digit: 9.99995 shown with four decimals is 1.0000E+01.
    if (std::fabs(std::round(scaled * std::pow(10.0, decimals)) / std::pow(10.0, decimals)) >=
        std::pow(10.0, integerDigits))
      ++exponent;
    value /= std::pow(10.0, exponent);
  }
  // A double has at most 309 integer digits, so with sign and point there is room for 88 decimals;
  // snprintf cuts what goes beyond.
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  std::string digits = buffer;
  // The sign is taken off so that padding and grouping count digits only.
  const bool negative = !digits.empty() && digits.front() == '-';
  if (negative) digits.erase(0, 1);
  const auto dot = digits.find('.');
  std::string whole = digits.substr(0, dot);
  std::string decimalsText = dot == std::string::npos ? std::string() : digits.substr(dot + 1);
  while (static_cast<int>(decimalsText.size()) > mandatoryDecimals && decimalsText.back() == '0') decimalsText.pop_back();
  // Without a "0" before the point the lone zero goes: 0.5 with "#.00" is ".50".
  if (whole == "0" && mandatoryIntegers == 0) whole.clear();
  while (static_cast<int>(whole.size()) < mandatoryIntegers) whole.insert(0, "0");
  // Works from the right, so an inserted separator does not shift the places still to come:
  // 1234567 is split at 4, then at 1. It follows the padding, so added zeros are grouped too.
  if (grouped)
    for (int at = static_cast<int>(whole.size()) - 3; at > 0; at -= 3)
      whole.insert(static_cast<std::size_t>(at), Separators().ThousandsSeparator);
  // The sign returns only if a nonzero digit is left after rounding: -0.001 with two decimals is
  // 0.00, not -0.00.
  std::string text = (negative && std::stod(digits) != 0 ? "-" : "") + whole;
  // The point follows the pattern, not the decimals left, so "0." shows 3 as "3.", which
  // FormatNumber uses for zero decimals.
  if (point != std::string::npos) text += Separators().DecimalSeparator + decimalsText;
  if (!exponentPattern.empty()) {
    const int exponentDigits = std::max(count(exponentPattern, "0"), 1);
    std::string shown = std::to_string(std::abs(exponent));
    while (static_cast<int>(shown.size()) < exponentDigits) shown.insert(0, "0");
    text += exponentPattern.substr(0, 1) + (exponent < 0 ? "-" : exponentPattern[1] == '+' ? "+" : "") + shown;
  }
  return percent ? text + "%" : text;
}

double Subtract(double a, double b) {
  if (a == kNotAvailable || b == kNotAvailable) return kNotAvailable;
  // Equality comes first, so the two lines below only see an infinity against something different.
  // Plain subtraction would turn 1E+300 less -1E+300 into 2E+300, which no test recognises as
  // special.
  if (a == b) return a == kPlusInfinity || a == kMinusInfinity ? kNotAvailable : 0;
  if (a == kPlusInfinity || b == kMinusInfinity) return kPlusInfinity;
  if (a == kMinusInfinity || b == kPlusInfinity) return kMinusInfinity;
  return a - b;
}

std::string DoubleToText(double value, NumberFormat format) {
  if (value == kNotAvailable) return format == NumberFormat::BlankNA ? std::string() : "N/A";
  if (value == kPlusInfinity) return "+Infinity";
  if (value == kMinusInfinity) return "-Infinity";
  if (format != NumberFormat::Numeric) return Significant(value, 15);
  const double magnitude = std::fabs(value);
  // Prints a literal zero, so a tiny negative value shows no sign.
  if (magnitude < 1e-10) return Printed("%.*f", 4, 0.0);
  if (magnitude >= 0.001 && magnitude <= 9999) return Printed("%.*f", 4, value);
  return Printed("%.*E", 4, value);
}

int DecimalExponent(double x) {
  if (x == 0) return 0;
  // The small addend lifts a logarithm that lands just under a whole number, such as
  // 2.9999999999999996 for 1000, which floor would take down to 2.
  return static_cast<int>(std::floor(std::log10(std::fabs(x)) + 1e-15));
}

bool NeedsExponent(double value) {
  const double magnitude = std::fabs(value);
  return magnitude != 0 && (magnitude >= 1e9 || magnitude < 1e-4);
}

namespace {

// "0." and that many zeros; "0" alone for none.
std::string Decimals(int count) { return count > 0 ? "0." + std::string(static_cast<std::size_t>(count), '0') : "0"; }

}  // namespace

// The decimals follow from the exponent: 0.01234 with 3 digits has exponent -2, and -2 - 3 + 1 =
// -4 asks for four decimals, 0.0123. A positive result means that the integer digits already
// suffice, and min turns it into none.
std::string FormatSignificant(double value, int digits) {
  if (NeedsExponent(value))
    return FormatPattern(value, "0." + std::string(static_cast<std::size_t>(std::max(digits - 1, 0)), '0') + "E+00");
  return FormatPattern(value, Decimals(-std::min(DecimalExponent(value) - digits + 1, 0)));
}

std::string FormatSignificantRelative(double value, double reference, int digits) {
  const int own = DecimalExponent(value);
  // For 120 against 0.1 with 2 digits: 2 + 2 - (-1) = 5 digits, hence two decimals and 120.00.
  // `digits` must not exceed 10, since clamp needs its lower bound no greater than its upper one.
  const int counted = std::clamp(own + digits - DecimalExponent(reference), digits, 10);
  if (NeedsExponent(value))
    return FormatPattern(value, "0." + std::string(static_cast<std::size_t>(std::max(digits - 1, 0)), '0') +
                                    std::string(static_cast<std::size_t>(counted - digits), '#') + "E+00");
  return FormatPattern(value, Decimals(-std::min(own - counted + 1, 0)));
}

// Only zeros behind a decimal separator may go, so "100" is returned as it is. The exponent is set
// aside first, because its own zeros count: "1.50E+10" is cut as "1.50" and gets "E+10" back.
std::string WithoutTrailingZeros(const std::string& shown) {
  const std::string& decimal = Separators().DecimalSeparator;
  const std::size_t point = shown.find(decimal);
  if (point == std::string::npos) return shown;
  const std::size_t exponent = shown.find('E', point);
  std::string mantissa = shown.substr(0, exponent);
  while (mantissa.size() > point + decimal.size() && mantissa.back() == '0') mantissa.pop_back();
  if (mantissa.size() == point + decimal.size()) mantissa.resize(point);
  return mantissa + (exponent == std::string::npos ? std::string() : shown.substr(exponent));
}

std::string FormatNumber(double value, int mode, double scale, int digits) {
  if (IsSpecialValue(value)) return DoubleToText(value);
  // Here scale is a count of decimals, rounded and held between 0 and 30, whereas mode 2 takes it
  // as the reference value.
  const auto fixed = [scale] {
    return "0." + std::string(static_cast<std::size_t>(std::clamp(static_cast<int>(std::lround(scale)), 0, 30)), '0');
  };
  switch (mode) {
    case 0: return Significant(value, 15);
    case 1: return FormatSignificant(value, digits);
    case 2: return FormatSignificantRelative(value, scale, digits);
    case 3: return FormatPattern(value, fixed());
    case 4: return FormatPattern(value, fixed() + "%");
    default: return {};
  }
}

}  // namespace vxkmodel
