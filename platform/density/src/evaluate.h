// The modes of every family: one template that applies shift, truncation and stress to a model.
//
// The distribution described is that of Q(U) + shift, U uniform on the band [PA, PB] of cumulative
// probability, where [pa, pb] is the mass of the truncation limits and [PA, PB] the stress band
// inside it. Truncation renormalises, stress restricts sampling, and modes 1 to 4 agree. A band whose
// lower limit lies in the upper half of the law is held in survival probabilities instead, and sampled
// through the complementary quantile: a band of mass 1E-200 keeps its digits in either tail.
#pragma once

#include "adjustments.h"
#include "model_support.h"
#include "numeric_moments.h"

#include <denslib32.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace denslib {

struct Call {
  std::int16_t mode;
  double x;
  double* out;
  std::int16_t* flags;
  Adjustments adjustments;
};

template <class M>
concept HasMoments = requires(const M& m) {
  m.moments();
};

// Fuzz that keeps discrete quantiles left-continuous despite rounding in the cumulative sums.
constexpr double quantileFuzz = 1 - 64 * std::numeric_limits<double>::epsilon();

struct Band {
  double a, b;    // truncation limits on the unshifted value, intersected with the support
  double pa, pb;  // their cumulative probabilities, or in an upper tail their survival probabilities
  double lo, hi;  // the stress band [PA, PB] on the same scale
  bool conditioned;
  bool stressed;
  // In an upper tail 1 - F holds too few digits of a small band's mass (none below 1E-16): there the
  // band is measured by the survival function S(x) = P(X > x), which falls as x rises.
  bool upperTail;
  // Where the band's nearer end has a probability of 1E-250 or less (0 beyond about 38 standard deviations
  // of a normal), every probability of the band is counted in units of that end's: logUnit is its logarithm.
  bool scaled = false;
  double logUnit = 0;
  double width() const { return upperTail ? lo - hi : hi - lo; }
  // The band's probability a fraction p of its width from its low end, measured from the nearer end:
  // the end's own probability may be far smaller than the width (0 at the support's end).
  double at(double p) const {
    const double direction = upperTail ? -1 : 1;
    return p <= 0.5 ? lo + direction * p * width() : hi - direction * (1 - p) * width();
  }
};

// The model's probability at y on the band's scale, and the value at such a probability.
template <class M>
double bandProbability(const M& m, const Band& band, double y) {
  if constexpr (HasLogTails<M>) {
    if (band.scaled) return std::exp((band.upperTail ? m.logSurvival(y) : m.logCdf(y)) - band.logUnit);
  }
  if constexpr (HasSurvival<M>) {
    if (band.upperTail) return m.survival(y);
  }
  return m.cdf(y);
}
template <class M>
double bandValue(const M& m, const Band& band, double t) {
  if constexpr (HasLogTails<M>) {
    if (band.scaled) {
      const double logT = std::log(t) + band.logUnit;
      return band.upperTail ? m.complementQuantileOfLog(logT) : m.quantileOfLog(logT);
    }
  }
  if constexpr (HasSurvival<M>) {
    if (band.upperTail) return m.complementQuantile(t);
  }
  return m.quantile(t);
}

template <class M>
bool makeBand(const M& m, const Adjustments& adj, double ownMin, double ownMax, Band& band) {
  band.a = std::max({ownMin, adj.min - adj.shift, m.lower()});
  band.b = std::min({ownMax, adj.max - adj.shift, m.upper()});
  if (!(band.a <= band.b)) return false;
  band.upperTail = false;
  if constexpr (M::discrete) {
    band.pa = band.a > m.lower() ? m.cdfBelow(band.a) : 0.0;
  } else {
    band.pa = band.a > m.lower() ? m.cdf(band.a) : 0.0;
  }
  band.pb = band.b < m.upper() ? m.cdf(band.b) : 1.0;
  if constexpr (HasSurvival<M>) {
    if (band.pa > 0.5) {
      band.upperTail = true;
      if constexpr (M::discrete) {
        band.pa = m.survivalBelow(band.a);
      } else {
        band.pa = m.survival(band.a);
      }
      band.pb = band.b < m.upper() ? m.survival(band.b) : 0.0;
    }
  }
  band.scaled = false;
  if constexpr (HasLogTails<M>) {
    constexpr double smallestUnscaled = 1e-250;
    if (band.upperTail && band.pa <= smallestUnscaled) {
      band.scaled = true;
      band.logUnit = m.logSurvival(band.a);
      band.pa = 1;
      band.pb = band.b < m.upper() ? std::exp(m.logSurvival(band.b) - band.logUnit) : 0.0;
    } else if (!band.upperTail && band.pb <= smallestUnscaled) {
      band.scaled = true;
      band.logUnit = m.logCdf(band.b);
      band.pa = band.a > m.lower() ? std::exp(m.logCdf(band.a) - band.logUnit) : 0.0;
      band.pb = 1;
    }
  }
  const double mass = band.upperTail ? band.pa - band.pb : band.pb - band.pa;
  if (!(mass > 0)) return false;
  const double direction = band.upperTail ? -1 : 1;
  band.lo = band.pa + direction * adj.stressLow * mass;
  band.hi = adj.stressHigh == 1 ? band.pb : band.pa + direction * adj.stressHigh * mass;
  band.stressed = adj.stressLow > 0 || adj.stressHigh < 1;
  band.conditioned = band.stressed || band.upperTail || band.scaled || band.pa > 0 || band.pb < 1;
  return true;
}

