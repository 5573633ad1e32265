// Engineering functions of the analysis add-ins: number bases (10 digits, negatives as ten-digit
// two's complement), DELTA, GESTEP, ERF, ERFC and the Bessel functions.
#include <boost/math/special_functions/bessel.hpp>
#include <boost/math/special_functions/erf.hpp>
#include <cmath>

#include "function_support.h"
#include "math_policy.h"
#include "text_util.h"

namespace vexa::host {

namespace {

struct Base {
  const char* name;
  int radix;
  int bitsPerDigit;
};
constexpr Base kBinary{"BIN", 2, 1}, kOctal{"OCT", 8, 3}, kHex{"HEX", 16, 4};

// A number written in `base` (up to ten digits; ten with the top bit set are negative).
std::optional<ErrorCode> readBase(const Value& value, const Base& base, int64_t& number) {
  if (value.isError()) return value.error();
  if (value.isBoolean()) return ErrorCode::Value;
  std::string text = value.isNumber() ? toText(value) : std::string(value.isText() ? value.text() : "");
  if (text.size() > 10) return ErrorCode::Num;
  number = 0;
  for (char c : text) {
    int digit = isDigit(c) ? c - '0' : isLetter(c) ? upperAscii(c) - 'A' + 10 : 99;
    if (digit >= base.radix) return ErrorCode::Num;
    number = number * base.radix + digit;
  }
  int64_t range = int64_t(1) << (10 * base.bitsPerDigit);
  if (number >= range / 2) number -= range;
  return std::nullopt;
}

// A number in `base`, padded to `places` digits; negatives are ten digits of two's complement.
Value writeBase(int64_t number, const Base& base, Args args, size_t placesArg) {
  int64_t range = int64_t(1) << (10 * base.bitsPerDigit);
  if (number < -range / 2 || number >= range / 2) return Value(ErrorCode::Num);
  uint64_t digits = number < 0 ? uint64_t(number + range) : uint64_t(number);
  std::string text;
  do {
    text.insert(text.begin(), "0123456789ABCDEF"[digits % uint64_t(base.radix)]);
    digits /= uint64_t(base.radix);
  } while (digits > 0);
  if (number >= 0 && present(args, placesArg)) {
    double places;
    if (auto e = numberArg(args[placesArg], places)) return Value(*e);
    places = std::trunc(places);
    if (places < double(text.size()) || places > 10) return Value(ErrorCode::Num);
    text.insert(0, size_t(places) - text.size(), '0');
  }
  return Value(text);
}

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
            if (auto e = numberArgs(args, x, n)) return Value(*e);
            n = std::trunc(n);
            if (n < 0 || (positiveX && x <= 0)) return Value(ErrorCode::Num);
            return numberResult(f(n, x));
          },
          2, 2};
}

}  // namespace

void addEngineeringFunctions(std::vector<FunctionSpec>& out) {
  for (const Base* from : {&kBinary, &kOctal, &kHex}) {
    out.push_back(convertBase(*from, nullptr));
    for (const Base* to : {&kBinary, &kOctal, &kHex})
      if (to != from) out.push_back(convertBase(*from, to));
    out.push_back(fromDecimal(*from));
  }
  out.push_back({"DELTA",
                 [](CallContext&, Args args) -> Value {
                   double a, b;
                   if (auto e = numberArg(args[0], a)) return Value(*e);
                   if (auto e = numberArg(args, 1, b, 0)) return Value(*e);
                   return Value(a == b ? 1.0 : 0.0);
                 },
                 1, 2});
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
                   if (!present(args, 1)) return numberResult(boost::math::erf(lower, MathPolicy()));
                   if (auto e = numberArg(args[1], upper)) return Value(*e);
                   return numberResult(boost::math::erf(upper, MathPolicy()) - boost::math::erf(lower, MathPolicy()));
                 },
                 1, 2});
  out.push_back({"ERFC",
                 [](CallContext&, Args args) -> Value {
                   double x;
                   if (auto e = numberArg(args[0], x)) return Value(*e);
                   return numberResult(boost::math::erfc(x, MathPolicy()));
                 },
                 1, 1});
  out.push_back(bessel("BESSELJ", [](double n, double x) { return boost::math::cyl_bessel_j(n, x, MathPolicy()); }, false));
  out.push_back(bessel("BESSELI", [](double n, double x) { return boost::math::cyl_bessel_i(n, x, MathPolicy()); }, false));
  out.push_back(bessel("BESSELK", [](double n, double x) { return boost::math::cyl_bessel_k(n, x, MathPolicy()); }, true));
  out.push_back(bessel("BESSELY", [](double n, double x) { return boost::math::cyl_neumann(n, x, MathPolicy()); }, true));
}

}  // namespace vexa::host
