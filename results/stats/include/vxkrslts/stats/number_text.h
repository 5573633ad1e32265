// Numbers as the result windows show them and read them back: the text of a Single or Double with the
// user's decimal separator, the engine's error marker shown as "Error!", shortened texts for percentages,
// and numbers read from what the user types.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vxkrslts {

// Kept characters of an entry that do not form a number ("1-2", a lone "e").
class NumberTextError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

class NumberTexts {
 public:
  // The user's separators, read once at start; "." and "," when the locale gives none.
  explicit NumberTexts(std::string decimalSeparator = ".", std::string thousandsSeparator = "");

  // Up to 7 (Single) or 15 (Double) significant digits, exponent form (1.234568E-02) when the plain form
  // would need more digits; the engine's error marker (a NaN) reads "-1" + separator + "#QNAN". A Double that is
  // exactly a Single (a value of the results store) shows the fewest digits that read back as that Single.
  std::string singleText(float value) const;
  std::string doubleText(double value) const;

  // "Error!" for the error marker's text, any other text unchanged.
  std::string errorMarkerText(const std::string& text) const;
  // At most three decimals; exponents from -4 to +4 written out; "-+" becomes "-".
  std::string tidyNumberText(std::string text) const;
  // Digits, the decimal separator, signs and exponent letters of the entry, read by the locale's rules;
  // 0 when none are left. Throws NumberTextError when they do not form a number.
  double parseNumberText(std::string_view text) const;
  // A number typed into a grid or a field, read as parseNumberText reads it ("$17.5%" 17.5, "(23)" 23);
  // none when the entry holds no digit or its kept characters form no number.
  std::optional<double> entryNumber(std::string_view text) const;
  // The text by the locale's rules, else its leading number read with ".", else 0.
  double textToDouble(std::string_view text) const;

  // The whole text by the locale's rules (its decimal and thousands separators); false when it is no number.
  bool localeNumber(std::string_view text, double& value) const;

  // A date value (days since 30 December 1899, the time of day dropped) in the user's short date form.
  std::string shortDateText(double value) const;

  const std::string& decimalSeparator() const { return decimal_; }

 private:
  std::string decimal_;
  std::string thousands_;
};

// The leading number of a text with "." as the point, blanks skipped; 0 when there is none.
double LeadingNumber(std::string_view text);

}  // namespace vxkrslts
