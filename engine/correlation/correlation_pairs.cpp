// VexaIndep and VexaDep: the independent input of a named pair draws its uniform once per iteration; each
// dependent input mixes it with a uniform of its own, weighted by its coefficient.
#include <cmath>
#include <cstring>
#include <optional>

#include "correlation/correlation_functions.h"
#include "correlation/correlation_records.h"
#include "correlation/correlation_status.h"
#include "engine_strings.h"
#include "input_uniforms.h"
#include "instance_table.h"
#include "run_services.h"
#include "shared_blocks.h"

namespace vxk::correlation {
namespace {

std::string_view Bounded(const char* name) { return {name, strnlen(name, kCorrelationNameLength - 1)}; }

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

int16_t FindOrAddCorrelationPair(const char* name, PairRole role, int32_t inputNumber, int32_t* index) {
  EngineInstanceState* state = AttachedInstance();
  if (!state || !name) return kStatusParameterError;
  const std::string_view key = Bounded(name);
  CorrelationPair* pairs = LockPairTable(*state);
  if (!pairs) return kStatusLockError;
  int32_t found = 0;
  while (found < state->correlationPairCount && RecordName(pairs[found].name) != key) ++found;
  if (found == state->correlationPairCount) {
    const uint64_t bytes = (static_cast<uint64_t>(found) + 1) * sizeof(CorrelationPair);
    const CorvMemHandle grown = bytes <= UINT32_MAX ? ReAllocateSharedBlock(state->correlationPairTable,
                                                                            static_cast<uint32_t>(bytes))
                                                    : 0;
    if (!grown) return kStatusOutOfMemory;
    state->correlationPairTable = grown;
    if (!(pairs = LockPairTable(*state))) return kStatusLockError;
    CorrelationPair& added = pairs[found];
    std::memset(&added, 0, sizeof added);
    added.indepInputNumber = -1;
    CopyText(key, added.name, sizeof added.name);
    state->correlationPairCount = found + 1;
  }
  CorrelationPair& pair = pairs[found];
  if (role == PairRole::Independent) {
    if (pair.indepCount == 0) {
      pair.indepInputNumber = inputNumber;
      pair.indepCount = 1;
    }
    if (pair.indepInputNumber != inputNumber) pair.indepCount += 1;
  }
  if (index) *index = found;
  return kStatusOk;
}

int16_t ValidateCorrelationPairs() {
  EngineInstanceState* state = AttachedInstance();
  if (!state) return kStatusParameterError;
  const CorrelationPair* pairs = LockPairTable(*state);
  if (!pairs) return kStatusLockError;
  bool missing = false;
  for (int32_t i = 0; i < state->correlationPairCount; ++i) {
    if (pairs[i].indepCount > 1) return kStatusMultipleIndep;
    missing = missing || pairs[i].indepCount < 1;
  }
  return missing ? kStatusDepWithoutIndep : kStatusOk;
}

int16_t IndepEvaluate(int32_t inputNumber, const char* name) {
  int32_t index = -1;
  if (int16_t status = FindOrAddCorrelationPair(name, PairRole::Independent, inputNumber, &index)) return status;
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
  if (int16_t status = FindOrAddCorrelationPair(name, PairRole::Dependent, inputNumber, &index)) return status;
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
  const correlation::CorrelationPair* pairs = correlation::LockPairTable(state);
  if (!pairs || pair < 0 || pair >= state.correlationPairCount) return std::nullopt;
  return which == PairUniform::Independent ? pairs[pair].indepUniform : pairs[pair].depUniform;
}

bool ResetCorrelationPairsForIteration(EngineInstanceState& state) {
  if (state.correlationPairCount <= 0) return true;
  correlation::CorrelationPair* pairs = correlation::LockPairTable(state);
  if (!pairs) return false;
  for (int32_t i = 0; i < state.correlationPairCount; ++i) {
    pairs[i].indepCount = 0;
    pairs[i].drawn = 0;
  }
  return true;
}

}  // namespace vxk
