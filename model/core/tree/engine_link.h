// The engine exports that the model program calls for formulas and for the model description, bound by name
// in the engine library that start-up loaded, and the engine instance every call passes.
#pragma once

#include <cstdint>

#include <vxk/correlation.h>
#include <vxk/formula_parser.h>
#include <vxk/lifecycle.h>
#include <vxk/model_info.h>
#include <vxk/results_store.h>
#include <vxk/review_files.h>

namespace vexa::win {
class Library;
}

namespace vxkmodel {

struct EngineEntries {
  decltype(&::VXK4_ParseExcelFormula) ParseExcelFormula = nullptr;
  decltype(&::VXK4_FreeParsedExcelFormula) FreeParsedExcelFormula = nullptr;
  decltype(&::VXK4_GetParsedExcelFormulaTokenPositions) GetParsedExcelFormulaTokenPositions = nullptr;
  decltype(&::VXK4_GetParsedExcelFormulaFunctionArgumentPositions) GetParsedExcelFormulaFunctionArgumentPositions =
      nullptr;
  decltype(&::VXK4_GetParsedExcelFormulaSpecialVexaFunctionPositions)
      GetParsedExcelFormulaSpecialVexaFunctionPositions = nullptr;
  decltype(&::VXK4_SplitExcelRef) SplitExcelRef = nullptr;
  decltype(&::VXK4_ReformatSpecialFunctionFormula) ReformatSpecialFunctionFormula = nullptr;
  decltype(&::VXK4_SetExcelSpecialCharacters) SetExcelSpecialCharacters = nullptr;
  decltype(&::VXK4_GetNumInputsAndOutputs) GetNumInputsAndOutputs = nullptr;
  decltype(&::VXK4_SetGetNumWorkbooksWithInputOrOutput) SetGetNumWorkbooksWithInputOrOutput = nullptr;
  decltype(&::VXK4_SetGetWorkbookWithInputOrOutput) SetGetWorkbookWithInputOrOutput = nullptr;
  decltype(&::VXK4_SetGetSheetWithInputOrOutput) SetGetSheetWithInputOrOutput = nullptr;
  decltype(&::VXK4_SetGetCellWithInputOrOutput) SetGetCellWithInputOrOutput = nullptr;
  decltype(&::VXK4_SetGetInputInfo) SetGetInputInfo = nullptr;
  decltype(&::VXK4_SetGetOutputInfo) SetGetOutputInfo = nullptr;
  decltype(&::VXK4_GetDoubleInputOrOutputData) GetDoubleInputOrOutputData = nullptr;
  decltype(&::VXK4_LoadReview) LoadReview = nullptr;
  decltype(&::VXK4_CheckCorrelationMatrix) CheckCorrelationMatrix = nullptr;
  decltype(&::VXK4_GetCorrelatedRandomNumbers) GetCorrelatedRandomNumbers = nullptr;
  // The instance's sampling word (what distribution functions return outside a run) and its review data.
  decltype(&::VXK4_GetSamplingType) GetSamplingType = nullptr;
  decltype(&::VXK4_SetSamplingType) SetSamplingType = nullptr;
  decltype(&::VXK4_SaveReview) SaveReview = nullptr;
  // The cell and function text the add-in hands over for a fit function's update, and the new text back.
  decltype(&::VXK4_SetGetVexaFitCellData) SetGetVexaFitCellData = nullptr;
  // The name of the workbook the spreadsheet opened last, left by the add-in.
  decltype(&::VXK4_123FileName) FileName123 = nullptr;

  // Binds every entry; throws vexa::win::LibraryError for a missing one.
  void Bind(const vexa::win::Library& engine);
};

// The bound entries (all null while the engine is not loaded) and the instance the calls pass.
const EngineEntries& Engine();
int32_t EngineInstance();
void SetEngine(const EngineEntries* entries, const int32_t* instance);

}  // namespace vxkmodel
