// Financial functions (FV, PV, PMT, NPV, IRR) and date functions (DATE, DAY, MONTH, YEAR, TODAY).
#include <chrono>
#include <cmath>
#include <ctime>

#include "date_util.h"
#include "function_support.h"

namespace vexa::host {

namespace {

struct Annuity {
  double rate, periods, payment, value, type;
};

// rate, nper, pmt/pv, [fv/pv], [type]
std::optional<ErrorCode> annuityArgs(Args args, Annuity& a) {
  if (auto e = numberArg(args[0], a.rate)) return e;
  if (auto e = numberArg(args[1], a.periods)) return e;
  if (auto e = numberArg(args[2], a.payment)) return e;
  if (auto e = numberArg(args, 3, a.value, 0)) return e;
  if (auto e = numberArg(args, 4, a.type, 0)) return e;
  a.type = a.type != 0 ? 1 : 0;
  return std::nullopt;
}

// NPV of values at periods 1, 2, ... and its derivative in the rate.
void presentValue(const std::vector<double>& values, double rate, double& npv, double& derivative) {
  npv = 0;
  derivative = 0;
  double factor = 1;
  for (size_t i = 0; i < values.size(); ++i) {
    factor /= 1 + rate;
    npv += values[i] * factor;
    derivative -= double(i + 1) * values[i] * factor / (1 + rate);
  }
}

Value datePart(Args args, int part) {
  double serial;
  if (auto e = numberArg(args[0], serial)) return Value(*e);
  if (serial < 0 || serial >= 2958466) return Value(ErrorCode::Num);
  int64_t year;
  int month, day;
  serialDate(int64_t(std::floor(serial)), year, month, day);
  return Value(part == 0 ? double(year) : part == 1 ? double(month) : double(day));
}

}  // namespace

void addFinancialFunctions(std::vector<FunctionSpec>& out) {
  out.push_back({"FV",
                 [](CallContext&, Args args) -> Value {
                   Annuity a;  // rate, nper, pmt, pv, type
                   if (auto e = annuityArgs(args, a)) return Value(*e);
                   if (a.rate == 0) return numberResult(-(a.value + a.payment * a.periods));
                   double growth = std::pow(1 + a.rate, a.periods);
                   return numberResult(-(a.value * growth + a.payment * (1 + a.rate * a.type) * (growth - 1) / a.rate));
                 },
                 3, 5});
  out.push_back({"PV",
                 [](CallContext&, Args args) -> Value {
                   Annuity a;  // rate, nper, pmt, fv, type
                   if (auto e = annuityArgs(args, a)) return Value(*e);
                   if (a.rate == 0) return numberResult(-(a.value + a.payment * a.periods));
                   double growth = std::pow(1 + a.rate, a.periods);
                   return numberResult(-(a.value + a.payment * (1 + a.rate * a.type) * (growth - 1) / a.rate) / growth);
                 },
                 3, 5});
  out.push_back({"PMT",
                 [](CallContext&, Args args) -> Value {
                   Annuity a;  // rate, nper, pv, fv, type
                   if (auto e = annuityArgs(args, a)) return Value(*e);
                   if (a.periods == 0) return Value(ErrorCode::Num);
                   if (a.rate == 0) return numberResult(-(a.payment + a.value) / a.periods);
                   double growth = std::pow(1 + a.rate, a.periods);
                   return numberResult(-(a.value + a.payment * growth) * a.rate / ((1 + a.rate * a.type) * (growth - 1)));
                 },
                 3, 5});
  out.push_back({"NPV",
                 [](CallContext& context, Args args) -> Value {
                   double rate;
                   if (auto e = numberArg(args[0], rate)) return Value(*e);
                   if (rate == -1) return Value(ErrorCode::Div0);
                   std::vector<double> values;
                   if (auto e = forEachNumber(context, args.subspan(1), [&](double x) { values.push_back(x); })) return Value(*e);
                   double npv, derivative;
                   presentValue(values, rate, npv, derivative);
                   return numberResult(npv);
                 },
                 2, 255, false, "VR"});
  out.push_back({"IRR",
                 [](CallContext& context, Args args) -> Value {
                   std::vector<double> values;
                   if (auto e = forEachNumber(context, args.first(1), [&](double x) { values.push_back(x); })) return Value(*e);
                   double guess;
                   if (auto e = numberArg(args, 1, guess, 0.1)) return Value(*e);
                   bool positive = false, negative = false;
                   for (double v : values) positive |= v > 0, negative |= v < 0;
                   if (!positive || !negative) return Value(ErrorCode::Num);
                   // IRR solves NPV = 0 with the first value at period 0: NPV(values) * (1 + r) = 0.
                   double rate = guess;
                   for (int i = 0; i < 100; ++i) {
                     double npv, derivative;
                     presentValue(values, rate, npv, derivative);
                     double f = npv * (1 + rate), df = derivative * (1 + rate) + npv;
                     if (df == 0 || !std::isfinite(df)) break;
                     double next = rate - f / df;
                     if (next <= -1) next = (rate - 1) / 2;
                     if (std::fabs(next - rate) < 1e-12 * std::max(1.0, std::fabs(rate))) return numberResult(next);
                     rate = next;
                   }
                   return Value(ErrorCode::Num);
                 },
                 1, 2, false, "RV"});
}

void addDateFunctions(std::vector<FunctionSpec>& out) {
  out.push_back({"DATE",
                 [](CallContext&, Args args) -> Value {
                   double y, m, d;
                   if (auto e = numberArg(args[0], y)) return Value(*e);
                   if (auto e = numberArg(args[1], m)) return Value(*e);
                   if (auto e = numberArg(args[2], d)) return Value(*e);
                   y = std::trunc(y);
                   if (y < 0 || y >= 10000) return Value(ErrorCode::Num);
                   if (y < 1900) y += 1900;
                   if (std::fabs(m) > 1e6 || std::fabs(d) > 1e8) return Value(ErrorCode::Num);
                   double serial = dateSerial(int64_t(y), int64_t(std::trunc(m)), int64_t(std::trunc(d)));
                   if (serial < 0 || serial >= 2958466) return Value(ErrorCode::Num);
                   return Value(serial);
                 },
                 3, 3});
  out.push_back({"YEAR", [](CallContext&, Args args) { return datePart(args, 0); }, 1, 1});
  out.push_back({"MONTH", [](CallContext&, Args args) { return datePart(args, 1); }, 1, 1});
  out.push_back({"DAY", [](CallContext&, Args args) { return datePart(args, 2); }, 1, 1});
  out.push_back({"TODAY",
                 [](CallContext&, Args) -> Value {
                   std::time_t now = std::time(nullptr);
                   std::tm local{};
                   localtime_r(&now, &local);
                   return Value(dateSerial(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday));
                 },
                 0, 0, true});
}

}  // namespace vexa::host
