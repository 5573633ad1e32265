// VexaIndep and VexaDep: the independent input of a named pair draws its uniform once per iteration; each
// dependent input mixes it with a uniform of its own, weighted by its coefficient.
#include <cmath>
#include <optional>

#include "correlation_functions.h"
#include "correlation_status.h"
#include "functionlist/correlation_registration.h"
#include "instance_table.h"
#include "lifecycle/input_uniforms.h"
#include "lifecycle/run_services.h"
#include "shared_blocks.h"

namespace vxk::correlation {
namespace {

using functionlist::CorrelationPair;

CorrelationPair* LockPairTable(const EngineInstanceState& state) {
  return LockSharedBlock<CorrelationPair>(state.correlationPairTable);
}

// The pair `name` with `inputNumber` registered in it; its index, or a status.
int16_t RegisterInPair(const char* name, functionlist::PairKind kind, int32_t inputNumber, int32_t& index) {
  EngineInstanceState* state = AttachedInstance();
  if (!state || !name) return kStatusParameterError;
  return functionlist::FindOrAddCorrelationPair(*state, name, kind, inputNumber, index);
}

// The uniform of `input` in the current iteration, as the pair keeps it (never rounded up to 1).
float DrawFor(const EngineInstanceState& state, int32_t input) {
  SetCurrentInputNumber(input);
  return StoredUniform(NextInputUniform(state.currentIteration));
}

}  // namespace

double RemapWeightedUniform(double v, double a) {
  if (!(a > 0 && a < 1)) return v;
  const double p = std::min(a, 1 - a);
  const double q = std::max(a, 1 - a);
  if (v <= p) return v * v / (2 * p * q);
  if (v < q) return (2 * v - p) / (2 * q);
  return 1 - (1 - v) * (1 - v) / (2 * p * q);
}

int16_t IndepEvaluate(int32_t inputNumber, const char* name) {
  int32_t index = -1;
  if (int16_t status = RegisterInPair(name, functionlist::kIndependentInput, inputNumber, index)) return status;
  EngineInstanceState& state = *AttachedInstance();
  CorrelationPair* pairs = LockPairTable(state);
  if (!pairs) return kStatusLockError;
  if (!pairs[index].drawn) {
    pairs[index].indepUniform = DrawFor(state, inputNumber);
    pairs[index].drawn = 1;
  }
  state.pendingIndepPair = index;
  return kStatusOk;
}

int16_t DepEvaluate(int32_t inputNumber, const char* name, double coefficient) {
  if (!(std::fabs(coefficient) <= 1)) return kStatusInvalidDep;
  int32_t index = -1;
  if (int16_t status = RegisterInPair(name, functionlist::kDependentInput, inputNumber, index)) return status;
  EngineInstanceState& state = *AttachedInstance();
  CorrelationPair* pairs = LockPairTable(state);
  if (!pairs) return kStatusLockError;
  CorrelationPair& pair = pairs[index];
  if (!pair.drawn) {
    // The dependent cell came first: draw the independent input's uniform for it.
    pair.indepUniform = DrawFor(state, pair.indepInputNumber);
    pair.drawn = 1;
  }
  const double u2 = DrawFor(state, inputNumber);
  const double a = std::fabs(coefficient);
  double v = a * pair.indepUniform + (1 - a) * u2;
  if (coefficient < 0) v = 1 - v;
  pair.depUniform = StoredUniform(RemapWeightedUniform(v, a));
  state.pendingDepPair = index;
  return kStatusOk;
}

}  // namespace vxk::correlation

namespace vxk {

std::optional<float> PendingPairUniform(EngineInstanceState& state, int32_t pair, PairUniform which) {
  const auto* pairs = LockSharedBlock<functionlist::CorrelationPair>(state.correlationPairTable);
  if (!pairs || pair < 0 || pair >= state.correlationPairCount) return std::nullopt;
  return which == PairUniform::Independent ? pairs[pair].indepUniform : pairs[pair].depUniform;
}

bool ResetCorrelationPairsForIteration(EngineInstanceState& state) {
  if (state.correlationPairCount <= 0) return true;
  auto* pairs = LockSharedBlock<functionlist::CorrelationPair>(state.correlationPairTable);
  if (!pairs) return false;
  for (int32_t i = 0; i < state.correlationPairCount; ++i) {
    pairs[i].indepCount = 0;
    pairs[i].drawn = 0;
  }
  return true;
}

}  // namespace vxk
