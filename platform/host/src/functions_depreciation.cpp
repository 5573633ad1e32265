// Depreciation: straight line, sum of years' digits, fixed and double-declining balance, variable
// declining balance, and the French linear and degressive schedules (AMORLINC, AMORDEGRC).
#include <algorithm>
#include <cmath>

#include "day_count.h"
#include "function_support.h"

namespace vexa::host {

namespace {

// Double-declining balance depreciation of period `per` at `factor` / life a year, never below salvage.
double decliningBalance(double cost, double salvage, double life, double per, double factor) {
  double rate = std::min(factor / life, 1.0);
  double before = per == 1 ? cost : cost * std::pow(1 - rate, per - 1);
  if (rate == 1 && per > 1) before = 0;
  double after = cost * std::pow(1 - rate, per);
  return std::max(0.0, after < salvage ? before - salvage : before - after);
}

// VDB: depreciation from the start to the end period (fractions allowed), declining balance switching to
// straight line when that is larger (unless noSwitch).
double variableDeclining(double cost, double salvage, double life, double start, double end, double factor,
                         bool noSwitch) {
  // Depreciation of each whole period 1 ... ceil(end); fractional ends take their share of a period.
  double total = 0, value = cost, straight = 0;
  bool switched = false;
  for (double per = 1; per <= std::ceil(end); ++per) {
    double amount;
    if (switched) {
      amount = straight;
    } else {
      double ddb = std::min(value * std::min(factor / life, 1.0), std::max(0.0, value - salvage));
      straight = (value - salvage) / (life - per + 1);
      if (!noSwitch && straight > ddb) {
        switched = true;
        amount = straight;
      } else {
        amount = ddb;
      }
    }
    value -= amount;
    double from = std::max(start, per - 1), to = std::min(end, per);
    if (to > from) total += amount * (to - from);
  }
  return total;
}

// The arguments of AMORLINC and AMORDEGRC: cost, date bought, end of the first period, salvage, period,
// rate, basis.
struct French {
  double cost, salvage, period, rate, firstYear;
};

std::optional<ErrorCode> frenchArgs(Args args, French& f) {
  double bought, firstEnd, basis;
  if (auto e = numberArgs(args, f.cost, bought, firstEnd, f.salvage, f.period, f.rate)) return e;
  if (auto e = numberArg(args, 6, basis, 0)) return e;
  basis = std::trunc(basis), bought = std::trunc(bought), firstEnd = std::trunc(firstEnd),
  f.period = std::trunc(f.period);
  if (f.cost < 0 || f.salvage < 0 || f.salvage > f.cost || f.period < 0 || f.rate <= 0 || basis < 0 || basis > 4 ||
      basis == 2 || bought > firstEnd || bought < 0)
    return ErrorCode::Num;
  // The first period's share of a year.
  f.firstYear = yearFraction(int64_t(bought), int64_t(firstEnd), int(basis));
  return std::nullopt;
}

}  // namespace

void addDepreciationFunctions(std::vector<FunctionSpec>& out) {
  out.push_back({"SLN",
                 [](CallContext&, Args args) -> Value {
                   double cost, salvage, life;
                   if (auto e = numberArgs(args, cost, salvage, life)) return Value(*e);
                   if (life == 0) return Value(ErrorCode::Div0);
                   return numberResult((cost - salvage) / life);
                 },
                 3, 3});
  out.push_back({"SYD",
                 [](CallContext&, Args args) -> Value {
                   double cost, salvage, life, per;
                   if (auto e = numberArgs(args, cost, salvage, life, per)) return Value(*e);
                   if (life <= 0 || per <= 0 || per > life) return Value(ErrorCode::Num);
                   return numberResult((cost - salvage) * (life - per + 1) * 2 / (life * (life + 1)));
                 },
                 4, 4});
  out.push_back({"DB",
                 [](CallContext&, Args args) -> Value {
                   double cost, salvage, life, per, months;
                   if (auto e = numberArgs(args, cost, salvage, life, per)) return Value(*e);
                   if (auto e = numberArg(args, 4, months, 12)) return Value(*e);
                   per = std::trunc(per), months = std::trunc(months);
                   if (cost < 0 || salvage < 0 || life <= 0 || per <= 0 || months < 1 || months > 12 ||
                       per > life + (months < 12 ? 1 : 0))
                     return Value(ErrorCode::Num);
                   if (cost == 0) return Value(0.0);
                   // The fixed rate is rounded to three decimals; the first year is partial.
                   double rate = std::round((1 - std::pow(salvage / cost, 1 / life)) * 1000) / 1000;
                   double total = cost * rate * months / 12;
                   if (per == 1) return numberResult(total);
                   double amount = 0;
                   for (double p = 2; p <= per; ++p) {
                     amount = (cost - total) * rate;
                     if (p == life + 1) amount *= (12 - months) / 12;
                     total += amount;
                   }
                   return numberResult(amount);
                 },
                 4, 5});
  out.push_back({"DDB",
                 [](CallContext&, Args args) -> Value {
                   double cost, salvage, life, per, factor;
                   if (auto e = numberArgs(args, cost, salvage, life, per)) return Value(*e);
                   if (auto e = numberArg(args, 4, factor, 2)) return Value(*e);
                   if (cost < 0 || salvage < 0 || life <= 0 || per <= 0 || per > life || factor <= 0)
                     return Value(ErrorCode::Num);
                   return numberResult(decliningBalance(cost, salvage, life, per, factor));
                 },
                 4, 5});
  out.push_back({"VDB",
                 [](CallContext&, Args args) -> Value {
                   double cost, salvage, life, start, end, factor;
                   bool noSwitch = false;
                   if (auto e = numberArgs(args, cost, salvage, life, start, end)) return Value(*e);
                   if (auto e = numberArg(args, 5, factor, 2)) return Value(*e);
                   if (present(args, 6))
                     if (auto e = booleanArg(args[6], noSwitch)) return Value(*e);
                   if (cost < 0 || salvage < 0 || life <= 0 || start < 0 || end < start || end > life || factor <= 0)
                     return Value(ErrorCode::Num);
                   return numberResult(variableDeclining(cost, salvage, life, start, end, factor, noSwitch));
                 },
                 5, 7});
  out.push_back({"AMORLINC",
                 [](CallContext&, Args args) -> Value {
                   French f;
                   if (auto e = frenchArgs(args, f)) return Value(*e);
                   // A part year first, whole years at the rate, the rest in the last one.
                   double yearly = f.cost * f.rate, first = f.firstYear * yearly;
                   double wholeYears = std::floor((f.cost - f.salvage - first) / yearly);
                   if (f.period == 0) return numberResult(first);
                   if (f.period <= wholeYears) return numberResult(yearly);
                   if (f.period == wholeYears + 1)
                     return numberResult(f.cost - f.salvage - yearly * wholeYears - first);
                   return Value(0.0);
                 },
                 6, 7});
  out.push_back({"AMORDEGRC",
                 [](CallContext&, Args args) -> Value {
                   French f;
                   if (auto e = frenchArgs(args, f)) return Value(*e);
                   // The rate grows with the life (1 / rate): x1.5 from 3 years, x2 from 5, x2.5 over 6.
                   double life = 1 / f.rate;
                   double rate = f.rate * (life < 3 ? 1 : life < 5 ? 1.5 : life <= 6 ? 2 : 2.5);
                   double amount = std::round(f.firstYear * rate * f.cost);
                   double value = f.cost - amount, rest = value - f.salvage;
                   for (double n = 1; n <= f.period; ++n) {
                     amount = std::round(rate * value);
                     rest -= amount;
                     // The year the value runs out takes half of what is left; later years nothing.
                     if (rest < 0) return Value(n == f.period ? std::round(value * 0.5) : 0.0);
                     value -= amount;
                   }
                   return numberResult(amount);
                 },
                 6, 7});
}

}  // namespace vexa::host
