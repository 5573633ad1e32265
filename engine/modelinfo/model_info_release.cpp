#include "modelinfo/model_info_release.h"

#include "model_info_set.h"
#include "modelinfo/simulation_names.h"
#include "text_lists.h"

namespace vxk::modelinfo {

void ReleaseModelInformation(EngineInstanceState& state) {
  for (int set : {0, 1}) {
    FreeSet(state, set);
    FreeTextList(state.resultsGraphFunctionLists[set]);
    // The target lists go too: nothing else frees their blocks once the instance is gone.
    FreeTextList(state.cellRefTargetLists[set]);
  }
  FreeSimulationNames(state);
}

}  // namespace vxk::modelinfo
