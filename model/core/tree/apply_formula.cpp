// The checks and the write of a new cell formula from the distribution window, and the load of the engine's
// review data from a project file.
#include "compound_library.h"
#include "excel_application.h"
#include "input_definition.h"
#include "messages.h"
#include "vxk_lib.h"

namespace vxkmodel::VxkLib {

// Checks run in order and the first failure's code is returned, so nothing reaches the spreadsheet
// until the reference splits, the formula parses and each distribution in it is understood. The
// one parse is shared by the later steps. A formula of only spaces and tabs skips the formula
// checks but still needs a valid reference. With write false this is a check alone.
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
    // The null test comes first, so having no spreadsheet and a refused write both end in
    // FormulaSyntaxError.
    if (!excel || excel->SetCellFormula(cellReference, written, true) != 0) return errors::FormulaSyntaxError;
  }
  return 0;
}

// loaded is set only on success and is otherwise left as it was. A file without review data also
// returns 0, so the caller must start with false to tell the two apart.
ErrorCode LoadReviewData(const std::filesystem::path& fileName, bool& loaded) {
  if (!Compound().CompoundFileHasVxkLibData) return errors::CompoundLibraryNotLoaded;
  int16_t hasData = 0;
  if (const int16_t code = Compound().CompoundFileHasVxkLibData(fileName.c_str(), &hasData)) return code;
  if (hasData != 1) return 0;
  if (!Engine().LoadReview) return errors::EngineError;
  if (const int16_t code = Engine().LoadReview(EngineInstance(), fileName.c_str())) {
    ShowMessage("Load Review File Error " + std::to_string(code));
    return errors::CouldNotLoadReview;
  }
  loaded = true;
  return 0;
}

}  // namespace vxkmodel::VxkLib
