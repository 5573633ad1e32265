// The models of the families whose parameters are numbers and whose own call sets no limits of its own,
// each with the checks of its parameters: shared by the family functions and the prepared inverses, so
// that both sample the same model.
#pragma once

#include "incomplete_tails.h"
#include "inverse_gaussian.h"
#include "model_support.h"
#include "models_continuous.h"
#include "models_discrete.h"
#include "normal_tails.h"
#include "trigen.h"

#include <denslib32.h>

#include <boost/math/distributions/beta.hpp>
#include <boost/math/distributions/binomial.hpp>
#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/exponential.hpp>
#include <boost/math/distributions/extreme_value.hpp>
#include <boost/math/distributions/gamma.hpp>
#include <boost/math/distributions/geometric.hpp>
#include <boost/math/distributions/hypergeometric.hpp>
#include <boost/math/distributions/inverse_gamma.hpp>
#include <boost/math/distributions/logistic.hpp>
#include <boost/math/distributions/lognormal.hpp>
#include <boost/math/distributions/negative_binomial.hpp>
#include <boost/math/distributions/normal.hpp>
#include <boost/math/distributions/pareto.hpp>
#include <boost/math/distributions/rayleigh.hpp>
#include <boost/math/distributions/students_t.hpp>
#include <boost/math/distributions/triangular.hpp>
#include <boost/math/distributions/uniform.hpp>
#include <boost/math/distributions/weibull.hpp>
#include <boost/math/special_functions/log1p.hpp>
#include <boost/math/tools/toms748_solve.hpp>

#include <cmath>
#include <cstdint>
#include <new>
#include <numbers>
#include <optional>

namespace denslib {

inline bool isReal(double v) { return std::isfinite(v); }
inline bool positive(double v) { return v > 0 && std::isfinite(v); }
inline bool probability(double p) { return p >= 0 && p <= 1; }
inline bool ordered(double min, double max) { return isReal(min) && isReal(max) && min < max; }

// The body's status, or the status of what it threw.
template <class Body>
std::int16_t guarded(Body&& body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return DENS_STATUS_OUT_OF_MEMORY;
  } catch (...) {
    return DENS_STATUS_NO_CONVERGENCE;
  }
}

template <class D>
BoostContinuous<D> continuous(D d) {
  return BoostContinuous<D>{d};
}

using Normal = boost::math::normal_distribution<double, Policy>;
using Gamma = boost::math::gamma_distribution<double, Policy>;
using Exponential = boost::math::exponential_distribution<double, Policy>;
using Lognormal = boost::math::lognormal_distribution<double, Policy>;
using Triangular = boost::math::triangular_distribution<double, Policy>;
using Uniform = boost::math::uniform_distribution<double, Policy>;
using Weibull = boost::math::weibull_distribution<double, Policy>;
using Beta = boost::math::beta_distribution<double, Policy>;

// The tails in logarithms of a law of the gamma family, Law offering gammaShape() and gammaScale(): for bands
// whose probabilities underflow (beyond 700 scales at shape 2).
template <class Law>
struct GammaLogTails {
  const Law& law() const { return static_cast<const Law&>(*this); }
  double standard(double x) const { return x / law().gammaScale(); }
  double logPdf(double x) const {
    if (x <= 0) return std::log(law().pdf(x));
    return logGammaDensity(law().gammaShape(), standard(x)) - std::log(law().gammaScale());
  }
  double logSurvival(double x) const { return logGammaUpperTail(law().gammaShape(), standard(x)); }
  double logCdf(double x) const { return logGammaLowerTail(law().gammaShape(), standard(x)); }
  double complementQuantileOfLog(double logQ) const {
    return law().gammaScale() * gammaUpperTailRoot(law().gammaShape(), logQ);
  }
  double quantileOfLog(double logP) const { return law().gammaScale() * gammaLowerTailRoot(law().gammaShape(), logP); }
};