// The discrete value at p of a band held in survival probabilities: F(k) > t there is S(k) < 1 - t, and the
// fuzz of a cumulative probability's rounding raises a survival one.
template <class M>
std::int16_t discreteUpperQuantile(const M& m, const Band& band, double p, double& value) {
  if (p <= 0 || band.width() == 0) {
    value = m.complementQuantileAbove(band.lo);
  } else if (p >= 1) {
    if (band.hi <= 0 && !std::isfinite(m.upper())) {
      value = DENS_PLUS_INFINITY;
      return DENS_STATUS_UNBOUNDED;
    }
    value = m.complementQuantile(band.hi);
  } else {
    value = m.complementQuantile(band.at(p) / quantileFuzz);
    if (m.survival(value) >= band.lo) value = m.complementQuantileAbove(band.lo);
  }
  return DENS_STATUS_OK;
}

// Value at band probability u, for p = (u - lo) / width in [0, 1]; status on failure.
template <class M>
std::int16_t bandQuantile(const M& m, const Band& band, double p, double& value) {
  if constexpr (M::discrete) {
    if (band.upperTail) {
      if constexpr (HasSurvival<M>) {
        if (const std::int16_t status = discreteUpperQuantile(m, band, p, value); status != DENS_STATUS_OK)
          return status;
      }
    } else if (p <= 0 || band.width() == 0) {
      value = m.quantileAbove(band.lo);
    } else if (p >= 1) {
      if (band.hi >= 1 && !std::isfinite(m.upper())) {
        value = DENS_PLUS_INFINITY;
        return DENS_STATUS_UNBOUNDED;
      }
      value = m.quantile(band.hi);
    } else {
      value = m.quantile((band.lo + p * band.width()) * quantileFuzz);
      if (band.lo > 0 && m.cdf(value) <= band.lo) value = m.quantileAbove(band.lo);
    }
    value = std::clamp(value, band.a, band.b);
  } else {
    if (p <= 0 || band.width() == 0) {
      value = band.lo == band.pa ? band.a : bandValue(m, band, band.lo);
      if (!std::isfinite(value)) {
        value = DENS_MINUS_INFINITY;
        return DENS_STATUS_UNBOUNDED;
      }
    } else if (p >= 1) {
      value = band.hi == band.pb ? band.b : bandValue(m, band, band.hi);
      if (!std::isfinite(value)) {
        value = DENS_PLUS_INFINITY;
        return DENS_STATUS_UNBOUNDED;
      }
    } else {
      value = std::clamp(bandValue(m, band, band.at(p)), band.a, band.b);
    }
  }
  return std::isfinite(value) ? DENS_STATUS_OK : DENS_STATUS_NO_CONVERGENCE;
}

template <class M>
double bandCumulative(const M& m, const Band& band, double y) {
  if (y < band.a) return 0.0;
  if (y >= band.b) return 1.0;
  const double f = bandProbability(m, band, y);
  if (!band.conditioned) return f;
  const double fromLow = band.upperTail ? band.lo - f : f - band.lo;
  if (band.width() == 0) return fromLow >= 0 ? 1.0 : 0.0;
  return std::clamp(fromLow / band.width(), 0.0, 1.0);
}

