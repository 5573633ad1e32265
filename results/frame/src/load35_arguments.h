// What Server.Load35File hands back of a read results file: the workbooks to open, the outputs, the input
// functions with their places in the cell formulas, the correlation matrix and the run settings, as the
// 33 arguments after the file name.
#pragma once

#include <vexa/automation/member_table.h>

namespace vxkrslts {

struct ResultsProgram;

inline constexpr std::size_t kLoad35ResultArguments = 33;

// Fills arguments 1 to 33 (argument 0 is the file name).
void FillLoad35Arguments(const ResultsProgram& program, vexa::automation::Arguments& args);

}  // namespace vxkrslts
