// Statistical functions: AVERAGE, COUNT, COUNTA, COUNTIF, MAX, MIN, STDEV and the normal distribution.
#include <algorithm>
#include <boost/math/distributions/normal.hpp>
#include <cmath>
#include <limits>

#include "function_support.h"

namespace vexa::host {

namespace {

Value extreme(CallContext& context, Args args, bool max) {
  double best = max ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  bool any = false;
  if (auto e = forEachNumber(context, args, [&](double x) {
        best = max ? std::max(best, x) : std::min(best, x);
        any = true;
      }))
    return Value(*e);
  return Value(any ? best : 0.0);
}

Value normalCdf(double x, double mean, double sd) {
  boost::math::normal_distribution<double> normal(mean, sd);
  return numberResult(boost::math::cdf(normal, x));
}

Value normalQuantile(double p, double mean, double sd) {
  if (p <= 0 || p >= 1 || sd <= 0) return Value(ErrorCode::Num);
  boost::math::normal_distribution<double> normal(mean, sd);
  return numberResult(boost::math::quantile(normal, p));
}

}  // namespace

void addStatisticalFunctions(std::vector<FunctionSpec>& out) {
  out.push_back({"AVERAGE",
                 [](CallContext& context, Args args) -> Value {
                   double sum = 0;
                   size_t n = 0;
                   if (auto e = forEachNumber(context, args, [&](double x) { sum += x, ++n; })) return Value(*e);
                   if (n == 0) return Value(ErrorCode::Div0);
                   return numberResult(sum / double(n));
                 },
                 1, 255, false, "R"});
  out.push_back({"COUNT",
                 [](CallContext& context, Args args) -> Value {
                   double n = 0;
                   for (const Value& arg : args) {
                     if (arg.isReference() || arg.isArray()) {
                       forEachValue(context, arg, [&](const Value& v) {
                         if (v.isNumber()) ++n;
                         return true;
                       });
                     } else {
                       double x;
                       if (!arg.isMissing() && !arg.isError() && !numberArg(arg, x)) ++n;
                     }
                   }
                   return Value(n);
                 },
                 1, 255, false, "R"});
  out.push_back({"COUNTA",
                 [](CallContext& context, Args args) -> Value {
                   double n = 0;
                   for (const Value& arg : args) {
                     if (arg.isReference() || arg.isArray()) {
                       forEachValue(context, arg, [&](const Value& v) {
                         if (!v.isEmpty()) ++n;
                         return true;
                       });
                     } else if (!arg.isMissing()) {
                       ++n;
                     }
                   }
                   return Value(n);
                 },
                 1, 255, false, "R"});
  out.push_back({"COUNTIF",
                 [](CallContext& context, Args args) -> Value {
                   if (!args[0].isReference() && !args[0].isArray()) return Value(ErrorCode::Value);
                   Grid range(context, args[0]);
                   Criterion criterion(context.scalar(args[1]));
                   double n = 0;
                   for (uint32_t r = 0; r < range.rows(); ++r)
                     for (uint32_t c = 0; c < range.columns(); ++c)
                       if (criterion.matches(range.at(r, c))) ++n;
                   return Value(n);
                 },
                 2, 2, false, "RV"});
  out.push_back({"MAX", [](CallContext& context, Args args) { return extreme(context, args, true); }, 1, 255, false, "R"});
  out.push_back({"MIN", [](CallContext& context, Args args) { return extreme(context, args, false); }, 1, 255, false, "R"});
  out.push_back({"STDEV",
                 [](CallContext& context, Args args) -> Value {
                   // Two passes over the numbers keep the variance accurate.
                   std::vector<double> xs;
                   if (auto e = forEachNumber(context, args, [&](double x) { xs.push_back(x); })) return Value(*e);
                   if (xs.size() < 2) return Value(ErrorCode::Div0);
                   double mean = 0;
                   for (double x : xs) mean += x;
                   mean /= double(xs.size());
                   double ss = 0;
                   for (double x : xs) ss += (x - mean) * (x - mean);
                   return numberResult(std::sqrt(ss / double(xs.size() - 1)));
                 },
                 1, 255, false, "R"});
  out.push_back({"NORMSDIST",
                 [](CallContext&, Args args) -> Value {
                   double z;
                   if (auto e = numberArg(args[0], z)) return Value(*e);
                   return normalCdf(z, 0, 1);
                 },
                 1, 1});
  out.push_back({"NORMSINV",
                 [](CallContext&, Args args) -> Value {
                   double p;
                   if (auto e = numberArg(args[0], p)) return Value(*e);
                   return normalQuantile(p, 0, 1);
                 },
                 1, 1});
  out.push_back({"NORMDIST",
                 [](CallContext&, Args args) -> Value {
                   double x, mean, sd;
                   bool cumulative;
                   if (auto e = numberArg(args[0], x)) return Value(*e);
                   if (auto e = numberArg(args[1], mean)) return Value(*e);
                   if (auto e = numberArg(args[2], sd)) return Value(*e);
                   if (auto e = booleanArg(args[3], cumulative)) return Value(*e);
                   if (sd <= 0) return Value(ErrorCode::Num);
                   if (cumulative) return normalCdf(x, mean, sd);
                   return numberResult(boost::math::pdf(boost::math::normal_distribution<double>(mean, sd), x));
                 },
                 4, 4});
  out.push_back({"NORMINV",
                 [](CallContext&, Args args) -> Value {
                   double p, mean, sd;
                   if (auto e = numberArg(args[0], p)) return Value(*e);
                   if (auto e = numberArg(args[1], mean)) return Value(*e);
                   if (auto e = numberArg(args[2], sd)) return Value(*e);
                   return normalQuantile(p, mean, sd);
                 },
                 3, 3});
}

}  // namespace vexa::host
