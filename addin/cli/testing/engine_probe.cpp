/*
 * Loads the engine library from the folder KESTRA.INI names and reads one instance's stored values
 * through a function bound by name.
 */
#include "vexa/cli/engine_probe.h"

#include <vexa/win/ini.h>

#include "vxk/results_store.h"

namespace vexa::cli::testing {

EngineProbe::EngineProbe(int32_t instance)
    : library_(win::Library::load(win::getProfileString("Directories", "System", "", "KESTRA.INI"), "VXKLIB32.DLL")),
      instance_(instance) {}

std::vector<float> EngineProbe::storedValues(int32_t kind, int32_t simulation, int32_t index,
                                             int32_t iterations) const {
  // Starts zero-filled, so an element the engine leaves unwritten reads as 0.
  std::vector<float> values(static_cast<std::size_t>(iterations));
  // 20 iterations ask for indexes 0 to 19; zero would ask for 0 to -1, so the call is skipped.
  if (iterations > 0)
    library_.bind<decltype(VXK4_GetFloatInputOrOutputData)>("VXK4_GetFloatInputOrOutputData")(
        instance_, kind, simulation, index, 0, iterations - 1, values.data(), 0);
  return values;
}

}  // namespace vexa::cli::testing
