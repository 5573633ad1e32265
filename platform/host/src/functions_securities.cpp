// Securities functions of the analysis add-ins: coupon dates and days, price, yield and duration of
// coupon bonds, discounted and interest-at-maturity securities, Treasury bills, accrued interest. Dates
// are cut to whole days; `basis` is a day-count basis (see day_count.h).
#include <cmath>
#include <functional>

#include "date_util.h"
#include "day_count.h"
#include "function_support.h"
#include "root_search.h"

namespace vexa::host {

namespace {

// Settlement, maturity, frequency and basis of the coupon functions.
struct Bond {
  // Filled by bondArgs, which guarantees settlement < maturity, previous <= settlement < next and
  // count >= 1. The functions taking a Bond rely on this and do not check it again.
  int64_t settlement = 0, maturity = 0;
  double frequency = 0;
  int basis = 0;
  int64_t previous = 0, next = 0;  // the coupon dates around settlement
  // Includes the coupon paid at maturity, so a bond in its last period has 1.
  double count = 0;                // coupons left after settlement
};

// Reads a date as a day number and drops the time of day: 45000.75 becomes 45000. The range is
// tested before the cut, so -0.5 is refused instead of turning into 0.
std::optional<ErrorCode> dayArg(const Value& value, int64_t& day) {
  double x;
  if (auto e = numberArg(value, x)) return e;
  if (x < 0 || x > 2958465) return ErrorCode::Num;
  day = int64_t(std::trunc(x));
  return std::nullopt;
}

// The basis is optional, with 0 as the fallback. It is cut to a whole number before the range
// test, so 4.9 counts as 4.
std::optional<ErrorCode> basisArg(Args args, size_t i, int& basis) {
  double b;
  if (auto e = numberArg(args, i, b, 0)) return e;
  b = std::trunc(b);
  if (b < 0 || b > 4) return ErrorCode::Num;
  basis = int(b);
  return std::nullopt;
}

// The coupon date `months` months before maturity; a maturity at a month's end keeps coupons at ends.
int64_t couponDate(const CivilDate& maturity, int64_t months) {
  // Months are counted from year 0 so that the subtraction can cross years. March 2025 less 6
  // months is 2025 * 12 + 2 - 6 = 24296, which splits into year 2024 and remainder 8, September.
  int64_t total = maturity.year * 12 + (maturity.month - 1) - months;
  int64_t year = total / 12;
  int month = int(total % 12) + 1;
  int last = daysInMonth(year, month);
  // A maturity on 30 April, a month's end, gives 31 October. One on 30 August is not at the end,
  // so it keeps day 30 where it exists and falls to the last day of February.
  return int64_t(dateSerial(year, month, isLastOfMonth(maturity) ? last : std::min(maturity.day, last)));
}

// settlement, maturity at args[0..1], frequency and basis at the given positions.
std::optional<ErrorCode> bondArgs(Args args, size_t frequencyAt, size_t basisAt, Bond& bond) {
  if (auto e = dayArg(args[0], bond.settlement)) return e;
  if (auto e = dayArg(args[1], bond.maturity)) return e;
  if (auto e = numberArg(args[frequencyAt], bond.frequency)) return e;
  if (auto e = basisArg(args, basisAt, bond.basis)) return e;
  bond.frequency = std::trunc(bond.frequency);
  // The frequency is already whole, so exact comparison is enough. It also makes 12 / frequency
  // divide evenly, and settlement < maturity ensures that the search below starts from a date
  // after settlement.
  if (bond.settlement >= bond.maturity || (bond.frequency != 1 && bond.frequency != 2 && bond.frequency != 4))
    return ErrorCode::Num;
  CivilDate maturity = civilDate(bond.maturity);
  // Steps back from maturity to the first coupon date on or before settlement. Each date is
  // counted from maturity itself, so a day shortened in February does not carry over to earlier
  // coupons. Maturity 15 November 2026, twice a year, settlement 1 March 2025: k stops at 4, with
  // previous 15 November 2024, next 15 May 2025 and four coupons left.
  int64_t step = 12 / int64_t(bond.frequency), k = 1;
  while (couponDate(maturity, k * step) > bond.settlement) ++k;
  bond.previous = couponDate(maturity, k * step);
  bond.next = couponDate(maturity, (k - 1) * step);
  bond.count = double(k);
  return std::nullopt;
}

// Length of the coupon period holding settlement. Basis 1 takes the real number of days; the
// others use a nominal length, for two coupons a year 182.5 days on basis 3 and 180 on the rest.
double couponDays(const Bond& b) {
  if (b.basis == 1) return double(b.next - b.previous);
  return (b.basis == 3 ? 365 : 360) / b.frequency;
}

double daysSincePrevious(const Bond& b) { return basisDays(b.previous, b.settlement, b.basis); }

// On bases 0 and 4 the days left are what remains of the period, so the parts before and after
// settlement add up to couponDays. The other bases count real days, and on 2 and 3 the parts need
// not add up to the nominal length.
double daysToNext(const Bond& b) {
  if (b.basis == 0 || b.basis == 4) return couponDays(b) - daysSincePrevious(b);
  return double(b.next - b.settlement);
}

// The clean price per 100 of face value at yield y (compounded even within the last period).
double bondPrice(const Bond& b, double rate, double y, double redemption) {
  // dsc / e is the share of a period until the next coupon, so coupon k lies k - 1 + dsc / e
  // periods ahead.
  double e = couponDays(b), a = daysSincePrevious(b), dsc = daysToNext(b), f = b.frequency;
  double coupon = 100 * rate / f;
  // The redemption is paid together with the last coupon and therefore has the same exponent as k
  // = count below.
  double price = redemption / std::pow(1 + y / f, b.count - 1 + dsc / e);
  for (double k = 1; k <= b.count; ++k) price += coupon / std::pow(1 + y / f, k - 1 + dsc / e);
  // Takes off the interest earned since the last coupon. A 6% bond paying twice a year has a
  // coupon of 3, and 45 of 180 days make 0.75.
  return price - coupon * a / e;
}

// Macaulay duration in years.
double bondDuration(const Bond& b, double rate, double y) {
  // Averages the times of the payments, each weighted by its present value.
  double e = couponDays(b), dsc = daysToNext(b), f = b.frequency;
  double weighted = 0, total = 0;
  for (double k = 1; k <= b.count; ++k) {
    double t = k - 1 + dsc / e;
    // The final payment adds a face value of 100; unlike bondPrice, no other redemption can be
    // given.
    double flow = 100 * rate / f + (k == b.count ? 100 : 0);
    double present = flow / std::pow(1 + y / f, t);
    weighted += t * present;
    total += present;
  }
  // Times are in coupon periods until this division turns them into years.
  return weighted / total / f;
}

using BondFunction = std::function<Value(const Bond&, Args)>;

// Wraps `f` so that it receives a checked Bond. The basis is expected right after the frequency.
// `f` also gets the full argument list, from which it reads its own numbers starting at index 2.
// The captures are copies because the returned function outlives this call.
FunctionSpec bondFunction(std::string name, int minArgs, int maxArgs, size_t frequencyAt, BondFunction f) {
  return {std::move(name),
          [frequencyAt, f](CallContext&, Args args) -> Value {
            Bond b;
            if (auto e = bondArgs(args, frequencyAt, frequencyAt + 1, b)) return Value(*e);
            return f(b, args);
          },
          minArgs, maxArgs};
}

// Functions of settlement, maturity, two numbers and a basis, over the year fraction between the dates.
FunctionSpec discounted(std::string name, double (*f)(double a, double b, double years), bool positive = true) {
  // `f` is a plain function pointer, so the lambdas passed in cannot capture anything.
  return {std::move(name),
          [f, positive](CallContext&, Args args) -> Value {
            int64_t settlement, maturity;
            double a, b;
            int basis;
            if (auto e = dayArg(args[0], settlement)) return Value(*e);
            if (auto e = dayArg(args[1], maturity)) return Value(*e);
            if (auto e = numberArgs(args.subspan(2), a, b)) return Value(*e);
            if (auto e = basisArg(args, 4, basis)) return Value(*e);
            if (settlement >= maturity || (positive && (a <= 0 || b <= 0))) return Value(ErrorCode::Num);
            double result = f(a, b, yearFraction(settlement, maturity, basis));
            // Subtracting a number from itself gives 0 only if it is finite; infinity and NaN give
            // NaN. This turns a division by a zero year fraction, or a NAN returned by `f`, into
            // Num.
            return result - result == 0 ? Value(result) : Value(ErrorCode::Num);
          },
          4, 5};
}

// Treasury bills: settlement, maturity (within a year) and a number.
FunctionSpec treasuryBill(std::string name, double (*f)(double x, double days)) {
  return {std::move(name),
          [f](CallContext&, Args args) -> Value {
            int64_t settlement, maturity;
            double x;
            if (auto e = dayArg(args[0], settlement)) return Value(*e);
            if (auto e = dayArg(args[1], maturity)) return Value(*e);
            if (auto e = numberArg(args[2], x)) return Value(*e);
            // Real calendar days whatever the year. `f` is called with 1 to 365 days and a
            // positive x.
            double days = double(maturity - settlement);
            if (days <= 0 || days > 365 || x <= 0) return Value(ErrorCode::Num);
            return numberResult(f(x, days));
          },
          3, 3};
}

// PRICEMAT and YIELDMAT: settlement, maturity, issue, rate, price or yield, basis.
FunctionSpec atMaturity(std::string name, bool price) {
  // One function serves both directions: `x` is the yield when `price` is true and the price
  // otherwise.
  return {std::move(name),
          [price](CallContext&, Args args) -> Value {
            int64_t settlement, maturity, issue;
            double rate, x;
            int basis;
            if (auto e = dayArg(args[0], settlement)) return Value(*e);
            if (auto e = dayArg(args[1], maturity)) return Value(*e);
            if (auto e = dayArg(args[2], issue)) return Value(*e);
            if (auto e = numberArgs(args.subspan(3), rate, x)) return Value(*e);
            if (auto e = basisArg(args, 5, basis)) return Value(*e);
            // Settlement on the issue date is allowed, and then no interest has accrued.
            if (settlement >= maturity || issue > settlement || rate < 0 || x < 0) return Value(ErrorCode::Num);
            double issueToMaturity = yearFraction(issue, maturity, basis),
                   issueToSettlement = yearFraction(issue, settlement, basis),
                   settlementToMaturity = yearFraction(settlement, maturity, basis);
            // Face value plus all interest is discounted by simple interest from settlement, then
            // the interest accrued so far is taken off. At rate and yield 6%, one year from issue
            // to maturity and settlement halfway, this is 106 / 1.03 - 3 = 99.91.
            if (price)
              return numberResult((100 + issueToMaturity * rate * 100) / (1 + settlementToMaturity * x) -
                                  issueToSettlement * rate * 100);
            // What the buyer pays per 1 of face value, accrued interest included. The return below
            // reverses the price formula: 99.9126 in the example above gives paid = 1.029126, and
            // 1.06 over that is 1.03, or 6% a year over half a year.
            double paid = x / 100 + issueToSettlement * rate;
            return numberResult(((1 + issueToMaturity * rate) - paid) / paid / settlementToMaturity);
          },
          5, 6};
}

// The sums over the quasi-coupon periods of an odd last period (from the last interest date to maturity)
// that ODDLPRICE and ODDLYIELD use, each day count over the period's normal length.
struct OddLast {
  // These three are in coupon periods, not days: an odd period of nine months with two coupons a
  // year has 1.5.
  double counted = 0;  // days of the odd period
  double accrued = 0;  // days before settlement
  double left = 0;     // days from settlement to maturity
  double frequency = 0, rate = 0, redemption = 0;
};

// `x` is the yield for ODDLPRICE and the price for ODDLYIELD. A price of 0 passes the test here
// and is refused by ODDLYIELD itself.
std::optional<ErrorCode> oddLastArgs(Args args, OddLast& odd, double& x) {
  int64_t settlement, maturity, last;
  int basis;
  if (auto e = dayArg(args[0], settlement)) return e;
  if (auto e = dayArg(args[1], maturity)) return e;
  if (auto e = dayArg(args[2], last)) return e;
  if (auto e = numberArgs(args.subspan(3), odd.rate, x, odd.redemption, odd.frequency)) return e;
  if (auto e = basisArg(args, 7, basis)) return e;
  odd.frequency = std::trunc(odd.frequency);
  if (odd.rate < 0 || x < 0 || odd.redemption <= 0 ||
      (odd.frequency != 1 && odd.frequency != 2 && odd.frequency != 4) || !(last < settlement && settlement < maturity))
    return ErrorCode::Num;
  CivilDate from = civilDate(last);
  int64_t step = 12 / int64_t(odd.frequency);
  // Counted from the last interest date each time, so a shortened month does not affect later
  // dates: 30 November, a month's end, with four coupons a year leads to the end of February and
  // then 31 May.
  auto quasiCoupon = [&](int64_t k) {  // k periods after the last interest date
    int64_t total = from.year * 12 + (from.month - 1) + k * step;
    int64_t year = total / 12;
    int month = int(total % 12) + 1;
    int end = daysInMonth(year, month);
    return int64_t(dateSerial(year, month, isLastOfMonth(from) ? end : std::min(from.day, end)));
  };
  // Stops at the first period starting on or after maturity; the period that holds maturity is cut
  // off there.
  for (int64_t k = 0;; ++k) {
    int64_t start = quasiCoupon(k), end = quasiCoupon(k + 1);
    if (start >= maturity) break;
    double normal = basis == 1 ? double(end - start) : (basis == 3 ? 365 : 360) / odd.frequency;
    // Last interest 15 January, settlement 15 April, maturity 15 October, two coupons, basis 0:
    // the periods give 180/180 + 90/180 = 1.5 counted, 90/180 = 0.5 accrued and 90/180 + 90/180 =
    // 1 left.
    odd.counted += basisDays(start, std::min(end, maturity), basis) / normal;
    if (start < settlement) odd.accrued += basisDays(start, std::min(end, settlement), basis) / normal;
    if (std::min(end, maturity) > settlement)
      odd.left += basisDays(std::max(start, settlement), std::min(end, maturity), basis) / normal;
  }
  return std::nullopt;
}

// A bond with an odd first period: issued at `issue`, first coupon at `first`. The odd period is laid
// over quasi-coupon periods counted back from the first coupon.
struct OddFirst {
  double frequency = 0, rate = 0, redemption = 0;
  double regular = 0;               // coupons after the first, up to maturity
  double quasiBefore = 0;           // whole quasi-coupon periods between settlement and the first coupon
  double toNext = 0;                // settlement to the next quasi-coupon date, over its period's length
  double counted = 0, accrued = 0;  // the odd period's days and those before settlement, over lengths
};

// `x` is the yield for ODDFPRICE and the price for ODDFYIELD, which does its own test for 0.
std::optional<ErrorCode> oddFirstArgs(Args args, OddFirst& odd, double& x) {
  int64_t settlement, maturity, issue, first;
  int basis;
  if (auto e = dayArg(args[0], settlement)) return e;
  if (auto e = dayArg(args[1], maturity)) return e;
  if (auto e = dayArg(args[2], issue)) return e;
  if (auto e = dayArg(args[3], first)) return e;
  if (auto e = numberArgs(args.subspan(4), odd.rate, x, odd.redemption, odd.frequency)) return e;
  if (auto e = basisArg(args, 8, basis)) return e;
  odd.frequency = std::trunc(odd.frequency);
  // The strict order of the four dates matters below: it puts settlement inside the odd period and
  // gives the backward walk an issue date to stop at.
  if (odd.rate < 0 || x < 0 || odd.redemption <= 0 ||
      (odd.frequency != 1 && odd.frequency != 2 && odd.frequency != 4) ||
      !(issue < settlement && settlement < first && first < maturity))
    return ErrorCode::Num;
  CivilDate from = civilDate(first);
  int64_t step = 12 / int64_t(odd.frequency);
  CivilDate end = civilDate(maturity);
  // Uses months alone and ignores the days. A first coupon in March 2025 and maturity in March
  // 2030 are 60 months apart, which is 10 coupons at two a year; rounding settles distances that
  // are not a multiple of the step.
  odd.regular = std::round(double((end.year - from.year) * 12 + (end.month - from.month)) / double(step));
  auto length = [&](int64_t a, int64_t b) {
    return basis == 1 ? double(b - a) : (basis == 3 ? 365 : 360) / odd.frequency;
  };
  // Walks back from the first coupon, which takes the place of maturity in couponDate, until a
  // period reaches the issue date.
  for (int64_t k = 1;; ++k) {
    int64_t start = couponDate(from, k * step), stop = couponDate(from, (k - 1) * step);
    double normal = length(start, stop);
    // The earliest period is counted from the issue date only.
    int64_t begin = std::max(start, issue);
    odd.counted += basisDays(begin, stop, basis) / normal;
    // Periods that begin after settlement add nothing to the accrued part.
    if (settlement > begin) odd.accrued += basisDays(begin, std::min(settlement, stop), basis) / normal;
    // The periods join without gaps and settlement lies between issue and first coupon, so this
    // holds for one of them. First coupon 1 July, two a year, settlement 1 October the year
    // before, basis 0: it is true at k = 2, giving quasiBefore = 1 and toNext = (180 - 90) / 180 =
    // 0.5.
    if (start <= settlement && settlement < stop) {
      odd.quasiBefore = double(k - 1);
      double elapsed = basisDays(start, settlement, basis);
      // Follows the same rule as daysToNext: the remainder of the period on bases 0 and 4, a count
      // of days on the others.
      odd.toNext = ((basis == 0 || basis == 4) ? normal - elapsed : basisDays(settlement, stop, basis)) / normal;
    }
    // Tested last, so the period holding the issue date is still counted.
    if (start <= issue) break;
  }
  return std::nullopt;
}

double oddFirstPrice(const OddFirst& odd, double y) {
  double coupon = 100 * odd.rate / odd.frequency, v = 1 + y / odd.frequency;
  double t = odd.quasiBefore + odd.toNext;
  double price = odd.redemption / std::pow(v, odd.regular + t) + coupon * odd.counted / std::pow(v, t);
  for (double k = 1; k <= odd.regular; ++k) price += coupon / std::pow(v, k + t);
  return price - coupon * odd.accrued;
}

// The yield, above -frequency, at which `priceAt` gives `price`.
Value yieldAt(double guess, double frequency, double price, const std::function<double(double)>& priceAt) {
  // The lower bound keeps 1 + y / frequency above 0, which the powers in the price formulas need.
  // The residual carries the size of the two prices along with their difference. No root found
  // gives Num.
  auto y = findRoot(guess, -frequency, [&](double y) {
    const double p = priceAt(y);
    return Residual{p - price, std::fabs(p) + price};
  });
  return y ? numberResult(*y) : Value(ErrorCode::Num);
}

}  // namespace

void addSecuritiesFunctions(std::vector<FunctionSpec>& out) {
  // The coupon functions have the frequency at index 2 and return a field or day count of the
  // finished Bond.
  out.push_back(bondFunction("COUPPCD", 3, 4, 2, [](const Bond& b, Args) { return Value(double(b.previous)); }));
  out.push_back(bondFunction("COUPNCD", 3, 4, 2, [](const Bond& b, Args) { return Value(double(b.next)); }));
  out.push_back(bondFunction("COUPNUM", 3, 4, 2, [](const Bond& b, Args) { return Value(b.count); }));
  out.push_back(bondFunction("COUPDAYS", 3, 4, 2, [](const Bond& b, Args) { return Value(couponDays(b)); }));
  out.push_back(bondFunction("COUPDAYBS", 3, 4, 2, [](const Bond& b, Args) { return Value(daysSincePrevious(b)); }));
  out.push_back(bondFunction("COUPDAYSNC", 3, 4, 2, [](const Bond& b, Args) { return Value(daysToNext(b)); }));
  // The frequency sits at index 5 here, after the rate, yield and redemption read below.
  out.push_back(bondFunction("PRICE", 6, 7, 5, [](const Bond& b, Args args) -> Value {
    double rate, y, redemption;
    if (auto e = numberArgs(args.subspan(2), rate, y, redemption)) return Value(*e);
    if (rate < 0 || y < 0 || redemption <= 0) return Value(ErrorCode::Num);
    return numberResult(bondPrice(b, rate, y, redemption));
  }));
  out.push_back(bondFunction("YIELD", 6, 7, 5, [](const Bond& b, Args args) -> Value {
    double rate, price, redemption;
    if (auto e = numberArgs(args.subspan(2), rate, price, redemption)) return Value(*e);
    if (rate < 0 || price <= 0 || redemption <= 0) return Value(ErrorCode::Num);
    // Within the last period the yield is simple interest, as documented; PRICE compounds.
    if (b.count == 1) {
      // With one payment left the equation can be solved directly. `paid` is price plus accrued
      // interest per 1 of face value; the gain over it is scaled from dsc / e of a period to a
      // year.
      double e = couponDays(b), a = daysSincePrevious(b), dsc = daysToNext(b), f = b.frequency;
      double paid = price / 100 + a / e * rate / f;
      return numberResult((redemption / 100 + rate / f - paid) / paid * f * e / dsc);
    }
    // With several coupons the price must be searched for. The coupon rate is a near guess, since
    // a bond priced around its face value yields about its coupon; a zero rate starts from 0.05.
    return yieldAt(rate > 0 ? rate : 0.05, b.frequency, price,
                   [&](double y) { return bondPrice(b, rate, y, redemption); });
  }));
  // Builds the body for both duration functions. The flag is captured by value because the inner
  // lambda is used after this one has returned.
  auto duration = [](bool modified) {
    return [modified](const Bond& b, Args args) -> Value {
      double coupon, y;
      if (auto e = numberArgs(args.subspan(2), coupon, y)) return Value(*e);
      if (coupon < 0 || y < 0) return Value(ErrorCode::Num);
      double d = bondDuration(b, coupon, y);
      // Modified duration divides by the growth over one period: 5 years at 6% with two coupons a
      // year becomes 5 / 1.03 = 4.854.
      return numberResult(modified ? d / (1 + y / b.frequency) : d);
    };
  };
  out.push_back(bondFunction("DURATION", 5, 6, 4, duration(false)));
  out.push_back(bondFunction("MDURATION", 5, 6, 4, duration(true)));
  out.push_back({"ODDFPRICE",
                 [](CallContext&, Args args) -> Value {
                   OddFirst odd;
                   double yield;
                   if (auto e = oddFirstArgs(args, odd, yield)) return Value(*e);
                   return numberResult(oddFirstPrice(odd, yield));
                 },
                 8, 9});
  out.push_back({"ODDFYIELD",
                 [](CallContext&, Args args) -> Value {
                   OddFirst odd;
                   double price;
                   if (auto e = oddFirstArgs(args, odd, price)) return Value(*e);
                   if (price <= 0) return Value(ErrorCode::Num);
                   // Same search as YIELD, but over the odd-first price, starting from the coupon
                   // rate or 0.05.
                   return yieldAt(odd.rate > 0 ? odd.rate : 0.05, odd.frequency, price,
                                  [&](double y) { return oddFirstPrice(odd, y); });
                 },
                 8, 9});
  out.push_back({"ODDLPRICE",
                 [](CallContext&, Args args) -> Value {
                   OddLast odd;
                   double yield;
                   if (auto e = oddLastArgs(args, odd, yield)) return Value(*e);
                   // The odd period earns simple interest, so no powers are needed. With rate 6%,
                   // yield 5%, two coupons, redemption 100 and 1.5, 0.5 and 1 periods counted,
                   // accrued and left: 104.5 / 1.025 - 1.5 = 100.45.
                   double coupon = 100 * odd.rate / odd.frequency;
                   return numberResult((odd.redemption + odd.counted * coupon) /
                                           (1 + odd.left * yield / odd.frequency) -
                                       odd.accrued * coupon);
                 },
                 7, 8});
  out.push_back({"ODDLYIELD",
                 [](CallContext&, Args args) -> Value {
                   OddLast odd;
                   double price;
                   if (auto e = oddLastArgs(args, odd, price)) return Value(*e);
                   if (price <= 0) return Value(ErrorCode::Num);
                   // The ODDLPRICE formula solved for the yield, so no search is needed. With the
                   // same figures `paid` is 101.95, and (104.5 - 101.95) / 101.95 * 2 / 1 returns
                   // about 5%.
                   double coupon = 100 * odd.rate / odd.frequency, paid = price + odd.accrued * coupon;
                   return numberResult((odd.redemption + odd.counted * coupon - paid) / paid * odd.frequency /
                                       odd.left);
                 },
                 7, 8});
  out.push_back({"ACCRINT",
                 [](CallContext&, Args args) -> Value {
                   int64_t issue, firstInterest, settlement;
                   double rate, par, frequency;
                   int basis;
                   if (auto e = dayArg(args[0], issue)) return Value(*e);
                   if (auto e = dayArg(args[1], firstInterest)) return Value(*e);
                   if (auto e = dayArg(args[2], settlement)) return Value(*e);
                   if (auto e = numberArg(args[3], rate)) return Value(*e);
                   // The par value is optional, with 1000 as the fallback.
                   if (auto e = numberArg(args, 4, par, 1000)) return Value(*e);
                   if (auto e = numberArg(args[5], frequency)) return Value(*e);
                   if (auto e = basisArg(args, 6, basis)) return Value(*e);
                   frequency = std::trunc(frequency);
                   if (issue >= settlement || rate <= 0 || par <= 0 ||
                       (frequency != 1 && frequency != 2 && frequency != 4))
                     return Value(ErrorCode::Num);
                   // Simple interest from issue to settlement: 1000 at 5% over half a year is 25.
                   return numberResult(par * rate * yearFraction(issue, settlement, basis));
                 },
                 6, 7});
  out.push_back({"ACCRINTM",
                 [](CallContext&, Args args) -> Value {
                   int64_t issue, settlement;
                   double rate, par;
                   int basis;
                   if (auto e = dayArg(args[0], issue)) return Value(*e);
                   if (auto e = dayArg(args[1], settlement)) return Value(*e);
                   if (auto e = numberArg(args[2], rate)) return Value(*e);
                   if (auto e = numberArg(args, 3, par, 1000)) return Value(*e);
                   if (auto e = basisArg(args, 4, basis)) return Value(*e);
                   if (issue >= settlement || rate <= 0 || par <= 0) return Value(ErrorCode::Num);
                   return numberResult(par * rate * yearFraction(issue, settlement, basis));
                 },
                 3, 5});
  // The gain is measured against the redemption: 97.5 paid for 100 half a year ahead is 2.5 / 100
  // / 0.5 = 5%. INTRATE divides by the amount invested and gives 5.13% for the same figures.
  out.push_back(discounted(
      "DISC", [](double price, double redemption, double years) { return (redemption - price) / redemption / years; }));
  out.push_back(discounted("INTRATE", [](double investment, double redemption, double years) {
    return (redemption - investment) / investment / years;
  }));
  out.push_back(discounted("RECEIVED", [](double investment, double discount, double years) {
    // A discount that uses up the whole amount leaves nothing to divide by; the NAN becomes Num in
    // discounted().
    double left = 1 - discount * years;
    return left > 0 ? investment / left : NAN;
  }));
  // The reverse of DISC: 100 at a 5% discount over half a year costs 97.5.
  out.push_back(discounted("PRICEDISC", [](double discount, double redemption, double years) {
    return redemption * (1 - discount * years);
  }));
  out.push_back(discounted(
      "YIELDDISC", [](double price, double redemption, double years) { return (redemption / price - 1) / years; }));
  out.push_back(atMaturity("PRICEMAT", true));
  out.push_back(atMaturity("YIELDMAT", false));
  // Bills are discounted over a 360-day year: 9% for 90 days gives 100 * (1 - 0.0225) = 97.75.
  out.push_back(treasuryBill("TBILLPRICE", [](double discount, double days) {
    double price = 100 * (1 - discount * days / 360);
    return price > 0 ? price : NAN;
  }));
  // The gain is measured against the price paid: 2.25 / 97.75 * 360 / 90 = 9.21% for the bill
  // above.
  out.push_back(
      treasuryBill("TBILLYIELD", [](double price, double days) { return (100 - price) / price * 360 / days; }));
  // Restates the discount as simple interest on the price over a 365-day year: 365 * 0.09 / (360 -
  // 8.1) = 9.34% for the same bill.
  out.push_back(
      treasuryBill("TBILLEQ", [](double discount, double days) { return 365 * discount / (360 - discount * days); }));
}

}  // namespace vexa::host
