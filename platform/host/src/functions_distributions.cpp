// Probability distributions with Excel's argument rules (counts truncated to integers, #NUM! outside the
// domain). The distributions are Boost.Math's; a result it cannot give is NaN and so #NUM!.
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
#include <boost/math/special_functions/gamma.hpp>
#include <algorithm>
#include <cmath>

#include "function_support.h"

namespace vexa::host {

namespace {

namespace bm = boost::math;
// Errors become NaN (and so #NUM!) instead of exceptions; discrete quantiles are not rounded.
using Policy = bm::policies::policy<bm::policies::domain_error<bm::policies::ignore_error>,
                                    bm::policies::pole_error<bm::policies::ignore_error>,
                                    bm::policies::overflow_error<bm::policies::ignore_error>,
                                    bm::policies::evaluation_error<bm::policies::ignore_error>,
                                    bm::policies::promote_double<false>>;

using Normal = bm::normal_distribution<double, Policy>;

template <typename Distribution>
Value cdfOrPdf(const Distribution& d, double x, bool cumulative) {
  return numberResult(cumulative ? bm::cdf(d, x) : bm::pdf(d, x));
}

// A function of N numbers, and of a boolean after them when withFlag (the "cumulative" of the pdf/cdf pairs).
template <size_t N, typename F>
FunctionSpec numeric(std::string name, F f, bool withFlag = false) {
  return {std::move(name),
          [f](CallContext&, Args args) -> Value {
            double x[N];
            for (size_t i = 0; i < N; ++i)
              if (auto e = numberArg(args, i, x[i], 0)) return Value(*e);
            bool flag = false;
            if (args.size() > N)
              if (auto e = booleanArg(args[N], flag)) return Value(*e);
            return f(x, flag);
          },
          int(N) + (withFlag ? 1 : 0), int(N) + (withFlag ? 1 : 0)};
}

}  // namespace

void addDistributionFunctions(std::vector<FunctionSpec>& out) {
  out.push_back(numeric<1>("NORMSDIST", [](double* x, bool) { return numberResult(bm::cdf(Normal(), x[0])); }));
  out.push_back(numeric<1>("NORMSINV", [](double* x, bool) -> Value {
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
    double k = std::floor(bm::quantile(binomial, alpha));
    if (!std::isfinite(k)) k = 0;
    k = std::clamp(k, 0.0, n);
    while (k > 0 && bm::cdf(binomial, k - 1) >= alpha) --k;
    while (k < n && bm::cdf(binomial, k) < alpha) ++k;
    return Value(k);
  }));
  out.push_back(numeric<3>("NEGBINOMDIST", [](double* x, bool) -> Value {
    double f = std::trunc(x[0]), s = std::trunc(x[1]), p = x[2];
    if (f < 0 || s < 1 || p < 0 || p > 1) return Value(ErrorCode::Num);
    return numberResult(bm::pdf(bm::negative_binomial_distribution<double, Policy>(s, p), f));
  }));
  out.push_back(numeric<4>("HYPGEOMDIST", [](double* x, bool) -> Value {
    double k = std::trunc(x[0]), n = std::trunc(x[1]), successes = std::trunc(x[2]), population = std::trunc(x[3]);
    if (k < 0 || n <= 0 || successes <= 0 || population <= 0 || n > population || successes > population ||
        k > std::min(n, successes) || k < std::max(0.0, n - population + successes))
      return Value(ErrorCode::Num);
    bm::hypergeometric_distribution<double, Policy> h{unsigned(successes), unsigned(n), unsigned(population)};
    return numberResult(bm::pdf(h, unsigned(k)));
  }));
  out.push_back(numeric<2>(
      "POISSON",
      [](double* x, bool cumulative) -> Value {
        double k = std::trunc(x[0]), mean = x[1];
        if (k < 0 || mean < 0) return Value(ErrorCode::Num);
        if (mean == 0) return Value(cumulative || k == 0 ? 1.0 : 0.0);
        return cdfOrPdf(bm::poisson_distribution<double, Policy>(mean), k, cumulative);
      },
      true));
  out.push_back(numeric<2>(
      "EXPONDIST",
      [](double* x, bool cumulative) -> Value {
        if (x[0] < 0 || x[1] <= 0) return Value(ErrorCode::Num);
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
    if (x[0] < 0 || x[0] >= 1 || x[1] <= 0 || x[2] <= 0) return Value(ErrorCode::Num);
    return numberResult(bm::quantile(bm::gamma_distribution<double, Policy>(x[1], x[2]), x[0]));
  }));
  out.push_back(numeric<1>("GAMMALN", [](double* x, bool) -> Value {
    if (x[0] <= 0) return Value(ErrorCode::Num);
    return numberResult(bm::lgamma(x[0], Policy()));
  }));
  // BETADIST(x, alpha, beta, [A], [B]) and BETAINV(p, alpha, beta, [A], [B]) on the interval A..B.
  out.push_back({"BETADIST",
                 [](CallContext&, Args args) -> Value {
                   double x, a, b, lower, upper;
                   if (auto e = numberArgs(args, x, a, b)) return Value(*e);
                   if (auto e = numberArg(args, 3, lower, 0)) return Value(*e);
                   if (auto e = numberArg(args, 4, upper, 1)) return Value(*e);
                   if (a <= 0 || b <= 0 || x < lower || x > upper || lower == upper) return Value(ErrorCode::Num);
                   return numberResult(bm::cdf(bm::beta_distribution<double, Policy>(a, b), (x - lower) / (upper - lower)));
                 },
                 3, 5});
  out.push_back({"BETAINV",
                 [](CallContext&, Args args) -> Value {
                   double p, a, b, lower, upper;
                   if (auto e = numberArgs(args, p, a, b)) return Value(*e);
                   if (auto e = numberArg(args, 3, lower, 0)) return Value(*e);
                   if (auto e = numberArg(args, 4, upper, 1)) return Value(*e);
                   if (p <= 0 || p > 1 || a <= 0 || b <= 0 || lower >= upper) return Value(ErrorCode::Num);
                   double q = bm::quantile(bm::beta_distribution<double, Policy>(a, b), p);
                   return numberResult(lower + q * (upper - lower));
                 },
                 3, 5});
  out.push_back(numeric<2>("CHIDIST", [](double* x, bool) -> Value {
    double df = std::trunc(x[1]);
    if (x[0] < 0 || df < 1 || df > 1e10) return Value(ErrorCode::Num);
    return numberResult(bm::cdf(bm::complement(bm::chi_squared_distribution<double, Policy>(df), x[0])));
  }));
  out.push_back(numeric<2>("CHIINV", [](double* x, bool) -> Value {
    double df = std::trunc(x[1]);
    if (x[0] <= 0 || x[0] > 1 || df < 1 || df > 1e10) return Value(ErrorCode::Num);
    return numberResult(bm::quantile(bm::complement(bm::chi_squared_distribution<double, Policy>(df), x[0])));
  }));
  out.push_back(numeric<3>("TDIST", [](double* x, bool) -> Value {
    double df = std::trunc(x[1]), tails = std::trunc(x[2]);
    if (x[0] < 0 || df < 1 || (tails != 1 && tails != 2)) return Value(ErrorCode::Num);
    return numberResult(tails * bm::cdf(bm::complement(bm::students_t_distribution<double, Policy>(df), x[0])));
  }));
  out.push_back(numeric<2>("TINV", [](double* x, bool) -> Value {
    double p = x[0], df = std::trunc(x[1]);
    if (p <= 0 || p > 1 || df < 1) return Value(ErrorCode::Num);
    return numberResult(bm::quantile(bm::complement(bm::students_t_distribution<double, Policy>(df), p / 2)));
  }));
  out.push_back(numeric<3>("FDIST", [](double* x, bool) -> Value {
    double d1 = std::trunc(x[1]), d2 = std::trunc(x[2]);
    if (x[0] < 0 || d1 < 1 || d2 < 1 || d1 >= 1e10 || d2 >= 1e10) return Value(ErrorCode::Num);
    return numberResult(bm::cdf(bm::complement(bm::fisher_f_distribution<double, Policy>(d1, d2), x[0])));
  }));
  out.push_back(numeric<3>("FINV", [](double* x, bool) -> Value {
    double d1 = std::trunc(x[1]), d2 = std::trunc(x[2]);
    if (x[0] <= 0 || x[0] > 1 || d1 < 1 || d2 < 1 || d1 >= 1e10 || d2 >= 1e10) return Value(ErrorCode::Num);
    return numberResult(bm::quantile(bm::complement(bm::fisher_f_distribution<double, Policy>(d1, d2), x[0])));
  }));
  out.push_back(numeric<3>(
      "WEIBULL",
      [](double* x, bool cumulative) -> Value {
        if (x[0] < 0 || x[1] <= 0 || x[2] <= 0) return Value(ErrorCode::Num);
        return cdfOrPdf(bm::weibull_distribution<double, Policy>(x[1], x[2]), x[0], cumulative);
      },
      true));
  out.push_back(numeric<1>("FISHER", [](double* x, bool) -> Value {
    if (x[0] <= -1 || x[0] >= 1) return Value(ErrorCode::Num);
    return numberResult(std::atanh(x[0]));
  }));
  out.push_back(numeric<1>("FISHERINV", [](double* x, bool) { return numberResult(std::tanh(x[0])); }));
  out.push_back(numeric<3>("CONFIDENCE", [](double* x, bool) -> Value {
    double alpha = x[0], sd = x[1], n = std::trunc(x[2]);
    if (alpha <= 0 || alpha >= 1 || sd <= 0 || n < 1) return Value(ErrorCode::Num);
    return numberResult(bm::quantile(Normal(), 1 - alpha / 2) * sd / std::sqrt(n));
  }));
}

}  // namespace vexa::host
