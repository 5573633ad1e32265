// The quantiles of the prepared families with everything that depends only on the parameters done once:
// each takes the arithmetic of the family's Boost quantile step by step (so its value is the same to the
// bit) without the per-call checks of parameters already checked, and keeps the support's ends, the
// constant products and reciprocals it would compute on every call. A family whose parameters would fail
// Boost's own checks has none: the general model keeps Boost's answer for those.
#pragma once

#include "family_models.h"

#include <boost/math/special_functions/erf.hpp>
#include <boost/math/special_functions/log1p.hpp>

#include <bit>
#include <cmath>
#include <optional>

namespace denslib {

// The support's ends as the general model reports them, and the family's arithmetic.
template <class Arithmetic>
struct PreparedQuantile {
  static constexpr bool discrete = false;
  double a, b;
  Arithmetic arithmetic;

  double lower() const { return a; }
  double upper() const { return b; }
  double quantile(double p) const { return arithmetic(p); }
};

template <class D, class Arithmetic>
PreparedQuantile<Arithmetic> preparedQuantile(const BoostContinuous<D>& m, Arithmetic arithmetic) {
  return {m.lower(), m.upper(), arithmetic};
}

// Boost's erfc_inv(z) for z in (0, 2), twice a probability that the prepared inverse takes: its reflection and
// its implementation's call, without its checks of z and of the result, which pass there (a third of the
// normal quantile's own instructions).
inline double inverseComplementaryError(double z) {
  const bool reflected = z > 1;
  const double q = reflected ? 2 - z : z;
  const double value = boost::math::detail::erf_inv_imp(1 - q, q, ForwardingPolicy(),
                                                        static_cast<const boost::integral_constant<int, 64>*>(nullptr));
  return reflected ? -value : value;
}

// mean - erfc_inv(2p) * (sd * sqrt 2)
struct NormalArithmetic {
  double mean, sdRootTwo;
  double operator()(double p) const { return -inverseComplementaryError(2 * p) * sdRootTwo + mean; }
};
// exp of the normal quantile of the logarithm
struct LognormalArithmetic {
  NormalArithmetic logarithm;
  double operator()(double p) const { return std::exp(logarithm(p)); }
};
// -log1p(-p) / lambda
struct ExponentialArithmetic {
  double lambda;
  double operator()(double p) const { return -boost::math::log1p(-p, Policy()) / lambda; }
};
// p * (upper - lower) + lower
struct UniformArithmetic {
  double lower, width;
  double operator()(double p) const { return p * width + lower; }
};
// scale * (-log1p(-p)) ^ (1 / shape)
struct WeibullArithmetic {
  double scale, inverseShape;
  double operator()(double p) const { return scale * std::pow(-boost::math::log1p(-p, Policy()), inverseShape); }
};
// The two sides of the mode, the support's ends being the family's own lower and upper.
struct PreparedTriangular {
  static constexpr bool discrete = false;
  double lowerEnd, upperEnd, mode;
  double split;            // the probability at the mode
  double rising, falling;  // (upper - lower) * (mode - lower), (upper - lower) * (upper - mode)

  double lower() const { return lowerEnd; }
  double upper() const { return upperEnd; }
  double quantile(double p) const {
    if (p < split) return std::sqrt(rising * p) + lowerEnd;
    if (p == split) return mode;
    return upperEnd - std::sqrt(falling * (1 - p));
  }
};

inline bool scaleChecks(double scale) { return scale > 0 && std::isfinite(scale); }

inline NormalArithmetic normalArithmetic(double mean, double sd) {
  return {mean, sd * boost::math::constants::root_two<double>()};
}

inline std::optional<PreparedQuantile<NormalArithmetic>> preparedNormal(const BoostContinuous<Normal>& m) {
  return preparedQuantile(m, normalArithmetic(m.d.mean(), m.d.standard_deviation()));
}
inline std::optional<PreparedQuantile<LognormalArithmetic>> preparedLognormal(const BoostContinuous<Lognormal>& m) {
  if (!scaleChecks(m.d.scale()) || !std::isfinite(m.d.location())) return std::nullopt;
  return preparedQuantile(m, LognormalArithmetic{normalArithmetic(m.d.location(), m.d.scale())});
}
inline std::optional<PreparedQuantile<ExponentialArithmetic>> preparedExponential(
    const BoostContinuous<Exponential>& m) {
  if (!scaleChecks(m.d.lambda())) return std::nullopt;
  return preparedQuantile(m, ExponentialArithmetic{m.d.lambda()});
}
inline std::optional<PreparedQuantile<UniformArithmetic>> preparedUniform(const BoostContinuous<Uniform>& m) {
  return preparedQuantile(m, UniformArithmetic{m.d.lower(), m.d.upper() - m.d.lower()});
}
inline std::optional<PreparedQuantile<WeibullArithmetic>> preparedWeibull(const BoostContinuous<Weibull>& m) {
  return preparedQuantile(m, WeibullArithmetic{m.d.scale(), 1 / m.d.shape()});
}
// Only where the support's ends are the parameters themselves (Boost's tiny and huge ends are rewritten).
inline std::optional<PreparedTriangular> preparedTriangular(const BoostContinuous<Triangular>& m) {
  const double lower = m.d.lower(), mode = m.d.mode(), upper = m.d.upper();
  const auto same = [](double x, double y) {
    return std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(y);
  };
  if (!same(m.lower(), lower) || !same(m.upper(), upper)) return std::nullopt;
  return PreparedTriangular{lower,
                            upper,
                            mode,
                            (mode - lower) / (upper - lower),
                            (upper - lower) * (mode - lower),
                            (upper - lower) * (upper - mode)};
}

}  // namespace denslib
