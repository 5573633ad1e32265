// Numbers as the model program's windows and files show them: the three special values (1.01E+300 not
// available, ±1E+300 the infinities) keep their texts, and numbers use the user's decimal separator.
#pragma once

#include <string>

namespace vxkmodel {

inline constexpr double kNotAvailable = 1.01e300;
inline constexpr double kPlusInfinity = 1e300;
inline constexpr double kMinusInfinity = -1e300;

bool IsSpecialValue(double value);

// "N/A", "#N/A!" and "NA" give 1.01E+300, "+INFINITY" and "INFINITY" 1E+300, "-INFINITY" -1E+300 (without
// regard to case); a number in the user's syntax gives its value. Anything else, an empty text too, gives
// false and 1.01E+300.
bool TextToDouble(const std::string& text, double& value);

enum class NumberFormat {
  Numeric,         // 0.0000 between 0.001 and 9999, else 0.0000E+00; below 1E-10 as 0.0000
  GeneralNumber,   // full precision (15 significant digits), as the plain conversion
  BlankNA          // full precision, and an empty text for not available
};
std::string DoubleToText(double value, NumberFormat format = NumberFormat::Numeric);

// Display modes: 0 the plain conversion; 1 `digits` significant digits; 2 significant digits counted against
// `scale` (the value's decimal exponent plus `digits` less the scale's, from `digits` to 10); 3 `scale` fixed
// decimals; 4 percent with `scale` decimals.
std::string FormatNumber(double value, int mode, double scale, int digits);

// Int(log10(|x|) + 1E-15); 0 for 0.
int DecimalExponent(double x);

}  // namespace vxkmodel