// Boost's incomplete gamma function loses its digits at shapes beyond about 1E10 (P(a, a) 0.66 at 1E12):
// there the first two terms of Temme's uniform expansion, Q(a, x) = erfc(eta sqrt(a / 2)) / 2 +
// exp(-a eta^2 / 2) / sqrt(2 pi a) (1 / mu - 1 / eta), mu = x / a - 1, eta^2 / 2 = mu - log(1 + mu), whose
// next term is 1 / a smaller.
struct GammaLaw : BoostContinuous<Gamma>, GammaLogTails<GammaLaw> {
  static constexpr double largeShape = 1e10;

  double gammaShape() const { return d.shape(); }
  double gammaScale() const { return d.scale(); }

  double upperIncomplete(double x) const {
    const double a = d.shape(), mu = (x / d.scale() - a) / a;
    const double eta = std::copysign(std::sqrt(-2 * boost::math::log1pmx(mu, Policy())), mu);
    // 1 / mu - 1 / eta cancels near 0: its series there.
    const double c0 = std::abs(mu) < 1e-3 ? -1.0 / 3 + eta / 12 - 23 * eta * eta / 540 : 1 / mu - 1 / eta;
    return 0.5 * boost::math::erfc(eta * std::sqrt(0.5 * a), Policy()) +
           std::exp(-0.5 * a * eta * eta) / std::sqrt(2 * std::numbers::pi * a) * c0;
  }
  double cdf(double x) const {
    if (d.shape() < largeShape || x <= 0) return BoostContinuous::cdf(x);
    return 1 - upperIncomplete(x);
  }
  double survival(double x) const {
    if (d.shape() < largeShape || x <= 0) return BoostContinuous::survival(x);
    return upperIncomplete(x);
  }
  double quantile(double u) const {
    if (d.shape() < largeShape) return BoostContinuous::quantile(u);
    return u <= 0.5 ? root(u, false) : root(1 - u, true);
  }
  double complementQuantile(double q) const {
    if (d.shape() < largeShape) return BoostContinuous::complementQuantile(q);
    return q <= 0.5 ? root(q, true) : root(1 - q, false);
  }

 private:
  // The x with P(X <= x) = t (P(X > x) = t when `upper`), bracketed from the normal approximation (the
  // skewness, 2 / sqrt(a), is below 2E-5 here) by steps of the standard deviation that double.
  double root(double t, bool upper) const {
    const double sd = std::sqrt(d.shape()) * d.scale();
    const double z = std::numbers::sqrt2 * boost::math::erfc_inv(2 * t, Policy());
    const double start = d.shape() * d.scale() + (upper ? z : -z) * sd;
    const auto beyond = [&](double x) { return upper ? t - survival(x) : cdf(x) - t; };
    double lo = start - sd, hi = start + sd, flo = beyond(lo), fhi = beyond(hi);
    for (double step = 2 * sd; flo > 0 && lo > 0; step *= 2) lo = std::max(lo - step, 0.0), flo = beyond(lo);
    for (double step = 2 * sd; fhi < 0 && std::isfinite(hi); step *= 2) hi += step, fhi = beyond(hi);
    if (!(flo <= 0 && fhi >= 0)) return std::numeric_limits<double>::quiet_NaN();
    std::uintmax_t iterations = 200;
    const auto r = boost::math::tools::toms748_solve(beyond, lo, hi, flo, fhi,
                                                     boost::math::tools::eps_tolerance<double>(), iterations, Policy());
    return 0.5 * (r.first + r.second);
  }
};

// Boost's normal density squares x - mean and the deviation apart (0 / 0 at deviations beyond 1E+-154): the
// standard density of the standardised value.
struct NormalLaw : BoostContinuous<Normal> {
  double standardised(double x) const { return (x - d.mean()) / d.standard_deviation(); }
  double pdf(double x) const {
    const double z = standardised(x);
    return std::exp(-0.5 * z * z) / (d.standard_deviation() * std::sqrt(2 * std::numbers::pi));
  }
  // The tails in logarithms, for bands beyond about 38 standard deviations.
  double logPdf(double x) const {
    const double z = standardised(x);
    return -0.5 * z * z - std::log(d.standard_deviation() * std::sqrt(2 * std::numbers::pi));
  }
  double logSurvival(double x) const { return logNormalUpperTail(standardised(x)); }
  double logCdf(double x) const { return logNormalUpperTail(-standardised(x)); }
  double complementQuantileOfLog(double logQ) const {
    return d.mean() + d.standard_deviation() * normalUpperTailRoot(logQ);
  }
  double quantileOfLog(double logP) const { return d.mean() - d.standard_deviation() * normalUpperTailRoot(logP); }
};
inline NormalLaw normalLaw(double mean, double sd) { return {{Normal(mean, sd)}}; }

