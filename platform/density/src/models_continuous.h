// Continuous family models that Boost does not offer as such: a location-scale wrapper and the
// standard log-logistic, beta prime (Pearson VI) and Lomax (Pareto II) distributions.
#pragma once

#include "model_support.h"

#include <boost/math/distributions/beta.hpp>
#include <boost/math/special_functions/beta.hpp>

#include <cmath>
#include <numbers>

namespace denslib {

// X = location + scale * Y.
template <class Base>
struct Affine {
  static constexpr bool discrete = false;
  Base base;
  // scale must be positive: toBase divides by it, and a negative one would reverse the order that
  // cdf, quantile and the bounds rely on.
  double location, scale;

  double toBase(double x) const { return (x - location) / scale; }
  double lower() const { return location + scale * base.lower(); }
  double upper() const { return location + scale * base.upper(); }
  // Stretching by scale spreads the same mass over a wider range, so the density shrinks by that
  // factor; cdf needs no such term.
  double pdf(double x) const { return base.pdf(toBase(x)) / scale; }
  double cdf(double x) const { return base.cdf(toBase(x)); }
  double quantile(double u) const { return location + scale * base.quantile(u); }
  double survival(double x) const requires HasSurvival<Base> { return base.survival(toBase(x)); }
  double complementQuantile(double q) const requires HasSurvival<Base> {
    return location + scale * base.complementQuantile(q);
  }
  // The tails in logarithms of a base that has them, for bands whose probabilities underflow.
  double logPdf(double x) const requires HasLogTails<Base> { return base.logPdf(toBase(x)) - std::log(scale); }
  double logSurvival(double x) const requires HasLogTails<Base> { return base.logSurvival(toBase(x)); }
  double logCdf(double x) const requires HasLogTails<Base> { return base.logCdf(toBase(x)); }
  double complementQuantileOfLog(double logQ) const requires HasLogTails<Base> {
    return location + scale * base.complementQuantileOfLog(logQ);
  }
  double quantileOfLog(double logP) const requires HasLogTails<Base> {
    return location + scale * base.quantileOfLog(logP);
  }
  double mode() const { return location + scale * base.mode(); }
  Moments moments() const {
    Moments m = base.moments();
    // The mean shifts and scales and the variance takes the square of scale; the remaining
    // entries, skewness and kurtosis, do not change under a positive scale.
    m.value[0] = location + scale * m.value[0];
    m.value[1] *= scale * scale;
    return m;
  }
};

// Log-logistic of shape alpha, scale 1, location 0: F(y) = 1 / (1 + y^-alpha).
struct StandardLoglogistic {
  static constexpr bool discrete = false;
  double alpha;

  double lower() const { return 0; }
  double upper() const { return infinity; }
  double cdf(double y) const { return y <= 0 ? 0.0 : 1 / (1 + std::pow(y, -alpha)); }
  double pdf(double y) const {
    if (y < 0) return 0;
    // The formula below would divide by zero here, so the limit at 0 is chosen by shape: unbounded
    // below alpha 1, exactly 1 at alpha 1, and 0 above.
    if (y == 0) return alpha < 1 ? infinity : (alpha == 1 ? 1.0 : 0.0);
    return alpha / y * cdf(y) * survival(y);
  }
  // Inverts cdf through the odds u / (1 - u): with alpha 2, u = 0.8 gives odds 4 and y = 2, and
  // cdf(2) = 1 / (1 + 0.25) = 0.8.
  double quantile(double u) const { return std::pow(u / (1 - u), 1 / alpha); }
  double survival(double y) const { return y <= 0 ? 1.0 : 1 / (1 + std::pow(y, alpha)); }
  double complementQuantile(double q) const { return std::pow((1 - q) / q, 1 / alpha); }
  double mode() const { return alpha > 1 ? std::pow((alpha - 1) / (alpha + 1), 1 / alpha) : 0.0; }
  Moments moments() const {
    std::array<long double, 4> raw{};
    int orders = 0;
    // The k-th moment is finite only for k < alpha, which also keeps b below pi and its sine
    // positive. With alpha 2.5 the loop ends at orders = 2, the count handed to momentsFromRaw.
    for (int k = 1; k <= 4 && k < alpha; ++k, ++orders) {
      const long double b = k * std::numbers::pi_v<long double> / alpha;
      raw[k - 1] = b / std::sin(b);
    }
    return momentsFromRaw(raw, orders, 0, 1);
  }
};

// Beta prime of shapes a1, a2: Y = Z / (1 - Z) with Z ~ Beta(a1, a2).
struct StandardBetaPrime {
  static constexpr bool discrete = false;
  double a1, a2;

