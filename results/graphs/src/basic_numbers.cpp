/*
 * Number and text conversions for the graphs' labels: rounding halves to the even neighbour,
 * number texts without a leading zero, and a parser that reads the start of a text. The text
 * functions share one formatter, and their results carry a space in place of a plus sign, so
 * callers that join them to other text run LTrim first.
 */
#include "vxkrslts/graphs/basic_numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace vxkrslts::graphs {
namespace {

std::string shortText(double x, int digits) {
  if (x == 0) return " 0";
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*G", digits, x);
  std::string text = buffer;
  // "1.5E+20" keeps its exponent; "0.25" loses its leading zero.
  if (text.rfind("0.", 0) == 0) text.erase(0, 1);
  if (text.rfind("-0.", 0) == 0) text.erase(1, 1);
  // The exponent digits start two characters after the E, behind the sign, which is put back from
  // text[e + 1].
  if (const auto e = text.find('E'); e != std::string::npos) {
    // Two-digit exponents at least, as "%G" writes them; no zeros of padding beyond that.
    std::string mantissa = text.substr(0, e), exponent = text.substr(e + 2);
    while (exponent.size() > 2 && exponent[0] == '0') exponent.erase(0, 1);
    text = mantissa + "E" + text[e + 1] + exponent;
  }
  return x < 0 ? text : " " + text;
}

}  // namespace

double Int(double x) { return std::floor(x); }
double Fix(double x) { return std::trunc(x); }

// Under the default rounding mode halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4. The
// value must fit the integer type.
int32_t CLng(double x) { return static_cast<int32_t>(std::nearbyint(x)); }
int16_t CInt(double x) { return static_cast<int16_t>(std::nearbyint(x)); }

double Round(double x, int decimals) {
  const double scale = std::pow(10.0, decimals);
  return std::nearbyint(x * scale) / scale;
}

std::string Str(double x) { return shortText(x, 15); }
std::string StrSingle(float x) { return shortText(x, 7); }

std::string ShortestStr(float x) {
  if (!std::isfinite(x)) return Str(x);
  // The Single's shortest digits, as a Double: its fifteen digits are those digits and zeros, which Str drops.
  char digits[32];
  // Going through the shortest text turns 0.1f into 0.1 and so " .1"; widened directly it would
  // print as " .100000001490116".
  const auto written = std::to_chars(digits, digits + sizeof digits, x, std::chars_format::scientific);
  double shortest = 0;
  std::from_chars(digits, written.ptr, shortest);
  return Str(shortest);
}

std::string LTrim(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string() : std::string(text.substr(first));
}

double Val(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return 0;
  text.remove_prefix(first);
  bool negative = false;
  // from_chars accepts no plus sign, so the sign is taken off first.
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Trailing text is ignored ("12abc" gives 12); no number at all, or one out of range, gives 0.
  if (error != std::errc()) return 0;
  return negative ? -value : value;
}

}  // namespace vxkrslts::graphs
