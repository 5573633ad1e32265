// The plain samples of a simulation through prepared inputs: for each input (call index) the family and
// parameters of its last call, checked, with the family's model built by the density library. A sample
// whose family and parameters are those of the input's last call only draws the input's uniform and takes
// the prepared quantile; anything else goes the general road of the distribution's entry point. The
// prepared road leaves the parameter block and the process's result record alone: only the general road
// reads them back.
#pragma once

#include <cstdint>
#include <optional>

namespace vxk {

// A plain call's family and all-number parameters, those past `count` zero: compared with the input's
// last call as one block, bit for bit (-0 is not 0, a NaN is the NaN it was).
struct PlainCall {
  static constexpr int kMostParameters = 5;
  int16_t kind = 0;
  int16_t count = 0;
  int32_t unused = 0;  // no padding bytes in the block
  double parameters[kMostParameters] = {};
};

// A Monte Carlo or Latin Hypercube sample of `call` for input `input`, when
// the instance samples during the simulation and the family has a prepared inverse for them. True when it
// was taken here: `sample` is then the value, or nothing for a failed sample (#VALUE!); false leaves the
// call to the general road, nothing done.
bool SamplePreparedInput(int16_t input, const PlainCall& call, std::optional<double>& sample);

}  // namespace vxk
