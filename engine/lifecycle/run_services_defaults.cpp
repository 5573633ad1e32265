// Neutral stand-ins for the services of run_services.h, used while the part that owns one is not linked
// in: the owner's ordinary (strong) definition replaces the weak one here.
#include "run_services.h"

namespace vxk {

[[gnu::weak]] int16_t CreateResultsStore(EngineInstanceState&) { return 0; }
[[gnu::weak]] void CloseResultsStore(EngineInstanceState&) {}
[[gnu::weak]] void PresetIterationResults(EngineInstanceState&) {}

[[gnu::weak]] ModelInfoCounts RunModelInfoCounts(EngineInstanceState& state) {
  return {state.atFunctionCount, state.outputCount, state.functionListCollectCount, 0};
}

[[gnu::weak]] void MarkCorrelationGroupsForRegeneration(EngineInstanceState&) {}
[[gnu::weak]] bool ResetCorrelationPairsForIteration(EngineInstanceState&) { return true; }
[[gnu::weak]] void FreeCorrelationGroupMemory(EngineInstanceState&) {}
[[gnu::weak]] std::optional<float> PendingPairUniform(EngineInstanceState&, int32_t, PairUniform) {
  return std::nullopt;
}

}  // namespace vxk
