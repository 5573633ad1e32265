// What every family model builds on: the Boost policy (no exceptions, R's rounding of discrete
// quantiles), the statistics record, and adaptors that turn a Boost distribution into a model.
//
// A continuous model offers lower(), upper(), pdf(x), cdf(x), quantile(u) for 0 < u < 1 and mode()
// (NaN when there is none), optionally moments() (exact, untruncated), kinks() (points where the
// density is not smooth) and survival(x) = P(X > x) with its inverse complementQuantile(q), which keep
// their relative precision in the upper tail where 1 - cdf(x) and quantile(1 - q) lose it. A discrete model offers lower(), upper(), pmf(x), cdf(x), cdfBelow(x),
// quantile(t) (smallest support point with F >= t, 0 < t <= 1), quantileAbove(t) (smallest with
// F > t, 0 <= t < 1), walk(t, visit) over the support points from quantileAbove(t) upward, mode(),
// and optionally moments(); the families on whole numbers also survival(x) = P(X > x), survivalBelow(x) =
// P(X >= x), complementQuantile(s) (smallest support point with S <= s), complementQuantileAbove(s) (smallest
// with S < s) and walkSurvival(s, visit), the same over survival probabilities for bands in an upper tail.
#pragma once

#include <boost/math/policies/policy.hpp>
#include <boost/math/special_functions/lanczos.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <tuple>
#include <type_traits>
#include <utility>

namespace denslib {

namespace policies = boost::math::policies;
using Policy = policies::policy<
    policies::domain_error<policies::ignore_error>, policies::pole_error<policies::ignore_error>,
    policies::overflow_error<policies::ignore_error>, policies::underflow_error<policies::ignore_error>,
    policies::evaluation_error<policies::ignore_error>, policies::rounding_error<policies::ignore_error>,
    policies::indeterminate_result_error<policies::ignore_error>, policies::promote_double<false>,
    policies::discrete_quantile<policies::integer_round_up>>;

constexpr double infinity = std::numeric_limits<double>::infinity();

// Values of a pure function remembered by the bits of its arguments, in a table of `Size` entries shared by
// the threads (a thread's own would cost a call of the loader per look-up in a library opened at run time).
// A remembered value is the value the function computed, so every answer keeps its bits. An entry's version
// is odd while a thread writes it, and a reader keeps what it read only where the version was even and
// unchanged around its reading; an entry another argument took is computed again.
template <std::size_t Keys, std::size_t Size>
class RememberedValues {
  static_assert(std::has_single_bit(Size));
  struct Entry {
    std::atomic<std::uint64_t> version;  // 0: never written
    std::array<std::atomic<std::uint64_t>, Keys> key;
    std::atomic<std::uint64_t> value;
  };
  std::array<Entry, Size> entries{};

 public:
  template <class Compute>
  double operator()(const std::array<double, Keys>& arguments, Compute&& compute) {
    std::array<std::uint64_t, Keys> bits{};
    std::uint64_t hash = 0;
    for (std::size_t i = 0; i < Keys; ++i) {
      bits[i] = std::bit_cast<std::uint64_t>(arguments[i]);
      hash = (hash ^ bits[i]) * 0x9E3779B97F4A7C15u;
    }
    Entry& entry = entries[hash >> (64 - std::bit_width(Size - 1))];
    const std::uint64_t before = entry.version.load(std::memory_order_acquire);
    if (before != 0 && (before & 1) == 0) {
      bool same = true;
      for (std::size_t i = 0; i < Keys; ++i) same = same && entry.key[i].load(std::memory_order_relaxed) == bits[i];
      if (same) {
        const std::uint64_t value = entry.value.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (entry.version.load(std::memory_order_relaxed) == before) return std::bit_cast<double>(value);
      }
    }
    const double value = compute();
    std::uint64_t expected = before;
    if ((before & 1) == 0 && entry.version.compare_exchange_strong(expected, before + 1, std::memory_order_acquire)) {
      // The odd version is seen before the entry's new bits by a reader that sees those.
      std::atomic_thread_fence(std::memory_order_release);
      for (std::size_t i = 0; i < Keys; ++i) entry.key[i].store(bits[i], std::memory_order_relaxed);
      entry.value.store(std::bit_cast<std::uint64_t>(value), std::memory_order_relaxed);
      entry.version.store(before + 2, std::memory_order_release);
    }
    return value;
  }
};

// Boost's Lanczos approximation of doubles with its scaled sum remembered: the incomplete beta and gamma
// functions ask for the sums of their parameters (a, b, a + b) at every step of a quantile's root finding.
struct RememberedLanczos : boost::math::lanczos::lanczos13m53 {
  static inline RememberedValues<1, 64> scaledSums{};

