// The summary window's hidden list of outputs: one row per output (and per simulation when the results are
// listed by simulation). It never shows; its current row is the output that the sensitivity and scenario
// views compute again, and a refill always leaves it on its first row.
#pragma once

#include <cstdint>

namespace vexa::ui {
class Grid;
}

namespace vxkrslts {

struct ResultsProgram;

// The summary window's output list, made hidden at first use.
vexa::ui::Grid& OutputList(ResultsProgram& program);
// Refills the list from the output records, laid out by its texts, with row 1 current and selected. Without
// listed results nothing is written.
void FillResultsList(ResultsProgram& program);
// The output (from 1) and simulation (from 1) of the list's current row; false when no row is current.
bool OutputListSelection(ResultsProgram& program, int32_t& output, int32_t& simulation);
// Makes the row of that output and simulation current, which computes the open sensitivity or scenario view
// again for it (the list is filled first when it is empty).
void ChooseOutputListRow(ResultsProgram& program, int32_t output, int32_t simulation);
// After a pass over every output: row 1 of the list current and selected again, nothing computed.
void ResetOutputListRow(ResultsProgram& program);

}  // namespace vxkrslts
