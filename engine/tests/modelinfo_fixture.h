// Shared by the model-information tests: the exports bound from the loaded engine, a small model written
// through them, and a text dump of a set that two sets can be compared by.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "vxk/model_info.h"

namespace vxk::testing {

struct ModelInfoApi {
  explicit ModelInfoApi(const vexa::win::Library& library);

  decltype(&::VXK4_SetGetNumWorkbooksWithInputOrOutput) setGetNumWorkbooks;
  decltype(&::VXK4_SetGetWorkbookWithInputOrOutput) setGetWorkbook;
  decltype(&::VXK4_SetGetSheetWithInputOrOutput) setGetSheet;
  decltype(&::VXK4_SetGetCellWithInputOrOutput) setGetCell;
  decltype(&::VXK4_SetGetInputInfo) setGetInput;
  decltype(&::VXK4_SetGetOutputInfo) setGetOutput;
  decltype(&::VXK4_GetNumInputsAndOutputs) getNumInputsAndOutputs;
  decltype(&::VXK4_GetNumInputsWithVexaCollect) getNumCollect;
  decltype(&::VXK4_GetOrderedInputInfo) getOrderedInput;
  decltype(&::VXK4_GetOrderedOutputInfo) getOrderedOutput;
  decltype(&::VXK4_GetWorkbookSheetCellFullyQualifiedCellAddress) fullyQualifiedAddress;
  decltype(&::VXK4_FreeInputAndOutputInfo) freeSet;
  decltype(&::VXK4_SetGetStreamOrBlobInputOutputInfo) streamSet;
  decltype(&::VXK4_SetGetNumVexaResultsGraphFunctions) setGetNumGraphFunctions;
  decltype(&::VXK4_SetGetVexaResultsGraphFunction) setGetGraphFunction;
  decltype(&::VXK4_FreeVexaResultsGraphFunctionsInfo) freeGraphFunctions;
  decltype(&::VXK4_SetGetNumCellRefFunctionTargets) setGetNumTargets;
  decltype(&::VXK4_SetGetCellRefFunctionTarget) setGetTarget;
  decltype(&::VXK4_FreeCellRefFunctionTargetsInfo) freeTargets;
  decltype(&::VXK4_SetGetStreamOrBlobCellRefFunctionTargetsInfo) streamTargets;
  decltype(&::VXK4_SetCurrentSimName) setCurrentSimName;
  decltype(&::VXK4_GetSimName) getSimName;
};

// A buffer that holds any text the exports copy out.
struct TextBuffer {
  char text[VXK_MODEL_INFO_TEXT_BUFFER] = {};
  operator char*() { return text; }
  std::string str() const { return text; }
};

// Writes the sample model into a set: two workbooks; three inputs (one named by its cell's default name),
// two outputs (one in a range), one Collect input, texts with characters beyond ASCII. Returns the first
// failing status.
int16_t WriteSampleModel(const ModelInfoApi& api, int16_t set);
// Every field of a set, read through the get exports, one line per item; "status N" where a read fails.
std::string DumpSet(const ModelInfoApi& api, int16_t set);
// The serialised form of a set, written to a blob sized by a counting pass.
std::vector<char> SerialiseSet(const ModelInfoApi& api, int16_t set);

class ModelInfoTest : public EngineTest {
 protected:
  ModelInfoApi& api();
  // Attaches this process to a new instance and returns its handle.
  int32_t attach();

 private:
  std::optional<ModelInfoApi> api_;
};

}  // namespace vxk::testing
