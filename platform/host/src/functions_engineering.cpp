// Engineering functions of the analysis add-ins: number bases (10 digits, negatives as ten-digit
// two's complement), CONVERT, DELTA, GESTEP, ERF, ERFC and the Bessel functions.
#include <boost/math/special_functions/bessel.hpp>
#include <boost/math/special_functions/erf.hpp>
#include <cmath>

#include "function_support.h"
#include "math_policy.h"
#include "text_util.h"

namespace vexa::host {

namespace {

// Ten digits of a base hold 10 * bitsPerDigit bits: 10 for binary, 30 for octal, 40 for hex. Both
// the sign rule and the range checks rest on that product, so radix must stay equal to
// 2^bitsPerDigit.
struct Base {
  const char* name;
  int radix;
  int bitsPerDigit;
};
// These live at namespace scope because the conversion lambdas keep pointers to them long after
// registration has ended.
constexpr Base kBinary{"BIN", 2, 1}, kOctal{"OCT", 8, 3}, kHex{"HEX", 16, 4};

// A number written in `base` (up to ten digits; ten with the top bit set are negative).
std::optional<ErrorCode> readBase(const Value& value, const Base& base, int64_t& number) {
  if (value.isError()) return value.error();
  if (value.isBoolean()) return ErrorCode::Value;
  // A numeric cell is read by its decimal digits, so the number 101 given to BIN2DEC means binary
  // 101, or 5. A value that is neither number nor text becomes empty text, which passes through
  // the loop and yields 0.
  std::string text = value.isNumber() ? toText(value) : std::string(value.isText() ? value.text() : "");
  // The length limit also keeps the accumulation below from overflowing: ten hex digits stay under
  // 2^40.
  if (text.size() > 10) return ErrorCode::Num;
  number = 0;
  for (char c : text) {
    // Letters count in either case, and 99 exceeds the largest radix, so a minus sign, a decimal
    // point or a space ends in Num just as a digit too large for the base does.
    int digit = isDigit(c) ? c - '0' : isLetter(c) ? upperAscii(c) - 'A' + 10 : 99;
    if (digit >= base.radix) return ErrorCode::Num;
    number = number * base.radix + digit;
  }
  // Nine digits cannot reach range / 2, so a shorter number stays positive. Binary 1111111111 is
  // 1023, at least 512, and becomes 1023 - 1024 = -1, while 111111111 stays 511.
  int64_t range = int64_t(1) << (10 * base.bitsPerDigit);
  if (number >= range / 2) number -= range;
  return std::nullopt;
}

// A number in `base`, padded to `places` digits; negatives are ten digits of two's complement.
Value writeBase(int64_t number, const Base& base, Args args, size_t placesArg) {
  int64_t range = int64_t(1) << (10 * base.bitsPerDigit);
  // Binary accepts -512 to 511. The check must come before the shift by range, which yields a
  // valid two's complement pattern just for numbers inside these limits.
  if (number < -range / 2 || number >= range / 2) return Value(ErrorCode::Num);
  uint64_t digits = number < 0 ? uint64_t(number + range) : uint64_t(number);
  std::string text;
  // The digits come out lowest first and are inserted at the front. Testing after the body lets
  // zero produce "0" instead of empty text.
  do {
    text.insert(text.begin(), "0123456789ABCDEF"[digits % uint64_t(base.radix)]);
    digits /= uint64_t(base.radix);
  } while (digits > 0);
  // A negative number already has ten digits because its top bit is set, so `places` is not even
  // read for it, and an error in that argument goes unreported.
  if (number >= 0 && present(args, placesArg)) {
    double places;
    if (auto e = numberArg(args[placesArg], places)) return Value(*e);
    places = std::trunc(places);
    // Padding must not cut digits off: 5 in binary with 8 places gives 00000101, but with 2 places
    // gives Num. This check also keeps the unsigned subtraction below from wrapping.
    if (places < double(text.size()) || places > 10) return Value(ErrorCode::Num);
    text.insert(0, size_t(places) - text.size(), '0');
  }
  return Value(text);
}

// A null `to` stands for decimal, which returns a number and takes no `places` argument; the other
// targets return text. `from` is captured as a copy but `to` as a pointer, so `to` must outlive
// the returned function.
FunctionSpec convertBase(const Base& from, const Base* to) {
  std::string name = std::string(from.name) + "2" + (to ? to->name : "DEC");
  return {std::move(name),
          [from, to](CallContext&, Args args) -> Value {
            int64_t n;
            if (auto e = readBase(args[0], from, n)) return Value(*e);
            if (!to) return Value(double(n));
            return writeBase(n, *to, args, 1);
          },
          1, to ? 2 : 1};
}

// The fraction is dropped toward zero before writing, so -1.9 is written as -1.
FunctionSpec fromDecimal(const Base& to) {
  return {std::string("DEC2") + to.name,
          [to](CallContext&, Args args) -> Value {
            double x;
            if (auto e = numberArg(args[0], x)) return Value(*e);
            return writeBase(int64_t(std::trunc(x)), to, args, 1);
          },
          1, 2};
}

// A Bessel function of x and integer order n >= 0.
FunctionSpec bessel(std::string name, double (*f)(double n, double x), bool positiveX) {
  return {std::move(name),
          [f, positiveX](CallContext&, Args args) -> Value {
            double x, n;
            // The worksheet passes x first and the order second, the reverse of the parameters of
            // `f`.
            if (auto e = numberArgs(args, x, n)) return Value(*e);
            // Truncating before the sign test lets an order of -0.5 through as 0, and 2.9 means
            // order 2.
            n = std::trunc(n);
            if (n < 0 || (positiveX && x <= 0)) return Value(ErrorCode::Num);
            return numberResult(f(n, x));
          },
          2, 2};
}

// CONVERT's units: a group (quantities convert only within one), the size in the group's base unit,
// and whether metric prefixes apply. Temperatures are converted apart (their scales are offset). The
// sizes are the add-in's own (1 lbm = 453.592309748811 g, 1 atm = 101324.996583 Pa ...), not today's
// exact definitions, so that models get the results they were built with.
struct Unit {
  // Names are matched exactly, case included. `size` is the factor that turns one of this unit
  // into the group's base unit.
  const char* name;
  int group;
  double size;
  bool prefixes;
};

// clang-format off
constexpr Unit kUnits[] = {
    // mass, in grams
    {"g", 0, 1, true}, {"sg", 0, 14593.842418928754, false}, {"lbm", 0, 453.592309748811, false},
    {"u", 0, 1.66054010395313e-24, true}, {"ozm", 0, 28.34951520797321, false},
    // length, in metres
    {"m", 1, 1, true}, {"mi", 1, 1609.344, false}, {"Nmi", 1, 1852, false}, {"in", 1, 0.0254, false},
    {"ft", 1, 0.3048, false}, {"yd", 1, 0.9144, false}, {"ang", 1, 1e-10, true}, {"Pica", 1, 0.0254 / 72, false},
    // time, in seconds
    {"yr", 2, 31557600, false}, {"day", 2, 86400, false}, {"hr", 2, 3600, false}, {"mn", 2, 60, false},
    {"sec", 2, 1, true},
    // pressure, in pascals
    {"Pa", 3, 1, true}, {"atm", 3, 101324.996583, true}, {"mmHg", 3, 101324.996583 / 760, true},
    // force, in newtons
    {"N", 4, 1, true}, {"dyn", 4, 1e-5, true}, {"lbf", 4, 4.448222, false},
    // energy, in joules
    {"J", 5, 1, true}, {"e", 5, 1e-7, true}, {"c", 5, 4.18399101363671, true}, {"cal", 5, 4.18679484613929, true},
    {"eV", 5, 1.60219000146921e-19, true}, {"ev", 5, 1.60219000146921e-19, true}, {"flb", 5, 0.0421400003236423, false},
    {"Wh", 5, 3600, true}, {"BTU", 5, 1055.05813786749, false}, {"HPh", 5, 2684519.717051621, false},
    // power, in watts
    {"W", 6, 1, true}, {"HP", 6, 745.699921403228, false},
    // magnetism, in teslas
    {"T", 7, 1, true}, {"ga", 7, 1e-4, true},
    // volume, in litres
    {"l", 8, 1, true}, {"tsp", 8, 0.00492892159375, false}, {"tbs", 8, 0.01478676478125, false},
    {"oz", 8, 0.0295735295625, false}, {"cup", 8, 0.2365882365, false}, {"pt", 8, 0.473176473, false},
    {"us_pt", 8, 0.473176473, false}, {"uk_pt", 8, 0.56826125, false}, {"qt", 8, 0.946352946, false},
    {"gal", 8, 3.785411784, false},
};
// clang-format on

constexpr std::pair<char, double> kPrefixes[] = {{'Y', 1e24},  {'Z', 1e21},  {'E', 1e18},  {'P', 1e15},  {'T', 1e12},
                                                 {'G', 1e9},   {'M', 1e6},   {'k', 1e3},   {'h', 1e2},   {'e', 1e1},
                                                 {'d', 1e-1},  {'c', 1e-2},  {'m', 1e-3},  {'u', 1e-6},  {'n', 1e-9},
                                                 {'p', 1e-12}, {'f', 1e-15}, {'a', 1e-18}, {'z', 1e-21}, {'y', 1e-24}};

// Must differ from the groups in kUnits, which run from 0 to 8; a new group there cannot take 9.
constexpr int kTemperature = 9;

// The unit named (with a metric prefix where allowed); the temperature scales are group 9 with sizes
// 0 (C), 1 (F), 2 (K).
bool findUnit(std::string_view name, int& group, double& size) {
  // Temperatures are matched before the table and take no prefix, since a factor has no meaning on
  // an offset scale.
  for (std::string_view scale : {"C", "F", "K"}) {
    if (name == scale || (scale == "C" && name == "cel") || (scale == "F" && name == "fah") ||
        (scale == "K" && name == "kel")) {
      group = kTemperature;
      // Here `size` carries a scale number, not a factor, so a caller has to check for
      // kTemperature before multiplying by it.
      size = scale == "C" ? 0 : scale == "F" ? 1 : 2;
      return true;
    }
  }
  // A plain name wins over a reading as prefix plus unit.
  for (const Unit& unit : kUnits)
    if (name == unit.name) return group = unit.group, size = unit.size, true;
  // A prefix is one letter and needs a unit after it; the length test also keeps front() off an
  // empty name. "km" splits into k and m, giving 1 * 1000, while "kft" fails because feet take no
  // prefix.
  if (name.size() > 1)
    for (auto [prefix, factor] : kPrefixes)
      if (name.front() == prefix)
        for (const Unit& unit : kUnits)
          if (unit.prefixes && name.substr(1) == unit.name) return group = unit.group, size = unit.size * factor, true;
  return false;
}

// Kelvin is the meeting point, so each scale needs one formula in and one out. 212 F gives 180 * 5
// / 9 + 273.15 = 373.15.
double toKelvin(double x, int scale) { return scale == 0 ? x + 273.15 : scale == 1 ? (x - 32) * 5 / 9 + 273.15 : x; }
// The exact reverse of toKelvin, with the offset removed before scaling: 273.15 K becomes 0 * 9 /
// 5 + 32 = 32 F.
double fromKelvin(double k, int scale) { return scale == 0 ? k - 273.15 : scale == 1 ? (k - 273.15) * 9 / 5 + 32 : k; }

}  // namespace

// Appends to `out` without clearing it, so other function groups can share the list.
void addEngineeringFunctions(std::vector<FunctionSpec>& out) {
  // Each base adds four functions: to decimal, to the two other bases, and from decimal, twelve in
  // total. The loop variables hold addresses of the constants themselves, so capturing them is
  // sound after the loop ends.
  for (const Base* from : {&kBinary, &kOctal, &kHex}) {
    out.push_back(convertBase(*from, nullptr));
    for (const Base* to : {&kBinary, &kOctal, &kHex})
      if (to != from) out.push_back(convertBase(*from, to));
    out.push_back(fromDecimal(*from));
  }
  out.push_back({"CONVERT",
                 [](CallContext&, Args args) -> Value {
                   double x;
                   std::string from, to;
                   if (auto e = numberArg(args[0], x)) return Value(*e);
                   if (auto e = textArg(args[1], from)) return Value(*e);
                   if (auto e = textArg(args[2], to)) return Value(*e);
                   int fromGroup, toGroup;
                   double fromSize, toSize;
                   // An unknown unit and a pair from different groups both give NA. The groups and
                   // sizes are set just when findUnit succeeds, so the comparison has to stay
                   // last.
                   if (!findUnit(from, fromGroup, fromSize) || !findUnit(to, toGroup, toSize) || fromGroup != toGroup)
                     return Value(ErrorCode::NA);
                   if (fromGroup == kTemperature)
                     return numberResult(fromKelvin(toKelvin(x, int(fromSize)), int(toSize)));
                   // The base unit cancels out: 1 mi to km is 1 * 1609.344 / 1000 = 1.609344.
                   return numberResult(x * fromSize / toSize);
                 },
                 3, 3});
  // The comparison is exact, with no tolerance, so 0.1 + 0.2 against 0.3 gives 0. A missing second
  // number counts as 0.
  out.push_back({"DELTA",
                 [](CallContext&, Args args) -> Value {
                   double a, b;
                   if (auto e = numberArg(args[0], a)) return Value(*e);
                   if (auto e = numberArg(args, 1, b, 0)) return Value(*e);
                   return Value(a == b ? 1.0 : 0.0);
                 },
                 1, 2});
  // Reaching the step counts as passing it, so x equal to `step` gives 1.
  out.push_back({"GESTEP",
                 [](CallContext&, Args args) -> Value {
                   double x, step;
                   if (auto e = numberArg(args[0], x)) return Value(*e);
                   if (auto e = numberArg(args, 1, step, 0)) return Value(*e);
                   return Value(x >= step ? 1.0 : 0.0);
                 },
                 1, 2});
  out.push_back({"ERF",
                 [](CallContext&, Args args) -> Value {
                   double lower, upper;
                   if (auto e = numberArg(args[0], lower)) return Value(*e);
                   // With one argument the integral runs from 0 to that value, so the argument
                   // named `lower` is then really the upper limit.
                   if (!present(args, 1)) return numberResult(boost::math::erf(lower, MathPolicy()));
                   if (auto e = numberArg(args[1], upper)) return Value(*e);
                   // Limits in reverse order give the same size with the opposite sign.
                   return numberResult(boost::math::erf(upper, MathPolicy()) - boost::math::erf(lower, MathPolicy()));
                 },
                 1, 2});
  out.push_back({"ERFC",
                 [](CallContext&, Args args) -> Value {
                   double x;
                   if (auto e = numberArg(args[0], x)) return Value(*e);
                   // Computed directly, not as 1 - erf(x), which would round to 0 for large x: at
                   // x = 10 the result is about 2e-45.
                   return numberResult(boost::math::erfc(x, MathPolicy()));
                 },
                 1, 1});
  out.push_back(bessel(
      "BESSELJ", [](double n, double x) { return boost::math::cyl_bessel_j(n, x, MathPolicy()); }, false));
  out.push_back(bessel(
      "BESSELI", [](double n, double x) { return boost::math::cyl_bessel_i(n, x, MathPolicy()); }, false));
  // K and Y grow without bound as x nears 0, so `true` makes x <= 0 return Num before Boost is
  // called.
  out.push_back(bessel(
      "BESSELK", [](double n, double x) { return boost::math::cyl_bessel_k(n, x, MathPolicy()); }, true));
  out.push_back(bessel(
      "BESSELY", [](double n, double x) { return boost::math::cyl_neumann(n, x, MathPolicy()); }, true));
}

}  // namespace vexa::host
