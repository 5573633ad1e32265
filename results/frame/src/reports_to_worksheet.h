// "Reports to Worksheet": the reports the report settings select, each written into a new sheet of the
// spreadsheet, in a new workbook or in the active one.
#pragma once

#include "vxkrslts/stats/worksheet_reports.h"

namespace vxkrslts {

struct ResultsProgram;

// Writes the reports of `settings.reports` (bit n - 1 for report n; the summary and the detailed statistics
// when it selects none) from the last statistics pass (a pass is made when none was). False, after a message,
// when there are no results, no spreadsheet or the spreadsheet refused a write.
bool RunReportsToWorksheet(ResultsProgram& program, const WorksheetReportSettings& settings);

}  // namespace vxkrslts
