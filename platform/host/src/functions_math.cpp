// Math and trigonometry: arithmetic, rounding, sums, combinatorics, RAND.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <random>

#include "function_support.h"
#include "text_util.h"
#include "vexa/host/workbook.h"
#include "worksheet_math.h"

namespace vexa::host {

namespace {

// Makes the spec of a function of one number. `valid`, when given, is the domain test and runs
// before f, so f is not called outside its domain and the answer there is #NUM!. Both are plain
// function pointers, so the lambdas in addMathFunctions must not capture anything.
FunctionSpec unaryNumber(std::string name, double (*f)(double), bool (*valid)(double) = nullptr) {
  return {std::move(name),
          [f, valid](CallContext&, Args args) -> Value {
            double x;
            if (auto e = numberArg(args[0], x)) return Value(*e);
            if (valid && !valid(x)) return Value(ErrorCode::Num);
            // f can still overflow inside its domain, as exp does for 1000, so the result goes
            // through numberResult.
            return numberResult(f(x));
          },
          1, 1};
}

// The value rounded to 15 significant digits: how Excel sees a product such as 2.675 * 100.
double significant15(double x) {
  // Zero, infinities and NaN have no digits to round and skip the printing.
  if (x == 0 || !std::isfinite(x)) return x;
  char buffer[32];
  // One digit before the point and 14 after it make 15. The product 1.005 * 100 is held as about
  // 100.49999999999999; printed this way it is 1.00500000000000e+02 and reads back as 100.5.
  std::snprintf(buffer, sizeof buffer, "%.14e", x);
  return std::strtod(buffer, nullptr);
}

// Whether rounding x to 15 significant digits cannot move it past the nearest boundary (a half for
// Nearest, an integer for Down and Up) nor onto it: then x rounds as its 15-digit form does, without the
// printing and reading of significant15. That form lies within half a unit of the 15th digit, at most
// 5e-15 |x| away; the margin is twenty times that.
bool roundsAsItsFifteenDigits(double x, Rounding mode) {
  const double a = std::fabs(x);
  // Written as a negated comparison so that NaN fails it too. Such values and those from 1e15 up
  // are sent the slow way.
  if (!(a < 1e15)) return false;
  const double fraction = a - std::floor(a);
  // For Nearest, 12.3 is 0.2 from the half against a margin near 1.2e-12, so it can skip the
  // printing. 100.49999999999999 is about 1e-14 from it against a margin near 1e-11, so it can't.
  const double toBoundary = mode == Rounding::Nearest ? std::fabs(fraction - 0.5) : std::min(fraction, 1 - fraction);
  return toBoundary > 1e-13 * a;
}

// The shared body of ROUND, ROUNDDOWN, ROUNDUP and TRUNC: it checks the arguments and leaves the
// arithmetic to roundDigits.
Value roundTo(Args args, Rounding mode) {
  double x, digits;
  if (auto e = numberArg(args[0], x)) return Value(*e);
  if (auto e = numberArg(args[1], digits)) return Value(*e);
  const int d = int(std::trunc(digits));
  // More than 15 decimals is finer than the 15 digits that the rounding works with, so x is
  // returned unchanged.
  if (d > 15) return Value(x);
  return numberResult(roundDigits(x, d, mode));
}

// Rounds x to a multiple of `step` away from zero (CEILING) or towards zero (FLOOR); x and step must
// share their sign.
Value toMultiple(Args args, bool up) {
  double x, step;
  if (auto e = numberArgs(args, x, step)) return Value(*e);
  // Settled before the division. A zero step is #DIV/0! for FLOOR, even when x is 0 too; CEILING
  // gives 0 in both cases.
  if (x == 0 || step == 0) return Value(step == 0 && !up ? Value(ErrorCode::Div0) : Value(0.0));
  if ((x > 0) != (step > 0)) return Value(ErrorCode::Num);
  // Equal signs make the quotient positive, so ceil moves away from zero for negative pairs as
  // well: -7 and -2 give 3.5, then 4, then -8, while floor gives -6. The 15-digit step matters for
  // 0.3 / 0.1, which comes out just below 3; without it FLOOR(0.3,0.1) would be 0.2.
  double q = significant15(x / step);
  return numberResult((up ? std::ceil(q) : std::floor(q)) * step);
}

// Rounds away from zero to the next even or odd integer.
double nextParity(double x, bool even) {
  // Works on the magnitude and puts the sign back at the end: EVEN(-1.5) goes to 2 and then -2.
  // Zero takes the sign +1, so ODD(0) is 1.
  double sign = x < 0 ? -1 : 1, m = std::ceil(std::fabs(x));
  if (even ? std::fmod(m, 2) != 0 : std::fmod(m, 2) == 0) m += 1;
  return sign * m;
}

// The gamma function at n + 1 equals n!. Callers pass a whole number.
double factorial(double n) { return std::tgamma(n + 1); }

// Builds the binomial coefficient factor by factor, without the large factorials. For n = 5 and k
// = 3, k becomes 2 and r goes 1, 4, 10. Needs whole numbers with 0 <= k <= n.
double combinations(double n, double k) {
  double r = 1;
  // Choosing k equals leaving n - k, so the smaller of the two keeps the loop short.
  k = std::min(k, n - k);
  // Multiplying before dividing keeps each intermediate result a whole number: after step i, r is
  // the number of ways to choose i from n - k + i.
  for (double i = 1; i <= k; ++i) r = r * (n - k + i) / i;
  // Clears what rounding errors the divisions leave once r is too large to be exact.
  return std::round(r);
}

// Roman numerals, greedily from the largest numeral; form 0 is classic, forms 1-4 allow subtracting
// ever smaller numerals (499: CDXCIX, LDVLIV, XDIX, VDIV, ID).
std::string roman(int n, int form) {
  struct Numeral {
    int value;
    const char* text;
    int form;  // the least form that uses it
  };
  // Must stay in descending order, since the loop takes the first numeral that fits. With form 0,
  // 499 takes CD, XC and IX; with form 2, XD (490) comes first and IX follows; with form 4, ID
  // takes it whole.
  static constexpr Numeral numerals[] = {{1000, "M", 0}, {999, "IM", 4}, {995, "VM", 3}, {990, "XM", 2}, {950, "LM", 1},
                                         {900, "CM", 0}, {500, "D", 0},  {499, "ID", 4}, {495, "VD", 3}, {490, "XD", 2},
                                         {450, "LD", 1}, {400, "CD", 0}, {100, "C", 0},  {99, "IC", 2},  {95, "VC", 1},
                                         {90, "XC", 0},  {50, "L", 0},   {49, "IL", 2},  {45, "VL", 1},  {40, "XL", 0},
                                         {10, "X", 0},   {9, "IX", 0},   {5, "V", 0},    {4, "IV", 0},   {1, "I", 0}};
  std::string out;
  for (const Numeral& numeral : numerals)
    if (numeral.form <= form)
      while (n >= numeral.value) out += numeral.text, n -= numeral.value;
  return out;
}

// Integer arguments of GCD and LCM: whole numbers >= 0 (fractions are cut).
std::optional<ErrorCode> wholeNumbers(CallContext& context, Args args, std::vector<double>& out) {
  if (auto e = collectNumbers(context, args, out)) return e;
  for (double& x : out) {
    // The cut comes before the sign test, so -0.5 is accepted as zero.
    x = std::trunc(x);
    // Below this limit doubles hold every whole number exactly, which the fmod steps of GCD and
    // LCM rely on.
    if (x < 0 || x >= 9007199254740992.0) return ErrorCode::Num;
  }
  return std::nullopt;
}

// Sums over pairs of equally sized arrays (SUMX2MY2 and its kin); pairs where either is not a number
// are skipped.
FunctionSpec pairSum(std::string name, double (*term)(double, double)) {
  return {std::move(name),
          [term](CallContext& context, Args args) -> Value {
            Value a = context.toArray(args[0]), b = context.toArray(args[1]);
            if (a.isError()) return a;
            if (b.isError()) return b;
            // A lone value becomes a 1 by 1 array, so that the loop below has one case to handle.
            if (!a.isArray()) a = Value::array(1, 1, {a});
            if (!b.isArray()) b = Value::array(1, 1, {b});
            // Just the number of elements is compared, so a row of three pairs with a column of
            // three.
            if (a.elements().size() != b.elements().size()) return Value(ErrorCode::NA);
            double s = 0;
            for (size_t i = 0; i < a.elements().size(); ++i) {
              const Value &x = a.elements()[i], &y = b.elements()[i];
              // Errors are looked for pair by pair, the first array's element before the second's.
              // An error opposite a text still ends the sum, because both tests come before the
              // pair is skipped.
              if (x.isError()) return x;
              if (y.isError()) return y;
              if (x.isNumber() && y.isNumber()) s += term(x.number(), y.number());
            }
            return numberResult(s);
          },
          2,
          2,
          false,
          "A"};
}

// SUBTOTAL(kind, ref, ...): a statistical function over the references' cells, leaving out cells that
// hold SUBTOTALs themselves (so that subtotals of subtotals do not count twice).
Value subtotal(CallContext& context, Args args) {
  // The order is the numbering: kind 1 is the first entry and 9 is SUM.
  static const char* const functions[] = {"AVERAGE", "COUNT",  "COUNTA", "MAX", "MIN", "PRODUCT",
                                          "STDEV",   "STDEVP", "SUM",    "VAR", "VARP"};
  double kind;
  if (auto e = numberArg(args[0], kind)) return Value(*e);
  kind = std::trunc(kind);
  // The hundreds are an alias: 109 becomes 9.
  if (kind >= 101 && kind <= 111) kind -= 100;  // hidden rows are no concern here
  if (kind < 1 || kind > 11) return Value(ErrorCode::Value);
  std::vector<Value> values;
  for (const Value& arg : args.subspan(1)) {
    // Cells have to be looked up one by one, so arrays and plain values are refused; an error
    // argument is passed on as itself.
    if (!arg.isReference()) return arg.isError() ? arg : Value(ErrorCode::Value);
    for (const RangeRef& area : arg.areas()) {
      const Sheet* sheet = context.host().sheetById(area.sheet);
      if (!sheet) return Value(ErrorCode::Ref);
      context.forEachCell(area, [&](uint32_t row, uint16_t column, const Value& v) {
        // The cell may be absent or hold no formula, and in both cases `formula` is null and the
        // value counts.
        const CellSlot* cell = context.core().cell(*sheet, row, column);
        const Formula* formula = cell ? context.core().formulaOf(*cell) : nullptr;
        // Looks for the call anywhere in the formula, in either letter case, so a formula that
        // merely adds to a SUBTOTAL is left out as well. The return skips this one cell and not
        // the whole area.
        if (formula && toUpperAscii(formula->text).find("SUBTOTAL(") != std::string::npos) return;
        values.push_back(v);
      });
    }
  }
  // Keeps the array from having no rows. The chosen function then decides what a set without
  // numbers gives, such as an error for an average.
  if (values.empty()) values.push_back(Value());
  uint32_t count = uint32_t(values.size());  // read before the move below
  Value array = Value::array(count, 1, std::move(values));
  // The work is done by the registered function of that name, so SUBTOTAL stays in step with it
  // and needs it to be registered.
  const FunctionSpec* spec = context.core().findFunction(functions[int(kind) - 1]);
  if (!spec || !spec->body) return Value(ErrorCode::Name);
  // All the values gathered, from however many areas, go in as one array argument.
  return spec->body(context, std::span<const Value>(&array, 1));
}

std::mt19937_64& randomEngine() {
  // Seeded once, on first use, and kept for the life of the process. RAND and RANDBETWEEN draw
  // from the same sequence, so a call to one moves the other along.
  static std::mt19937_64 engine{std::random_device{}()};
  return engine;
}

}  // namespace

// Rounds x to d decimals, or to tens, hundreds and so on when d is negative. It scales the wanted
// digit to the units place, rounds to a whole number there and scales back. ROUND(1.005,2) scales
// to about 100.49999999999999, which is read as 100.5, rounds to 101 and gives 1.01; without the
// 15-digit step it would give 1.
double roundDigits(double x, int d, Rounding mode) {
  if (d > 15) return x;
  // Together with the check above, this keeps |d| at 308 or less, inside the table of 309 powers.
  if (d < -308) return 0.0;
  // std::pow's own powers of ten, asked for once: rounding is on every iteration of many models.
  static const std::array<double, 309> powersOfTen = [] {
    std::array<double, 309> powers;
    for (int k = 0; k < 309; ++k) powers[k] = std::pow(10.0, k);
    return powers;
  }();
  double scale = powersOfTen[std::abs(d)];
  // Negative d divides by a power of ten and doesn't multiply by a fraction such as 0.01, which a
  // double can't hold exactly. For 1234 and d = -2 this gives 12.34, then 12, then 1200.
  double scaled = d >= 0 ? x * scale : x / scale;
  if (!roundsAsItsFifteenDigits(scaled, mode)) scaled = significant15(scaled);
  double r;
  switch (mode) {
    case Rounding::Nearest: r = std::round(scaled); break;  // halves away from zero
    case Rounding::Down: r = std::trunc(scaled); break;
    // Up means away from zero: -2.1 becomes -3 and 2.1 becomes 3.
    default: r = scaled < 0 ? -std::ceil(-scaled) : std::ceil(scaled); break;
  }
  double result = d >= 0 ? r / scale : r * scale;
  // Turns a negative zero into a plain one: rounding -0.2 to no decimals gives -0.0, which
  // compares equal to 0 and is replaced.
  return result == 0 ? 0.0 : result;
}

// The floor makes the result take the divisor's sign: for -3 and 2 it is -3 - 2 * -2 = 1, and for
// 3 and -2 it is -1. The caller must rule out d = 0.
double modulo(double n, double d) { return n - d * std::floor(n / d); }

void addMathFunctions(std::vector<FunctionSpec>& out) {
  out.push_back(unaryNumber("ABS", [](double x) { return std::fabs(x); }));
  out.push_back(unaryNumber("EXP", [](double x) { return std::exp(x); }));
  // Goes down and not towards zero: INT(-3.5) is -4, where TRUNC gives -3.
  out.push_back(unaryNumber("INT", [](double x) { return std::floor(x); }));
  out.push_back(unaryNumber(
      "LN", [](double x) { return std::log(x); }, [](double x) { return x > 0; }));
  out.push_back(unaryNumber(
      "LOG10", [](double x) { return std::log10(x); }, [](double x) { return x > 0; }));
  out.push_back(unaryNumber(
      "SQRT", [](double x) { return std::sqrt(x); }, [](double x) { return x >= 0; }));
  out.push_back(unaryNumber("SIN", [](double x) { return std::sin(x); }));
  out.push_back(unaryNumber("COS", [](double x) { return std::cos(x); }));
  out.push_back(unaryNumber("TAN", [](double x) { return std::tan(x); }));
  out.push_back(unaryNumber(
      "ASIN", [](double x) { return std::asin(x); }, [](double x) { return std::fabs(x) <= 1; }));
  out.push_back(unaryNumber(
      "ACOS", [](double x) { return std::acos(x); }, [](double x) { return std::fabs(x) <= 1; }));
  out.push_back(unaryNumber("ATAN", [](double x) { return std::atan(x); }));
  out.push_back(unaryNumber("SINH", [](double x) { return std::sinh(x); }));
  out.push_back(unaryNumber("COSH", [](double x) { return std::cosh(x); }));
  out.push_back(unaryNumber("TANH", [](double x) { return std::tanh(x); }));
  out.push_back(unaryNumber("ASINH", [](double x) { return std::asinh(x); }));
  out.push_back(unaryNumber(
      "ACOSH", [](double x) { return std::acosh(x); }, [](double x) { return x >= 1; }));
  // The ends are left out, unlike for ASIN and ACOS, because the function is infinite at -1 and 1.
  out.push_back(unaryNumber(
      "ATANH", [](double x) { return std::atanh(x); }, [](double x) { return std::fabs(x) < 1; }));
  out.push_back(unaryNumber("DEGREES", [](double x) { return x * 180 / std::numbers::pi; }));
  out.push_back(unaryNumber("RADIANS", [](double x) { return x * std::numbers::pi / 180; }));
  out.push_back(unaryNumber("EVEN", [](double x) { return nextParity(x, true); }));
  out.push_back(unaryNumber("ODD", [](double x) { return nextParity(x, false); }));
  out.push_back(unaryNumber(
      "SQRTPI", [](double x) { return std::sqrt(x * std::numbers::pi); }, [](double x) { return x >= 0; }));
  // 170! is the largest factorial that a double can hold, hence the limit. 170.9 passes too, since
  // it is cut to 170.
  out.push_back(unaryNumber(
      "FACT", [](double x) { return factorial(std::trunc(x)); }, [](double x) { return x >= 0 && x < 171; }));
  out.push_back(unaryNumber(
      "FACTDOUBLE",
      [](double x) {
        // Multiplies every second number downwards: 7 gives 7 * 5 * 3 = 105. For -1, 0 and 1 the
        // loop doesn't run and the result is 1.
        double r = 1;
        for (double n = std::trunc(x); n > 1; n -= 2) r *= n;
        return r;
      },
      [](double x) { return x >= -1 && x < 300; }));
  out.push_back({"ATAN2",
                 [](CallContext&, Args args) -> Value {
                   double x, y;
                   if (auto e = numberArgs(args, x, y)) return Value(*e);
                   if (x == 0 && y == 0) return Value(ErrorCode::Div0);
                   // The worksheet order is x, then y, the reverse of std::atan2, so the two are
                   // swapped here.
                   return numberResult(std::atan2(y, x));
                 },
                 2, 2});
  out.push_back({"CEILING", [](CallContext&, Args args) { return toMultiple(args, true); }, 2, 2});
  out.push_back({"FLOOR", [](CallContext&, Args args) { return toMultiple(args, false); }, 2, 2});
  out.push_back({"MROUND",
                 [](CallContext&, Args args) -> Value {
                   double x, step;
                   if (auto e = numberArgs(args, x, step)) return Value(*e);
                   if (step == 0) return Value(0.0);
                   // A zero x passes with a step of either sign.
                   if ((x > 0 && step < 0) || (x < 0 && step > 0)) return Value(ErrorCode::Num);
                   // The quotient is cleaned to 15 digits so that a half blurred by the division
                   // still rounds away from zero. MROUND(7.5,5) has the quotient 1.5, then 2, and
                   // gives 10.
                   return numberResult(std::round(significant15(x / step)) * step);
                 },
                 2, 2});
  out.push_back({"TRUNC",
                 [](CallContext&, Args args) -> Value {
                   // An omitted digits argument becomes 0, so that roundTo finds the two arguments
                   // it reads.
                   Value digits = args.size() > 1 ? args[1] : Value(0.0);
                   Value both[] = {args[0], digits};
                   return roundTo(both, Rounding::Down);
                 },
                 1, 2});
  out.push_back({"QUOTIENT",
                 [](CallContext&, Args args) -> Value {
                   double n, d;
                   if (auto e = numberArgs(args, n, d)) return Value(*e);
                   if (d == 0) return Value(ErrorCode::Div0);
                   // Cuts towards zero: QUOTIENT(-7,2) is -3.
                   return numberResult(std::trunc(n / d));
                 },
                 2, 2});
  out.push_back({"COMBIN",
                 [](CallContext&, Args args) -> Value {
                   double n, k;
                   if (auto e = numberArgs(args, n, k)) return Value(*e);
                   n = std::trunc(n), k = std::trunc(k);
                   // k = 0 is allowed, also with n = 0, and gives 1. The test guarantees what
                   // combinations needs.
                   if (n < 0 || k < 0 || k > n) return Value(ErrorCode::Num);
                   return numberResult(combinations(n, k));
                 },
                 2, 2});
  out.push_back({"PERMUT",
                 [](CallContext&, Args args) -> Value {
                   double n, k;
                   if (auto e = numberArgs(args, n, k)) return Value(*e);
                   n = std::trunc(n), k = std::trunc(k);
                   // Unlike COMBIN, n = 0 is refused.
                   if (n <= 0 || k < 0 || k > n) return Value(ErrorCode::Num);
                   double r = 1;
                   // Takes k falling factors: for 5 and 2, 5 * 4 = 20. With k = 0 the result stays
                   // 1.
                   for (double i = 0; i < k; ++i) r *= n - i;
                   return numberResult(r);
                 },
                 2, 2});
  out.push_back({"MULTINOMIAL",
                 [](CallContext& context, Args args) -> Value {
                   std::vector<double> xs;
                   if (auto e = wholeNumbers(context, args, xs)) return Value(*e);
                   double total = 0, r = 1;
                   for (double x : xs) {
                     total += x;
                     // A product of binomials over the running total equals the factorial of the
                     // sum divided by the factorials of the parts. For 2, 3 and 4 it is 1 * 10 *
                     // 126 = 1260, with no large factorial on the way.
                     r *= combinations(total, x);
                   }
                   return numberResult(r);
                 },
                 1, 255, false, "R"});
  out.push_back({"GCD",
                 [](CallContext& context, Args args) -> Value {
                   std::vector<double> xs;
                   if (auto e = wholeNumbers(context, args, xs)) return Value(*e);
                   // 0 is the neutral start: the divisor of 0 and x is x.
                   double g = 0;
                   // Euclid's method, folding each number into g. With g = 12 and x = 18, the
                   // remainders run 12, 6, 0 and leave g = 6. A zero skips the inner loop and
                   // changes nothing.
                   for (double x : xs)
                     for (double a = x; a != 0;) std::swap(a, g), a = std::fmod(a, g);
                   return Value(g);
                 },
                 1, 255, false, "R"});
  out.push_back({"LCM",
                 [](CallContext& context, Args args) -> Value {
                   std::vector<double> xs;
                   if (auto e = wholeNumbers(context, args, xs)) return Value(*e);
                   double l = 1;
                   for (double x : xs) {
                     // Returned at once; it also keeps zero out of the running multiple, which
                     // would later be divided by its own divisor.
                     if (x == 0) return Value(0.0);
                     double g = l;
                     for (double a = x; a != 0;) std::swap(a, g), a = std::fmod(a, g);
                     // g is now the common divisor of l and x. Dividing before multiplying keeps
                     // the intermediate value small: 4 and 6 give 4 / 2 * 6 = 12.
                     l = l / g * x;
                   }
                   return numberResult(l);
                 },
                 1, 255, false, "R"});
  out.push_back({"ROMAN",
                 [](CallContext&, Args args) -> Value {
                   double n, form;
                   if (auto e = numberArg(args[0], n)) return Value(*e);
                   if (auto e = numberArg(args, 1, form, 0)) return Value(*e);
                   n = std::trunc(n);
                   // 0 is accepted and gives an empty text.
                   if (n < 0 || n > 3999) return Value(ErrorCode::Value);
                   // TRUE is the classic form, FALSE the simplest.
                   if (args.size() > 1 && args[1].isBoolean()) form = args[1].boolean() ? 0 : 4;
                   form = std::trunc(form);
                   if (form < 0 || form > 4) return Value(ErrorCode::Value);
                   return Value(roman(int(n), int(form)));
                 },
                 1, 2});
  out.push_back({"PRODUCT",
                 [](CallContext& context, Args args) -> Value {
                   double product = 1;
                   bool any = false;
                   if (auto e = forEachNumber(context, args, [&](double x) { product *= x, any = true; }))
                     return Value(*e);
                   // Without the flag, arguments that hold no number at all would give the
                   // starting 1; they give 0.
                   return numberResult(any ? product : 0.0);
                 },
                 1, 255, false, "R"});
  out.push_back({"SUMSQ",
                 [](CallContext& context, Args args) -> Value {
                   double sum = 0;
                   if (auto e = forEachNumber(context, args, [&](double x) { sum += x * x; })) return Value(*e);
                   return numberResult(sum);
                 },
                 1, 255, false, "R"});
  out.push_back(pairSum("SUMX2MY2", [](double x, double y) { return x * x - y * y; }));
  out.push_back(pairSum("SUMX2PY2", [](double x, double y) { return x * x + y * y; }));
  out.push_back(pairSum("SUMXMY2", [](double x, double y) { return (x - y) * (x - y); }));
  out.push_back({"SERIESSUM",
                 [](CallContext& context, Args args) -> Value {
                   double x, n, m;
                   if (auto e = numberArgs(args, x, n, m)) return Value(*e);
                   std::vector<double> coefficients;
                   // Takes the fourth argument by itself; it holds the coefficients, one or many.
                   if (auto e = collectNumbers(context, args.subspan(3, 1), coefficients)) return Value(*e);
                   double sum = 0;
                   // The exponent starts at n and grows by m: with x = 2, n = 1, m = 2 and
                   // coefficients 3 and 4, the sum is 3 * 2 + 4 * 8 = 38.
                   for (size_t i = 0; i < coefficients.size(); ++i)
                     sum += coefficients[i] * std::pow(x, n + double(i) * m);
                   return numberResult(sum);
                 },
                 4, 4, false, "VVVR"});
  out.push_back({"RANDBETWEEN",
                 [](CallContext&, Args args) -> Value {
                   double low, high;
                   if (auto e = numberArgs(args, low, high)) return Value(*e);
                   // The bounds move inwards to whole numbers, so 1.2 and 1.8 become 2 and 1, have
                   // nothing between them and give #NUM!.
                   low = std::ceil(low), high = std::floor(high);
                   if (low > high) return Value(ErrorCode::Num);
                   // The +1 gives the upper bound a share as large as the others. For 1 to 6, a
                   // draw of 0.99 gives 1 + 5.94, cut to 6.
                   return Value(std::floor(low + std::uniform_real_distribution<double>(0.0, 1.0)(randomEngine()) *
                                                     (high - low + 1)));
                 },
                 2, 2, true});
  out.push_back(unaryNumber("SIGN", [](double x) { return x > 0 ? 1.0 : (x < 0 ? -1.0 : 0.0); }));
  out.push_back({"LOG",
                 [](CallContext&, Args args) -> Value {
                   double x, base;
                   if (auto e = numberArg(args[0], x)) return Value(*e);
                   if (auto e = numberArg(args, 1, base, 10)) return Value(*e);
                   if (x <= 0 || base <= 0) return Value(ErrorCode::Num);
                   // The logarithm of 1 is 0 and would be the divisor below.
                   if (base == 1) return Value(ErrorCode::Div0);
                   return numberResult(std::log(x) / std::log(base));
                 },
                 1, 2});
  out.push_back({"MOD",
                 [](CallContext&, Args args) -> Value {
                   double n, d;
                   if (auto e = numberArg(args[0], n)) return Value(*e);
                   if (auto e = numberArg(args[1], d)) return Value(*e);
                   // modulo divides by d without testing it, so zero has to stop here.
                   if (d == 0) return Value(ErrorCode::Div0);
                   return numberResult(modulo(n, d));
                 },
                 2, 2});
  out.push_back({"PI", [](CallContext&, Args) -> Value { return Value(std::numbers::pi); }, 0, 0});
  out.push_back({"POWER",
                 [](CallContext&, Args args) -> Value {
                   // Hands over to the operator's own code, so that the function and the operator
                   // follow the same rules. A blank argument goes in as an empty value.
                   return scalarBinary(Op::Power, args[0].isMissing() ? Value() : args[0],
                                       args[1].isMissing() ? Value() : args[1]);
                 },
                 2, 2});
  out.push_back({"RAND",
                 [](CallContext&, Args) -> Value {
                   return Value(std::uniform_real_distribution<double>(0.0, 1.0)(randomEngine()));
                 },
                 0, 0, true});
  out.push_back({"ROUND", [](CallContext&, Args args) { return roundTo(args, Rounding::Nearest); }, 2, 2});
  out.push_back({"ROUNDDOWN", [](CallContext&, Args args) { return roundTo(args, Rounding::Down); }, 2, 2});
  out.push_back({"ROUNDUP", [](CallContext&, Args args) { return roundTo(args, Rounding::Up); }, 2, 2});
  out.push_back({"SUM",
                 [](CallContext& context, Args args) -> Value {
                   double sum = 0;
                   if (auto e = forEachNumber(context, args, [&](double x) { sum += x; })) return Value(*e);
                   return numberResult(sum);
                 },
                 1, 255, false, "R"});
  out.push_back({"SUBTOTAL", subtotal, 2, 255, false, "VR"});
  out.push_back({"SUMIF",
                 [](CallContext& context, Args args) -> Value {
                   if (!args[0].isReference() && !args[0].isArray()) return Value(ErrorCode::Value);
                   Grid range(context, args[0]);
                   // The criterion is prepared once and then tested against each cell.
                   Criterion criterion(context.scalar(args[1]));
                   // Without a third argument the cells tested are also the cells added.
                   const Value& sumValue = present(args, 2) ? args[2] : args[0];
                   if (!sumValue.isReference() && !sumValue.isArray()) return Value(ErrorCode::Value);
                   Grid sums(context, sumValue);
                   double sum = 0;
                   for (uint32_t r = 0; r < range.rows(); ++r)
                     for (uint32_t c = 0; c < range.columns(); ++c) {
                       if (!criterion.matches(range.at(r, c))) continue;
                       // The sum range is as large as the criteria range, from its top-left cell.
                       Value v;
                       // A referenced sum range counts just by its first cell: with A1:A3 tested
                       // and C1 given, C1:C3 is added. An array can't be extended like that, so
                       // positions beyond it add nothing.
                       if (sums.isReference()) {
                         const RangeRef& a = sums.area();
                         // Cells past the edge of the sheet are left out, and v stays empty.
                         if (a.row1 + r < kRowCount && a.column1 + c < kColumnCount)
                           v = context.cellValue(a.sheet, a.row1 + r, uint16_t(a.column1 + c));
                       } else if (r < sums.rows() && c < sums.columns()) {
                         v = sums.at(r, c);
                       }
                       // Errors matter in the cells picked by the criterion alone; elsewhere in
                       // the sum range they go unnoticed.
                       if (v.isError()) return v;
                       if (v.isNumber()) sum += v.number();
                     }
                   return numberResult(sum);
                 },
                 2, 3, false, "RVR"});
  out.push_back({"SUMPRODUCT",
                 [](CallContext& context, Args args) -> Value {
                   std::vector<Value> arrays;
                   for (const Value& a : args) {
                     if (a.isMissing()) return Value(ErrorCode::Value);
                     Value v = context.toArray(a);
                     if (v.isError()) return v;
                     // Single values become 1 by 1 arrays, so they fit together with one another
                     // but not with a larger range.
                     if (!v.isArray()) v = Value::array(1, 1, {v});
                     arrays.push_back(std::move(v));
                   }
                   // The first array sets the shape, and rows and columns must both agree: a row
                   // of three doesn't go with a column of three, unlike in pairSum.
                   uint32_t rows = arrays[0].rows(), columns = arrays[0].columns();
                   for (const Value& a : arrays)
                     if (a.rows() != rows || a.columns() != columns) return Value(ErrorCode::Value);
                   double sum = 0;
                   for (size_t i = 0; i < size_t(rows) * columns; ++i) {
                     double product = 1;
                     for (const Value& a : arrays) {
                       const Value& v = a.elements()[i];
                       // An error ends the sum even when another factor at that position is 0.
                       if (v.isError()) return v;
                       // A text, a boolean or an empty counts as 0 and so cancels the whole
                       // product at its position.
                       product *= v.isNumber() ? v.number() : 0;
                     }
                     sum += product;
                   }
                   return numberResult(sum);
                 },
                 1, 255, false, "A"});
}

}  // namespace vexa::host
