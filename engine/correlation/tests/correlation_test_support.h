// Sources of uniforms and normal scores for the correlation tests and benchmark.
#pragma once

#include <boost/math/distributions/normal.hpp>

#include <cstdint>
#include <memory>
#include <random>

#include "correlation/rank_correlation.h"

namespace vxk::correlation::testing {

inline double NormalQuantile(double p) { return boost::math::quantile(boost::math::normal(), p); }

// Uniforms strictly between 0 and 1 from a seeded generator.
inline SampleSources SeededSources(uint64_t seed) {
  auto generator = std::make_shared<std::mt19937_64>(seed);
  return {[generator] { return (static_cast<double>((*generator)() >> 11) + 0.5) * 0x1p-53; }, &NormalQuantile};
}

}  // namespace vxk::correlation::testing