template <class D>
BoostDiscrete<D> discrete(D d, double lower, double upper) {
  return BoostDiscrete<D>(d, lower, upper);
}

// Boost leaves the moments beyond their tail index undefined (or the Pareto's mean the largest double).
// Boost's densities of these two raise the scale to the shape (0 / 0 at scales of 1E+-300): the Pareto's as
// (a / x) (scale / x)^a, the inverse gamma's as the standard one's at x / scale.
struct Pareto : BoostContinuous<boost::math::pareto_distribution<double, Policy>> {
  double pdf(double x) const { return x < d.scale() ? 0.0 : d.shape() / x * std::pow(d.scale() / x, d.shape()); }
  Moments moments() const {
    Moments m = BoostContinuous::moments();
    applyTailIndex(m, d.shape());
    return m;
  }
};
struct InverseGamma : BoostContinuous<boost::math::inverse_gamma_distribution<double, Policy>> {
  double pdf(double x) const {
    if (x <= 0) return 0;
    const boost::math::inverse_gamma_distribution<double, Policy> standard(d.shape(), 1);
    return boost::math::pdf(standard, x / d.scale()) / d.scale();
  }
  Moments moments() const {
    Moments m = BoostContinuous::moments();
    applyTailIndex(m, d.shape());
    return m;
  }
};
// Symmetric: of its moments beyond the tail index only the even ones are infinite (the odd ones are
// undefined), and only where the mean exists. Boost's cumulative squares t (which overflows past 1E154) and
// its quantile strays below probabilities of about 1E-150: there the tail P(T > t) = I_x(nu / 2, 1 / 2) / 2,
// x = nu / (nu + t^2), is taken and inverted through the incomplete beta function's own inverse (the
// Cauchy's, nu = 1, in closed form, its x being below the doubles).
struct Student : BoostContinuous<boost::math::students_t_distribution<double, Policy>> {
  static constexpr double farValue = 1e150, farProbability = 1e-100;

  Moments moments() const {
    Moments m = BoostContinuous::moments();
    const double nu = d.degrees_of_freedom();
    if (nu > 1 && nu <= 2) m.value[1] = infinity, m.available[1] = true;
    if (nu > 2 && nu <= 4) m.value[3] = infinity, m.available[3] = true;
    return m;
  }
  // P(T > t), t >= farValue.
  double farTail(double t) const {
    const double nu = d.degrees_of_freedom();
    if (nu == 1) return 1 / (std::numbers::pi * t);
    return 0.5 * boost::math::ibeta(0.5 * nu, 0.5, nu / t / t, Policy());
  }
  double cdf(double t) const {
    if (t <= -farValue) return farTail(-t);
    if (t >= farValue) return 1 - farTail(t);
    // About the median Boost's cumulative takes the complement of an incomplete beta near 0, which loses its
    // digits there (1E-9 at t = 1E-8 with one degree of freedom): half the probability between -t and t, the
    // incomplete beta itself, keeps them.
    const double nu = d.degrees_of_freedom(), t2 = t * t;
    if (t2 < nu) {
      const double half = 0.5 * boost::math::ibeta(0.5, 0.5 * nu, t2 / (nu + t2), Policy());
      return t < 0 ? 0.5 - half : 0.5 + half;
    }
    return BoostContinuous::cdf(t);
  }
  double survival(double t) const { return cdf(-t); }
  double quantile(double u) const {
    if (u >= farProbability) return BoostContinuous::quantile(u);
    const double nu = d.degrees_of_freedom();
    if (nu == 1) return -1 / (std::numbers::pi * u);
    double y = 0;
    const double x = boost::math::ibeta_inv(0.5 * nu, 0.5, 2 * u, &y, Policy());
    return -std::sqrt(nu * y) / std::sqrt(x);
  }
  double complementQuantile(double q) const { return -quantile(q); }
};

