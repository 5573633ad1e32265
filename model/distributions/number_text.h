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
// regard to case); a number in the user's syntax gives its value; a date or a time in the user's or the ISO
// form its serial number (days since 30 December 1899, the time as a fraction of a day). Anything else, an
// empty text or one with blanks around it too, gives false and 1.01E+300.
bool TextToDouble(const std::string& text, double& value);

enum class NumberFormat {
  Numeric,         // 0.0000 between 0.001 and 9999, else 0.0000E+00; below 1E-10 as 0.0000
  GeneralNumber,   // full precision (15 significant digits), as the plain conversion
  BlankNA          // full precision, and an empty text for not available
};
std::string DoubleToText(double value, NumberFormat format = NumberFormat::Numeric);
// The same by the format's text: "Numeric" and "MinimalNumeric" (the shorter of the plain conversion and
// "0.0000" between 0.001 and 9999, "0" below 1E-10), "CStr" (the plain conversion), "BLANK N/A" in any case
// (the plain conversion, empty for not available), or a pattern: "0" a digit, "#" a digit when needed, "." the
// decimal separator, "," thousands grouped, "E+00" or "E-00" an exponent, a final "%" a percentage.
std::string DoubleToText(double value, const std::string& format);
// The value formatted with a pattern as above; rounded to the digits shown.
std::string FormatPattern(double value, const std::string& pattern);

// a - b where the special values count: not available with either, infinity less infinity not available,
// an infinity otherwise its own.
double Subtract(double a, double b);

// Display modes: 0 the plain conversion; 1 `digits` significant digits (FormatSignificant); 2 significant digits
// counted against `scale` (FormatSignificantRelative); 3 `scale` fixed decimals, a trailing point for none ("3.");
// 4 percent with `scale` decimals. Another mode gives an empty text.
std::string FormatNumber(double value, int mode, double scale, int digits);
// A number shown as above without the zeros that end its decimals, nor a point left alone: the parameters of
// a distribution written from their values ("10.0000" is 10, "1.50E+10" 1.5E+10).
std::string WithoutTrailingZeros(const std::string& shown);
// Whether a number is shown with an exponent: not 0, and at least 1E9 or below 1E-4 in size.
bool NeedsExponent(double value);
// `digits` significant digits, trailing zeros kept (0.5 with 3 is 0.500, 1.5E10 is 1.50E+10); a number with more
// integer digits than that shows them all (123456 with 3 is 123456).
std::string FormatSignificant(double value, int digits);
// The value with the precision that `digits` significant digits give the reference: its own exponent plus
// `digits` less the reference's, from `digits` to 10 digits (120 against 0.1 with 2 is 120.00).
std::string FormatSignificantRelative(double value, double reference, int digits);

// Int(log10(|x|) + 1E-15); 0 for 0.
int DecimalExponent(double x);

}  // namespace vxkmodel
