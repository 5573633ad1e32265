/*
 * Builds the text of a number from the digits and exponent that std::to_chars gives, so the
 * caller's separator is the one thing that varies. Small whole numbers take a short path; the rest
 * are laid out in plain or exponent form and lose trailing zeros.
 */
#include "functionlist/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>

namespace vxk::functionlist {
namespace {

constexpr int kSignificantDigits = 10;

// Removes trailing zeros after the separator, then the separator when nothing is left after it.
void TrimFraction(std::string& text, std::size_t separatorPos) {
  while (text.size() > separatorPos + 1 && text.back() == '0') text.pop_back();
  if (text.size() == separatorPos + 1) text.pop_back();
}

}  // namespace

std::string FormatNumberText(double value, char decimalSeparator) {
  if (!std::isfinite(value)) return std::isnan(value) ? "NaN" : (value < 0 ? "-Inf" : "Inf");
  // The range test must come before the cast, which is undefined outside int32. 3e12 is whole but
  // too large, so it goes on to the digit path.
  if (value == std::trunc(value) && value >= -2147483648.0 && value <= 2147483647.0)
    return std::to_string(static_cast<int32_t>(value));

  // Ten significant digits and the decimal exponent, as "d.ddddddddde[+-]x" in the C locale.
  char scientific[32];
  // Nine decimals plus the leading digit make ten: 0.25 gives "2.500000000e-01", so digits is
  // "2500000000", exponent -1 and point 0.
  auto [end, error] = std::to_chars(scientific, scientific + sizeof scientific, std::fabs(value),
                                    std::chars_format::scientific, kSignificantDigits - 1);
  if (error != std::errc()) return "0";
  std::string_view form(scientific, static_cast<std::size_t>(end - scientific));
  std::size_t exponentPos = form.find('e');
  std::string digits;
  for (char c : form.substr(0, exponentPos))
    if (c != '.') digits += c;
  int exponent = 0;
  std::string_view exponentText = form.substr(exponentPos + 1);
  // std::from_chars does not accept a leading plus sign.
  if (!exponentText.empty() && exponentText.front() == '+') exponentText.remove_prefix(1);
  std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
  int point = exponent + 1;  // digits before the decimal point

  std::string text = value < 0 ? "-" : "";
  // Plain form covers point 0 to 10: 12.5 has point 2, while 0.05 has point -1 and becomes "5E-2".
  if (point >= 0 && point <= kSignificantDigits) {
    text += point == 0 ? std::string("0") : digits.substr(0, static_cast<std::size_t>(point));
    // At point 10 all digits stand before the separator, so 3000000000 gets none.
    if (point < kSignificantDigits) {
      std::size_t separatorPos = text.size();
      text += decimalSeparator;
      text += digits.substr(static_cast<std::size_t>(point));
      TrimFraction(text, separatorPos);
    }
    return text;
  }
  text += digits.front();
  std::size_t separatorPos = text.size();
  text += decimalSeparator;
  text += digits.substr(1);
  TrimFraction(text, separatorPos);
  text += 'E';
  text += std::to_string(point - 1);
  return text;
}

}  // namespace vxk::functionlist
