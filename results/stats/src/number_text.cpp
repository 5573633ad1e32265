/*
 * Turns numbers into text and text into numbers, using the decimal and thousands separators given
 * to the constructor. All number output goes through GeneralText. On the way in, localeNumber is
 * the strict reader that wants the whole text to be one number; parseNumberText removes decoration
 * before calling it, entryNumber turns its failure into an empty result, and textToDouble falls
 * back on LeadingNumber, which takes whatever number the text begins with.
 */
#include "vxkrslts/stats/number_text.h"

#include <QDate>
#include <QLocale>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "text_utilities.h"

namespace vxkrslts {
namespace {

constexpr int kSingleDigits = 7;

// The text of a value with at most `digits` significant digits, in the host's general number form.
std::string GeneralText(double value, int digits, std::string_view decimal) {
  // errorMarkerText compares against exactly this text, so the two must change together.
  if (std::isnan(value)) return "-1" + std::string(decimal) + "#QNAN";
  if (std::isinf(value)) return (value < 0 ? "-1" : "1") + std::string(decimal) + "#INF";
  // Negative zero ends here as well and is written without a sign.
  if (value == 0) return "0";
  // As printf's "%.*e" writes it (d.ddddde±xx), without printf's cost: a live update writes many of these. A
  // Double that is exactly a Single came from the results store (a percentile, a statistic): it shows the
  // fewest digits that read back as that Single, not the binary expansion the Double's digits would spell.
  char buffer[64];
  const auto single = static_cast<float>(value);
  // For 0.1F held in a Double this gives "0.1" and not "0.100000001490116". With 7 digits the test
  // is false, so singleText rounds to 7 digits.
  const bool fromSingle = digits > kSingleDigits && std::isfinite(single) && static_cast<double>(single) == value;
  const auto written =
      fromSingle ? std::to_chars(buffer, buffer + sizeof buffer - 1, std::fabs(single), std::chars_format::scientific)
                 : std::to_chars(buffer, buffer + sizeof buffer - 1, std::fabs(value), std::chars_format::scientific,
                                 digits - 1);
  *written.ptr = '\0';
  const std::string scientific = buffer;
  const std::size_t e = scientific.find('e');
  // "d.ddde±xx", or "de±xx" for the one digit of a Single's shortest form.
  std::string significant = scientific.substr(0, 1) + (e > 1 ? scientific.substr(2, e - 2) : std::string());
  while (significant.size() > 1 && significant.back() == '0') significant.pop_back();
  // atoi takes the sign and leading zeros of the exponent in its stride: "e-03" gives -3.
  const int exponent = std::atoi(scientific.c_str() + e + 1);
  const int count = static_cast<int>(significant.size());
  std::string text;
  // Exponent form when the plain form needs more digits than the value has, or for very small values.
  if (exponent >= digits || exponent < -5 || (exponent < 0 && -exponent - 1 + count > digits)) {
    // At 7 digits 12345678 has exponent 7 and becomes "1.234568E+07". The exponent gets at least
    // two digits, which tidyNumberText counts on when it reads the last two or three characters.
    text = significant.substr(0, 1);
    if (count > 1) text += std::string(decimal) + significant.substr(1);
    const int magnitude = std::abs(exponent);
    text += exponent < 0 ? "E-" : "E+";
    if (magnitude < 10) text += '0';
    text += std::to_string(magnitude);
  } else if (exponent < 0) {
    // For 1.2e-3 two zeros go between the separator and "12", which makes "0.0012".
    text = "0" + std::string(decimal) + std::string(static_cast<std::size_t>(-exponent - 1), '0') + significant;
  } else if (count <= exponent + 1) {
    // No digits are left for a fraction: 1.2e3 has the digits "12" and gets two zeros, which makes
    // "1200".
    text = significant + std::string(static_cast<std::size_t>(exponent + 1 - count), '0');
  } else {
    const auto whole = static_cast<std::size_t>(exponent + 1);
    text = significant.substr(0, whole) + std::string(decimal) + significant.substr(whole);
  }
  return value < 0 ? "-" + text : text;
}

}  // namespace

// An empty decimal separator means a point, and an empty thousands separator becomes whichever of
// point and comma the decimal one does not use. The second initializer reads decimal_, so that
// member has to be declared before thousands_.
NumberTexts::NumberTexts(std::string decimalSeparator, std::string thousandsSeparator)
    : decimal_(decimalSeparator.empty() ? "." : std::move(decimalSeparator)),
      thousands_(!thousandsSeparator.empty() ? std::move(thousandsSeparator)
                 : decimal_ == ","           ? "."
                                             : ",") {}

std::string NumberTexts::singleText(float value) const { return GeneralText(value, kSingleDigits, decimal_); }

std::string NumberTexts::doubleText(double value) const { return GeneralText(value, 15, decimal_); }

// Day 0 is 30 December 1899, so 2 is 1 January 1900. Taking the floor drops the time of day, also
// for negative values. Values that are not finite or lie more than 3 million days away are written
// as numbers, which also keeps the conversion to an integer in range.
std::string NumberTexts::shortDateText(double value) const {
  if (!std::isfinite(value) || std::fabs(value) > 3e6) return singleText(static_cast<float>(value));
  const QDate date = QDate(1899, 12, 30).addDays(static_cast<qint64>(std::floor(value)));
  return QLocale().toString(date, QLocale::ShortFormat).toStdString();
}

std::string NumberTexts::errorMarkerText(const std::string& text) const {
  return text == "-1" + decimal_ + "#QNAN" ? "Error!" : text;
}

std::string NumberTexts::tidyNumberText(std::string text) const {
  const std::size_t point = text.find('.');
  const std::size_t e = text.find('E');
  if (point != std::string::npos && e == std::string::npos && text.size() - point - 1 > 3)
    text = FormatDecimals(3, text, decimal_);
  if (point != std::string::npos && e != std::string::npos) {
    std::string mantissa = text.substr(0, e);
    const std::size_t mantissaPoint = mantissa.find('.');
    if (mantissaPoint != std::string::npos && mantissa.size() - mantissaPoint - 1 > 3)
      mantissa = FormatDecimals(3, mantissa, decimal_);
    text = mantissa + text.substr(e);
    // Exponents below 5 in size are written out in full: "1.5E-03" has "03" as its last two
    // characters and "-03" as its last three, so the value is 0.0015 and the text becomes ".0015".
    if (text.size() >= 3 && LeadingNumber(text.substr(text.size() - 2)) < 5) {
      const double value = LeadingNumber(mantissa) * std::pow(10.0, LeadingNumber(text.substr(text.size() - 3)));
      std::string written = GeneralText(value, 15, ".");
      // Written out without a leading zero before the point.
      if (written.starts_with("0."))
        written.erase(0, 1);
      else if (written.starts_with("-0."))
        written.erase(1, 1);
      text = written;
    }
  }
  if (text.size() >= 3 && text.starts_with("-+")) text.erase(1, 1);
  return text;
}

// Succeeds only when the whole text, apart from blanks around it, is one number; value means
// nothing after a false result. The text is first rewritten with a point and without thousands
// separators, so "1,234.5" is read as 1234.5 when the separators are comma and point.
bool NumberTexts::localeNumber(std::string_view text, double& value) const {
  std::string plain;
  const std::size_t first = text.find_first_not_of(' ');
  const std::size_t last = text.find_last_not_of(' ');
  if (first == std::string_view::npos) return false;
  text = text.substr(first, last - first + 1);
  for (std::size_t i = 0; i < text.size();) {
    if (text.substr(i).starts_with(decimal_)) {
      plain += '.';
      i += decimal_.size();
    } else if (!thousands_.empty() && text.substr(i).starts_with(thousands_)) {
      // Thousands separators are dropped wherever they stand; the size of the groups is not
      // checked.
      i += thousands_.size();
    } else if (text[i] == '.' || text[i] == ',') {
      return false;
    } else {
      plain += text[i++];
    }
  }
  std::string_view digits = plain;
  // std::from_chars does not accept a leading plus sign, so it is taken off here.
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty() || digits.front() == '+') return false;
  // The first character after a minus sign must be a digit or a point. This keeps out "inf" and
  // "nan", which std::from_chars would read as numbers.
  const char lead = digits.front() == '-' && digits.size() > 1 ? digits[1] : digits.front();
  if (!(std::isdigit(static_cast<unsigned char>(lead)) || lead == '.')) return false;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return error == std::errc() && end == digits.data() + digits.size();
}