// Boost's kurtosis of the hypergeometric is not the textbook one; the rest of its statistics is.
struct Hypergeometric : BoostDiscrete<boost::math::hypergeometric_distribution<double, Policy>> {
  using BoostDiscrete::BoostDiscrete;
  Moments moments() const {
    Moments m = BoostDiscrete::moments();
    const double N = d.total(), K = d.defective(), n = d.sample_count();
    const double denominator = n * K * (N - K) * (N - n) * (N - 2) * (N - 3);
    const double numerator = (N - 1) * N * N * (N * (N + 1) - 6 * K * (N - K) - 6 * n * (N - n)) +
                             6 * n * K * (N - K) * (N - n) * (5 * N - 6);
    m.value[3] = 3 + numerator / denominator;
    m.available[3] = denominator != 0;
    return m;
  }
};

inline Affine<StandardLomax> lomax(double b, double q) { return {{q}, 0, b}; }

// The lognormal's tails in logarithms, through its logarithm's normal ones.
struct LognormalLaw : BoostContinuous<Lognormal> {
  double standardised(double x) const { return (std::log(x) - d.location()) / d.scale(); }
  double logPdf(double x) const {
    if (x <= 0) return -infinity;
    const double z = standardised(x);
    return -0.5 * z * z - std::log(x) - std::log(d.scale() * std::sqrt(2 * std::numbers::pi));
  }
  double logSurvival(double x) const { return x <= 0 ? 0.0 : logNormalUpperTail(standardised(x)); }
  double logCdf(double x) const { return x <= 0 ? -infinity : logNormalUpperTail(-standardised(x)); }
  double complementQuantileOfLog(double logQ) const {
    return std::exp(d.location() + d.scale() * normalUpperTailRoot(logQ));
  }
  double quantileOfLog(double logP) const { return std::exp(d.location() - d.scale() * normalUpperTailRoot(logP)); }
};
inline LognormalLaw lognormalLaw(double mu, double sigma) { return {{Lognormal(mu, sigma)}}; }

// Lognormal from the mean and standard deviation of the variable itself.
inline LognormalLaw lognormalFromMoments(double mean, double sd) {
  const double s2 = std::log1p((sd / mean) * (sd / mean));
  return lognormalLaw(std::log(mean) - 0.5 * s2, std::sqrt(s2));
}

// The exponential's tails in logarithms, for bands beyond about 745 means, where its survival underflows.
struct ExponentialLaw : BoostContinuous<Exponential> {
  double logPdf(double x) const {
    return x < 0 ? -infinity : std::log(d.lambda()) - d.lambda() * x;
  }
  double logSurvival(double x) const { return x <= 0 ? 0.0 : -d.lambda() * x; }
  double logCdf(double x) const { return x <= 0 ? -infinity : std::log(-std::expm1(-d.lambda() * x)); }
  double complementQuantileOfLog(double logQ) const { return -logQ / d.lambda(); }
  // x = -log1p(-P) / lambda, which is P / lambda to the last digit once P is below 1E-300 (and a double
  // still where P is not).
  double quantileOfLog(double logP) const {
    if (logP < -700) return std::exp(logP - std::log(d.lambda()));
    return -boost::math::log1p(-std::exp(logP), Policy()) / d.lambda();
  }
};
inline ExponentialLaw exponentialLaw(double beta) { return {{Exponential(1 / beta)}}; }