  template <class T>
  static T lanczos_sum_expG_scaled(const T& z) {
    if constexpr (!std::is_same_v<T, double>) {
      return lanczos13m53::lanczos_sum_expG_scaled(z);
    } else {
      return scaledSums({z}, [&] { return lanczos13m53::lanczos_sum_expG_scaled(z); });
    }
  }
};

template <class M>
concept HasSurvival = requires(const M& m) {
  m.survival(0.0);
  m.complementQuantile(0.5);
};

// Tails in logarithms: what a band needs where its probabilities underflow.
template <class M>
concept HasLogTails = requires(const M& m) {
  m.logPdf(0.0);
  m.logSurvival(0.0);
  m.logCdf(0.0);
  m.complementQuantileOfLog(-1.0);
  m.quantileOfLog(-1.0);
};

// Mean, variance, skewness, kurtosis; a moment that does not exist is not available, one that is infinite
// is available with the value infinity.
struct Moments {
  std::array<double, 4> value{};
  std::array<bool, 4> available{};
};

// The moments of a distribution with a heavy right tail whose raw moments of order k exist for k below the
// tail index only: mean and variance beyond it are infinite; skewness and kurtosis are infinite where the
// variance is finite and undefined (not available) where it is not.
inline void applyTailIndex(Moments& m, double tailIndex) {
  for (int i = 0; i < 4; ++i) {
    if (tailIndex > i + 1) continue;
    const bool infinite = i < 2 || tailIndex > 2;
    m.value[i] = infinite ? std::numeric_limits<double>::infinity() : std::numeric_limits<double>::quiet_NaN();
    m.available[i] = infinite;
  }
}

// Boost's free functions of a distribution, found by argument-dependent lookup when instantiated.
namespace boost_calls {
template <class D>
double density(const D& d, double x) {
  return pdf(d, x);
}
template <class D>
double cumulative(const D& d, double x) {
  return cdf(d, x);
}
template <class D>
double inverse(const D& d, double p) {
  return quantile(d, p);
}
template <class D>
double survivalOf(const D& d, double x) {
  return cdf(complement(d, x));
}
template <class D>
double complementInverse(const D& d, double q) {
  return quantile(complement(d, q));
}
template <class D>
double modeOf(const D& d) {
  return mode(d);
}
// Boost answers the largest double for a moment it calls infinite (the Pareto's mean): that is infinity.
template <class D>
Moments momentsOf(const D& d) {
  Moments m;
  m.value = {mean(d), variance(d), skewness(d), kurtosis(d)};
  for (int i = 0; i < 4; ++i) {
    if (std::abs(m.value[i]) >= std::numeric_limits<double>::max())
      m.value[i] = std::copysign(std::numeric_limits<double>::infinity(), m.value[i]);
    m.available[i] = !std::isnan(m.value[i]);
  }
  return m;
}
}  // namespace boost_calls

// Support ends as Boost reports them: "largest double" means unbounded, "smallest double" zero.
inline double openEnd(double v) {
  if (v >= std::numeric_limits<double>::max()) return infinity;
  if (v <= -std::numeric_limits<double>::max()) return -infinity;
  if (std::abs(v) <= std::numeric_limits<double>::min()) return 0.0;
  return v;
}

// Moments of a + b*Y from the raw moments E[Y^k], k = 1..4 (entries beyond `orders` missing).
Moments momentsFromRaw(const std::array<long double, 4>& raw, int orders, double a, double b);

template <class D>
struct BoostContinuous {
  static constexpr bool discrete = false;
  D d;

  double lower() const { return openEnd(support(d).first); }
  double upper() const { return openEnd(support(d).second); }
  double pdf(double x) const { return x < lower() || x > upper() ? 0.0 : boost_calls::density(d, x); }
  double cdf(double x) const {
    if (x <= lower()) return 0.0;
    if (x >= upper()) return 1.0;
    return boost_calls::cumulative(d, x);
  }
  double quantile(double u) const { return boost_calls::inverse(d, u); }
  double survival(double x) const {
    if (x <= lower()) return 1.0;
    if (x >= upper()) return 0.0;
    return boost_calls::survivalOf(d, x);
  }
  double complementQuantile(double q) const { return boost_calls::complementInverse(d, q); }
  double mode() const { return boost_calls::modeOf(d); }
  Moments moments() const { return boost_calls::momentsOf(d); }
  // Splitting quadrature at the mode costs little and keeps it exact where the density has a corner
  // there (triangular).
  int kinkCount() const { return std::isfinite(mode()) ? 1 : 0; }
  double kink(int) const { return mode(); }
};

// Shared part of the families on whole numbers. Derived supplies lower(), upper(), at(k) (mass),
// cumulative(k) (F at a whole k), guess(t) (a whole number near the quantile), moments(), mode().
template <class Derived>
struct IntegerFamily {
  static constexpr bool discrete = true;

