// The plain samples of a simulation through prepared inputs: for each input (call index) the family and
// parameters of its last call, checked, with the family's model built by the density library. A sample
// whose family and parameters are those of the input's last call only reads the input's uniform and takes
// the prepared quantile; anything else goes the general road of the distribution's entry point. The
// prepared road leaves the parameter block and the process's result record alone: only the general road
// reads them back.
//
// The common road is inline: a worksheet export that includes this header does the record's look-up, the
// uniform, the quantile and the store in its own body, one call for the whole sample.
#pragma once

#include <denslib32.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "density_binding.h"
#include "instance_table.h"
#include "lifecycle/input_uniforms.h"
#include "sampling/results_store_operations.h"
#include "vxk/distributions.h"

namespace vxk {

// A plain call's family and all-number parameters, those past `count` zero: compared with the input's
// last call bit for bit (-0 is not 0, a NaN is the NaN it was).
struct PlainCall {
  static constexpr int kMostParameters = 5;
  int16_t kind = 0;
  int16_t count = 0;
  int32_t unused = 0;  // no padding bytes in the block
  double parameters[kMostParameters] = {};
};

namespace prepared {

// Four cache lines, so that an input's record is found by a shift.
struct alignas(64) PreparedInput {
  const void* preparer = nullptr;  // the density library's entry that prepared it; null: never prepared
  PlainCall call{};                // the call it was prepared for
  bool usable = false;             // false: the family refused the parameters or has no prepared inverse
  DensInverse inverse{};
  std::array<double, 3> limits{};  // the shift and truncation limits of a limited call, as given
};
static_assert(sizeof(PreparedInput) == 256);

inline std::vector<PreparedInput> preparedInputs;  // by input number
// Counts every preparing of a record (Prepare, PrepareLimited, PrepareTable): while it stands still, no
// record changed or moved.
inline uint64_t preparedChanges = 0;

// A caller's own note of the record it last sampled through (a direct call's, which always makes the same
// call): that record, prepared by `preparer` for the caller's call, stays so while preparedChanges is `at`.
struct KnownPrepared {
  const PreparedInput* prepared = nullptr;
  const void* preparer = nullptr;
  uint64_t at = UINT64_MAX;
};

// Where the engine keeps the attached instance and the density library's entry that prepares inverses,
// found once by a caller that samples often (a direct call): read there, its common road calls neither.
struct EnginePlaces {
  EngineInstanceState* const* attached = AttachedInstancePlace();
  void* const* preparer = DensityEntryPlace(DensityFunction::PrepareInverse);
};

// A record's call count when it was prepared for a table family (Cumul, Discrete, Duniform, General,
// Histogrm): its numbers and its arrays' elements are then the input's table below, where the prepared
// inverse reads them.
inline constexpr int16_t kTableCall = -1;
inline std::vector<std::vector<double>> preparedTables;  // by input number

// Bit for bit: the family, the count and the first `count` parameters; the rest are zero in both.
// `Count` is the caller's own number of parameters, known when it is compiled: the compare is unrolled
// and the parameters stay in registers.
template <std::size_t Count>
inline bool SameCall(const PlainCall& a, int16_t kind, const std::array<double, Count>& parameters) {
  static_assert(Count <= PlainCall::kMostParameters);
  struct Head {
    int16_t kind, count;
    int32_t unused;
  };
  uint64_t differ = std::bit_cast<uint64_t>(Head{a.kind, a.count, a.unused}) ^
                    std::bit_cast<uint64_t>(Head{kind, static_cast<int16_t>(Count), 0});
  for (std::size_t i = 0; i < Count; ++i)
    differ |= std::bit_cast<uint64_t>(a.parameters[i]) ^ std::bit_cast<uint64_t>(parameters[i]);
  return differ == 0;
}

template <std::size_t Count>
PlainCall MakeCall(int16_t kind, const std::array<double, Count>& parameters) {
  PlainCall call;
  call.kind = kind;
  call.count = static_cast<int16_t>(Count);
  for (std::size_t i = 0; i < Count; ++i) call.parameters[i] = parameters[i];
  return call;
}

// The input's record prepared afresh for `call` by `preparer` (the table grown to hold it).
const PreparedInput& Prepare(int16_t input, const void* preparer, const PlainCall& call);
// The family's own call through the parameter block, as the distribution's entry point makes it: for a
// family whose prepared inverse declines this probability.
int16_t EvaluateThroughBlock(const PlainCall& call, double u, double& value);

// The input's record prepared for `call` under a shift and truncation limits (shift, minimum, maximum,
// +-1e300 for none); the family's own call under them through the parameter block.
using Limits = std::array<double, 3>;
const PreparedInput& PrepareLimited(int16_t input, const void* preparer, const PlainCall& call, const Limits& limits);
int16_t EvaluateLimitedThroughBlock(const PlainCall& call, const Limits& limits, double u, double& value);

// The same for a table family's table (the input's own, as prepared).
const PreparedInput& PrepareTable(int16_t input, const void* preparer, int16_t kind, std::span<const double> table);
int16_t EvaluateTableThroughBlock(int16_t kind, std::span<const double> table, double u, double& value);

// The attached instance when it samples Monte Carlo or Latin Hypercube during the simulation, else null.
inline EngineInstanceState* SamplingInstance() {
  EngineInstanceState* state = AttachedInstance();
  if (!state || state->sampleDuringSimulationMode == 0 ||
      (state->samplingMode != kSamplingMonteCarlo && state->samplingMode != kSamplingLatinHypercube))
    return nullptr;
  return state;
}

// The sample of a prepared input: its uniform, the prepared quantile (or `own`, the family's own call,
// where the prepared inverse declines the probability), kept as the general road keeps it.
template <class Own>
[[gnu::always_inline]] inline void TakePreparedSample(EngineInstanceState& state, int16_t input,
                                                      const PreparedInput& prepared, Own&& own,
                                                      std::optional<double>& sample) {
  state.skipInputSample = 0;
  const double u = InputUniform(state, input);
  double value = 0;
  int16_t status = prepared.inverse.inverse(&prepared.inverse, u, &value);
  if (status == DENS_STATUS_NOT_PREPARED) status = own(u, value);
  if (state.saveInputSamplesMode != 0) StoreInputSample(state, input, status, value);  // else it keeps nothing
  state.multiFunctionFlag = 0;
  // A correlation pair set up before this call never reaches another input's sample (the uniform taken
  // above used a forced one up).
  state.pendingIndepPair = state.pendingDepPair = -1;
  sample = status == 0 ? std::optional<double>(value) : std::nullopt;
}

}  // namespace prepared

// A Monte Carlo or Latin Hypercube sample of family `kind` with all-number `parameters` for input
// `input`, when the instance samples during the simulation and the family has a prepared inverse for them.
// True when it was taken here: `sample` is then the value, or nothing for a failed sample (#VALUE!); false
// leaves the call to the general road, nothing done.
// Inlined into the export whatever its size: the call's fields then stay in registers, compared there; the
// call's block is made only to prepare the input again or for the family's own call.
// `known`, when given, is the caller's note of the record for this very call: the record is taken from it
// without comparing the call while no record was prepared since, and noted again otherwise (only a usable
// record is noted).
template <std::size_t Count>
[[gnu::always_inline]] inline bool SamplePreparedInput(int16_t input, int16_t kind,
                                                       const std::array<double, Count>& parameters,
                                                       std::optional<double>& sample,
                                                       prepared::KnownPrepared* known = nullptr) {
  using namespace prepared;
  EngineInstanceState* state = SamplingInstance();
  if (!state || input < 0) return false;
  // The density library's entry is asked each time: a library bound again prepares every input again.
  const void* preparer = DensityEntry(DensityFunction::PrepareInverse);
  const PreparedInput* prepared;
  if (known && known->at == preparedChanges && known->preparer == preparer) {
    prepared = known->prepared;
  } else {
    prepared = static_cast<std::size_t>(input) < preparedInputs.size() ? &preparedInputs[input] : nullptr;
    if (!prepared || prepared->preparer != preparer || !SameCall(prepared->call, kind, parameters))
      prepared = &Prepare(input, preparer, MakeCall(kind, parameters));
    // Only a usable record is noted: a record changes only by being prepared again.
    if (known && prepared->usable) *known = {prepared, preparer, preparedChanges};
  }
  if (!prepared->usable) return false;
  TakePreparedSample(
      *state, input, *prepared,
      [&](double u, double& value) { return EvaluateThroughBlock(MakeCall(kind, parameters), u, value); }, sample);
  return true;
}

// The common case of a caller with a note of its call's record (a direct call's): the note still good, the
// instance sampling, no forced uniform or pending correlation pair, the input's uniform fixed for the
// iteration, and the prepared quantile taking it. True when the sample was taken: its value is then in
// `*number`, everything else as SamplePreparedInput leaves it. False for anything else, with nothing changed
// but `*number` (the quantile is a pure function of the uniform): the caller then takes SamplePreparedInput,
// which gives the same answer by the full road. Kept to the checks the common case needs, with the engine's
// places read where they are kept: no call but the quantile's (and the kept sample's store, where kept).
// Samples taken one after another with nothing between them (NotedRun) share the checks that taking a
// sample leaves as they were.
struct NotedRun {
  EngineInstanceState* state;
  const void* preparer;
  const float* uniforms;
};
[[gnu::always_inline]] inline bool NotedRunOf(const prepared::EnginePlaces& places, NotedRun& run) {
  using namespace prepared;
  EngineInstanceState* state = *places.attached;
  if (!state || state->sampleDuringSimulationMode == 0 ||
      (state->samplingMode != kSamplingMonteCarlo && state->samplingMode != kSamplingLatinHypercube) ||
      inputSampling.forced || state->pendingIndepPair != -1 || state->pendingDepPair != -1)
    return false;
  const float* uniforms = FixedIterationUniforms(*state);
  if (!uniforms) return false;
  run = {state, *places.preparer, uniforms};
  return true;
}
// What a noted record is compared with, read once for a run of records, and whether it is usable.
// `changes` is preparedChanges, which no sample changes.
struct NotedChecks {
  uint64_t changes;
  const void* preparer;
  uint32_t inputs;
  const float* uniforms;
};
[[gnu::always_inline]] inline NotedChecks NotedChecksOf(const NotedRun& run) {
  return {prepared::preparedChanges, run.preparer, uint32_t(run.state->inputCount), run.uniforms};
}
[[gnu::always_inline]] inline bool NotedUsable(const NotedChecks& checks, int16_t input,
                                               const prepared::KnownPrepared& known) {
  return known.at == checks.changes && known.preparer == checks.preparer && uint32_t(input) < checks.inputs &&
         !IsUnsetUniform(checks.uniforms[input]);
}
// The quantile of a usable noted record's sample; nothing else changed.
[[gnu::always_inline]] inline bool NotedInverse(const float* uniforms, int16_t input,
                                                const prepared::KnownPrepared& known, double* number) {
  const DensInverse& inverse = known.prepared->inverse;
  return inverse.inverse(&inverse, uniforms[input], number) == 0;
}
// What taking a sample leaves in the instance, and keeps of it.
[[gnu::always_inline]] inline void NoteTakenSample(const NotedRun& run, int16_t input, double number) {
  inputSampling.currentInputNumber = input;
  run.state->skipInputSample = 0;
  if (run.state->saveInputSamplesMode != 0) [[unlikely]]
    StoreInputSample(*run.state, input, 0, number);
  run.state->multiFunctionFlag = 0;  // the pending pairs are none already
}
[[gnu::always_inline]] inline bool TakeNotedSample(int16_t input, const prepared::EnginePlaces& places,
                                                   const prepared::KnownPrepared& known, double* number) {
  NotedRun run;
  if (!NotedRunOf(places, run) || !NotedUsable(NotedChecksOf(run), input, known) ||
      !NotedInverse(run.uniforms, input, known, number))
    return false;
  NoteTakenSample(run, input, *number);
  return true;
}

// The same for a call under a shift and truncation limits (the full form's, +-1e300 for none).
template <std::size_t Count>
[[gnu::always_inline]] inline bool SamplePreparedLimitedInput(int16_t input, int16_t kind,
                                                              const std::array<double, Count>& parameters,
                                                              const prepared::Limits& limits,
                                                              std::optional<double>& sample) {
  using namespace prepared;
  EngineInstanceState* state = SamplingInstance();
  if (!state || input < 0) return false;
  const void* preparer = DensityEntry(DensityFunction::PrepareLimitedInverse);
  const auto at = static_cast<std::size_t>(input);
  const PreparedInput* prepared = at < preparedInputs.size() ? &preparedInputs[at] : nullptr;
  const auto sameLimits = [&] { return std::memcmp(prepared->limits.data(), limits.data(), sizeof limits) == 0; };
  if (!prepared || prepared->preparer != preparer || !SameCall(prepared->call, kind, parameters) || !sameLimits())
    prepared = &PrepareLimited(input, preparer, MakeCall(kind, parameters), limits);
  if (!prepared->usable) return false;
  TakePreparedSample(
      *state, input, *prepared,
      [&](double u, double& value) {
        return EvaluateLimitedThroughBlock(MakeCall(kind, parameters), limits, u, value);
      },
      sample);
  return true;
}

// The same for a table family (Cumul, Discrete, Duniform, General, Histogrm) whose numbers and arrays'
// elements (arrays of one length, at most 32,767 numbers in all) are `table`; `known` as for a plain call.
[[gnu::always_inline]] inline bool SamplePreparedTableInput(int16_t input, int16_t kind, std::span<const double> table,
                                                            std::optional<double>& sample,
                                                            prepared::KnownPrepared* known = nullptr) {
  using namespace prepared;
  EngineInstanceState* state = SamplingInstance();
  if (!state || input < 0 || table.size() > INT16_MAX) return false;
  const void* preparer = DensityEntry(DensityFunction::PrepareInverse);
  const auto at = static_cast<std::size_t>(input);
  const PreparedInput* prepared = at < preparedInputs.size() ? &preparedInputs[at] : nullptr;
  // Bit for bit, as a plain call's parameters.
  if (!prepared || prepared->preparer != preparer || prepared->call.count != kTableCall ||
      prepared->call.kind != kind || preparedTables[at].size() != table.size() ||
      std::memcmp(preparedTables[at].data(), table.data(), table.size_bytes()) != 0)
    prepared = &PrepareTable(input, preparer, kind, table);
  if (!prepared->usable) return false;
  if (known) *known = {prepared, preparer, preparedChanges};
  TakePreparedSample(
      *state, input, *prepared,
      [&](double u, double& value) { return EvaluateTableThroughBlock(kind, preparedTables[at], u, value); }, sample);
  return true;
}

}  // namespace vxk