inline std::optional<ExponentialLaw> exponentialModel(double beta) {
  if (!positive(beta)) return std::nullopt;
  return exponentialLaw(beta);
}
inline std::optional<GammaLaw> gammaModel(double alpha, double beta) {
  if (!positive(alpha) || !positive(beta)) return std::nullopt;
  return GammaLaw{{Gamma(alpha, beta)}, {}};
}
inline std::optional<LognormalLaw> lognormalModel(double mean, double sd) {
  if (!positive(mean) || !positive(sd)) return std::nullopt;
  return lognormalFromMoments(mean, sd);
}
inline std::optional<LognormalLaw> lognormal2Model(double mu, double sigma) {
  if (!isReal(mu) || !positive(sigma)) return std::nullopt;
  return lognormalLaw(mu, sigma);
}
inline std::optional<NormalLaw> normalModel(double mean, double sd) {
  if (!isReal(mean) || !positive(sd)) return std::nullopt;
  return normalLaw(mean, sd);
}
inline std::optional<BoostContinuous<Triangular>> triangularModel(double min, double mostLikely, double max) {
  if (!ordered(min, max) || !(mostLikely >= min && mostLikely <= max)) return std::nullopt;
  return continuous(Triangular(min, mostLikely, max));
}
inline std::optional<BoostContinuous<Uniform>> uniformModel(double min, double max) {
  if (!ordered(min, max)) return std::nullopt;
  return continuous(Uniform(min, max));
}
// The Weibull's tails in logarithms, in closed form over u = (x / scale)^shape: S = exp(-u), F = -expm1(-u).
struct WeibullLaw : BoostContinuous<Weibull> {
  // ln u, which keeps its digits where u itself underflows (a lower tail below 1E-308).
  double logPower(double x) const { return d.shape() * std::log(x / d.scale()); }
  double logPdf(double x) const {
    if (x <= 0) return std::log(pdf(x));
    const double logU = logPower(x);
    return std::log(d.shape()) - std::log(x) + logU - std::exp(logU);
  }
  double logSurvival(double x) const { return x <= 0 ? 0.0 : -std::exp(logPower(x)); }
  // -expm1(-u) is u to the last digit once u is below 1E-300.
  double logCdf(double x) const {
    if (x <= 0) return -infinity;
    const double logU = logPower(x);
    return logU < -700 ? logU : std::log(-std::expm1(-std::exp(logU)));
  }
  double complementQuantileOfLog(double logQ) const { return d.scale() * std::pow(-logQ, 1 / d.shape()); }
  double quantileOfLog(double logP) const {
    const double logU = logP < -700 ? logP : std::log(-boost::math::log1p(-std::exp(logP), Policy()));
    return d.scale() * std::exp(logU / d.shape());
  }
};

inline std::optional<WeibullLaw> weibullModel(double alpha, double beta) {
  if (!positive(alpha) || !positive(beta)) return std::nullopt;
  return WeibullLaw{{Weibull(alpha, beta)}};
}

// The beta's tails in logarithms through the incomplete beta function's, its upper tail the mirrored law's
// lower one at 1 - x.
struct BetaLaw : BoostContinuous<Beta> {
  double logPdf(double x) const {
    return x <= 0 || x >= 1 ? std::log(pdf(x)) : logBetaDensity(d.alpha(), d.beta(), x);
  }
  double logSurvival(double x) const { return logBetaLowerTail(d.beta(), d.alpha(), 1 - x, x); }
  double logCdf(double x) const { return logBetaLowerTail(d.alpha(), d.beta(), x, 1 - x); }
  double complementQuantileOfLog(double logQ) const { return 1 - betaLowerTailRoot(d.beta(), d.alpha(), logQ); }
  double quantileOfLog(double logP) const { return betaLowerTailRoot(d.alpha(), d.beta(), logP); }
};

inline std::optional<BetaLaw> betaModel(double alpha1, double alpha2) {
  if (!positive(alpha1) || !positive(alpha2)) return std::nullopt;
  return BetaLaw{{Beta(alpha1, alpha2)}};
}