  const Derived& self() const { return static_cast<const Derived&>(*this); }

  double pmf(double x) const {
    if (x != std::floor(x) || x < self().lower() || x > self().upper()) return 0.0;
    return self().at(x);
  }
  double cdf(double x) const {
    if (x < self().lower()) return 0.0;
    if (x >= self().upper()) return 1.0;
    return self().cumulative(std::floor(x));
  }
  double cdfBelow(double x) const { return cdf(std::ceil(x) - 1); }
  // F at the support's lower end, where every quantile's search starts.
  double lowerCumulative() const { return cdf(self().lower()); }

  double survival(double x) const {
    if (x < self().lower()) return 1.0;
    if (x >= self().upper()) return 0.0;
    return self().complementCumulative(std::floor(x));
  }
  double survivalBelow(double x) const { return survival(std::ceil(x) - 1); }

  // Smallest support point k with F(k) >= t. The guess is usually the answer or next to it; otherwise
  // the answer is bracketed by steps that double and then halved down in doubles, so the work stays
  // bounded where doubles no longer hold every whole number (a Poisson of mean 1E16, say).
  double quantile(double t) const {
    if (t >= 1) return self().upper();
    return firstCumulative(t);
  }
  // Smallest support point k with F(k) > t: for doubles that is F(k) >= the next double above t.
  double quantileAbove(double t) const {
    if (t <= 0) return self().lower();
    return firstCumulative(std::nextafter(t, 2.0));
  }
  // Smallest support point k with S(k) <= s; with S(k) < s.
  double complementQuantile(double s) const {
    if (s <= 0) return self().upper();
    // S <= s as F >= 1 - s, in the survival's own digits.
    const auto reaches = [&](double k) { return reachesAt(-s, -survival(k)); };
    return firstReaching(self().guess(1 - s), reaches(self().lower()), reaches);
  }
  double complementQuantileAbove(double s) const {
    if (s >= 1) return self().lower();
    return complementQuantile(std::nextafter(s, -1.0));
  }
  // visit(value, F before, F after) -> bool continue; at most `limit` points; returns false when cut,
  // also where the next whole number is no longer a double of its own.
  template <class Visit>
  bool walk(double t, Visit&& visit, std::int64_t limit) const {
    return walkFrom(quantileAbove(t), [this](double k) { return cdf(k); }, visit, limit);
  }
  // visit(value, S before, S after) -> bool continue, from complementQuantileAbove(s) upward.
  template <class Visit>
  bool walkSurvival(double s, Visit&& visit, std::int64_t limit) const {
    return walkFrom(complementQuantileAbove(s), [this](double k) { return survival(k); }, visit, limit);
  }

 private:
  // The walk over whole numbers from k upward with a probability that is cumulative, or a survival one.
  template <class Probability, class Visit>
  bool walkFrom(double k, Probability&& probability, Visit&& visit, std::int64_t limit) const {
    double before = probability(k - 1);
    for (std::int64_t count = 0; k <= self().upper(); ++k, ++count) {
      if (count == limit || k + 1 == k) return false;
      const double after = probability(k);
      if (!visit(k, before, after)) return true;
      before = after;
    }
    return true;
  }
  // 1 where the probability f has reached t, 0 where not, -1 where it could not be had.
  static int reachesAt(double t, double f) { return std::isnan(f) ? -1 : f >= t ? 1 : 0; }

  double firstCumulative(double t) const {
    return firstReaching(self().guess(t), reachesAt(t, self().lowerCumulative()),
                         [&](double k) { return reachesAt(t, cdf(k)); });
  }

