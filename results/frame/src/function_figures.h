// What the result windows show of an input function: its theoretical figures in the summary list (a row after
// the inputs) and in the statistics pane of its graph window, written as the statistics of simulated values are.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include <vxkrslts/graphs/theoretical_curve.h>
#include <vxkrslts/stats/number_text.h>

#include "vxkrslts/result_records.h"

namespace vxkrslts {

// The statistics pane's rows 0 to 21: name, cell, minimum, mean, maximum, standard deviation, variance,
// skewness, kurtosis, then the 5th and 95th percentiles in rows 16 and 17. The mode, the delimiter rows and the
// rows of errors and filters, which a theoretical distribution does not have, stay empty; so does every figure
// without `figures` (a function that cannot be evaluated).
std::array<std::string, 22> FunctionPaneColumn(const InputFunctionRecord& function,
                                               const graphs::TheoreticalStatistics* figures, const NumberTexts& texts);

// The summary list's row of input function `number` (from 1): its heading, name and function, workbook, sheet
// and cell, and the theoretical minimum, mean and maximum kept in its record (empty while they are all 0, not
// worked out); no simulation and no targets.
std::array<std::string, 15> FunctionSummaryRow(int32_t number, const InputFunctionRecord& function,
                                               const NumberTexts& texts);

// The number of input functions the records hold.
int32_t FunctionCount(const ResultLists& lists);

// The book and the sheet of a function's "[Book]Sheet" reference (the book empty without brackets).
std::pair<std::string, std::string> FunctionBookAndSheet(const InputFunctionRecord& function);

}  // namespace vxkrslts
