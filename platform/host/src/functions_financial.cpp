// Financial functions: annuities, cash flows and interest rates. Money paid out is negative, money
// received positive; `type` 1 means payments at the start of each period.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

#include "function_support.h"
#include "root_search.h"
#include "worksheet_math.h"

namespace vexa::host {

namespace {

// (1 + rate)^n, remembered per thread: a model asks for the same few rates and terms on every iteration,
// and the power is most of what an annuity costs. annuityGrowth's own bits, which a miss asks it for.
double growthOver(double rate, double n) {
  // The key is a pair of bit patterns. `used` is needed because a blank entry looks like the key
  // for rate -1 and n 0, and would answer 0 where the power is 1.
  struct Entry {
    uint64_t base = 0, exponent = 0;
    double value = 0;
    bool used = false;
  };
  // One table per thread, so no lock is needed.
  thread_local std::array<Entry, 64> entries;
  // The key holds 1 + rate, not rate, which is enough because annuityGrowth depends on the rate
  // through that sum alone. Comparing bits lets a NaN key match itself.
  const uint64_t b = std::bit_cast<uint64_t>(1 + rate), e = std::bit_cast<uint64_t>(n);
  // Shifting a 64-bit hash right by 58 leaves 6 bits, an index from 0 to 63; the shift and the
  // table size have to change together.
  Entry& entry = entries[(b * 0x9E3779B97F4A7C15u ^ e * 0xC2B2AE3D27D4EB4Fu) >> 58];
  // Each slot holds one entry, so a colliding key overwrites it. That costs another power later
  // but cannot return a wrong value, since the full key is compared.
  if (!entry.used || entry.base != b || entry.exponent != e) entry = {b, e, annuityGrowth(rate, n), true};
  return entry.value;
}

// The interest part of the payment of period `per`.
double interestPayment(double rate, double per, double n, double pv, double fv, double type) {
  // The payment is worked out first because later balances depend on it. `per` counts from 1, and
  // the callers reject smaller values.
  double pmt = payment(rate, n, pv, fv, type);
  // The first payment in advance falls at the moment the money is received, before interest has
  // built up, so it is all principal.
  if (per == 1) return type == 1 ? 0 : -pv * rate;
  // The balance before the period (with payments in advance, the period's own payment is already made).
  double balance = type == 1 ? futureValue(rate, per - 2, pmt, pv, 1) - pmt : futureValue(rate, per - 1, pmt, pv, 0);
  // futureValue returns an owed balance as negative, so the interest on a loan comes out negative,
  // like -pv * rate above. With rate 0.1, n 2 and pv 1000 the payment is -576.19, the balance
  // before period 2 is -523.81 and its interest is -52.38.
  return balance * rate;
}

// rate, nper, pmt/pv, [fv/pv], [type]
std::optional<ErrorCode> annuityArgs(Args args, double& rate, double& n, double& amount, double& value, double& type) {
  // Arguments are filled by position, so callers can give the slots other meanings: NPER passes
  // pmt as the second and RATE passes n as the first.
  if (auto e = numberArgs(args, rate, n, amount)) return e;
  if (auto e = numberArg(args, 3, value, 0)) return e;
  if (auto e = numberArg(args, 4, type, 0)) return e;
  // The formulas multiply by `type`, so any nonzero input must be reduced to 1 or it would scale
  // the payment.
  type = type != 0 ? 1 : 0;
  return std::nullopt;
}

// An empty result from the root search becomes Num.
Value rateResult(std::optional<double> rate) { return rate ? numberResult(*rate) : Value(ErrorCode::Num); }

// Present value of values at periods 1, 2, ... and the present value of their sizes.
Residual discountedValue(const std::vector<double>& values, double rate) {
  // `factor` is carried from period to period to avoid a power for each value. At rate 0.1 the
  // values 110 and 121 give 100 + 100 = 200. A rate of -1 would divide by zero, so NPV turns it
  // away first.
  Residual npv{0, 0};
  double factor = 1;
  for (double v : values) {
    factor /= 1 + rate;
    npv.value += v * factor;
    npv.size += std::fabs(v) * factor;
  }
  return npv;
}

// Zeros count for neither sign, and an empty list returns false.
bool hasBothSigns(const std::vector<double>& values) {
  bool positive = false, negative = false;
  for (double v : values) positive |= v > 0, negative |= v < 0;
  return positive && negative;
}

// Values and dates of XNPV and XIRR: as many of each, no date before the first.
std::optional<ErrorCode> datedFlows(CallContext& context, const Value& values, const Value& dates,
                                    std::vector<double>& flows, std::vector<double>& days) {
  Value v = context.toArray(values), d = context.toArray(dates);
  // Both arguments go through the same checks, and the pointers let the loop replace a single
  // value with a 1 by 1 array in place.
  for (auto [from, to] : {std::pair{&v, &flows}, std::pair{&d, &days}}) {
    if (from->isError()) return from->error();
    if (!from->isArray()) *from = Value::array(1, 1, {*from});
    for (const Value& x : from->elements()) {
      double number;
      if (auto e = numberArg(x, number)) return e;
      // Stricter than numberArg: an element that it can convert but that is not itself a number
      // still gives Value.
      if (!x.isNumber()) return ErrorCode::Value;
      to->push_back(number);
    }
  }
  // Must precede the loop and datedValue, which read days[0] and pair the two lists by index.
  if (flows.size() != days.size() || flows.empty()) return ErrorCode::Num;
  for (double& day : days) {
    // Dates lose their time of day in place. The first is truncated before it is compared, so
    // 45000.7 followed by 45000.2 is accepted as the same day.
    day = std::trunc(day);
    if (day < days[0] || day < 0) return ErrorCode::Num;
  }
  return std::nullopt;
}

// Present value of dated flows at the first date, and the present value of their sizes.
Residual datedValue(const std::vector<double>& flows, const std::vector<double>& days, double rate) {
  Residual value{0, 0};
  for (size_t i = 0; i < flows.size(); ++i) {
    // A year is a fixed 365 days, leap years included, so 366 days discount by slightly more than
    // one year. The first flow has exponent 0 and stays undiscounted.
    double f = std::pow(1 + rate, (days[i] - days[0]) / 365);
    value.value += flows[i] / f;
    value.size += std::fabs(flows[i]) / f;
  }
  return value;
}

}  // namespace

// The cache in growthOver relies on this using just 1 + rate and n; another input here would need
// to become part of the key.
double annuityGrowth(double rate, double n) { return std::pow(1 + rate, n); }

// The machine code of a calculation chain computes these too, step for step, at a rate and periods it guessed
// (native_chain.cpp, annuityInline): a change here is a change there.

double futureValue(double rate, double n, double pmt, double pv, double type) {
  // At rate 0 the general formula is 0 / 0, so its limit is used: a plain sum of pv and n
  // payments.
  if (rate == 0) return -(pv + pmt * n);
  double growth = growthOver(rate, n);
  // The annuity functions share one equation: pv * growth + pmt * (1 + rate * type) * (growth - 1)
  // / rate + fv = 0. For rate 0.1, n 2, pmt -100 and pv 0, growth is 1.21 and the result is 210;
  // payments in advance earn one more period, giving 231.
  return -(pv * growth + pmt * (1 + rate * type) * (growth - 1) / rate);
}

double presentValue(double rate, double n, double pmt, double fv, double type) {
  if (rate == 0) return -(fv + pmt * n);
  double growth = growthOver(rate, n);
  // The shared equation solved for pv. Rate 0.1, n 2, pmt -100 and fv 0 give 210 / 1.21, about
  // 173.55.
  return -(fv + pmt * (1 + rate * type) * (growth - 1) / rate) / growth;
}

double payment(double rate, double n, double pv, double fv, double type) {
  // Without interest the total is split evenly over the periods. Callers must keep n from being 0,
  // as both branches divide by something that vanishes there.
  if (rate == 0) return -(pv + fv) / n;
  double growth = growthOver(rate, n);
  // The shared equation solved for pmt.
  return -(fv + pv * growth) * rate / ((1 + rate * type) * (growth - 1));
}

// The two numbers after each function are the least and the most arguments it takes, which is why
// the optional ones are read with defaults.
void addFinancialFunctions(std::vector<FunctionSpec>& out) {
  out.push_back({"FV",
                 [](CallContext&, Args args) -> Value {
                   double rate, n, pmt, pv, type;
                   if (auto e = annuityArgs(args, rate, n, pmt, pv, type)) return Value(*e);
                   return numberResult(futureValue(rate, n, pmt, pv, type));
                 },
                 3, 5});
  out.push_back({"PV",
                 [](CallContext&, Args args) -> Value {
                   double rate, n, pmt, fv, type;
                   if (auto e = annuityArgs(args, rate, n, pmt, fv, type)) return Value(*e);
                   return numberResult(presentValue(rate, n, pmt, fv, type));
                 },
                 3, 5});
  out.push_back({"PMT",
                 [](CallContext&, Args args) -> Value {
                   double rate, n, pv, fv, type;
                   if (auto e = annuityArgs(args, rate, n, pv, fv, type)) return Value(*e);
                   // Checked here because payment itself does not guard against zero periods.
                   if (n == 0) return Value(ErrorCode::Num);
                   return numberResult(payment(rate, n, pv, fv, type));
                 },
                 3, 5});
  out.push_back({"NPER",
                 [](CallContext&, Args args) -> Value {
                   double rate, pmt, pv, fv, type;
                   if (auto e = annuityArgs(args, rate, pmt, pv, fv, type)) return Value(*e);
                   // Without interest the number of periods is the total divided by the payment;
                   // with no payment either, no count of periods solves it.
                   if (rate == 0) return pmt == 0 ? Value(ErrorCode::Num) : numberResult(-(pv + fv) / pmt);
                   double a = pmt * (1 + rate * type);
                   // The shared equation solved for growth, whose logarithm then gives n. Rate
                   // 0.1, pmt -100, pv 173.55 and fv 0 give -100 / -82.645 = 1.21, and ln 1.21 /
                   // ln 1.1 = 2.
                   double ratio = (a - fv * rate) / (a + pv * rate);
                   // Logarithms need a positive ratio and a rate above -1; otherwise no real
                   // number of periods exists.
                   if (ratio <= 0 || rate <= -1) return Value(ErrorCode::Num);
                   return numberResult(std::log(ratio) / std::log1p(rate));
                 },
                 3, 5});
  out.push_back({"RATE",
                 [](CallContext&, Args args) -> Value {
                   double n, pmt, pv, fv, type, guess;
                   if (auto e = annuityArgs(args, n, pmt, pv, fv, type)) return Value(*e);
                   // The guess is the sixth argument, beyond the five that annuityArgs reads.
                   if (auto e = numberArg(args, 5, guess, 0.1)) return Value(*e);
                   if (n <= 0) return Value(ErrorCode::Num);
                   // pv (1 + r)^n + pmt (1 + r type) ((1 + r)^n - 1) / r + fv = 0, with expm1 and log1p:
                   // (1 + r)^n - 1 taken as a difference is 0 for r near 0, a false change of sign there.
                   return rateResult(findRoot(guess, -1, [&](double r) {
                     const double power = n * std::log1p(r), growth = std::exp(power);
                     // At r = 0 the quotient would be 0 / 0, so its limit n is used, keeping the
                     // function continuous through zero.
                     const double annuity = r == 0 ? n : (1 + r * type) * std::expm1(power) / r;
                     // The second member adds up the same three terms by size, giving the scale
                     // against which their sum is small.
                     return Residual{pv * growth + pmt * annuity + fv,
                                     std::fabs(pv * growth) + std::fabs(pmt * annuity) + std::fabs(fv)};
                   }));
                 },
                 3, 6});
  // Builds both IPMT and PPMT, so the two parts add up to PMT for the same arguments.
  auto parts = [](bool interest) {
    return [interest](CallContext&, Args args) -> Value {
      double rate, per, n, pv, fv, type;
      if (auto e = numberArgs(args, rate, per, n, pv)) return Value(*e);
      if (auto e = numberArg(args, 4, fv, 0)) return Value(*e);
      if (auto e = numberArg(args, 5, type, 0)) return Value(*e);
      type = type != 0 ? 1 : 0;
      // A period outside 1 to n has no payment. This also keeps n at 1 or more, so payment is not
      // called with zero periods.
      if (per < 1 || per > n) return Value(ErrorCode::Num);
      double ipmt = interestPayment(rate, per, n, pv, fv, type);
      // Principal is what remains of the payment after interest: -576.19 - (-100) = -476.19 in
      // period 1 of a 1000 loan over 2 periods at 0.1.
      return numberResult(interest ? ipmt : payment(rate, n, pv, fv, type) - ipmt);
    };
  };
  out.push_back({"IPMT", parts(true), 4, 6});
  out.push_back({"PPMT", parts(false), 4, 6});
  auto cumulative = [](bool interest) {
    return [interest](CallContext&, Args args) -> Value {
      double rate, n, pv, first, last, type;
      if (auto e = numberArgs(args, rate, n, pv, first, last, type)) return Value(*e);
      // Fractional bounds shrink inward, so 1.5 to 3.9 covers periods 2 and 3. Rounding comes
      // before the checks, so 1.2 to 1.8 becomes 2 to 1 and gives Num.
      first = std::ceil(first), last = std::trunc(last), n = std::trunc(n);
      // Narrower than IPMT and PPMT: rate and pv must be positive, and a type other than 0 or 1 is
      // refused instead of being reduced to 1.
      if (rate <= 0 || n <= 0 || pv <= 0 || first < 1 || last < first || last > n || (type != 0 && type != 1))
        return Value(ErrorCode::Num);
      // The loan is taken as fully repaid, with fv 0. For 1000 over 2 periods at 0.1, interest
      // sums to -100 - 52.38 = -152.38 and principal to -1000.
      double sum = 0, pmt = payment(rate, n, pv, 0, type);
      for (double per = first; per <= last; ++per) {
        double ipmt = interestPayment(rate, per, n, pv, 0, type);
        sum += interest ? ipmt : pmt - ipmt;
      }
      return numberResult(sum);
    };
  };
  out.push_back({"CUMIPMT", cumulative(true), 6, 6});
  out.push_back({"CUMPRINC", cumulative(false), 6, 6});
  out.push_back({"ISPMT",
                 [](CallContext&, Args args) -> Value {
                   double rate, per, n, pv;
                   if (auto e = numberArgs(args, rate, per, n, pv)) return Value(*e);
                   if (n == 0) return Value(ErrorCode::Div0);
                   // Interest on a loan whose principal is repaid in equal parts, with `per`
                   // counted from 0. For pv 1000, rate 0.1 and n 4, period 0 gives -100, period 1
                   // gives -75 and period 4 gives 0.
                   return numberResult(pv * rate * (per / n - 1));
                 },
                 4, 4});
  out.push_back({"NPV",
                 [](CallContext& context, Args args) -> Value {
                   double rate;
                   if (auto e = numberArg(args[0], rate)) return Value(*e);
                   if (rate == -1) return Value(ErrorCode::Div0);
                   std::vector<double> values;
                   // The values from the remaining arguments form one list, and a value's place in
                   // it sets its period, so argument order matters. The first is already
                   // discounted by one period.
                   if (auto e = collectNumbers(context, args.subspan(1), values)) return Value(*e);
                   return numberResult(discountedValue(values, rate).value);
                 },
                 2, 255, false, "VR"});
  out.push_back({"IRR",
                 [](CallContext& context, Args args) -> Value {
                   std::vector<double> values;
                   if (auto e = collectNumbers(context, args.first(1), values)) return Value(*e);
                   double guess;
                   if (auto e = numberArg(args, 1, guess, 0.1)) return Value(*e);
                   // With one sign alone the discounted terms cannot cancel at a rate above -1, so
                   // the search is skipped.
                   if (!hasBothSigns(values)) return Value(ErrorCode::Num);
                   // The first value is at period 0: NPV(values) * (1 + r) = 0.
                   return rateResult(findRoot(guess, -1, [&](double rate) {
                     const Residual npv = discountedValue(values, rate);
                     // Value and size are scaled by the same factor, so their ratio is unchanged.
                     // For -100 and 110 the value reaches 0 at rate 0.1.
                     return Residual{npv.value * (1 + rate), npv.size * (1 + rate)};
                   }));
                 },
                 1, 2, false, "RV"});
  out.push_back({"MIRR",
                 [](CallContext& context, Args args) -> Value {
                   std::vector<double> values;
                   if (auto e = collectNumbers(context, args.first(1), values)) return Value(*e);
                   double financeRate, reinvestRate;
                   if (auto e = numberArg(args[1], financeRate)) return Value(*e);
                   if (auto e = numberArg(args[2], reinvestRate)) return Value(*e);
                   double n = double(values.size()), positive = 0, negative = 0;
                   for (size_t i = 0; i < values.size(); ++i) {
                     // Receipts are carried forward to the last period and payments are brought
                     // back to period 0. A zero adds nothing but still takes up a period.
                     if (values[i] > 0)
                       positive += values[i] * std::pow(1 + reinvestRate, n - 1 - double(i));
                     else
                       negative += values[i] / std::pow(1 + financeRate, double(i));
                   }
                   // Guards both divisions below: by `negative`, and by n - 1 when there is a
                   // single value.
                   if (positive == 0 || negative == 0 || n < 2) return Value(ErrorCode::Div0);
                   // The yearly growth that turns the payments into the receipts. For -100, 50 and
                   // 66 reinvested at 0.1, the receipts grow to 55 + 66 = 121 and the result is
                   // 1.21^(1/2) - 1 = 0.1.
                   return numberResult(std::pow(-positive / negative, 1 / (n - 1)) - 1);
                 },
                 3, 3, false, "RVV"});
  out.push_back({"XNPV",
                 [](CallContext& context, Args args) -> Value {
                   double rate;
                   if (auto e = numberArg(args[0], rate)) return Value(*e);
                   std::vector<double> flows, days;
                   if (auto e = datedFlows(context, args[1], args[2], flows, days)) return Value(*e);
                   // Tested after the flows are read, so an error in them takes precedence over a
                   // bad rate.
                   if (rate <= -1) return Value(ErrorCode::Num);
                   return numberResult(datedValue(flows, days, rate).value);
                 },
                 3, 3, false, "VAA"});
  out.push_back({"XIRR",
                 [](CallContext& context, Args args) -> Value {
                   std::vector<double> flows, days;
                   if (auto e = datedFlows(context, args[0], args[1], flows, days)) return Value(*e);
                   double guess;
                   if (auto e = numberArg(args, 2, guess, 0.1)) return Value(*e);
                   if (!hasBothSigns(flows)) return Value(ErrorCode::Num);
                   // Unlike IRR, no extra factor is needed, since datedValue leaves the first flow
                   // undiscounted. Flows of -100 and 110 set 365 days apart give 0.1.
                   return rateResult(findRoot(guess, -1, [&](double rate) { return datedValue(flows, days, rate); }));
                 },
                 2, 3, false, "AAV"});
  out.push_back({"FVSCHEDULE",
                 [](CallContext& context, Args args) -> Value {
                   double value;
                   if (auto e = numberArg(args[0], value)) return Value(*e);
                   std::vector<double> rates;
                   if (auto e = collectNumbers(context, args.subspan(1, 1), rates)) return Value(*e);
                   // The rates compound in turn: 100 with 0.1 and 0.2 becomes 132. With no rates
                   // the value is unchanged.
                   for (double r : rates) value *= 1 + r;
                   return numberResult(value);
                 },
                 2, 2, false, "VR"});
  out.push_back({"EFFECT",
                 [](CallContext&, Args args) -> Value {
                   double rate, periods;
                   if (auto e = numberArgs(args, rate, periods)) return Value(*e);
                   periods = std::trunc(periods);
                   if (rate <= 0 || periods < 1) return Value(ErrorCode::Num);
                   // A nominal 0.2 paid in 2 periods gives 1.1^2 - 1 = 0.21.
                   return numberResult(std::pow(1 + rate / periods, periods) - 1);
                 },
                 2, 2});
  out.push_back({"NOMINAL",
                 [](CallContext&, Args args) -> Value {
                   double rate, periods;
                   if (auto e = numberArgs(args, rate, periods)) return Value(*e);
                   periods = std::trunc(periods);
                   if (rate <= 0 || periods < 1) return Value(ErrorCode::Num);
                   // The reverse of EFFECT: 0.21 over 2 periods gives 2 * (1.1 - 1) = 0.2.
                   return numberResult(periods * (std::pow(1 + rate, 1 / periods) - 1));
                 },
                 2, 2});
  auto dollarFraction = [](bool toDecimal) {
    return [toDecimal](CallContext&, Args args) -> Value {
      double dollar, fraction;
      if (auto e = numberArgs(args, dollar, fraction)) return Value(*e);
      fraction = std::trunc(fraction);
      if (fraction < 0) return Value(ErrorCode::Num);
      // The fraction is already truncated here, so 0.5 gives Div0, and so does -0.5, which
      // truncates to zero and passes the sign test.
      if (fraction == 0) return Value(ErrorCode::Div0);
      // The fractional part is read as (or written as) a number of 1/fraction parts.
      double whole = std::trunc(dollar), part = dollar - whole;
      // The power of ten that leaves room for the numerator's digits: 100 for sixteenths, 10 for
      // eighths. So 1.02 in sixteenths reads as 1 + 0.02 * 100 / 16 = 1.125, and back as 1 + 0.125
      // * 16 / 100 = 1.02. `part` keeps the sign of the amount, so negative amounts work the same
      // way.
      double digits = std::pow(10.0, std::ceil(std::log10(fraction)));
      return numberResult(toDecimal ? whole + part * digits / fraction : whole + part * fraction / digits);
    };
  };
  out.push_back({"DOLLARDE", dollarFraction(true), 2, 2});
  out.push_back({"DOLLARFR", dollarFraction(false), 2, 2});
}

}  // namespace vexa::host