  // The first support point where test(k) is 1 (0: not yet, -1: the probability could not be had), from
  // a guess, given the test at the lower end (which a kept model knows); NaN when a probability could not
  // be had on the way (parameters beyond what it serves).
  template <class Test>
  double firstReaching(double guess, int atLower, const Test& test) const {
    const double lo = self().lower(), hi = self().upper();
    bool failed = atLower < 0;
    const auto reaches = [&](double k) {
      const int r = test(k);
      failed = failed || r < 0;
      return r > 0;
    };
    if (atLower > 0) return lo;
    double k = guess;
    if (!std::isfinite(k)) k = lo;
    k = std::clamp(std::floor(k), lo, hi);
    // below < answer <= above, with F(below) < t <= F(above).
    double below = lo, above = hi;
    if (reaches(k)) {
      above = k;
      for (double step = 1; above - step > lo; step *= 2) {
        const double next = std::floor(above - step);
        if (!reaches(next)) {
          below = next;
          break;
        }
        above = next;
      }
    } else {
      below = k;
      for (double step = 1; below + step < hi; step *= 2) {
        const double next = std::floor(below + step);
        if (reaches(next)) {
          above = next;
          break;
        }
        below = next;
      }
    }
    while (above - below > 1) {
      const double middle = std::floor(below + 0.5 * (above - below));
      if (middle <= below || middle >= above) break;  // neighbouring doubles: nothing lies between
      (reaches(middle) ? above : below) = middle;
    }
    return failed ? std::numeric_limits<double>::quiet_NaN() : above;
  }
};

// A quantile near the true one from the mean, variance and skewness, in closed form: the search from there
// takes a few steps. (Boost's rounding of a discrete quantile steps one whole number at a time, which never
// ends where doubles no longer hold every whole number.)
double cornishFisher(double mean, double variance, double skewness, double t);

// The smallest whole k >= 0 with P(X <= k) >= t, 0 < t < 1, of a Poisson of a large mean, from the
// Edgeworth expansion of its cumulative with the continuity and lattice corrections (error of order
// mean^-3/2 in probability).
double largeMeanQuantile(double lambda, double t);

// The parameters of a Boost discrete distribution as doubles, for remembering values by their bits.
template <class D>
auto parametersOf(const D& d) {
  if constexpr (requires { d.trials(); }) {
    return std::array<double, 2>{d.trials(), d.success_fraction()};
  } else if constexpr (requires { d.successes(); }) {
    return std::array<double, 2>{d.successes(), d.success_fraction()};
  } else if constexpr (requires { d.total(); }) {
    return std::array<double, 3>{static_cast<double>(d.defective()), static_cast<double>(d.sample_count()),
                                 static_cast<double>(d.total())};
  } else if constexpr (requires { d.success_fraction(); }) {
    return std::array<double, 1>{d.success_fraction()};
  } else {
    return std::array<double, 1>{d.mean()};
  }
}

template <class D>
struct BoostDiscrete : IntegerFamily<BoostDiscrete<D>> {
  D d;
  double lo, hi;
  // What every quantile's search asks of the parameters alone: the mean, variance and skewness its guess
  // starts from, F at the lower end, and F at the points it visits. Found at each search, or, in a model
  // kept for many quantiles (keep()), the first two once and F remembered by the bits of the parameters and
  // the point (the same values either way).
  std::array<double, 3> guessMoments{};
  double keptLowerCumulative = 0;
  bool kept = false;

  static constexpr std::size_t parameterCount = std::tuple_size_v<decltype(parametersOf(std::declval<D>()))>;
  static inline RememberedValues<parameterCount + 1, 512> cumulatives{};

  BoostDiscrete(D dist, double lower, double upper) : d(dist), lo(lower), hi(upper) {}
  double lower() const { return lo; }
  double upper() const { return hi; }
  double at(double k) const { return boost_calls::density(d, k); }
  double cumulative(double k) const {
    if (!kept) return boost_calls::cumulative(d, k);
    std::array<double, parameterCount + 1> key{};
    std::ranges::copy(parametersOf(d), key.begin());
    key.back() = k;
    return cumulatives(key, [&] { return boost_calls::cumulative(d, k); });
  }
  double guess(double t) const {
    if (kept) return cornishFisher(guessMoments[0], guessMoments[1], guessMoments[2], t);
    const Moments m = boost_calls::momentsOf(d);
    return cornishFisher(m.value[0], m.value[1], m.value[2], t);
  }
  double lowerCumulative() const {
    return kept ? keptLowerCumulative : IntegerFamily<BoostDiscrete<D>>::lowerCumulative();
  }
  double complementCumulative(double k) const { return boost_calls::survivalOf(d, k); }
  void keep() {
    const Moments m = boost_calls::momentsOf(d);
    guessMoments = {m.value[0], m.value[1], m.value[2]};
    keptLowerCumulative = IntegerFamily<BoostDiscrete<D>>::lowerCumulative();
    kept = true;
  }
  double mode() const { return std::clamp(boost_calls::modeOf(d), lo, hi); }
  Moments moments() const { return boost_calls::momentsOf(d); }
};

}  // namespace denslib