// Keeps only characters that can belong to a number, so "$17.5%" gives 17.5, not 0.175, and "(23)"
// gives 23. The letter e is kept from words too: "ten 5" becomes "e5" and throws.
double NumberTexts::parseNumberText(std::string_view text) const {
  std::string kept;
  for (const char c : text)
    if ((c >= '0' && c <= '9') || c == decimal_.front() || c == '-' || c == '+' || c == 'e' || c == 'E') kept += c;
  // Text with nothing left to read, such as "abc", counts as 0 and not as an error. This is why
  // entryNumber looks for a digit before it calls this method.
  if (kept.empty() || kept == decimal_) return 0;
  double value = 0;
  if (!localeNumber(kept, value)) throw NumberTextError("\"" + std::string(text) + "\" is not a number");
  return value;
}

std::optional<double> NumberTexts::entryNumber(std::string_view text) const {
  if (std::ranges::none_of(text, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  try {
    return parseNumberText(text);
  } catch (const NumberTextError&) {
    return std::nullopt;
  }
}

// A text like "12 apples" fails the strict reading and then gives 12.
double NumberTexts::textToDouble(std::string_view text) const {
  double value = 0;
  return localeNumber(text, value) ? value : LeadingNumber(text);
}

// Reads the number at the start and ignores what follows: "-3.5abc" gives -3.5. Only the point
// counts as decimal sign here, whatever the separators in use. Text that does not begin with a
// number, or whose number is out of range, gives 0.
double LeadingNumber(std::string_view text) {
  // For a blank text the search returns npos; the minimum turns that into the text's length, so
  // that it simply becomes empty.
  text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text.front())) || text.front() == '.')) return 0;
  double value = 0;
  if (std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc()) return 0;
  return negative ? -value : value;
}

}  // namespace vxkrslts
