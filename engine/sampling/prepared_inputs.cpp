#include "sampling/prepared_inputs.h"

#include <algorithm>

#include "sampling/distribution_parameters.h"

namespace vxk::prepared {

namespace {

// How many of a family's parameters, first in its call, are whole numbers (the block's integers).
int WholeNumberParameters(DistributionKind kind) {
  using K = DistributionKind;
  switch (kind) {
    case K::Binomial:
    case K::Chisq:
    case K::Erlang:
    case K::Negbin:
    case K::Student: return 1;
    case K::Hypergeo: return 3;
    default: return 0;
  }
}

}  // namespace

int16_t EvaluateThroughBlock(const PlainCall& call, double u, double& value) {
  DistributionParameterBlock& block = ParameterBlock();
  block.kind = static_cast<DistributionKind>(call.kind);
  // A call is prepared only when its whole-number parameters are whole numbers of their range.
  const int whole = std::min<int>(WholeNumberParameters(block.kind), call.count);
  for (int i = 0; i < whole; ++i) block.integers[i] = static_cast<int16_t>(call.parameters[i]);
  std::copy_n(call.parameters + whole, call.count - whole, block.doubles);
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
