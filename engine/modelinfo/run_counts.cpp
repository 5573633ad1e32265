// The counts a run starts with when the add-in keeps the model information (set 1 and target list 1), and
// which of its inputs have constant parameters. The run brackets declare these services (with a neutral
// stand-in) and call them; they are defined here whenever they are part of the same build.
#if __has_include("lifecycle/run_services.h")
#include <algorithm>

#include "constant_parameters.h"
#include "lifecycle/run_services.h"
#include "model_info_set.h"
#include "modelinfo_status.h"

namespace vxk {

ModelInfoCounts RunModelInfoCounts(EngineInstanceState& state) {
  ModelInfoCounts counts;
  if (modelinfo::CountInputsAndOutputs(state, 1, counts.inputs, counts.outputs) != modelinfo::kOk)
    counts.inputs = counts.outputs = 0;
  if (modelinfo::CountCollectInputs(state, 1, counts.collectInputs) != modelinfo::kOk) counts.collectInputs = 0;
  int32_t targets = state.cellRefTargetLists[1].count;  // copied: the packed field may lie unaligned
  counts.cellRefTargets = std::max(targets, 0);
  return counts;
}

std::vector<bool> RunConstantInputs(EngineInstanceState& state) { return modelinfo::ConstantCallInputs(state, 1); }

}  // namespace vxk
#endif
