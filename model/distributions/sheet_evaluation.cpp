/*
 * Answers a distribution's formulas and references through the spreadsheet, relative to one
 * workbook and sheet. Whatever cannot be resolved or read as a value comes back as nullopt.
 */
#include "sheet_evaluation.h"

#include "excel_application.h"
#include "fit_link_adapter.h"
#include "number_text.h"

namespace vxkmodel {

std::optional<double> SheetEvaluation::Evaluate(const std::string& formula) {
  const std::optional<std::string> text = excel_.Evaluate(workbook_, sheet_, formula);
  double value = 0;
  // A cell text of "N/A" still counts as a value here, the special 1.01E+300.
  if (!text || !TextToDouble(*text, value)) return std::nullopt;
  return value;
}

std::optional<RangeCells> SheetEvaluation::Range(const std::string& reference, int32_t maxCells) {
  if (!excel_.OLEReference()) return std::nullopt;
  ExcelLinkWorkbook book(excel_.OLEReference());
  const std::string cells = !reference.empty() && reference.front() == '=' ? reference.substr(1) : reference;
  const std::optional<LinkWorkbook::Range> range = book.Resolve(workbook_, sheet_, cells);
  if (!range) return std::nullopt;
  RangeCells read{range->rows, range->columns, range->texts};
  // Only the texts are cut; rows and columns keep the full size. A negative maxCells means no
  // limit.
  if (maxCells >= 0 && read.texts.size() > static_cast<std::size_t>(maxCells)) read.texts.resize(static_cast<std::size_t>(maxCells));
  return read;
}

}  // namespace vxkmodel
