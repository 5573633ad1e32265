/*
 * Binds the engine's exports by name into a table of function pointers and keeps the table and
 * instance that callers currently use. Bind fills a table from a loaded library, SetEngine makes
 * it current, and Engine and EngineInstance read it. Only the addresses are kept, so both the
 * table and the instance variable must live until SetEngine replaces them.
 */
#include "engine_link.h"

#include <vexa/win/library.h>

namespace vxkmodel {
namespace {

// With no engine set, Engine() still returns a valid reference whose entries are all null, so a
// caller can test the single entry it needs, as LoadReviewData does.
const EngineEntries kUnbound;
const EngineEntries* boundEntries = &kUnbound;
const int32_t* boundInstance = nullptr;

}  // namespace

void EngineEntries::Bind(const vexa::win::Library& engine) {
// The member's own type gives the signature and its name gives the export: ParseExcelFormula is
// looked up as "VXK4_ParseExcelFormula".
#define VXKMODEL_BIND(entry) entry = engine.bind<std::remove_pointer_t<decltype(entry)>>("VXK4_" #entry)
  VXKMODEL_BIND(ParseExcelFormula);
  VXKMODEL_BIND(FreeParsedExcelFormula);
  VXKMODEL_BIND(GetParsedExcelFormulaTokenPositions);
  VXKMODEL_BIND(GetParsedExcelFormulaFunctionArgumentPositions);
  VXKMODEL_BIND(GetParsedExcelFormulaSpecialVexaFunctionPositions);
  VXKMODEL_BIND(SplitExcelRef);
  VXKMODEL_BIND(ReformatSpecialFunctionFormula);
  VXKMODEL_BIND(SetExcelSpecialCharacters);
  VXKMODEL_BIND(GetNumInputsAndOutputs);
  VXKMODEL_BIND(SetGetNumWorkbooksWithInputOrOutput);
  VXKMODEL_BIND(SetGetWorkbookWithInputOrOutput);
  VXKMODEL_BIND(SetGetSheetWithInputOrOutput);
  VXKMODEL_BIND(SetGetCellWithInputOrOutput);
  VXKMODEL_BIND(SetGetInputInfo);
  VXKMODEL_BIND(SetGetOutputInfo);
  VXKMODEL_BIND(GetDoubleInputOrOutputData);
  VXKMODEL_BIND(LoadReview);
  VXKMODEL_BIND(CheckCorrelationMatrix);
  VXKMODEL_BIND(GetCorrelatedRandomNumbers);
  VXKMODEL_BIND(GetSamplingType);
  VXKMODEL_BIND(SetSamplingType);
  VXKMODEL_BIND(SaveReview);
  VXKMODEL_BIND(SetGetVexaFitCellData);
#undef VXKMODEL_BIND
  // Bound by hand because the export's name without its prefix starts with a digit and cannot be a
  // member name.
  FileName123 = engine.bind<std::remove_pointer_t<decltype(FileName123)>>("VXK4_123FileName");
}

const EngineEntries& Engine() { return *boundEntries; }

// Read through the pointer at each call, so a new value in the instance variable is seen without
// another SetEngine.
int32_t EngineInstance() { return boundInstance ? *boundInstance : 0; }

void SetEngine(const EngineEntries* entries, const int32_t* instance) {
  boundEntries = entries ? entries : &kUnbound;
  boundInstance = instance;
}

}  // namespace vxkmodel
