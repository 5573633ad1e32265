#include "sampling/prepared_inputs.h"

#include <denslib32.h>

#include <algorithm>
#include <bit>
#include <vector>

#include "density_binding.h"
#include "instance_table.h"
#include "lifecycle/input_uniforms.h"
#include "sampling/distribution_parameters.h"
#include "sampling/results_store_operations.h"
#include "vxk/distributions.h"

namespace vxk {
namespace {

inline constexpr std::size_t kMostParameters = 5;

struct PreparedInput {
  const void* preparer = nullptr;  // the density library's entry that prepared it; null: never prepared
  int16_t kind = -1;
  int16_t count = 0;
  bool usable = false;  // false: the family refused the parameters or has no prepared inverse
  double parameters[kMostParameters] = {};
  DensInverse inverse{};
};

std::vector<PreparedInput> preparedInputs;  // by input number

// Compared bit for bit: -0 is not 0, and a NaN is the NaN it was.
bool SameParameters(const PreparedInput& p, int16_t kind, std::span<const double> parameters) {
  if (p.kind != kind || p.count != static_cast<int16_t>(parameters.size())) return false;
  for (std::size_t i = 0; i < parameters.size(); ++i)
    if (std::bit_cast<uint64_t>(p.parameters[i]) != std::bit_cast<uint64_t>(parameters[i])) return false;
  return true;
}

// The family's own call through the parameter block, as the distribution's entry point makes it.
int16_t EvaluateThroughBlock(int16_t kind, std::span<const double> parameters, double u, double& value) {
  DistributionParameterBlock& block = ParameterBlock();
  block.kind = static_cast<DistributionKind>(kind);
  std::copy(parameters.begin(), parameters.end(), block.doubles);
  block.densityMode = kDensityInverse;
  block.x = u;
  const int16_t status = EvaluateDistribution();
  value = block.statistics[0];
  return status;
}

// The input's record for this family and these parameters, prepared again when they changed (or the
// density library was bound again).
const PreparedInput& Prepared(int16_t input, int16_t kind, std::span<const double> parameters) {
  const void* preparer = DensityEntry(DensityFunction::PrepareInverse);
  if (static_cast<std::size_t>(input) >= preparedInputs.size()) preparedInputs.resize(input + std::size_t{1});
  PreparedInput& p = preparedInputs[input];
  if (p.preparer == preparer && SameParameters(p, kind, parameters)) return p;
  p.preparer = preparer;
  p.kind = kind;
  p.count = static_cast<int16_t>(parameters.size());
  std::copy(parameters.begin(), parameters.end(), p.parameters);
  p.inverse = DensInverse{};
  p.usable = preparer &&
             reinterpret_cast<pdfPrepareInverse_fn>(preparer)(kind, parameters.data(), p.count, &p.inverse) ==
                 DENS_STATUS_OK &&
             p.inverse.inverse;
  return p;
}

}  // namespace

bool SamplePreparedInput(int16_t input, int16_t kind, std::span<const double> parameters,
                         std::optional<double>& sample) {
  EngineInstanceState* state = AttachedInstance();
  if (!state || input < 0 || parameters.size() > kMostParameters || state->sampleDuringSimulationMode == 0 ||
      (state->samplingMode != kSamplingMonteCarlo && state->samplingMode != kSamplingLatinHypercube))
    return false;
  const PreparedInput& prepared = Prepared(input, kind, parameters);
  if (!prepared.usable) return false;

  state->skipInputSample = 0;
  SetCurrentInputNumber(input);
  const double u = NextInputUniform(state->currentIteration);
  double value = 0;
  int16_t status = prepared.inverse.inverse(&prepared.inverse, u, &value);
  if (status == DENS_STATUS_NOT_PREPARED) status = EvaluateThroughBlock(kind, parameters, u, value);
  StoreInputSample(*state, input, status, value);
  state->multiFunctionFlag = 0;
  // A correlation pair set up before this call never reaches another input's sample (the uniform taken
  // above used a forced one up).
  state->pendingIndepPair = state->pendingDepPair = -1;
  sample = status == 0 ? std::optional<double>(value) : std::nullopt;
  return true;
}

}  // namespace vxk
