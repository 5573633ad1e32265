// The reports that "Reports to Worksheet" writes into the spreadsheet, as tables of cells: the summary list
// and the detailed statistics of the last statistics pass, the data of the outputs and of the inputs, and the
// sensitivity and scenario grids. Numbers go as numbers (the engine's doubles where the windows round them),
// so that the sheet computes with them. The graph reports and the template sheet are made in the
// spreadsheet itself and have no table here.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "vxkrslts/result_records.h"
#include "vxkrslts/stats/grid_layouts.h"
#include "vxkrslts/stats/number_text.h"
#include "vxkrslts/stats/summary_statistics.h"
#include "vxkrslts/stats/text_grid.h"

namespace vxkrslts {

// The reports a caller may ask for, bit (n - 1) for report n as the report settings number them.
inline constexpr int32_t kSimulationSummaryReport = 1 << 0;
inline constexpr int32_t kOutputDataReport = 1 << 1;
inline constexpr int32_t kInputDataReport = 1 << 2;
inline constexpr int32_t kSensitivitiesReport = 1 << 3;
inline constexpr int32_t kScenariosReport = 1 << 4;
inline constexpr int32_t kDetailedStatisticsReport = 1 << 5;
inline constexpr int32_t kSummaryGraphsReport = 1 << 6;
inline constexpr int32_t kOutputGraphsReport = 1 << 7;
inline constexpr int32_t kInputGraphsReport = 1 << 8;
inline constexpr int32_t kTornadoGraphsReport = 1 << 9;
inline constexpr int32_t kTemplateSheetReport = 1 << 10;
inline constexpr int32_t kWorksheetReports = (1 << 11) - 1;
inline constexpr int32_t kTableReports = kSimulationSummaryReport | kOutputDataReport | kInputDataReport |
                                         kSensitivitiesReport | kScenariosReport | kDetailedStatisticsReport;
inline constexpr int32_t kGraphReports =
    kSummaryGraphsReport | kOutputGraphsReport | kInputGraphsReport | kTornadoGraphsReport;

// Which reports "Reports to Worksheet" writes and where: the last request of the add-in workbook, which carries
// the report settings; the Results menu's command writes the same again.
struct WorksheetReportSettings {
  int32_t reports = kSimulationSummaryReport | kDetailedStatisticsReport;
  bool newWorkbook = true;                 // else into the active workbook
  std::string templateSheet = "myTemplate";  // the sheet that report 11 copies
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

// One column of a data report: the data window's four heading texts over the variable's values by iteration.
struct DataReportColumn {
  std::array<std::string, 4> headings;
  std::vector<double> values;
};

// The data window's layout for one kind of variable ("Output Data", "Input Data"): its row headings down
// column A (four heading rows, then the iteration labels), one column per variable; the engine's error
// marker reads "Error!" and a filtered value "Filtered".
WorksheetReport DataReport(const std::string& sheetName, const std::vector<std::string>& rowHeadings,
                           const std::vector<DataReportColumn>& columns);

// A result grid as its window shows it ("Sensitivities", "Scenarios"): every row, the columns that are not
// hidden; a cell that reads as a number by `texts` goes as that number, a percentage as its share (0 to 1).
WorksheetReport GridReport(const std::string& sheetName, const TextGrid& grid, const NumberTexts& texts);

// A sheet name for `wanted` not among `taken` (compared without case): "Name", else "Name (2)", "Name (3)"...
std::string UnusedSheetName(const std::string& wanted, const std::vector<std::string>& taken);

}  // namespace vxkrslts
