// Statistical functions over lists of numbers: counts, averages, spread, order statistics, and the
// functions of paired data (CORREL, SLOPE, FORECAST ...).
#include <algorithm>
#include <cmath>
#include <map>

#include "function_support.h"

namespace vexa::host {

namespace {

using Numbers = std::vector<double>;
using Collect = std::optional<ErrorCode> (*)(CallContext&, Args, Numbers&);

double sum(const Numbers& xs) {
  double s = 0;
  for (double x : xs) s += x;
  return s;
}

// An empty list would give 0/0, a NaN, so callers rule out emptiness before they rely on the
// result.
double mean(const Numbers& xs) { return sum(xs) / double(xs.size()); }

// Sum of squared deviations from the mean (two passes keep it accurate).
double sumSquares(const Numbers& xs) {
  double m = mean(xs), ss = 0;
  for (double x : xs) ss += (x - m) * (x - m);
  return ss;
}

// A function of all the numbers of the arguments, as SUM or as AVERAGEA collects them.
FunctionSpec overNumbers(std::string name, Value (*f)(Numbers&), Collect collect = collectNumbers) {
  // Both f and collect are plain function pointers, so a lambda passed as f must capture nothing.
  // The numbers live in a vector local to each call, which is why f may reorder them in place, as
  // MEDIAN does. An error from collecting is returned before f runs.
  return {std::move(name),
          [f, collect](CallContext& context, Args args) -> Value {
            Numbers xs;
            if (auto e = collect(context, args, xs)) return Value(*e);
            return f(xs);
          },
          1,
          255,
          false,
          "R"};
}

// Sample variance divides by n - 1 and population variance by n. For 2, 4, 6 the mean is 4 and the
// squares sum to 8, giving 8 / 2 = 4 as a sample and 8 / 3 as a population.
Value variance(Numbers& xs, bool sample) {
  // This keeps the divisor at 1 or more: a sample needs two numbers, a population one. It also
  // stops the unsigned size from wrapping below zero in the subtraction.
  if (xs.size() < (sample ? 2u : 1u)) return Value(ErrorCode::Div0);
  return numberResult(sumSquares(xs) / double(xs.size() - (sample ? 1 : 0)));
}

// Takes the square root of variance() and hands its error through unchanged, so the minimum counts
// are decided in one place.
Value deviation(Numbers& xs, bool sample) {
  Value v = variance(xs, sample);
  return v.isNumber() ? numberResult(std::sqrt(v.number())) : v;
}

// No numbers at all gives 0 here rather than an error, unlike AVERAGE. The check is also needed
// because max_element and min_element return the end iterator for an empty range, which must not
// be dereferenced.
Value extreme(Numbers& xs, bool max) {
  if (xs.empty()) return Value(0.0);
  return Value(max ? *std::max_element(xs.begin(), xs.end()) : *std::min_element(xs.begin(), xs.end()));
}

// The k-th percentile (0..1) of sorted numbers, interpolating between neighbours.
double percentile(const Numbers& sorted, double k) {
  // The list must be sorted and not empty, since size() - 1 would wrap on an empty one. For 10,
  // 20, 30, 40 and k = 0.4 the position is 1.2, so the result is 20 + 0.2 * 10 = 22.
  double position = k * double(sorted.size() - 1);
  size_t below = size_t(std::floor(position));
  double fraction = position - double(below);
  // With k = 1, or with a single number, there is no upper neighbour to interpolate towards, so
  // the last number is the answer.
  if (below + 1 >= sorted.size()) return sorted.back();
  return sorted[below] + fraction * (sorted[below + 1] - sorted[below]);
}

// The numbers of the first argument, and a number argument after them.
std::optional<ErrorCode> numbersAndArg(CallContext& context, Args args, Numbers& xs, double& k) {
  // Only the first argument is collected as numbers. An error found there wins over one in the
  // second argument, which is not looked at in that case.
  if (auto e = collectNumbers(context, args.first(1), xs)) return e;
  return numberArg(args[1], k);
}

// Shared by LARGE and SMALL, which differ only in the direction of the ordering. For 3, 9, 5 and k
// = 2 both return 5; for k = 1 LARGE returns 9 and SMALL 3.
Value kth(CallContext& context, Args args, bool largest) {
  Numbers xs;
  double k;
  if (auto e = numbersAndArg(context, args, xs, k)) return Value(*e);
  // The fraction is dropped before the range check, so 2.9 asks for the second number while 0.5
  // becomes 0 and is rejected.
  k = std::trunc(k);
  if (xs.empty() || k < 1 || k > double(xs.size())) return Value(ErrorCode::Num);
  // k counts from 1 and iterators from 0. nth_element puts the right number at this position
  // without sorting the rest, so only *at may be read as ordered afterwards.
  auto at = xs.begin() + ptrdiff_t(k - 1);
  if (largest)
    std::nth_element(xs.begin(), at, xs.end(), std::greater<>());
  else
    std::nth_element(xs.begin(), at, xs.end());
  return Value(*at);
}

// Paired numbers of two equally sized arrays: pairs where either is not a number are skipped.
std::optional<ErrorCode> pairs(CallContext& context, const Value& a, const Value& b, Numbers& xs, Numbers& ys) {
  // Fills xs from a and ys from b, in step, so equal indexes always belong to the same pair. An
  // error in a as a whole is reported before one in b.
  Value x = context.toArray(a), y = context.toArray(b);
  if (x.isError()) return x.error();
  if (y.isError()) return y.error();
  // A single value becomes a 1 by 1 array, so the loop below can treat both sides alike.
  if (!x.isArray()) x = Value::array(1, 1, {x});
  if (!y.isArray()) y = Value::array(1, 1, {y});
  // Only the element counts are compared, not the shapes, so a row of four pairs with a column of
  // four, element by element.
  if (x.elements().size() != y.elements().size()) return ErrorCode::NA;
  for (size_t i = 0; i < x.elements().size(); ++i) {
    const Value &p = x.elements()[i], &q = y.elements()[i];
    // Errors are tested before the number check, so an error is returned even when its partner is
    // text or empty and the pair would otherwise be skipped.
    if (p.isError()) return p.error();
    if (q.isError()) return q.error();
    if (p.isNumber() && q.isNumber()) xs.push_back(p.number()), ys.push_back(q.number());
  }
  return std::nullopt;
}

// What every paired function needs: the pair count, both means, and the sums of squared deviations
// and of their products. These are raw sums, not yet divided by n.
struct PairSums {
  double n = 0, meanX = 0, meanY = 0, sxx = 0, syy = 0, sxy = 0;
};

// Expects lists of equal length with at least one pair, as the means divide by the count.
// overPairs ensures this through its minimum, and FORECAST checks it itself.
PairSums pairSums(const Numbers& xs, const Numbers& ys) {
  PairSums s;
  s.n = double(xs.size());
  s.meanX = mean(xs);
  s.meanY = mean(ys);
  for (size_t i = 0; i < xs.size(); ++i) {
    double dx = xs[i] - s.meanX, dy = ys[i] - s.meanY;
    s.sxx += dx * dx;
    s.syy += dy * dy;
    s.sxy += dx * dy;
  }
  return s;
}

// A function of paired data given as (known_y's, known_x's) or (array1, array2).
FunctionSpec overPairs(std::string name, Value (*f)(const PairSums&), size_t minimum, bool yFirst = true) {
  return {std::move(name),
          [f, minimum, yFirst](CallContext& context, Args args) -> Value {
            Numbers xs, ys;
            // Whichever order the arguments come in, the x values must land in xs, because SLOPE,
            // INTERCEPT and STEYX are not symmetric. With yFirst the second argument is therefore
            // passed first, and its errors are also the first to be reported.
            if (auto e = yFirst ? pairs(context, args[1], args[0], xs, ys) : pairs(context, args[0], args[1], xs, ys))
              return Value(*e);
            // Counts the pairs left after skipping, not the size of the arguments, so two long
            // ranges without a single numeric pair give Div0.
            if (xs.size() < minimum) return Value(ErrorCode::Div0);
            return f(pairSums(xs, ys));
          },
          2,
          2,
          false,
          "A"};
}

// If either side is constant, its sum of squares is 0 and the quotient is undefined. For x = 1, 2,
// 3 and y = 2, 4, 6 the sums are sxx = 2, syy = 8 and sxy = 4, giving 4 / sqrt(16) = 1.
Value correlation(const PairSums& s) {
  if (s.sxx == 0 || s.syy == 0) return Value(ErrorCode::Div0);
  return numberResult(s.sxy / std::sqrt(s.sxx * s.syy));
}

Value countIf(CallContext& context, Args args) {
  // A single value is refused: there has to be a reference or an array to search.
  if (!args[0].isReference() && !args[0].isArray()) return Value(ErrorCode::Value);
  Grid range(context, args[0]);
  // The criterion is built once, ahead of the loops, and then tested against each cell.
  Criterion criterion(context.scalar(args[1]));
  double n = 0;
  for (uint32_t r = 0; r < range.rows(); ++r)
    for (uint32_t c = 0; c < range.columns(); ++c)
      if (criterion.matches(range.at(r, c))) ++n;
  return Value(n);
}

}  // namespace

// Appends one entry per function to out and leaves what is already there. Names ending in A share
// the formula of their plain counterpart and differ only in using collectNumbersA.
void addStatisticalFunctions(std::vector<FunctionSpec>& out) {
  auto average = [](Numbers& xs) { return xs.empty() ? Value(ErrorCode::Div0) : numberResult(mean(xs)); };
  out.push_back(overNumbers("AVERAGE", average));
  out.push_back(overNumbers("AVERAGEA", average, collectNumbersA));
  out.push_back(overNumbers("MAX", [](Numbers& xs) { return extreme(xs, true); }));
  out.push_back(overNumbers("MIN", [](Numbers& xs) { return extreme(xs, false); }));
  out.push_back(overNumbers(
      "MAXA", [](Numbers& xs) { return extreme(xs, true); }, collectNumbersA));
  out.push_back(overNumbers(
      "MINA", [](Numbers& xs) { return extreme(xs, false); }, collectNumbersA));
  out.push_back(overNumbers("STDEV", [](Numbers& xs) { return deviation(xs, true); }));
  out.push_back(overNumbers("STDEVP", [](Numbers& xs) { return deviation(xs, false); }));
  out.push_back(overNumbers(
      "STDEVA", [](Numbers& xs) { return deviation(xs, true); }, collectNumbersA));
  out.push_back(overNumbers(
      "STDEVPA", [](Numbers& xs) { return deviation(xs, false); }, collectNumbersA));
  out.push_back(overNumbers("VAR", [](Numbers& xs) { return variance(xs, true); }));
  out.push_back(overNumbers("VARP", [](Numbers& xs) { return variance(xs, false); }));
  out.push_back(overNumbers(
      "VARA", [](Numbers& xs) { return variance(xs, true); }, collectNumbersA));
  out.push_back(overNumbers(
      "VARPA", [](Numbers& xs) { return variance(xs, false); }, collectNumbersA));
  out.push_back(overNumbers(
      "DEVSQ", [](Numbers& xs) { return xs.empty() ? Value(ErrorCode::Num) : numberResult(sumSquares(xs)); }));
  // The mean distance from the mean, without squaring: for 1, 2, 6 the mean is 3 and the result (2
  // + 1 + 3) / 3 = 2.
  out.push_back(overNumbers("AVEDEV", [](Numbers& xs) -> Value {
    if (xs.empty()) return Value(ErrorCode::Num);
    double m = mean(xs), s = 0;
    for (double x : xs) s += std::fabs(x - m);
    return numberResult(s / double(xs.size()));
  }));
  // Averages logarithms instead of multiplying, since a product of many numbers could overflow or
  // underflow. For 2 and 8 the result is 4. Zero and negatives have no logarithm and give Num.
  out.push_back(overNumbers("GEOMEAN", [](Numbers& xs) -> Value {
    if (xs.empty()) return Value(ErrorCode::Num);
    double logs = 0;
    for (double x : xs) {
      if (x <= 0) return Value(ErrorCode::Num);
      logs += std::log(x);
    }
    return numberResult(std::exp(logs / double(xs.size())));
  }));
  // The count divided by the sum of reciprocals: for 2 and 6 that is 2 / (1/2 + 1/6) = 3. A zero
  // would divide by zero, so it is rejected along with negatives.
  out.push_back(overNumbers("HARMEAN", [](Numbers& xs) -> Value {
    if (xs.empty()) return Value(ErrorCode::Num);
    double s = 0;
    for (double x : xs) {
      if (x <= 0) return Value(ErrorCode::Num);
      s += 1 / x;
    }
    return numberResult(double(xs.size()) / s);
  }));
  out.push_back(overNumbers("MEDIAN", [](Numbers& xs) -> Value {
    if (xs.empty()) return Value(ErrorCode::Num);
    // percentile() needs sorted input. With an even count, k = 0.5 falls halfway between the two
    // middle numbers and so gives their average.
    std::sort(xs.begin(), xs.end());
    return Value(percentile(xs, 0.5));
  }));
  out.push_back(overNumbers("MODE", [](Numbers& xs) -> Value {
    // The most frequent number; among equally frequent ones the first in the data.
    std::map<double, size_t> counts;
    for (double x : xs) ++counts[x];
    // Starting at 1 means a number must occur at least twice to become the mode. If all are
    // distinct, or there are none, best stays 1 and the result is NA.
    size_t best = 1;
    double mode = 0;
    // Walks the data rather than the map, whose order is by value. Together with the strict
    // comparison this lets the earliest number win a tie: 5, 3, 3, 5 gives 5.
    for (double x : xs)
      if (counts[x] > best) best = counts[x], mode = x;
    return best > 1 ? Value(mode) : Value(ErrorCode::NA);
  }));
  out.push_back(overNumbers("KURT", [](Numbers& xs) -> Value {
    double n = double(xs.size());
    // The divisors below contain n - 2 and n - 3, so fewer than four numbers cannot be handled.
    if (n < 4) return Value(ErrorCode::Div0);
    double var = sumSquares(xs) / (n - 1), m = mean(xs), s4 = 0;
    if (var == 0) return Value(ErrorCode::Div0);
    for (double x : xs) s4 += std::pow((x - m) / std::sqrt(var), 4);
    // The last term is the correction that brings normally distributed data to about 0. For 1, 2,
    // 3, 4 the first part is 12.3 and the correction 13.5, giving -1.2.
    return numberResult(n * (n + 1) / ((n - 1) * (n - 2) * (n - 3)) * s4 - 3 * (n - 1) * (n - 1) / ((n - 2) * (n - 3)));
  }));
  out.push_back(overNumbers("SKEW", [](Numbers& xs) -> Value {
    double n = double(xs.size());
    // The factor n - 2 in the divisor calls for at least three numbers.
    if (n < 3) return Value(ErrorCode::Div0);
    double sd = std::sqrt(sumSquares(xs) / (n - 1)), m = mean(xs), s3 = 0;
    if (sd == 0) return Value(ErrorCode::Div0);
    for (double x : xs) s3 += std::pow((x - m) / sd, 3);
    return numberResult(n / ((n - 1) * (n - 2)) * s3);
  }));
  out.push_back({"COUNT",
                 [](CallContext& context, Args args) -> Value {
                   double n = 0;
                   for (const Value& arg : args) {
                     // Within a reference or array only true numbers count. Errors there are
                     // passed over, not returned.
                     if (arg.isReference() || arg.isArray()) {
                       forEachValue(context, arg, [&](const Value& v) {
                         if (v.isNumber()) ++n;
                         return true;
                       });
                     } else {
                       double x;
                       // A directly given value counts if numberArg can turn it into a number; it
                       // returns an error code on failure, so an empty result means success. The
                       // converted x itself is not used.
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
                         // Everything that is not empty counts, including errors and text, where
                         // COUNT takes numbers only.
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
  out.push_back({"COUNTBLANK",
                 [](CallContext& context, Args args) -> Value {
                   if (!args[0].isReference()) return Value(ErrorCode::Value);
                   Grid range(context, args[0]);
                   double n = 0;
                   for (uint32_t r = 0; r < range.rows(); ++r)
                     for (uint32_t c = 0; c < range.columns(); ++c) {
                       Value v = range.at(r, c);
                       // Adds 1 or 0. Cells holding text of length zero count as blank along with
                       // the empty ones.
                       n += v.isEmpty() || (v.isText() && v.text().empty());
                     }
                   return Value(n);
                 },
                 1, 1, false, "R"});
  out.push_back({"COUNTIF", countIf, 2, 2, false, "RV"});
  out.push_back({"LARGE", [](CallContext& context, Args args) { return kth(context, args, true); }, 2, 2, false, "RV"});
  out.push_back(
      {"SMALL", [](CallContext& context, Args args) { return kth(context, args, false); }, 2, 2, false, "RV"});
  out.push_back({"PERCENTILE",
                 [](CallContext& context, Args args) -> Value {
                   Numbers xs;
                   double k;
                   if (auto e = numbersAndArg(context, args, xs, k)) return Value(*e);
                   // k is a share, so it must lie within 0 to 1. This also keeps the position
                   // computed in percentile() inside the list.
                   if (xs.empty() || k < 0 || k > 1) return Value(ErrorCode::Num);
                   std::sort(xs.begin(), xs.end());
                   return Value(percentile(xs, k));
                 },
                 2, 2, false, "RV"});
  out.push_back({"QUARTILE",
                 [](CallContext& context, Args args) -> Value {
                   Numbers xs;
                   double q;
                   if (auto e = numbersAndArg(context, args, xs, q)) return Value(*e);
                   // Truncates before the check, so 4.7 is accepted as 4. Dividing by 4 then maps
                   // 0 to the minimum, 2 to the median and 4 to the maximum.
                   q = std::trunc(q);
                   if (xs.empty() || q < 0 || q > 4) return Value(ErrorCode::Num);
                   std::sort(xs.begin(), xs.end());
                   return Value(percentile(xs, q / 4));
                 },
                 2, 2, false, "RV"});
  out.push_back({"PERCENTRANK",
                 [](CallContext& context, Args args) -> Value {
                   Numbers xs;
                   double x, digits;
                   if (auto e = numbersAndArg(context, args, xs, x)) return Value(*e);
                   // The third argument is optional and defaults to 3 digits.
                   if (auto e = numberArg(args, 2, digits, 3)) return Value(*e);
                   digits = std::trunc(digits);
                   if (xs.empty() || digits < 1) return Value(ErrorCode::Num);
                   std::sort(xs.begin(), xs.end());
                   // Ranks are not extrapolated. Passing this test also means that lower_bound
                   // finds an element, and that below is at least 1 whenever x is not itself in
                   // the list.
                   if (x < xs.front() || x > xs.back()) return Value(ErrorCode::NA);
                   // Must come before rankAt is used, which would divide by size() - 1 = 0.
                   if (xs.size() == 1) return Value(1.0);
                   // The share of numbers below x, interpolated between neighbours; cut to `digits`.
                   auto rankAt = [&](size_t i) { return double(i) / double(xs.size() - 1); };
                   // Finds the first number not below x, so repeated numbers share the rank of
                   // their first occurrence. For 1, 2, 4, 5 and x = 3 this is index 2; x lies
                   // halfway between ranks 1/3 and 2/3, so the rank is 0.5.
                   size_t below = size_t(std::lower_bound(xs.begin(), xs.end(), x) - xs.begin());
                   double rank;
                   if (xs[below] == x)
                     rank = rankAt(below);
                   else
                     rank = rankAt(below - 1) +
                            (x - xs[below - 1]) / (xs[below] - xs[below - 1]) * (rankAt(below) - rankAt(below - 1));
                   double scale = std::pow(10.0, digits);
                   // Cuts rather than rounds. The small addend makes up for binary fractions: 0.29
                   // * 100 comes out just under 29 and would otherwise be cut to 0.28.
                   return Value(std::floor(rank * scale + 1e-9) / scale);
                 },
                 2, 3, false, "RVV"});
  out.push_back({"RANK",
                 [](CallContext& context, Args args) -> Value {
                   double x, order;
                   if (auto e = numberArg(args[0], x)) return Value(*e);
                   // Order 0, the default, ranks from the largest down; any other value ranks from
                   // the smallest up.
                   if (auto e = numberArg(args, 2, order, 0)) return Value(*e);
                   if (!args[1].isReference()) return Value(ErrorCode::Value);
                   Numbers xs;
                   if (auto e = collectNumbers(context, args.subspan(1, 1), xs)) return Value(*e);
                   // The rank is one more than the count of numbers ahead of x, so equal numbers
                   // share a rank and the next ones are skipped: in 7, 5, 5, 3 both fives rank 2
                   // and the three ranks 4.
                   double rank = 1;
                   bool found = false;
                   for (double y : xs) {
                     found |= y == x;
                     if (order == 0 ? y > x : y < x) ++rank;
                   }
                   // A number that does not occur in the list has no rank, however many numbers
                   // are ahead of it.
                   return found ? Value(rank) : Value(ErrorCode::NA);
                 },
                 2, 3, false, "VRV"});
  out.push_back({"TRIMMEAN",
                 [](CallContext& context, Args args) -> Value {
                   Numbers xs;
                   double share;
                   if (auto e = numbersAndArg(context, args, xs, share)) return Value(*e);
                   if (xs.empty() || share < 0 || share >= 1) return Value(ErrorCode::Num);
                   // Trims an equal count from each end, rounded down to an even total.
                   size_t cut = size_t(std::floor(double(xs.size()) * share / 2));
                   std::sort(xs.begin(), xs.end());
                   Numbers kept(xs.begin() + ptrdiff_t(cut), xs.end() - ptrdiff_t(cut));
                   return numberResult(mean(kept));
                 },
                 2, 2, false, "RV"});
  out.push_back({"FREQUENCY",
                 [](CallContext& context, Args args) -> Value {
                   Numbers data, bins;
                   if (auto e = collectNumbers(context, args.first(1), data)) return Value(*e);
                   if (auto e = collectNumbers(context, args.subspan(1, 1), bins)) return Value(*e);
                   // Each value counts in the lowest bin not below it (the last row: above all bins);
                   // the counts stand in the bins' own order.
                   std::vector<size_t> order(bins.size());
                   for (size_t i = 0; i < order.size(); ++i) order[i] = i;
                   // Stability matters for repeated bins: lower_bound picks the first of them,
                   // which is then also the first in the given order, and the repeats stay at 0.
                   std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return bins[a] < bins[b]; });
                   Numbers sorted;
                   for (size_t i : order) sorted.push_back(bins[i]);
                   // One more row than there are bins, for values above them all. Without bins,
                   // that row counts the whole data.
                   std::vector<double> n(bins.size() + 1, 0.0);
                   for (double x : data) {
                     size_t j = size_t(std::lower_bound(sorted.begin(), sorted.end(), x) - sorted.begin());
                     ++n[j == sorted.size() ? bins.size() : order[j]];
                   }
                   return Value::array(uint32_t(n.size()), 1, std::vector<Value>(n.begin(), n.end()));
                 },
                 2, 2, false, "A"});
  out.push_back({"PROB",
                 [](CallContext& context, Args args) -> Value {
                   Numbers xs, ps;
                   if (auto e = pairs(context, args[0], args[1], xs, ps)) return Value(*e);
                   double lower, upper;
                   if (auto e = numberArg(args[2], lower)) return Value(*e);
                   // Without an upper limit it equals the lower one, so the result is the
                   // probability of exactly that value.
                   if (auto e = numberArg(args, 3, upper, lower)) return Value(*e);
                   double total = 0, inRange = 0;
                   for (size_t i = 0; i < xs.size(); ++i) {
                     if (ps[i] <= 0 || ps[i] > 1) return Value(ErrorCode::Num);
                     total += ps[i];
                     if (xs[i] >= lower && xs[i] <= upper) inRange += ps[i];
                   }
                   // Sums of decimal fractions are rarely exact, hence the tolerance. Having no
                   // pairs leaves total at 0 and ends here too. For values 1, 2, 3 with 0.2, 0.3,
                   // 0.5 and limits 2 to 3 the result is 0.8.
                   if (std::fabs(total - 1) > 1e-7) return Value(ErrorCode::Num);
                   return Value(inRange);
                 },
                 3, 4, false, "AAVV"});
  out.push_back(overPairs("CORREL", correlation, 1, false));
  out.push_back(overPairs("PEARSON", correlation, 1, false));
  out.push_back(overPairs(
      "RSQ",
      [](const PairSums& s) {
        Value r = correlation(s);
        return r.isNumber() ? numberResult(r.number() * r.number()) : r;
      },
      1));
  // Divides by n, not n - 1, so this is the population covariance and a single pair gives 0.
  out.push_back(overPairs(
      "COVAR", [](const PairSums& s) { return numberResult(s.sxy / s.n); }, 1, false));
  out.push_back(overPairs(
      "SLOPE", [](const PairSums& s) { return s.sxx == 0 ? Value(ErrorCode::Div0) : numberResult(s.sxy / s.sxx); }, 1));
  out.push_back(overPairs(
      "INTERCEPT",
      [](const PairSums& s) {
        // The fitted line passes through the point of both means, so going back meanX steps along
        // the slope reaches x = 0.
        return s.sxx == 0 ? Value(ErrorCode::Div0) : numberResult(s.meanY - s.sxy / s.sxx * s.meanX);
      },
      1));
  out.push_back(overPairs(
      "STEYX",
      [](const PairSums& s) {
        if (s.sxx == 0) return Value(ErrorCode::Div0);
        // Takes the part of syy that the fitted line does not explain. The minimum of three pairs
        // keeps n - 2 at 1 or more.
        return numberResult(std::sqrt((s.syy - s.sxy * s.sxy / s.sxx) / (s.n - 2)));
      },
      3));
  out.push_back({"FORECAST",
                 [](CallContext& context, Args args) -> Value {
                   double x;
                   if (auto e = numberArg(args[0], x)) return Value(*e);
                   Numbers xs, ys;
                   // The known y values are the second argument and the x values the third, so
                   // they are swapped to fill xs and ys correctly.
                   if (auto e = pairs(context, args[2], args[1], xs, ys)) return Value(*e);
                   if (xs.empty()) return Value(ErrorCode::Div0);
                   PairSums s = pairSums(xs, ys);
                   if (s.sxx == 0) return Value(ErrorCode::Div0);
                   // Evaluates the fitted line from the means. For y = 3, 5, 7 at x = 1, 2, 3 the
                   // slope is 2, and x = 5 gives 5 + 2 * (5 - 2) = 11.
                   return numberResult(s.meanY + s.sxy / s.sxx * (x - s.meanX));
                 },
                 3, 3, false, "VA"});
}

}  // namespace vexa::host
