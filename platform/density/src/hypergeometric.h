// The hypergeometric family. Boost's cumulative sums masses that each cost time growing with the
// population (a tenth of a millisecond at 1,000, milliseconds near 32,767, and a quantile takes a dozen
// of them): above kTabledPopulation the masses and cumulatives of the whole support are worked out once by
// the recurrence between neighbouring masses and kept per thread for the parameters of the last few calls,
// so that a simulation's samples of one input find them ready.
#pragma once

#include "model_support.h"

#include <boost/math/distributions/hypergeometric.hpp>

#include <cstdint>
#include <vector>

namespace denslib {

using BoostHypergeometric = boost::math::hypergeometric_distribution<double, Policy>;

// Boost's kurtosis is not the textbook one; the rest of its statistics is.
Moments hypergeometricMoments(const BoostHypergeometric& d);

struct Hypergeometric : BoostDiscrete<BoostHypergeometric> {
  using BoostDiscrete::BoostDiscrete;
  Moments moments() const { return hypergeometricMoments(d); }
};

// Masses and cumulatives of every whole number lo..hi of a hypergeometric.
struct HypergeometricTable {
  std::int32_t sample = -1, relevant = -1, population = -1;
  std::vector<double> mass, cumulative;
};

// The table of these parameters, built when none of the thread's kept tables has them.
const HypergeometricTable& hypergeometricTable(std::int32_t sample, std::int32_t relevant, std::int32_t population);

struct TabledHypergeometric : IntegerFamily<TabledHypergeometric> {
  static constexpr std::int32_t kTabledPopulation = 200;

  BoostHypergeometric d;
  double lo, hi;
  const HypergeometricTable* table;

  TabledHypergeometric(const BoostHypergeometric& dist, double lower, double upper, const HypergeometricTable& t)
      : d(dist), lo(lower), hi(upper), table(&t) {}
  double lower() const { return lo; }
  double upper() const { return hi; }
  double at(double k) const { return table->mass[static_cast<std::size_t>(k - lo)]; }
  double cumulative(double k) const { return table->cumulative[static_cast<std::size_t>(k - lo)]; }
  // The answer itself, by halving the table; the search only confirms it.
  double guess(double t) const;
  double mode() const { return std::clamp(boost_calls::modeOf(d), lo, hi); }
  Moments moments() const { return hypergeometricMoments(d); }
};

}  // namespace denslib
