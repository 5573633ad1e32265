// A distribution's formula arguments and table references evaluated on a worksheet of the spreadsheet: the
// worksheet of the cell a distribution window edits.
#pragma once

#include <string>

#include "evaluation_context.h"

namespace vxkmodel {

class ExcelApplication;

class SheetEvaluation : public EvaluationContext {
 public:
  SheetEvaluation(const ExcelApplication& excel, std::string workbook, std::string sheet)
      : excel_(excel), workbook_(std::move(workbook)), sheet_(std::move(sheet)) {}

  std::optional<double> Evaluate(const std::string& formula) override;
  std::optional<RangeCells> Range(const std::string& reference, int32_t maxCells) override;

 private:
  const ExcelApplication& excel_;
  std::string workbook_;
  std::string sheet_;
};

}  // namespace vxkmodel
