/*
 * Empties an instance record of the shared blocks it owns, five directly and the rest through the
 * model information, function list and kit parts.
 */
#include "instance_release.h"

#include "functionlist/functionlist_release.h"
#include "kit/kit_release.h"
#include "modelinfo/model_info_release.h"
#include "shared_blocks.h"

namespace vxk {

void ReleaseInstanceData(EngineInstanceState& state) {
  // Storing the result back replaces the handle, so the record stops naming the freed block.
  state.functionValue = FreeSharedBlock(state.functionValue);
  state.varyCountList = FreeSharedBlock(state.varyCountList);
  state.stringStore = FreeSharedBlock(state.stringStore);
  state.filterIterationBitmap = FreeSharedBlock(state.filterIterationBitmap);
  state.filterRecords = FreeSharedBlock(state.filterRecords);
  modelinfo::ReleaseModelInformation(state);
  functionlist::ReleaseFunctionListData(state);
  kit::ReleaseKitData(state);
}

}  // namespace vxk
