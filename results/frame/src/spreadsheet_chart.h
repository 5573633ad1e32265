// "Graph in Excel": the active graph rebuilt as a native chart of the spreadsheet. The program describes
// the graph in the chart data set and hands it to the chart add-in workbook in the spreadsheet, which
// builds the chart; the data set stays for the graph server's getExcelFormatGraphData.
#pragma once

#include <string_view>

namespace vxkrslts {

struct ResultsProgram;

// The chart add-in workbook: the only workbook whose "createChart" the program runs, whatever name its
// loader answers.
inline constexpr std::string_view kChartAddinWorkbook = "corvgraph.xla";

// Prepares the chart data set of the current graph and, with `callAddin`, runs the chart add-in on it. A
// graph larger than the data set carries is refused with a message; failures of the spreadsheet's side are
// not shown (a missing spreadsheet or add-in, an add-in name not the expected one). True when the data
// set was prepared and, with `callAddin`, the add-in built the chart.
bool ChartSingleGraphInSpreadsheet(ResultsProgram& program, bool callAddin);

}  // namespace vxkrslts
