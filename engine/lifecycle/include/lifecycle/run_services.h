// What the run brackets and the uniform selection need from other parts of the engine (results store,
// model information, correlation). Each is declared here and defined by the part that owns it.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "instance_state.h"

namespace vxk {

// The results store holds four bytes for every kept input, output and target value of every iteration and
// simulation, and its size must stay within 2,147,483,647 bytes per run (and per simulation); the run's
// iterations are counted in the same range. Checked before anything of the run is allocated.
struct RunSize {
  double bytesPerSimulation = 0;
  double totalBytes = 0;
  double overallIterations = 0;
  bool fits() const {
    constexpr double limit = std::numeric_limits<int32_t>::max();
    return bytesPerSimulation <= limit && totalBytes <= limit && overallIterations <= limit;
  }
};
inline RunSize RunSizeOf(const EngineInstanceState& state) {
  RunSize size;
  size.bytesPerSimulation =
      (static_cast<double>(state.savedInputCount) + state.outputCount + state.cellRefTargetCount) *
      state.iterationCount * sizeof(float);
  size.totalBytes = size.bytesPerSimulation * state.simulationCount;
  size.overallIterations = static_cast<double>(state.iterationCount) * state.simulationCount;
  return size;
}

// Results store: made for the whole run at run start (a status), closed in this process at run end,
// every series of the current iteration preset to the error marker at iteration start.
int16_t CreateResultsStore(EngineInstanceState& state);
void CloseResultsStore(EngineInstanceState& state);
void PresetIterationResults(EngineInstanceState& state);
// Writes the input samples kept since the last write into the store (at iteration end).
void WriteInputSamples();

// Sampling: every input's prepared quantile made afresh at the run's start, for the run's iterations and
// model (whether it is tabled depends on them).
void ForgetPreparedInputs();

// Model information kept by the add-in (set 1): the counts a run starts with.
struct ModelInfoCounts {
  int32_t inputs = 0;
  int32_t outputs = 0;
  int32_t collectInputs = 0;
  int32_t cellRefTargets = 0;
};
ModelInfoCounts RunModelInfoCounts(EngineInstanceState& state);
// By input number of set 1, whether the input's call has constant arguments (its parameters the same at every
// iteration); empty when the set cannot be read.
std::vector<bool> RunConstantInputs(EngineInstanceState& state);

// Correlation. At simulation start: mark every group member for regeneration and drop the groups'
// orders. At iteration start: clear the per-iteration counts of every pair record (false when the pair
// table cannot be locked). At run end (unless the optimizer runs): free the group memory. The uniform of a
// pending pair record: the independent uniform of record `pair`, or its dependent one.
void MarkCorrelationGroupsForRegeneration(EngineInstanceState& state);
bool ResetCorrelationPairsForIteration(EngineInstanceState& state);
void FreeCorrelationGroupMemory(EngineInstanceState& state);
enum class PairUniform { Independent, Dependent };
std::optional<float> PendingPairUniform(EngineInstanceState& state, int32_t pair, PairUniform which);

}  // namespace vxk