// Boost's own choice of Lanczos approximation for doubles under any policy, the remembering one where that
// choice is the 13-term one.
namespace boost::math::lanczos {
template <class Policy>
struct lanczos<double, Policy> {
  typedef typename mpl::if_<typename mpl::less_equal<typename policies::precision<double, Policy>::type,
                                                     boost::integral_constant<int, 0>>::type,
                            boost::integral_constant<int, INT_MAX - 2>,
                            typename policies::precision<double, Policy>::type>::type target_precision;
  typedef
      typename mpl::deref<typename mpl::find_if<lanczos_list, mpl::less_equal<target_precision, mpl::_1>>::type>::type
          chosen;
  typedef std::conditional_t<std::is_same_v<chosen, lanczos13m53>, denslib::RememberedLanczos, chosen> type;
};
}  // namespace boost::math::lanczos

// What the beta family's quantile asks of its parameters alone at every sample, remembered by their bits:
// the first guess of Boost's inverse takes the incomplete beta at the density's inflection and the complete
// beta of the parameters, and the incomplete beta's series the ratio of gamma functions of (a, b) and the
// gamma function of a shape below 1. Boost reaches the first two through its public functions at the
// normalised policy of the families' own and the others through the Lanczos approximation that the policy
// chooses, so each is remembered where Boost looks for it: the functions at that policy (whose value there
// is the implementation's value, the policy raising no error) and overloads for the remembering
// approximation, which argument-dependent lookup prefers.
#include <boost/math/special_functions/beta.hpp>
#include <boost/math/special_functions/gamma.hpp>

namespace denslib {

using ForwardingPolicy = policies::normalise<Policy, policies::promote_float<false>, policies::promote_double<false>,
                                             policies::discrete_quantile<>, policies::assert_undefined<>>::type;
static_assert(
    std::is_same_v<ForwardingPolicy, policies::normalise<ForwardingPolicy, policies::promote_float<false>,
                                                         policies::promote_double<false>, policies::discrete_quantile<>,
                                                         policies::assert_undefined<>>::type>);

struct BetaQuantileValues {
  static inline RememberedValues<2, 64> complete{};
  static inline RememberedValues<3, 64> incomplete{};
  static inline RememberedValues<2, 64> gammaRatios{};
  static inline RememberedValues<1, 64> gammas{};
};

template <class P>
double tgamma_delta_ratio_imp_lanczos(double z, double delta, const P& pol, const RememberedLanczos& l) {
  const auto compute = [&] {
    return boost::math::detail::tgamma_delta_ratio_imp_lanczos<double, P, RememberedLanczos>(z, delta, pol, l);
  };
  if constexpr (std::is_same_v<P, ForwardingPolicy>) {
    return BetaQuantileValues::gammaRatios({z, delta}, compute);
  } else {
    return compute();
  }
}

template <class P>
double gamma_imp(double z, const P& pol, const RememberedLanczos& l) {
  const auto compute = [&] { return boost::math::detail::gamma_imp<double, P, RememberedLanczos>(z, pol, l); };
  if constexpr (std::is_same_v<P, ForwardingPolicy>) {
    return BetaQuantileValues::gammas({z}, compute);
  } else {
    return compute();
  }
}

}  // namespace denslib

namespace boost::math {
template <>
inline double beta<double, double, denslib::ForwardingPolicy>(double a, double b, denslib::ForwardingPolicy pol) {
  static_assert(std::is_same_v<lanczos::lanczos<double, denslib::ForwardingPolicy>::type, denslib::RememberedLanczos>);
  return denslib::BetaQuantileValues::complete(
      {a, b}, [&] { return detail::beta_imp(a, b, denslib::RememberedLanczos(), pol); });
}
template <>
inline double ibeta<double, double, double, denslib::ForwardingPolicy>(double a, double b, double x,
                                                                       const denslib::ForwardingPolicy& pol) {
  return denslib::BetaQuantileValues::incomplete({a, b, x},
                                                 [&] { return detail::ibeta_imp(a, b, x, pol, false, true); });
}
}  // namespace boost::math
