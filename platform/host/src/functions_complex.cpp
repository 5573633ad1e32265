// Complex numbers of the analysis add-ins, written as text: "3+4i", "-2.5j", "i". A result uses the
// suffix of its arguments ('i' unless they say 'j').
#include <cmath>
#include <complex>
#include <functional>
#include <numbers>

#include "function_support.h"

namespace vexa::host {

namespace {

using Complex = std::complex<double>;

// Provides worksheet functions that calculate with complex numbers written as text. complexArg
// turns an argument into a std::complex, using parseComplex and readNumber for text, and
// complexResult checks the outcome and has formatComplex write it back. toComplex, toReal and fold
// wrap a plain function in this cycle of reading, computing and returning, and addComplexFunctions
// appends the finished specs to the caller's list. Where the result is complex, one suffix
// variable, 'i' at first, is passed by reference through the argument reads, so that the result
// can take over a 'j'.
bool readNumber(std::string_view& text, double& x) {
  size_t n = 0;
  if (n < text.size() && (text[n] == '+' || text[n] == '-')) ++n;
  size_t digits = n;
  while (n < text.size() && (std::isdigit(static_cast<unsigned char>(text[n])) || text[n] == '.')) ++n;
  // A sign with no digit or point after it consumes nothing, which lets parseComplex treat a lone
  // "-" as a coefficient.
  if (n == digits) return false;
  if (n < text.size() && (text[n] == 'e' || text[n] == 'E')) {
    size_t e = n + 1;
    if (e < text.size() && (text[e] == '+' || text[e] == '-')) ++e;
    size_t start = e;
    while (e < text.size() && std::isdigit(static_cast<unsigned char>(text[e]))) ++e;
    // An exponent counts only if it has a digit; in "2e+" the number ends before the 'e'.
    if (e > start) n = e;
  }
  // The scan lets several points through, as in "1.2.3", so parseNumberText has the last word. The
  // view moves on only after success.
  if (!parseNumberText(text.substr(0, n), x)) return false;
  text.remove_prefix(n);
  return true;
}

// "a+bi", "a", "bi", "i", "-i"; `suffix` becomes 'j' when the text uses it.
bool parseComplex(std::string_view text, Complex& z, char& suffix) {
  if (text.empty()) {
    z = 0;
    return true;
  }
  char last = text.back();
  bool imaginary = last == 'i' || last == 'j';
  if (imaginary) {
    // The suffix is switched to 'j' but never back, so a single 'j' among several arguments
    // decides the result.
    if (last == 'j') suffix = 'j';
    text.remove_suffix(1);
  }
  double a = 0, b = 0;
  std::string_view rest = text;
  if (!imaginary) {
    // Without a suffix the whole text must be one real number: "3+4" fails because "+4" is left
    // over.
    if (!readNumber(rest, a) || !rest.empty()) return false;
    z = Complex(a, 0);
    return true;
  }
  // A lone sign or nothing before the suffix is a coefficient of 1.
  auto coefficient = [](std::string_view t, double& x) {
    if (t.empty() || t == "+") return x = 1, true;
    if (t == "-") return x = -1, true;
    // t is a copy, so the caller's view stays where it was; leftover characters make the
    // coefficient fail.
    return readNumber(t, x) && t.empty();
  };
  std::string_view first = rest;
  // "3+4i" arrives as "3+4": readNumber takes a = 3 and leaves "+4", from which the coefficient
  // gives b = 4.
  if (readNumber(first, a) && !first.empty()) {
    // The second part must start with a sign; otherwise "1e5.5i" would split into 1e5 and .5.
    if (first.front() != '+' && first.front() != '-') return false;
    if (!coefficient(first, b)) return false;
  } else {
    // For "4i" the call above has already put 4 into a with nothing left over, so a is reset and
    // the same text is read again as the imaginary part.
    a = 0;
    if (!coefficient(rest, b)) return false;
  }
  z = Complex(a, b);
  return true;
}

std::string formatComplex(Complex z, char suffix) {
  double a = z.real(), b = z.imag();
  // Parts too small to show at 15 digits beside the other are zero.
  if (std::fabs(a) < 1e-15 * std::fabs(b)) a = 0;
  if (std::fabs(b) < 1e-15 * std::fabs(a)) b = 0;
  if (b == 0) return formatGeneral(a);
  std::string out;
  if (a != 0) out += formatGeneral(a);
  // A negative imaginary part brings its own minus sign, so only a positive one needs a joining
  // plus.
  if (a != 0 && b > 0) out += '+';
  // A coefficient of 1 or -1 is left out, giving "i" or "3-i".
  if (b == -1)
    out += '-';
  else if (b != 1)
    out += formatGeneral(b);
  out += suffix;
  return out;
}

std::optional<ErrorCode> complexArg(const Value& value, Complex& z, char& suffix) {
  if (value.isError()) return value.error();
  // Checked before the conversion to text, where TRUE would fail to parse and give #NUM! instead
  // of #VALUE!.
  if (value.isBoolean()) return ErrorCode::Value;
  if (value.isNumber()) {
    z = Complex(value.number(), 0);
    return std::nullopt;
  }
  std::string text = toText(value);
  if (!parseComplex(text, z, suffix)) return ErrorCode::Num;
  return std::nullopt;
}

Value complexResult(Complex z, char suffix) {
  // Overflow and undefined results surface here as #NUM!, so the wrapped functions need no range
  // checks of their own.
  if (!std::isfinite(z.real()) || !std::isfinite(z.imag())) return Value(ErrorCode::Num);
  return Value(formatComplex(z, suffix));
}

// f is a plain function pointer, so only lambdas without captures can be passed.
FunctionSpec toComplex(std::string name, Complex (*f)(Complex), bool zeroIsError = false) {
  return {std::move(name),
          [f, zeroIsError](CallContext&, Args args) -> Value {
            Complex z;
            char suffix = 'i';
            if (auto e = complexArg(args[0], z, suffix)) return Value(*e);
            if (zeroIsError && z == Complex(0, 0)) return Value(ErrorCode::Num);
            return complexResult(f(z), suffix);
          },
          1, 1};
}

FunctionSpec toReal(std::string name, double (*f)(Complex), bool zeroIsError = false) {
  return {std::move(name),
          [f, zeroIsError](CallContext&, Args args) -> Value {
            Complex z;
            char suffix = 'i';
            if (auto e = complexArg(args[0], z, suffix)) return Value(*e);
            // Needed for IMARGUMENT: std::arg returns 0 for zero instead of failing. The error is
            // #DIV/0! here, but #NUM! in toComplex.
            if (zeroIsError && z == Complex(0, 0)) return Value(ErrorCode::Div0);
            return numberResult(f(z));
          },
          1, 1};
}

// IMSUM and IMPRODUCT: over every value of the arguments (references and arrays included).
FunctionSpec fold(std::string name, Complex start, Complex (*f)(Complex, Complex)) {
  return {std::move(name),
          [start, f](CallContext& context, Args args) -> Value {
            Complex total = start;
            char suffix = 'i';
            std::optional<ErrorCode> error;
            for (const Value& arg : args) {
              forEachValue(context, arg, [&](const Value& v) {
                // Blank cells and omitted arguments leave the total untouched; if there is nothing
                // else, the result is the start value.
                if (v.isEmpty() || v.isMissing()) return true;
                Complex z;
                error = complexArg(v, z, suffix);
                if (!error) total = f(total, z);
                // Returning false ends the walk, so the first error is the one reported.
                return !error;
              });
              if (error) return Value(*error);
            }
            return complexResult(total, suffix);
          },
          1,
          255,
          false,
          "R"};
}

}  // namespace

void addComplexFunctions(std::vector<FunctionSpec>& out) {
  out.push_back({"COMPLEX",
                 [](CallContext&, Args args) -> Value {
                   double a, b;
                   if (auto e = numberArgs(args, a, b)) return Value(*e);
                   std::string suffix;
                   if (present(args, 2))
                     if (auto e = textArg(args[2], suffix)) return Value(*e);
                   // The comparison is case-sensitive, so "J" gives #VALUE!. An omitted or empty
                   // suffix means 'i'.
                   if (suffix != "" && suffix != "i" && suffix != "j") return Value(ErrorCode::Value);
                   return complexResult(Complex(a, b), suffix == "j" ? 'j' : 'i');
                 },
                 2, 3});
  out.push_back(toReal("IMREAL", [](Complex z) { return z.real(); }));
  out.push_back(toReal("IMAGINARY", [](Complex z) { return z.imag(); }));
  out.push_back(toReal("IMABS", [](Complex z) { return std::abs(z); }));
  out.push_back(toReal(
      "IMARGUMENT", [](Complex z) { return std::arg(z); }, true));
  out.push_back(toComplex("IMCONJUGATE", [](Complex z) { return std::conj(z); }));
  out.push_back(toComplex("IMEXP", [](Complex z) { return std::exp(z); }));
  out.push_back(toComplex(
      "IMLN", [](Complex z) { return std::log(z); }, true));
  out.push_back(toComplex(
      "IMLOG10", [](Complex z) { return std::log10(z); }, true));
  // The standard library has no log2 for complex numbers, hence ln z / ln 2.
  out.push_back(toComplex(
      "IMLOG2", [](Complex z) { return std::log(z) / std::numbers::ln2; }, true));
  out.push_back(toComplex("IMSQRT", [](Complex z) { return std::sqrt(z); }));
  out.push_back(toComplex("IMSIN", [](Complex z) { return std::sin(z); }));
  out.push_back(toComplex("IMCOS", [](Complex z) { return std::cos(z); }));
  // Each fold starts from the value that leaves its operation unchanged: 0 for the sum, 1 for the
  // product.
  out.push_back(fold("IMSUM", Complex(0, 0), [](Complex a, Complex b) { return a + b; }));
  out.push_back(fold("IMPRODUCT", Complex(1, 0), [](Complex a, Complex b) { return a * b; }));
  auto binary = [](Complex (*f)(Complex, Complex), bool divide) {
    // f and divide are captured by value because the returned function outlives this call.
    return [f, divide](CallContext&, Args args) -> Value {
      Complex a, b;
      char suffix = 'i';
      if (auto e = complexArg(args[0], a, suffix)) return Value(*e);
      if (auto e = complexArg(args[1], b, suffix)) return Value(*e);
      if (divide && b == Complex(0, 0)) return Value(ErrorCode::Num);
      return complexResult(f(a, b), suffix);
    };
  };
  out.push_back({"IMSUB", binary([](Complex a, Complex b) { return a - b; }, false), 2, 2});
  out.push_back({"IMDIV", binary([](Complex a, Complex b) { return a / b; }, true), 2, 2});
  out.push_back({"IMPOWER",
                 [](CallContext&, Args args) -> Value {
                   Complex z;
                   double n;
                   char suffix = 'i';
                   if (auto e = complexArg(args[0], z, suffix)) return Value(*e);
                   if (auto e = numberArg(args[1], n)) return Value(*e);
                   // Zero has no usable angle, so it is settled first: a positive power gives 0,
                   // while a zero or negative one is #NUM!.
                   if (z == Complex(0, 0)) return n > 0 ? Value("0") : Value(ErrorCode::Num);
                   // In polar form, as r^n (cos n t + i sin n t).
                   double r = std::pow(std::abs(z), n), t = std::arg(z) * n;
                   // For "2i" squared, r = 4 and t is pi, which gives -4 and an imaginary rest of
                   // about 5e-16. formatComplex drops that rest, as it is below 1e-15 times 4, and
                   // the result is "-4".
                   return complexResult(Complex(r * std::cos(t), r * std::sin(t)), suffix);
                 },
                 2, 2});
}

}  // namespace vexa::host