template <class M>
double bandDensity(const M& m, const Band& band, double y) {
  if (y < band.a || y > band.b) return 0.0;
  if constexpr (M::discrete) {
    const double mass = m.pmf(y);
    if (!band.conditioned || mass == 0) return mass;
    if constexpr (HasSurvival<M>) {
      if (band.upperTail) {
        if (band.width() == 0) return y == m.complementQuantileAbove(band.lo) ? 1.0 : 0.0;
        const double after = std::max(m.survival(y), band.hi), before = std::min(m.survivalBelow(y), band.lo);
        return std::max(0.0, (before - after) / band.width());
      }
    }
    if (band.width() == 0) return y == m.quantileAbove(band.lo) ? 1.0 : 0.0;
    const double after = std::min(m.cdf(y), band.hi), before = std::max(m.cdfBelow(y), band.lo);
    return std::max(0.0, (after - before) / band.width());
  } else {
    if (!band.conditioned) return m.pdf(y);
    if (band.width() == 0) return 0.0;
    if (band.stressed) {
      const double f = bandProbability(m, band, y);
      if (f < std::min(band.lo, band.hi) || f > std::max(band.lo, band.hi)) return 0.0;
    }
    if constexpr (HasLogTails<M>) {
      if (band.scaled) return std::exp(m.logPdf(y) - band.logUnit) / band.width();
    }
    return m.pdf(y) / band.width();
  }
}

struct Statistics {
  std::array<double, 6> value{};
  std::array<bool, 6> available{};
};

// The moments of a band far in a tail, where the density underflows at both of its ends (Tpareto2(1, 4) beyond
// 1E62) or the band's probabilities are counted in units of a tiny one: integrated over the band's probabilities
// instead of its values, the value at each running through the band's quantile, in units of the band's
// interquartile distance about its median (its ends may be endless, or 1E300 away).
template <class M>
Moments quantileBandMoments(const M& m, const Band& band) {
  Moments out;
  const double c = bandValue(m, band, band.at(0.5));
  const double quartiles = bandValue(m, band, band.at(0.75)) - bandValue(m, band, band.at(0.25));
  const double h = std::isnormal(quartiles) ? std::fabs(quartiles) : 1.0;
  const auto t = [&](double u) { return (bandValue(m, band, band.at(u)) - c) / h; };
  const double meanT = integrate(FunctionRef(t), 0, 1);
  std::array<double, 5> central{};
  for (int k = 2; k <= 4; ++k) {
    const auto power = [&](double u) { return std::pow(t(u) - meanT, k); };
    central[k] = integrate(FunctionRef(power), 0, 1);
  }
  out.value = {c + h * meanT, h * h * central[2], central[3] / std::pow(central[2], 1.5),
               central[4] / (central[2] * central[2])};
  const bool spread = central[2] > 0;
  out.available = {true, true, spread, spread};
  for (int i = 0; i < 4; ++i) out.available[i] = out.available[i] && std::isfinite(out.value[i]);
  return out;
}

template <class M>
Statistics bandStatistics(const M& m, const Band& band) {
  Statistics s;
  if (band.width() == 0) {  // a stress band of zero width: one value
    double v = 0;
    if (bandQuantile(m, band, 0.0, v) == DENS_STATUS_OK) {
      s.value = {v, 0, 0, 0, v, v};
      s.available = {true, true, false, false, true, true};
    }
    return s;
  }
  Moments moments;
  double mode = std::numeric_limits<double>::quiet_NaN();
  if constexpr (!M::discrete) {
    if (!band.conditioned) mode = m.mode();
  }
  if constexpr (HasMoments<M>) {
    if (!band.conditioned) {
      moments = m.moments();
      if constexpr (M::discrete) mode = m.mode();
    }
  }
  double expected = moments.value[0];
  bool expectedAvailable = moments.available[0];
  if (band.conditioned || !HasMoments<M>) {
    if constexpr (M::discrete) {
      DiscreteSummary d = discreteMoments(m, band.lo, band.hi, band.upperTail);
      moments = d.moments;
      mode = d.mode;
      expected = d.nearestToMean;
      expectedAvailable = moments.available[0];
    } else {
      double lowEnd = band.lo == band.pa ? band.a : bandValue(m, band, band.lo);
      double highEnd = band.hi == band.pb ? band.b : bandValue(m, band, band.hi);
      const bool densityLost = band.upperTail && std::isfinite(highEnd) && !std::isnormal(m.pdf(lowEnd)) &&
                               !std::isnormal(m.pdf(highEnd));
      moments = densityLost || band.scaled ? quantileBandMoments(m, band)
                            : continuousMoments(m, lowEnd, highEnd, band.width(), untruncatedAvailability(m));
      // Exact for the unimodal families; tables keep their own mode when it lies in the band.
      mode = m.mode();
      if (!std::isnan(mode)) mode = std::clamp(mode, lowEnd, highEnd);
      expected = moments.value[0];
      expectedAvailable = moments.available[0];
    }
  } else if constexpr (M::discrete) {
    expected = std::clamp(std::floor(expected + 0.5), m.lower(), m.upper());
  }
  for (int i = 0; i < 4; ++i) {
    s.value[i] = moments.value[i];
    s.available[i] = moments.available[i] && !std::isnan(moments.value[i]);
  }
  s.value[4] = mode;
  s.available[4] = std::isfinite(mode);
  s.value[5] = expected;
  s.available[5] = expectedAvailable && std::isfinite(expected);
  return s;
}

