// Where the engine's correlation passes draw from: fresh uniforms of a generator, strictly between 0 and
// 1 (never the armed, pending-pair or pre-generated uniforms of the inputs), and the standard normal's
// inverse from the density library.
#pragma once

#include "correlation/rank_correlation.h"
#include "instance_state.h"

namespace vxk::correlation {

// A uniform of the generator in (0, 1): draws of exactly 0 are passed over.
double OpenUniform(RandomState& generator);

// The standard normal's value at cumulative probability p (the density library's pdfNormal).
double StandardNormalQuantile(double p);

// The instance's own generator and the density library's normal.
SampleSources EngineSampleSources(EngineInstanceState& state);

}  // namespace vxk::correlation
