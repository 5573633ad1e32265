#include "number_text.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "internationalization.h"

namespace vxkmodel {
namespace {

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
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, precision, value);
  std::string text = buffer;
  const std::string& decimal = Separators().DecimalSeparator;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == 'e') text[at] = 'E';
    if (text[at] == '.') {
      text.replace(at, 1, decimal);
      at += decimal.size() - 1;
    }
  }
  // C writes at least two exponent digits with a sign, as the spreadsheet does: nothing more to do.
  return text;
}

std::string Significant(double value, int digits) { return Printed("%.*G", std::clamp(digits, 1, 17), value); }

}  // namespace

bool IsSpecialValue(double value) { return value == kNotAvailable || value == kPlusInfinity || value == kMinusInfinity; }

bool TextToDouble(const std::string& text, double& value) {
  value = kNotAvailable;
  const std::string word = Upper(Trimmed(text));
  if (word == "N/A" || word == "#N/A!" || word == "NA") return true;
  if (word == "+INFINITY" || word == "INFINITY") {
    value = kPlusInfinity;
    return true;
  }
  if (word == "-INFINITY") {
    value = kMinusInfinity;
    return true;
  }
  if (word.empty()) return false;
  // The user's decimal separator becomes the point; other characters that C would take (hex, inf, nan,
  // a thousands separator) make the text no number.
  std::string plain;
  const std::string& decimal = Separators().DecimalSeparator;
  for (std::size_t at = 0; at < word.size();) {
    if (word.compare(at, decimal.size(), decimal) == 0) {
      plain += '.';
      at += decimal.size();
      continue;
    }
    const char c = word[at++];
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == 'E')) return false;
    plain += c;
  }
  char* end = nullptr;
  const double parsed = std::strtod(plain.c_str(), &end);
  if (end == plain.c_str() || *end != '\0' || !std::isfinite(parsed)) return false;
  value = parsed;
  return true;
}

std::string DoubleToText(double value, NumberFormat format) {
  if (value == kNotAvailable) return format == NumberFormat::BlankNA ? std::string() : "N/A";
  if (value == kPlusInfinity) return "+Infinity";
  if (value == kMinusInfinity) return "-Infinity";
  if (format != NumberFormat::Numeric) return Significant(value, 15);
  const double magnitude = std::fabs(value);
  if (magnitude < 1e-10) return Printed("%.*f", 4, 0.0);
  if (magnitude >= 0.001 && magnitude <= 9999) return Printed("%.*f", 4, value);
  return Printed("%.*E", 4, value);
}

int DecimalExponent(double x) {
  if (x == 0) return 0;
  return static_cast<int>(std::floor(std::log10(std::fabs(x)) + 1e-15));
}

std::string FormatNumber(double value, int mode, double scale, int digits) {
  if (IsSpecialValue(value)) return DoubleToText(value);
  switch (mode) {
    case 1:
      return Significant(value, digits);
    case 2: {
      const int counted = DecimalExponent(value) + digits - DecimalExponent(scale);
      return Significant(value, std::clamp(counted, digits, 10));
    }
    case 3:
      return Printed("%.*f", std::clamp(static_cast<int>(scale), 0, 15), value);
    case 4:
      return Printed("%.*f", std::clamp(static_cast<int>(scale), 0, 15), value * 100) + "%";
    default:
      return Significant(value, 15);
  }
}

}  // namespace vxkmodel