using ScaledBeta = Affine<BetaLaw>;
inline ScaledBeta scaledBeta(double alpha1, double alpha2, double min, double max) {
  return {{{Beta(alpha1, alpha2)}}, min, max - min};
}
inline std::optional<BoostDiscrete<boost::math::binomial_distribution<double, Policy>>> binomialModel(std::int16_t n,
                                                                                                      double p) {
  if (n < 1 || !probability(p)) return std::nullopt;
  return discrete(boost::math::binomial_distribution<double, Policy>(n, p), 0, n);
}
// The gamma law of shape nu / 2 and scale 2, with its tails in logarithms.
struct ChisqLaw : BoostContinuous<boost::math::chi_squared_distribution<double, Policy>>, GammaLogTails<ChisqLaw> {
  double gammaShape() const { return 0.5 * d.degrees_of_freedom(); }
  double gammaScale() const { return 2; }
};
inline std::optional<ChisqLaw> chisqModel(std::int16_t nu) {
  if (nu < 1) return std::nullopt;
  return ChisqLaw{{boost::math::chi_squared_distribution<double, Policy>(nu)}, {}};
}
inline std::optional<NormalLaw> erfModel(double h) {
  if (!positive(h)) return std::nullopt;
  return normalLaw(0, 1 / (h * std::numbers::sqrt2));
}
inline std::optional<GammaLaw> erlangModel(std::int16_t m, double beta) {
  if (m < 1 || !positive(beta)) return std::nullopt;
  return GammaLaw{{Gamma(m, beta)}, {}};
}
inline std::optional<BoostContinuous<boost::math::extreme_value_distribution<double, Policy>>> extvalueModel(
    double alpha, double beta) {
  if (!isReal(alpha) || !positive(beta)) return std::nullopt;
  return continuous(boost::math::extreme_value_distribution<double, Policy>(alpha, beta));
}
inline std::optional<BoostDiscrete<boost::math::geometric_distribution<double, Policy>>> geometModel(double p) {
  if (!(p > 0 && p <= 1)) return std::nullopt;
  return discrete(boost::math::geometric_distribution<double, Policy>(p), 0, p == 1 ? 0 : infinity);
}
inline std::optional<Hypergeometric> hypergeoModel(std::int16_t sample, std::int16_t relevant,
                                                   std::int16_t population) {
  if (population < 1 || sample < 1 || sample > population || relevant < 0 || relevant > population) return std::nullopt;
  const boost::math::hypergeometric_distribution<double, Policy> d(relevant, sample, population);
  const double lower = std::max(0, sample + relevant - population);
  return Hypergeometric(d, lower, std::min(sample, relevant));
}
inline std::optional<InverseGaussian> invgaussModel(double mu, double lambda) {
  if (!positive(mu) || !positive(lambda)) return std::nullopt;
  return InverseGaussian{{boost::math::inverse_gaussian_distribution<double, Policy>(mu, lambda)}};
}
inline std::optional<BoostContinuous<boost::math::logistic_distribution<double, Policy>>> logisticModel(double alpha,
                                                                                                        double beta) {
  if (!isReal(alpha) || !positive(beta)) return std::nullopt;
  return continuous(boost::math::logistic_distribution<double, Policy>(alpha, beta));
}
inline std::optional<Affine<StandardLoglogistic>> loglogisticModel(double gamma, double beta, double alpha) {
  if (!isReal(gamma) || !positive(beta) || !positive(alpha)) return std::nullopt;
  return Affine<StandardLoglogistic>{{alpha}, gamma, beta};
}
inline std::optional<BoostDiscrete<boost::math::negative_binomial_distribution<double, Policy>>> negbinModel(
    std::int16_t s, double p) {
  if (s < 1 || !(p > 0 && p <= 1)) return std::nullopt;
  return discrete(boost::math::negative_binomial_distribution<double, Policy>(s, p), 0, p == 1 ? 0 : infinity);
}
inline std::optional<Pareto> paretoModel(double theta, double alpha) {
  if (!positive(theta) || !positive(alpha)) return std::nullopt;
  return Pareto{{boost::math::pareto_distribution<double, Policy>(alpha, theta)}};
}
inline std::optional<InverseGamma> pearson5Model(double alpha, double beta) {
  if (!positive(alpha) || !positive(beta)) return std::nullopt;
  return InverseGamma{{boost::math::inverse_gamma_distribution<double, Policy>(alpha, beta)}};
}
inline std::optional<Affine<StandardBetaPrime>> pearson6Model(double alpha1, double alpha2, double beta) {
  if (!positive(alpha1) || !positive(alpha2) || !positive(beta)) return std::nullopt;
  return Affine<StandardBetaPrime>{{alpha1, alpha2}, 0, beta};
}
inline std::optional<Poisson> poissonModel(double lambda) {
  if (!positive(lambda)) return std::nullopt;
  return Poisson(lambda);
}
// Boost's Rayleigh squares its scale (0 below 1E-154, infinite above 1E154): the standard one, scaled.
inline std::optional<Affine<BoostContinuous<boost::math::rayleigh_distribution<double, Policy>>>> rayleighModel(
    double beta) {
  if (!positive(beta)) return std::nullopt;
  return Affine<BoostContinuous<boost::math::rayleigh_distribution<double, Policy>>>{
      continuous(boost::math::rayleigh_distribution<double, Policy>(1)), 0, beta};
}
inline std::optional<Student> studentModel(std::int16_t nu) {
  if (nu < 1) return std::nullopt;
  return Student{{boost::math::students_t_distribution<double, Policy>(nu)}};
}
// The status of a Trigen whose parameters pass but whose triangle cannot be found.
inline std::optional<BoostContinuous<Triangular>> trigenModel(double low, double mostLikely, double high,
                                                              double lowPercent, double highPercent,
                                                              std::int16_t& refusal) {
  refusal = DENS_STATUS_BAD_PARAMETER;
  if (!ordered(low, high) || !(mostLikely >= low && mostLikely <= high)) return std::nullopt;
  if (!(lowPercent >= 0 && lowPercent < highPercent && highPercent <= 100)) return std::nullopt;
  Triangle t;
  if (!solveTrigen(low, mostLikely, high, lowPercent / 100, highPercent / 100, t)) {
    refusal = DENS_STATUS_NO_CONVERGENCE;
    return std::nullopt;
  }
  return continuous(Triangular(t.min, mostLikely, t.max));
}
inline std::optional<ScaledBeta> pertModel(double min, double mostLikely, double max) {
  if (!ordered(min, max) || !(mostLikely >= min && mostLikely <= max)) return std::nullopt;
  const double width = max - min;
  return scaledBeta(1 + 4 * (mostLikely - min) / width, 1 + 4 * (max - mostLikely) / width, min, max);
}
inline std::optional<ScaledBeta> betaSubjModel(double min, double mostLikely, double mean, double max) {
  if (!ordered(min, max) || !(mostLikely >= min && mostLikely <= max) || !(mean > min && mean < max))
    return std::nullopt;
  const double middle = 0.5 * (min + max);
  const double alpha1 = 2 * (mean - min) * (middle - mostLikely) / ((mean - mostLikely) * (max - min));
  const double alpha2 = alpha1 * (max - mean) / (mean - min);
  if (!positive(alpha1) || !positive(alpha2)) return std::nullopt;
  return scaledBeta(alpha1, alpha2, min, max);
}
inline std::optional<ScaledBeta> betaGeneralModel(double alpha1, double alpha2, double min, double max) {
  if (!positive(alpha1) || !positive(alpha2) || !ordered(min, max)) return std::nullopt;
  return scaledBeta(alpha1, alpha2, min, max);
}
inline std::optional<IntegerUniform> intUniformModel(double min, double max) {
  constexpr double wholeLimit = 9007199254740992.0;  // 2^53: every whole number below is exact
  if (!(std::abs(min) < wholeLimit && std::abs(max) < wholeLimit) || min != std::floor(min) || max != std::floor(max) ||
      min > max)
    return std::nullopt;
  return IntegerUniform(min, max);
}
inline std::optional<Affine<StandardLomax>> pareto2Model(double b, double q) {
  if (!positive(b) || !positive(q)) return std::nullopt;
  return lomax(b, q);
}

}  // namespace denslib
