// The reports that "Reports to Worksheet" writes into the spreadsheet, as tables of cells: the summary list
// and the detailed statistics of the last statistics pass. Numbers go as numbers (the engine's doubles, not
// the windows' rounded texts), so that the sheet computes with them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "vxkrslts/result_records.h"
#include "vxkrslts/stats/grid_layouts.h"
#include "vxkrslts/stats/summary_statistics.h"

namespace vxkrslts {

// The reports a caller may ask for, bit (n - 1) for report n as the report settings number them.
inline constexpr int32_t kSimulationSummaryReport = 1 << 0;
inline constexpr int32_t kDetailedStatisticsReport = 1 << 5;
inline constexpr int32_t kWorksheetReports = kSimulationSummaryReport | kDetailedStatisticsReport;

// Which reports "Reports to Worksheet" writes and where: the last request of the add-in workbook, which carries
// the report settings; the Results menu's command writes the same again.
struct WorksheetReportSettings {
  int32_t reports = kWorksheetReports;
  bool newWorkbook = true;  // else into the active workbook
};

// An empty cell, a number or a text.
using ReportCell = std::variant<std::monostate, double, std::string>;

struct WorksheetReport {
  std::string sheetName;                     // "Simulation Summary", "Detailed Statistics"
  std::vector<std::vector<ReportCell>> rows;  // row by row from A1; every row as long as the first
};

// The summary list as the window shows it: the shown columns' headings over one row per entry; minimum,
// mean, maximum, x1, x2 and x2-x1 as values, p1, p2 and p2-p1 as shares (0 to 1).
WorksheetReport SimulationSummaryReport(const ResultLists& lists, const std::vector<VariableStatistics>& entries,
                                        const SummaryListShape& shape);

// The detailed grid: its row headings down column A and one column per entry (the `columns` of the pass, whose
// texts give the identification, filter, scenario and target rows); the statistics, mode and percentiles as
// values.
WorksheetReport DetailedStatisticsReport(
    const std::vector<VariableStatistics>& entries,
    const std::vector<std::array<std::optional<std::string>, kDetailedRows>>& columns);

// The reports of `reports` (bits above; others are not made here) in their order.
std::vector<WorksheetReport> WorksheetReports(
    int32_t reports, const ResultLists& lists, const std::vector<VariableStatistics>& entries,
    const std::vector<std::array<std::optional<std::string>, kDetailedRows>>& columns, const SummaryListShape& shape);

// A sheet name for `wanted` not among `taken` (compared without case): "Name", else "Name (2)", "Name (3)"...
std::string UnusedSheetName(const std::string& wanted, const std::vector<std::string>& taken);

}  // namespace vxkrslts
