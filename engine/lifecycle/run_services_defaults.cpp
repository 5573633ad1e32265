// Neutral stand-ins for the services of run_services.h, used while the part that owns one is not linked
// in: the owner's ordinary (strong) definition replaces the weak one here.
#include "run_services.h"

namespace vxk {

[[gnu::weak]] int16_t CreateResultsStore(EngineInstanceState&) { return 0; }
[[gnu::weak]] void CloseResultsStore(EngineInstanceState&) {}
[[gnu::weak]] void PresetIterationResults(EngineInstanceState&) {}

}  // namespace vxk
