// The checks and the write of a new cell formula from the distribution window, and the load of the engine's
// review data from a project file.
#include <type_traits>

#include <vexa/compound/corvcompf.h>
#include <vexa/win/library.h>

#include "excel_application.h"
#include "input_definition.h"
#include "libraries.h"
#include "messages.h"
#include "vxk_lib.h"

namespace vxkmodel::VxkLib {
namespace {

constexpr ErrorCode kReviewNotLoaded = -4209;

}  // namespace

ErrorCode ApplyCellFormula(const std::string& formula, const std::string& cellReference, ExcelApplication* excel,
                           bool write) {
  ExcelRefParts cell;
  if (!SplitExcelRef(cellReference, cell)) return errors::InvalidReference;
  if (formula.find_first_not_of(" \t") != std::string::npos) {
    FormulaParse parse;
    if (const ErrorCode code = parse.Parse(formula, true)) return code;
    FormulaFunctionPositions positions;
    if (const ErrorCode code = LocateFunctionsInFormula(formula, positions, true, &parse)) return code;
    for (int start : positions.DistributionStart) {
      InputDefinition definition;
      definition.SetExcelEvaluationContext({excel, cell.Workbook, cell.Sheet});
      if (const ErrorCode code = definition.ParseVexaFormula(formula, start, true, &parse)) return code;
    }
  }
  if (write) {
    std::string written = formula;
    if (!excel || excel->SetCellFormula(cellReference, written, true) != 0) return errors::FormulaSyntaxError;
  }
  return 0;
}

ErrorCode LoadReviewData(const std::filesystem::path& fileName, bool& loaded) {
  std::filesystem::path system;
  if (const ErrorCode code = ReadSystemDirectory(system, false)) return code;
  int16_t hasData = 0;
  try {
    const vexa::win::Library compound = vexa::win::Library::load(system, "CORVCOMPF.DLL");
    const auto has = compound.bind<std::remove_pointer_t<CompoundFileHasVxkLibDataFn>>("CompoundFileHasVxkLibData");
    if (const int16_t code = has(fileName.c_str(), &hasData)) return code;
  } catch (const vexa::win::LibraryError&) {
    return errors::CompoundLibraryNotLoaded;
  }
  if (!hasData) return 0;
  if (!Engine().LoadReview) return errors::EngineError;
  if (const int16_t code = Engine().LoadReview(EngineInstance(), fileName.c_str())) {
    ShowMessage("Load Review File Error " + std::to_string(code));
    return kReviewNotLoaded;
  }
  loaded = true;
  return 0;
}

}  // namespace vxkmodel::VxkLib
