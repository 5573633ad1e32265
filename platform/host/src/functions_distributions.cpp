// Probability distributions and statistical tests with Excel's argument rules (counts truncated to
// integers, #NUM! outside the domain). The distributions are Boost.Math's.
#include <algorithm>
#include <boost/math/distributions/beta.hpp>
#include <boost/math/distributions/binomial.hpp>
#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/exponential.hpp>
#include <boost/math/distributions/fisher_f.hpp>
#include <boost/math/distributions/gamma.hpp>
#include <boost/math/distributions/hypergeometric.hpp>
#include <boost/math/distributions/lognormal.hpp>
#include <boost/math/distributions/negative_binomial.hpp>
#include <boost/math/distributions/normal.hpp>
#include <boost/math/distributions/poisson.hpp>
#include <boost/math/distributions/students_t.hpp>
#include <boost/math/distributions/weibull.hpp>
#include <boost/math/special_functions/beta.hpp>
#include <boost/math/special_functions/gamma.hpp>
#include <cmath>
#include <utility>

#include "function_support.h"
#include "math_policy.h"

namespace vexa::host {

namespace {

namespace bm = boost::math;
using Policy = MathPolicy;
using Normal = bm::normal_distribution<double, Policy>;

// Shared ending of the functions with a cumulative flag: P(X <= x) when it is set, otherwise the
// density, or for a discrete distribution the probability of exactly x. Callers check the
// parameters and x before they build the distribution.
template <typename Distribution>
Value cdfOrPdf(const Distribution& d, double x, bool cumulative) {
  return numberResult(cumulative ? bm::cdf(d, x) : bm::pdf(d, x));
}

// A function of N numbers, and of a boolean after them when withFlag (the "cumulative" of the pdf/cdf pairs).
template <size_t N, typename F>
FunctionSpec numeric(std::string name, F f, bool withFlag = false) {
  // Minimum and maximum argument counts are equal, so these functions have no optional arguments;
  // those that do, such as BETADIST, build their spec by hand. The lambda captures f by value
  // because the spec outlives this call.
  return {std::move(name),
          [f](CallContext&, Args args) -> Value {
            // f receives this array as a pointer, with the arguments in worksheet order, and it
            // lives only for the call. Arguments are read from left to right, so the first bad one
            // decides the error.
            double x[N];
            for (size_t i = 0; i < N; ++i)
              if (auto e = numberArg(args, i, x[i], 0)) return Value(*e);
            bool flag = false;
            // withFlag only raises the argument count; the flag itself is read whenever an
            // argument follows the N numbers.
            if (args.size() > N)
              if (auto e = booleanArg(args[N], flag)) return Value(*e);
            return f(x, flag);
          },
          int(N) + (withFlag ? 1 : 0), int(N) + (withFlag ? 1 : 0)};
}

// An empty list would give 0 / 0, NaN, so callers check the size first.
double meanOf(const std::vector<double>& xs) {
  double s = 0;
  for (double x : xs) s += x;
  return s / double(xs.size());
}

// Divides by n - 1, so callers must make sure of two values or more: one value gives 0 / 0, and
// for an empty list the unsigned size() - 1 would wrap round. For 1, 2, 3 the mean is 2, the
// squares add up to 2 and the result is 1.
double sampleVariance(const std::vector<double>& xs) {
  double m = meanOf(xs), ss = 0;
  for (double x : xs) ss += (x - m) * (x - m);
  return ss / double(xs.size() - 1);
}

// Reads the first two arguments into separate lists, whose lengths may differ. An error in the
// first argument is returned before the second is read.
std::optional<ErrorCode> samples(CallContext& context, Args args, std::vector<double>& a, std::vector<double>& b) {
  if (auto e = collectNumbers(context, args.first(1), a)) return e;
  return collectNumbers(context, args.subspan(1, 1), b);
}

// Student's t test: paired (1), equal variances (2) or unequal variances (3); one or two tails.
Value tTest(CallContext& context, Args args) {
  double tails, type;
  if (auto e = numberArg(args[2], tails)) return Value(*e);
  if (auto e = numberArg(args[3], type)) return Value(*e);
  // Both are truncated before they are tested, so 2.9 tails count as 2 and a type of 3.5 as 3.
  tails = std::trunc(tails), type = std::trunc(type);
  if ((tails != 1 && tails != 2) || type < 1 || type > 3) return Value(ErrorCode::Num);
  double t, df;
  if (type == 1) {
    // The paired test matches values by position, so it needs whole arrays with their gaps; two
    // lists of collected numbers would no longer show which values belong together.
    Value x = context.toArray(args[0]), y = context.toArray(args[1]);
    if (!x.isArray() || !y.isArray()) return Value(ErrorCode::Value);
    // Only the number of elements has to agree, not the shape, so a row can be paired with a
    // column of the same length.
    if (x.elements().size() != y.elements().size()) return Value(ErrorCode::NA);
    std::vector<double> differences;
    for (size_t i = 0; i < x.elements().size(); ++i) {
      const Value &p = x.elements()[i], &q = y.elements()[i];
      if (p.isError()) return p;
      if (q.isError()) return q;
      // If either side is not a number the whole pair is dropped, which keeps the remaining pairs
      // aligned. The size test below therefore counts complete pairs.
      if (p.isNumber() && q.isNumber()) differences.push_back(p.number() - q.number());
    }
    if (differences.size() < 2) return Value(ErrorCode::Div0);
    double n = double(differences.size());
    // The paired test is a one-sample test of the differences against 0. Differences 1, 2, 3 have
    // mean 2 and variance 1, so t = 2 / sqrt(1 / 3), about 3.46, with 2 degrees of freedom.
    t = meanOf(differences) / std::sqrt(sampleVariance(differences) / n);
    df = n - 1;
  } else {
    std::vector<double> a, b;
    if (auto e = samples(context, args, a, b)) return Value(*e);
    if (a.size() < 2 || b.size() < 2) return Value(ErrorCode::Div0);
    double n1 = double(a.size()), n2 = double(b.size()), v1 = sampleVariance(a), v2 = sampleVariance(b);
    if (type == 2) {
      // The common variance weights each sample's variance by its degrees of freedom, so the
      // larger sample counts for more.
      double pooled = ((n1 - 1) * v1 + (n2 - 1) * v2) / (n1 + n2 - 2);
      t = (meanOf(a) - meanOf(b)) / std::sqrt(pooled * (1 / n1 + 1 / n2));
      df = n1 + n2 - 2;
    } else {
      double s1 = v1 / n1, s2 = v2 / n2;
      t = (meanOf(a) - meanOf(b)) / std::sqrt(s1 + s2);
      // Welch's approximation, usually not a whole number, which Boost's distribution accepts.
      // With n1 = n2 = 4 and both variances 4, s1 = s2 = 1 and df = 4 / (1 / 3 + 1 / 3) = 6, the
      // same as n1 + n2 - 2.
      df = (s1 + s2) * (s1 + s2) / (s1 * s1 / (n1 - 1) + s2 * s2 / (n2 - 1));
    }
  }
  // Zero variance makes the divisor 0 and t infinite or NaN. This comes before the distribution is
  // built, because df can be NaN in the same case.
  if (!std::isfinite(t)) return Value(ErrorCode::Div0);
  // The distribution is symmetric, so the upper tail beyond |t| serves either sign, and two tails
  // double it. The complement computes that tail directly; 1 - cdf would lose its digits when it
  // is small.
  return numberResult(tails * bm::cdf(bm::complement(bm::students_t_distribution<double, Policy>(df), std::fabs(t))));
}

// The parts a / (a + b) and b / (a + b) of a sum of a, b >= 0, each without cancellation.
std::pair<double, double> partsOf(double a, double b) {
  // a and b must not both be 0. With b = 0 and a > 0 the second form gives exactly 1 and 0, as 1 /
  // (1 + infinity) is 0. For a = 3, b = 1 it gives 0.75 and 0.25.
  return a <= b ? std::pair{a / (a + b), b / (a + b)} : std::pair{1 / (1 + b / a), 1 / (1 + a / b)};
}

// The x > 0 where I(s(x); a, b) = target, I the regularized incomplete beta function and s(x) the first of
// parts(x), with x s'(x) = slope s (1 - s): Newton steps on log x from `x`, Boost's inverse of I. That
// inverse gives up far in a tail (2.3E-11 came out as 4.1E-13); I itself keeps its digits there.
template <typename Parts>
double betaQuantile(double a, double b, double target, double x, double slope, Parts parts) {
  // A start at 0 or infinity is returned as it is, since log x has no finite value there. Callers
  // count on this: a probability of 1 in TINV or FINV starts at 0 and answers 0.
  for (int step = 0; step < 60 && x > 0 && std::isfinite(x); ++step) {
    const auto [s, rest] = parts(x);
    const double value = bm::ibeta(a, b, s, Policy());
    const double change = bm::ibeta_derivative(a, b, s, Policy()) * slope * s * rest / value;
    if (!(value > 0) || !std::isfinite(change) || change == 0) break;
    // Bounded, so that a start far off cannot leave the range in one step.
    const double move = std::clamp((std::log(value) - std::log(target)) / change, -2.0, 2.0);
    // Scaling by an exponential keeps x positive, whatever the step.
    x *= std::exp(-move);
    // Moves this small are at the limit of double precision, so further steps would only repeat
    // rounding noise.
    if (std::fabs(move) < 4e-16) break;
  }
  return x;
}

}  // namespace

// Appends the specs to out and leaves earlier entries alone. Functions of a fixed number of plain
// numbers go through numeric; those with optional arguments or with ranges of samples are written
// out in full. The domain checks come before a Boost distribution is built, so that bad parameters
// end as #NUM! here.
void addDistributionFunctions(std::vector<FunctionSpec>& out) {
  out.push_back(numeric<1>("NORMSDIST", [](double* x, bool) { return numberResult(bm::cdf(Normal(), x[0])); }));
  out.push_back(numeric<1>("NORMSINV", [](double* x, bool) -> Value {
    // At 0 and 1 the quantile is infinite, so both ends are excluded.
    if (x[0] <= 0 || x[0] >= 1) return Value(ErrorCode::Num);
    return numberResult(bm::quantile(Normal(), x[0]));
  }));
  out.push_back(numeric<3>(
      "NORMDIST",
      [](double* x, bool cumulative) -> Value {
        if (x[2] <= 0) return Value(ErrorCode::Num);
        return cdfOrPdf(Normal(x[1], x[2]), x[0], cumulative);
      },
      true));
  out.push_back(numeric<3>("NORMINV", [](double* x, bool) -> Value {
    if (x[0] <= 0 || x[0] >= 1 || x[2] <= 0) return Value(ErrorCode::Num);
    return numberResult(bm::quantile(Normal(x[1], x[2]), x[0]));
  }));
  out.push_back(numeric<3>("STANDARDIZE", [](double* x, bool) -> Value {
    if (x[2] <= 0) return Value(ErrorCode::Num);
    return numberResult((x[0] - x[1]) / x[2]);
  }));
  out.push_back(numeric<3>("LOGNORMDIST", [](double* x, bool) -> Value {
    // The second and third arguments are the mean and standard deviation of ln x, not of x, so the
    // mean may be negative while x may not.
    if (x[0] <= 0 || x[2] <= 0) return Value(ErrorCode::Num);
    return numberResult(bm::cdf(bm::lognormal_distribution<double, Policy>(x[1], x[2]), x[0]));
  }));
  out.push_back(numeric<3>("LOGINV", [](double* x, bool) -> Value {
    if (x[0] <= 0 || x[0] >= 1 || x[2] <= 0) return Value(ErrorCode::Num);
    return numberResult(bm::quantile(bm::lognormal_distribution<double, Policy>(x[1], x[2]), x[0]));
  }));
  out.push_back(numeric<3>(
      "BINOMDIST",
      [](double* x, bool cumulative) -> Value {
        double k = std::trunc(x[0]), n = std::trunc(x[1]), p = x[2];
        if (k < 0 || k > n || p < 0 || p > 1) return Value(ErrorCode::Num);
        return cdfOrPdf(bm::binomial_distribution<double, Policy>(n, p), k, cumulative);
      },
      true));
  out.push_back(numeric<3>("CRITBINOM", [](double* x, bool) -> Value {
    double n = std::trunc(x[0]), p = x[1], alpha = x[2];
    if (n < 0 || p < 0 || p > 1 || alpha < 0 || alpha > 1) return Value(ErrorCode::Num);
    // The smallest count whose cumulative probability reaches alpha.
    bm::binomial_distribution<double, Policy> binomial(n, p);
    // Only a starting guess. The two loops below settle the count against the cdf itself, so the
    // answer does not depend on how the quantile of a discrete distribution is rounded.
    double k = std::floor(bm::quantile(binomial, alpha));
    // A quantile that is not finite would pass through the clamp or the loops badly, so the search
    // starts from 0 instead.
    if (!std::isfinite(k)) k = 0;
    k = std::clamp(k, 0.0, n);
    while (k > 0 && bm::cdf(binomial, k - 1) >= alpha) --k;
    while (k < n && bm::cdf(binomial, k) < alpha) ++k;
    // With n = 2 and p = 0.5 the cumulative values are 0.25, 0.75 and 1, so alpha = 0.5 gives 1.
    // Alpha 0 always ends at 0.
    return Value(k);
  }));
  out.push_back(numeric<3>("NEGBINOMDIST", [](double* x, bool) -> Value {
    double f = std::trunc(x[0]), s = std::trunc(x[1]), p = x[2];
    if (f < 0 || s < 1 || p < 0 || p > 1) return Value(ErrorCode::Num);
    // The probability of f failures before success number s; Boost takes s as the parameter and f
    // as the variable. One failure before the first success at p = 0.5 has probability 0.25.
    return numberResult(bm::pdf(bm::negative_binomial_distribution<double, Policy>(s, p), f));
  }));
  out.push_back(numeric<4>("HYPGEOMDIST", [](double* x, bool) -> Value {
    // The sample cannot avoid successes once it exceeds the number of failures: 8 drawn from 10
    // with 5 successes must contain at least 8 - 10 + 5 = 3. A smaller k is #NUM!, not probability
    // 0.
    double k = std::trunc(x[0]), n = std::trunc(x[1]), successes = std::trunc(x[2]), population = std::trunc(x[3]);
    if (k < 0 || n <= 0 || successes <= 0 || population <= 0 || n > population || successes > population ||
        k > std::min(n, successes) || k < std::max(0.0, n - population + successes))
      return Value(ErrorCode::Num);
    // The order changes here: the worksheet gives the sample size before the successes, Boost
    // wants the successes first.
    bm::hypergeometric_distribution<double, Policy> h{unsigned(successes), unsigned(n), unsigned(population)};
    return numberResult(bm::pdf(h, unsigned(k)));
  }));
  out.push_back(numeric<2>(
      "POISSON",
      [](double* x, bool cumulative) -> Value {
        double k = std::trunc(x[0]), mean = x[1];
        if (k < 0 || mean < 0) return Value(ErrorCode::Num);
        // With mean 0 all the probability sits at 0, so the cumulative value is 1 for any k, and
        // the single probability is 1 at k = 0 and 0 elsewhere.
        if (mean == 0) return Value(cumulative || k == 0 ? 1.0 : 0.0);
        return cdfOrPdf(bm::poisson_distribution<double, Policy>(mean), k, cumulative);
      },
      true));
  out.push_back(numeric<2>(
      "EXPONDIST",
      [](double* x, bool cumulative) -> Value {
        if (x[0] < 0 || x[1] <= 0) return Value(ErrorCode::Num);
        // The parameter is the rate, so the mean of the distribution is 1 / x[1].
        return cdfOrPdf(bm::exponential_distribution<double, Policy>(x[1]), x[0], cumulative);
      },
      true));
  out.push_back(numeric<3>(
      "GAMMADIST",
      [](double* x, bool cumulative) -> Value {
        if (x[0] < 0 || x[1] <= 0 || x[2] <= 0) return Value(ErrorCode::Num);
        return cdfOrPdf(bm::gamma_distribution<double, Policy>(x[1], x[2]), x[0], cumulative);
      },
      true));
  out.push_back(numeric<3>("GAMMAINV", [](double* x, bool) -> Value {
    // Probability 0 is allowed and gives 0, the lower end of the distribution; probability 1 would
    // be infinite.
    if (x[0] < 0 || x[0] >= 1 || x[1] <= 0 || x[2] <= 0) return Value(ErrorCode::Num);
    return numberResult(bm::quantile(bm::gamma_distribution<double, Policy>(x[1], x[2]), x[0]));
  }));
  out.push_back(numeric<1>("GAMMALN", [](double* x, bool) -> Value {
    if (x[0] <= 0) return Value(ErrorCode::Num);
    // Computed as a logarithm from the start, because the gamma function itself overflows a double
    // a little above 171.
    return numberResult(bm::lgamma(x[0], Policy()));
  }));
  // BETADIST(x, alpha, beta, [A], [B]) and BETAINV(p, alpha, beta, [A], [B]) on the interval A..B.
  out.push_back({"BETADIST",
                 [](CallContext&, Args args) -> Value {
                   double x, a, b, lower, upper;
                   if (auto e = numberArgs(args, x, a, b)) return Value(*e);
                   if (auto e = numberArg(args, 3, lower, 0)) return Value(*e);
                   if (auto e = numberArg(args, 4, upper, 1)) return Value(*e);
                   // Reversed bounds need no test of their own, since no x lies both above lower
                   // and below upper then. Equal bounds would divide by 0 below. With bounds 1 and
                   // 5, x = 3 becomes 0.5 on the unit interval.
                   if (a <= 0 || b <= 0 || x < lower || x > upper || lower == upper) return Value(ErrorCode::Num);
                   return numberResult(
                       bm::cdf(bm::beta_distribution<double, Policy>(a, b), (x - lower) / (upper - lower)));
                 },
                 3, 5});
  out.push_back({"BETAINV",
                 [](CallContext&, Args args) -> Value {
                   double p, a, b, lower, upper;
                   if (auto e = numberArgs(args, p, a, b)) return Value(*e);
                   if (auto e = numberArg(args, 3, lower, 0)) return Value(*e);
                   if (auto e = numberArg(args, 4, upper, 1)) return Value(*e);
                   // There is no x to catch reversed bounds as in BETADIST, so they are tested
                   // directly. Probability 1 is allowed and gives the upper bound.
                   if (p <= 0 || p > 1 || a <= 0 || b <= 0 || lower >= upper) return Value(ErrorCode::Num);
                   double q = bm::quantile(bm::beta_distribution<double, Policy>(a, b), p);
                   return numberResult(lower + q * (upper - lower));
                 },
                 3, 5});
  out.push_back(numeric<2>("CHIDIST", [](double* x, bool) -> Value {
    double df = std::trunc(x[1]);
    if (x[0] < 0 || df < 1 || df > 1e10) return Value(ErrorCode::Num);
    // The result is the upper tail, P(X > x), so it falls from 1 at x = 0.
    return numberResult(bm::cdf(bm::complement(bm::chi_squared_distribution<double, Policy>(df), x[0])));
  }));
  out.push_back(numeric<2>("CHIINV", [](double* x, bool) -> Value {
    double df = std::trunc(x[1]);
    // The probability is an upper tail, so 1 gives 0, while 0 would need an infinite x and is
    // refused.
    if (x[0] <= 0 || x[0] > 1 || df < 1 || df > 1e10) return Value(ErrorCode::Num);
    return numberResult(bm::quantile(bm::complement(bm::chi_squared_distribution<double, Policy>(df), x[0])));
  }));
  out.push_back(numeric<3>("TDIST", [](double* x, bool) -> Value {
    double df = std::trunc(x[1]), tails = std::trunc(x[2]);
    if (x[0] < 0 || df < 1 || (tails != 1 && tails != 2)) return Value(ErrorCode::Num);
    // x is not negative, so one upper tail is at most 0.5 and doubling it stays within 1: at x = 0
    // two tails give exactly that.
    return numberResult(tails * bm::cdf(bm::complement(bm::students_t_distribution<double, Policy>(df), x[0])));
  }));
  out.push_back(numeric<2>("TINV", [](double* x, bool) -> Value {
    double p = x[0], df = std::trunc(x[1]);
    if (p <= 0 || p > 1 || df < 1) return Value(ErrorCode::Num);
    // P(|T| > t) = I(df / (df + t^2); df / 2, 1 / 2) and P(|T| <= t) = I(t^2 / (df + t^2); 1 / 2, df / 2):
    // solved on the side of the smaller probability, whose digits 1 - p keeps (the quantile at p / 2 near 0.5
    // answered 0 there).
    double share = 0, rest = 0;  // df / (df + t^2) and t^2 / (df + t^2)
    if (p < 0.5) {
      // ibeta_inv returns share and writes 1 - share to rest, so neither has to be found by a
      // subtraction that loses digits.
      share = bm::ibeta_inv(df / 2, 0.5, p, &rest, Policy());
      // rest / share is t^2 / df, which gives the starting t. The slope is -2 because share falls
      // as t grows, and x s'(x) = -2 s (1 - s).
      return numberResult(betaQuantile(df / 2, 0.5, p, std::sqrt(df * (rest / share)), -2,
                                       [df](double t) { return partsOf(df, t * t); }));
    }
    // For p from 0.5 to 1 the subtraction 1 - p is exact in binary floating point. With df = 1 and
    // p = 0.5 both parts are 0.5 and t = 1.
    rest = bm::ibeta_inv(0.5, df / 2, 1 - p, &share, Policy());
    return numberResult(betaQuantile(0.5, df / 2, 1 - p, std::sqrt(df * (rest / share)), 2,
                                     [df](double t) { return partsOf(t * t, df); }));
  }));
  out.push_back(numeric<3>("FDIST", [](double* x, bool) -> Value {
    double d1 = std::trunc(x[1]), d2 = std::trunc(x[2]);
    if (x[0] < 0 || d1 < 1 || d2 < 1 || d1 >= 1e10 || d2 >= 1e10) return Value(ErrorCode::Num);
    // The upper tail P(F > x), taken as a complement so that small values keep their digits.
    return numberResult(bm::cdf(bm::complement(bm::fisher_f_distribution<double, Policy>(d1, d2), x[0])));
  }));
  out.push_back(numeric<3>("FINV", [](double* x, bool) -> Value {
    double d1 = std::trunc(x[1]), d2 = std::trunc(x[2]);
    if (x[0] <= 0 || x[0] > 1 || d1 < 1 || d2 < 1 || d1 >= 1e10 || d2 >= 1e10) return Value(ErrorCode::Num);
    // P(F > f) = I(d2 / (d2 + d1 f); d2 / 2, d1 / 2) and P(F <= f) = I(d1 f / (d1 f + d2); d1 / 2, d2 / 2):
    // solved on the side of the smaller probability, so that a large f does not come from 1 - b rounded
    // (which gave #NUM! and lost digits).
    double share = 0, rest = 0;  // d2 / (d2 + d1 f) and d1 f / (d1 f + d2)
    if (x[0] < 0.5) {
      share = bm::ibeta_inv(d2 / 2, d1 / 2, x[0], &rest, Policy());
      // rest / share is d1 f / d2, which is solved for f. The slope is -1, as share falls in
      // proportion to the first power of f and not of its square as in TINV.
      return numberResult(betaQuantile(d2 / 2, d1 / 2, x[0], d2 * (rest / share) / d1, -1,
                                       [d1, d2](double f) { return partsOf(d2, d1 * f); }));
    }
    rest = bm::ibeta_inv(d1 / 2, d2 / 2, 1 - x[0], &share, Policy());
    // Here the variable is the rising part, so the slope is +1. With d1 = d2 and probability 0.5
    // both parts are 0.5 and f = 1.
    return numberResult(betaQuantile(d1 / 2, d2 / 2, 1 - x[0], d2 * (rest / share) / d1, 1,
                                     [d1, d2](double f) { return partsOf(d1 * f, d2); }));
  }));
  out.push_back(numeric<3>(
      "WEIBULL",
      [](double* x, bool cumulative) -> Value {
        if (x[0] < 0 || x[1] <= 0 || x[2] <= 0) return Value(ErrorCode::Num);
        return cdfOrPdf(bm::weibull_distribution<double, Policy>(x[1], x[2]), x[0], cumulative);
      },
      true));
  out.push_back(numeric<1>("FISHER", [](double* x, bool) -> Value {
    // atanh is infinite at -1 and 1. FISHERINV needs no such test, since tanh is defined
    // everywhere.
    if (x[0] <= -1 || x[0] >= 1) return Value(ErrorCode::Num);
    return numberResult(std::atanh(x[0]));
  }));
  out.push_back(numeric<1>("FISHERINV", [](double* x, bool) { return numberResult(std::tanh(x[0])); }));
  out.push_back(numeric<3>("CONFIDENCE", [](double* x, bool) -> Value {
    double alpha = x[0], sd = x[1], n = std::trunc(x[2]);
    if (alpha <= 0 || alpha >= 1 || sd <= 0 || n < 1) return Value(ErrorCode::Num);
    // Half the width of the interval around a mean. Alpha is split over both tails, so 0.05 asks
    // for the 0.975 quantile, about 1.96; with a deviation of 10 and 100 values the result is
    // about 1.96.
    return numberResult(bm::quantile(Normal(), 1 - alpha / 2) * sd / std::sqrt(n));
  }));
  out.push_back({"TTEST", tTest, 4, 4, false, "AAVV"});
  out.push_back({"FTEST",
                 [](CallContext& context, Args args) -> Value {
                   std::vector<double> a, b;
                   if (auto e = samples(context, args, a, b)) return Value(*e);
                   if (a.size() < 2 || b.size() < 2) return Value(ErrorCode::Div0);
                   double v1 = sampleVariance(a), v2 = sampleVariance(b);
                   // v2 is the divisor of F, and a v1 of 0 is refused as well.
                   if (v1 == 0 || v2 == 0) return Value(ErrorCode::Div0);
                   // Two-tailed: twice the smaller tail of F = v1 / v2.
                   bm::fisher_f_distribution<double, Policy> f(double(a.size() - 1), double(b.size() - 1));
                   double p = bm::cdf(f, v1 / v2);
                   // Taking the smaller tail makes the order of the samples irrelevant: a lower
                   // tail of 0.9 gives 2 * 0.1 = 0.2.
                   return numberResult(2 * std::min(p, 1 - p));
                 },
                 2, 2, false, "A"});
  out.push_back({"ZTEST",
                 [](CallContext& context, Args args) -> Value {
                   std::vector<double> xs;
                   if (auto e = collectNumbers(context, args.first(1), xs)) return Value(*e);
                   double x, sigma;
                   // Read before the sample is tested for being empty, so an error in this
                   // argument wins over #N/A.
                   if (auto e = numberArg(args[1], x)) return Value(*e);
                   if (xs.empty()) return Value(ErrorCode::NA);
                   if (present(args, 2)) {
                     if (auto e = numberArg(args[2], sigma)) return Value(*e);
                   } else {
                     // Only the estimate from the sample needs two values; with sigma given, a
                     // single value is enough.
                     if (xs.size() < 2) return Value(ErrorCode::Div0);
                     sigma = std::sqrt(sampleVariance(xs));
                   }
                   if (sigma <= 0) return Value(ErrorCode::Div0);
                   // One-tailed: the chance of a mean above the sample's when x is the true mean.
                   return numberResult(1 -
                                       bm::cdf(Normal(), (meanOf(xs) - x) / (sigma / std::sqrt(double(xs.size())))));
                 },
                 2, 3, false, "RVV"});
  out.push_back({"CHITEST",
                 [](CallContext& context, Args args) -> Value {
                   Value actual = context.toArray(args[0]), expected = context.toArray(args[1]);
                   if (!actual.isArray() || !expected.isArray()) return Value(ErrorCode::NA);
                   // Unlike the paired TTEST, rows and columns must agree separately: 2 by 3
                   // against 3 by 2 is #N/A although both hold six cells.
                   if (actual.rows() != expected.rows() || actual.columns() != expected.columns())
                     return Value(ErrorCode::NA);
                   double chi = 0;
                   for (size_t i = 0; i < actual.elements().size(); ++i) {
                     const Value &a = actual.elements()[i], &e = expected.elements()[i];
                     if (a.isError()) return a;
                     if (e.isError()) return e;
                     if (!a.isNumber() || !e.isNumber()) continue;
                     if (e.number() == 0) return Value(ErrorCode::Div0);
                     // Each cell adds its squared deviation relative to the expected count: 12
                     // against an expected 10 adds 4 / 10 = 0.4.
                     chi += (a.number() - e.number()) * (a.number() - e.number()) / e.number();
                   }
                   // Degrees of freedom: (rows - 1)(columns - 1) for a table, n - 1 for a single row or column.
                   double r = actual.rows(), c = actual.columns();
                   double df = r > 1 && c > 1 ? (r - 1) * (c - 1) : r * c - 1;
                   // Only a single cell gets here with 0 degrees of freedom; a 3 by 2 table has 2,
                   // and a row of 5 has 4.
                   if (df < 1) return Value(ErrorCode::NA);
                   return numberResult(bm::cdf(bm::complement(bm::chi_squared_distribution<double, Policy>(df), chi)));
                 },
                 2, 2, false, "A"});
}

}  // namespace vexa::host
