/*
 * Pairs a uniform draw, repeated until it falls strictly inside (0, 1), with the density library's
 * inverse of the standard normal.
 */
#include "uniform_sources.h"

#include <denslib32.h>

#include "density_binding.h"
#include "lifecycle/random_generator.h"

namespace vxk::correlation {

double OpenUniform(RandomState& generator) {
  double u;
  do u = NextRandom(generator);
  while (u <= 0.0 || u >= 1.0);
  return u;
}

double StandardNormalQuantile(double p) {
  constexpr int16_t kValueAtProbability = 4;
  const auto normal = reinterpret_cast<pdfNormal_fn>(DensityEntry(DensityFunction::Normal));
  double out[6] = {};
  double second[6] = {};
  int16_t flags[6] = {};
  // Without the library's entry, any p gives 0.0, the median.
  if (!normal) return 0.0;
  normal(kValueAtProbability, 0.0, 1.0, p, out, second, flags);
  return out[0];
}

SampleSources EngineSampleSources(EngineInstanceState& state) {
  // The lambda holds the state by reference, so the state must outlive the returned sources.
  return {[&state] { return OpenUniform(state.randomState); }, &StandardNormalQuantile};
}

}  // namespace vxk::correlation
