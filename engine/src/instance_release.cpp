#include "instance_release.h"

#include "functionlist/functionlist_release.h"
#include "kit/kit_release.h"
#include "modelinfo/model_info_release.h"
#include "shared_blocks.h"

namespace vxk {

void ReleaseInstanceData(EngineInstanceState& state) {
  FreeSharedBlock(state.functionValue);
  FreeSharedBlock(state.varyCountList);
  FreeSharedBlock(state.stringStore);
  FreeSharedBlock(state.filterIterationBitmap);
  FreeSharedBlock(state.filterRecords);
  modelinfo::ReleaseModelInformation(state);
  functionlist::ReleaseFunctionListData(state);
  kit::ReleaseKitData(state);
}

}  // namespace vxk
