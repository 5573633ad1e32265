#include "sampling/prepared_inputs.h"

#include <denslib32.h>

#include <algorithm>
#include <array>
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

using CallWords = std::array<uint64_t, sizeof(PlainCall) / sizeof(uint64_t)>;
static_assert(sizeof(PlainCall) == sizeof(CallWords));

// Two cache lines, so that an input's record is found by a shift.
struct alignas(64) PreparedInput {
  const void* preparer = nullptr;  // the density library's entry that prepared it; null: never prepared
  CallWords call{};                // the call it was prepared for
  bool usable = false;             // false: the family refused the parameters or has no prepared inverse
  DensInverse inverse{};
};

static_assert(sizeof(PreparedInput) == 128);
std::vector<PreparedInput> preparedInputs;  // by input number

// Written out word by word: the compiler's loop over the six words costs twice the compares.
bool SameCall(const CallWords& a, const PlainCall& call) {
  static_assert(std::tuple_size_v<CallWords> == 6);
  const auto b = std::bit_cast<CallWords>(call);
  return ((a[0] ^ b[0]) | (a[1] ^ b[1]) | (a[2] ^ b[2]) | (a[3] ^ b[3]) | (a[4] ^ b[4]) | (a[5] ^ b[5])) == 0;
}

// The family's own call through the parameter block, as the distribution's entry point makes it.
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

void Prepare(PreparedInput& p, const void* preparer, const PlainCall& call) {
  p.preparer = preparer;
  p.call = std::bit_cast<CallWords>(call);
  p.inverse = DensInverse{};
  p.usable = preparer &&
             reinterpret_cast<pdfPrepareInverse_fn>(preparer)(call.kind, call.parameters, call.count, &p.inverse) ==
                 DENS_STATUS_OK &&
             p.inverse.inverse;
}

// The input's record for this call, prepared again when its family or parameters changed (or the density
// library was bound again).
const PreparedInput& Prepared(int16_t input, const PlainCall& call) {
  if (static_cast<std::size_t>(input) >= preparedInputs.size()) preparedInputs.resize(input + std::size_t{1});
  PreparedInput& p = preparedInputs[input];
  const void* preparer = DensityEntry(DensityFunction::PrepareInverse);
  if (p.preparer != preparer || !SameCall(p.call, call)) Prepare(p, preparer, call);
  return p;
}

}  // namespace

bool SamplePreparedInput(int16_t input, const PlainCall& call, std::optional<double>& sample) {
  EngineInstanceState* state = AttachedInstance();
  if (!state || input < 0 || call.count < 0 || call.count > PlainCall::kMostParameters ||
      state->sampleDuringSimulationMode == 0 ||
      (state->samplingMode != kSamplingMonteCarlo && state->samplingMode != kSamplingLatinHypercube))
    return false;
  const PreparedInput& prepared = Prepared(input, call);
  if (!prepared.usable) return false;

  state->skipInputSample = 0;
  const double u = InputUniform(*state, input);
  double value = 0;
  int16_t status = prepared.inverse.inverse(&prepared.inverse, u, &value);
  if (status == DENS_STATUS_NOT_PREPARED) status = EvaluateThroughBlock(call, u, value);
  if (state->saveInputSamplesMode != 0) StoreInputSample(*state, input, status, value);  // else it keeps nothing
  state->multiFunctionFlag = 0;
  // A correlation pair set up before this call never reaches another input's sample (the uniform taken
  // above used a forced one up).
  state->pendingIndepPair = state->pendingDepPair = -1;
  sample = status == 0 ? std::optional<double>(value) : std::nullopt;
  return true;
}

}  // namespace vxk
