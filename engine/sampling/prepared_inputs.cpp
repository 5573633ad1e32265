#include "sampling/prepared_inputs.h"

#include <algorithm>

#include "sampling/distribution_parameters.h"

namespace vxk::prepared {

int16_t EvaluateThroughBlock(const PlainCall& call, double u, double& value) {
  DistributionParameterBlock& block = ParameterBlock();
  block.kind = static_cast<DistributionKind>(call.kind);
  std::copy_n(call.parameters, call.count, block.doubles);
  block.densityMode = kDensityInverse;
  block.x = u;
  const int16_t status = EvaluateDistribution();
  value = block.statistics[0];
  return status;
}

const PreparedInput& Prepare(int16_t input, const void* preparer, const PlainCall& call) {
  if (static_cast<std::size_t>(input) >= preparedInputs.size()) preparedInputs.resize(input + std::size_t{1});
  PreparedInput& p = preparedInputs[input];
  p.preparer = preparer;
  p.call = call;
  p.inverse = DensInverse{};
  p.usable = preparer &&
             reinterpret_cast<pdfPrepareInverse_fn>(preparer)(call.kind, call.parameters, call.count, &p.inverse) ==
                 DENS_STATUS_OK &&
             p.inverse.inverse;
  return p;
}

}  // namespace vxk::prepared