template <class M>
std::array<bool, 4> untruncatedAvailability(const M& m) {
  if constexpr (HasMoments<M>) {
    const Moments moments = m.moments();
    std::array<bool, 4> finite{};
    for (int i = 0; i < 4; ++i) finite[i] = moments.available[i] && std::isfinite(moments.value[i]);
    return finite;
  } else {
    return {true, true, true, true};
  }
}

std::int16_t writeStatistics(const Call& call, const Statistics& s, double shift);

// The value at an open probability when nothing narrows the support: what the band's road gives, without
// building the band (the common sample of a simulation). The band is then the whole support at
// probabilities 0 to 1: a discrete quantile is taken at the fuzzed probability, as bandQuantile does.
template <class M>
bool plainInverse(const Call& call, const M& m, double ownMin, double ownMax, std::int16_t& status) {
  if (call.mode != DENS_MODE_INVERSE || !(call.x > 0 && call.x < 1) || ownMin != -infinity || ownMax != infinity ||
      !call.adjustments.neutral())
    return false;
  const double a = m.lower(), b = m.upper();
  if (!(a <= b)) return false;
  double value = 0;
  if constexpr (M::discrete)
    value = std::clamp(m.quantile(call.x * quantileFuzz), a, b);
  else
    value = std::clamp(m.quantile(call.x), a, b);
  if (!std::isfinite(value)) {
    call.out[0] = value;
    status = DENS_STATUS_NO_CONVERGENCE;
    return true;
  }
  value += call.adjustments.shift;  // as the band's road does: -0 becomes 0
  if (!std::isfinite(value)) {
    status = DENS_STATUS_NO_CONVERGENCE;
    return true;
  }
  call.out[0] = value;
  status = DENS_STATUS_OK;
  return true;
}

template <class M>
std::int16_t evaluate(const Call& call, const M& m, double ownMin = -infinity, double ownMax = infinity) {
  if (std::int16_t status; plainInverse(call, m, ownMin, ownMax, status)) return status;
  Band band;
  if (!call.adjustments.valid || !makeBand(m, call.adjustments, ownMin, ownMax, band)) {
    return DENS_STATUS_BAD_PARAMETER;
  }
  const double shift = call.adjustments.shift;
  if (call.mode == DENS_MODE_DENSITY || call.mode == DENS_MODE_CUMULATIVE) {
    if (std::isnan(call.x)) return DENS_STATUS_BAD_PARAMETER;
    if (std::isinf(call.x)) {  // beyond every support
      call.out[0] = call.mode == DENS_MODE_CUMULATIVE && call.x > 0 ? 1.0 : 0.0;
      return DENS_STATUS_OK;
    }
  }
  double value = 0;
  switch (call.mode) {
    case DENS_MODE_CHECK: return DENS_STATUS_OK;
    case DENS_MODE_STATISTICS: return writeStatistics(call, bandStatistics(m, band), shift);
    case DENS_MODE_DENSITY: value = bandDensity(m, band, call.x - shift); break;
    case DENS_MODE_CUMULATIVE: value = bandCumulative(m, band, call.x - shift); break;
    case DENS_MODE_INVERSE: {
      if (!(call.x >= 0 && call.x <= 1)) return DENS_STATUS_BAD_PARAMETER;
      const std::int16_t status = bandQuantile(m, band, call.x, value);
      if (status != DENS_STATUS_OK) {
        call.out[0] = value;
        return status;
      }
      value += shift;
      break;
    }
    default: return DENS_STATUS_BAD_PARAMETER;
  }
  if (!std::isfinite(value)) return DENS_STATUS_NO_CONVERGENCE;
  call.out[0] = value;
  return DENS_STATUS_OK;
}

}  // namespace denslib
