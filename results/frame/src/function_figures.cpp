/*
 * Builds the text cells that describe an input function in two places, a column of 22 rows for the
 * statistics pane and a row of 15 cells for the summary list. Both start from empty strings and
 * fill the cells that apply, passing numbers through Figure so that they read alike.
 */
#include "function_figures.h"

#include <algorithm>
#include <cmath>

namespace vxkrslts {
namespace {

constexpr double kNotAvailable = 1e300;

std::string Figure(double value, const NumberTexts& texts) {
  // A moment the distribution does not have reads as the engine's error marker does.
  if (!(std::abs(value) < kNotAvailable)) return "Error!";
  return texts.errorMarkerText(texts.singleText(static_cast<float>(value)));
}

}  // namespace

int32_t FunctionCount(const ResultLists& lists) {
  // Element 0 of the list is not counted, so a size of 4 gives 3; an empty list gives 0, not -1.
  return std::max<int32_t>(0, static_cast<int32_t>(lists.inputFunctions.size()) - 1);
}

std::pair<std::string, std::string> FunctionBookAndSheet(const InputFunctionRecord& f) {
  const std::size_t close = f.workbookFile.find(']');
  // "[Book1.xls]Sheet1" splits into "Book1.xls" and "Sheet1"; with no closing bracket the whole
  // text is taken as the sheet.
  if (!f.workbookFile.starts_with('[') || close == std::string::npos) return {std::string(), f.workbookFile};
  return {f.workbookFile.substr(1, close - 1), f.workbookFile.substr(close + 1)};
}

std::array<std::string, 22> FunctionPaneColumn(const InputFunctionRecord& f, const graphs::TheoreticalStatistics* s,
                                               const NumberTexts& texts) {
  std::array<std::string, 22> rows;
  rows[0] = f.inputName;
  rows[1] = f.inputCell;
  if (!s) return rows;
  const std::pair<int, double> figures[] = {{2, s->minimum},  {3, s->mean},     {4, s->maximum},
                                            {5, s->standardDeviation},          {6, s->variance},
                                            {7, s->skewness}, {8, s->kurtosis}, {16, s->percentiles.front()},
                                            {17, s->percentiles.back()}};
  for (const auto& [row, value] : figures) rows[static_cast<std::size_t>(row)] = Figure(value, texts);
  return rows;
}

std::array<std::string, 15> FunctionSummaryRow(int32_t number, const InputFunctionRecord& f,
                                               const NumberTexts& texts) {
  std::array<std::string, 15> row;
  // 9999 reads "Function 9999" and 10000 reads "Fn. 10000".
  row[0] = (number > 9999 ? "Fn. " : "Function ") + std::to_string(number);
  const auto [book, sheet] = FunctionBookAndSheet(f);
  row[1] = f.inputName.empty() ? f.functionText : f.inputName + " " + f.functionText;
  row[2] = book;
  row[3] = sheet;
  row[4] = f.inputCell;
  // One nonzero figure is enough to show the three, so a minimum of 0 with a mean of 5 still
  // appears.
  if (f.theoMin != 0 || f.theoMean != 0 || f.theoMax != 0) {
    row[6] = Figure(f.theoMin, texts);
    row[7] = Figure(f.theoMean, texts);
    row[8] = Figure(f.theoMax, texts);
  }
  return row;
}

}  // namespace vxkrslts
