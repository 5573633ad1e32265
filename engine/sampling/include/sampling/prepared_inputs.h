// The plain samples of a simulation through prepared inputs: for each input (call index) the family and
// parameters of its last call, checked, with the family's model built by the density library. A sample
// whose family and parameters are those of the input's last call only draws the input's uniform and takes
// the prepared quantile; anything else goes the general road of the distribution's entry point. The
// prepared road leaves the parameter block and the process's result record alone: only the general road
// reads them back.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace vxk {

// A Monte Carlo or Latin Hypercube sample of `kind` with all-number parameters for input `input`, when
// the instance samples during the simulation and the family has a prepared inverse for them. True when it
// was taken here: `sample` is then the value, or nothing for a failed sample (#VALUE!); false leaves the
// call to the general road, nothing done.
bool SamplePreparedInput(int16_t input, int16_t kind, std::span<const double> parameters,
                         std::optional<double>& sample);

}  // namespace vxk
