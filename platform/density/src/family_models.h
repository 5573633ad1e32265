// The models of the continuous families whose own call sets no limits of its own, each with the checks
// of its parameters: shared by the family functions and the prepared inverses, so that both sample the
// same model.
#pragma once

#include "model_support.h"

#include <denslib32.h>

#include <boost/math/distributions/exponential.hpp>
#include <boost/math/distributions/gamma.hpp>
#include <boost/math/distributions/lognormal.hpp>
#include <boost/math/distributions/normal.hpp>
#include <boost/math/distributions/triangular.hpp>
#include <boost/math/distributions/uniform.hpp>
#include <boost/math/distributions/weibull.hpp>

#include <cmath>
#include <cstdint>
#include <new>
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

// Lognormal from the mean and standard deviation of the variable itself.
inline BoostContinuous<Lognormal> lognormalFromMoments(double mean, double sd) {
  const double s2 = std::log1p((sd / mean) * (sd / mean));
  return continuous(Lognormal(std::log(mean) - 0.5 * s2, std::sqrt(s2)));
}

inline std::optional<BoostContinuous<Exponential>> exponentialModel(double beta) {
  if (!positive(beta)) return std::nullopt;
  return continuous(Exponential(1 / beta));
}
inline std::optional<BoostContinuous<Gamma>> gammaModel(double alpha, double beta) {
  if (!positive(alpha) || !positive(beta)) return std::nullopt;
  return continuous(Gamma(alpha, beta));
}
inline std::optional<BoostContinuous<Lognormal>> lognormalModel(double mean, double sd) {
  if (!positive(mean) || !positive(sd)) return std::nullopt;
  return lognormalFromMoments(mean, sd);
}
inline std::optional<BoostContinuous<Lognormal>> lognormal2Model(double mu, double sigma) {
  if (!isReal(mu) || !positive(sigma)) return std::nullopt;
  return continuous(Lognormal(mu, sigma));
}
inline std::optional<BoostContinuous<Normal>> normalModel(double mean, double sd) {
  if (!isReal(mean) || !positive(sd)) return std::nullopt;
  return continuous(Normal(mean, sd));
}
inline std::optional<BoostContinuous<Triangular>> triangularModel(double min, double mostLikely, double max) {
  if (!ordered(min, max) || !(mostLikely >= min && mostLikely <= max)) return std::nullopt;
  return continuous(Triangular(min, mostLikely, max));
}
inline std::optional<BoostContinuous<Uniform>> uniformModel(double min, double max) {
  if (!ordered(min, max)) return std::nullopt;
  return continuous(Uniform(min, max));
}
inline std::optional<BoostContinuous<Weibull>> weibullModel(double alpha, double beta) {
  if (!positive(alpha) || !positive(beta)) return std::nullopt;
  return continuous(Weibull(alpha, beta));
}

}  // namespace denslib
