// The output function VexaOutput(name, range name, position) of a cell formula taken apart and built back, and
// the wrapping of a formula in a new output function.
#pragma once

#include <cstdint>
#include <string>

#include "error_codes.h"
#include "sheet_context.h"

namespace vxkmodel {

class FormulaParse;

class OutputDefinition {
 public:
  // The no-value marker, a text, or "=" and a reference or expression.
  std::string Name = "\t";
  // Empty when the output belongs to no range.
  std::string RangeName;
  int32_t RangePosition = 0;

  void SetExcelEvaluationContext(SheetContext context) { context_ = std::move(context); }
  std::string ResolvedName() const;
  std::string ResolvedRangeName() const;

  // From the output function that starts at StartPos (1-based). 0 or -4507.
  ErrorCode ParseVexaFormula(const std::string& funcStr, int StartPos, const FormulaParse* parse = nullptr);
  // Unchanged since the parse (which reads the user's syntax), the parsed text itself. Always 0.
  ErrorCode GetAtVexaFunctionString(std::string& text, bool inCurrentUsersLocale) const;

 private:
  SheetContext context_;
  std::string parsedText_;
  std::string parsedName_, parsedRangeName_;
  int32_t parsedPosition_ = 0;
  bool parsed_ = false;
};

namespace AddOutput {
// Puts "VexaOutput(...)" in front of the formula; a position of -1 writes no range. 0, -4507 or -4609 (the
// formula has an output function already; it is left as it was).
ErrorCode WrapInOutputFunction(std::string& formula, const std::string& name, const std::string& rangeName,
                               int32_t position, bool inCurrentUsersLocale);
}  // namespace AddOutput

}  // namespace vxkmodel