  double lower() const { return 0; }
  double upper() const { return infinity; }
  double cdf(double y) const { return y <= 0 ? 0.0 : boost::math::ibeta(a1, a2, y / (1 + y), Policy()); }
  // Beyond 1 through the mirrored beta at 1 / (1 + y), whose digits y / (1 + y) would lose near 1.
  double pdf(double y) const {
    if (y < 0) return 0;
    if (y > 1) {
      const boost::math::beta_distribution<double, Policy> mirrored(a2, a1);
      // Dividing twice by 1 + y, not once by its square, avoids overflow of the square for very
      // large y.
      return boost::math::pdf(mirrored, 1 / (1 + y)) / (1 + y) / (1 + y);
    }
    const boost::math::beta_distribution<double, Policy> z(a1, a2);
    return boost::math::pdf(z, y / (1 + y)) / ((1 + y) * (1 + y));
  }
  double quantile(double u) const {
    double complement = 0;
    const double z = boost::math::ibeta_inv(a1, a2, u, &complement, Policy());
    // ibeta_inv also delivers 1 - z, which keeps its digits when z is close to 1, where a
    // subtraction here would leave few or none.
    return z / complement;
  }
  // P(Y > y) = I_{1/(1+y)}(a2, a1).
  double survival(double y) const { return y <= 0 ? 1.0 : boost::math::ibeta(a2, a1, 1 / (1 + y), Policy()); }
  double complementQuantile(double q) const {
    double complement = 0;
    // Takes the upper-tail probability directly: forming 1 - q first would round a q of 1E-20 away
    // entirely.
    const double z = boost::math::ibetac_inv(a1, a2, q, &complement, Policy());
    return z / complement;
  }
  double mode() const { return a1 >= 1 ? (a1 - 1) / (a2 + 1) : 0.0; }
  Moments moments() const {
    std::array<long double, 4> raw{};
    int orders = 0;
    long double product = 1;
    for (int k = 1; k <= 4 && k < a2; ++k, ++orders) {
      // Each raw moment comes from the one before: a1 = 2, a2 = 3 gives 2 / 2 = 1, then 1 * 3 / 1
      // = 3, and the loop ends since k = 3 is not below a2.
      product *= (a1 + k - 1.0L) / (a2 - k);
      raw[k - 1] = product;
    }
    return momentsFromRaw(raw, orders, 0, 1);
  }
};

// Lomax of shape q, scale 1: F(y) = 1 - (1 + y)^-q.
struct StandardLomax {
  static constexpr bool discrete = false;
  double q;

  double lower() const { return 0; }
  double upper() const { return infinity; }
  // expm1 and log1p keep the digits of a tiny y, where 1 - (1 + y)^-q would cancel to nothing.
  double cdf(double y) const { return y <= 0 ? 0.0 : -std::expm1(-q * std::log1p(y)); }
  double pdf(double y) const { return y < 0 ? 0.0 : q * std::exp(-(q + 1) * std::log1p(y)); }
  // Computes (1 - u)^(-1/q) - 1; for q = 2 and u = 0.75 that is 4^0.5 - 1 = 1.
  double quantile(double u) const { return std::expm1(-std::log1p(-u) / q); }
  double survival(double y) const { return y <= 0 ? 1.0 : std::exp(-q * std::log1p(y)); }
  double complementQuantile(double s) const { return std::expm1(-std::log(s) / q); }
  double mode() const { return 0; }
  Moments moments() const {
    std::array<long double, 4> raw{};
    int orders = 0;
    long double product = 1;
    for (int k = 1; k <= 4 && k < q; ++k, ++orders) {
      // Finite only while k < q: for q = 3 the raw moments are 1/2, then 1/2 * 2/1 = 1.
      product *= k / (q - k);
      raw[k - 1] = product;
    }
    return momentsFromRaw(raw, orders, 0, 1);
  }
};

}  // namespace denslib
