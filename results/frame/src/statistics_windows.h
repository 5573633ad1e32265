// The summary statistics, detailed statistics and data windows over the result views: their grids laid out
// and filled from the last statistics pass (the data window from the engine's values), the entries typed
// into them taken to the records and the engine, and their refresh while a run goes on and after it.
#pragma once

#include <cstdint>

namespace vxkrslts {

struct ResultsProgram;
class ResultWindow;

// The list of the summary window: one row per variable (and simulation in the by-simulation layout) with
// its minimum, mean, maximum and target pairs; while no statistics are listed, one row per input function
// with its theoretical minimum, mean and maximum. Without `layOut` (a live update) the headings, hidden
// columns and widths stay, unless a column shows that must hide or the other way round.
void FillSummaryWindow(ResultsProgram& program, ResultWindow& window, bool layOut = true);
// The input function (from 1) of summary list row `row` while the list shows the input functions, else 0.
int32_t SummaryRowFunction(ResultsProgram& program, int32_t row);
// The input function of the summary list's current row (the one the Graph command graphs without results).
int32_t CurrentInputFunction(ResultsProgram& program);
// The detailed grid: one column per variable with every statistic, percentile, filter, scenario and target.
// Without `layOut` the grid is laid out only when it has fewer columns than the variables.
void FillDetailedWindow(ResultsProgram& program, ResultWindow& window, bool layOut = true);
// The data grid: every iteration's value of every output and kept input.
void FillDataWindow(ResultsProgram& program, ResultWindow& window);

// Row 1 of the summary list selected, its first cell current (no other output is chosen by this).
void SelectFirstSummaryRow(ResultsProgram& program);

// Entries typed into the summary list and the detailed grid reach the records and the engine.
void ConnectStatisticsEntries(ResultsProgram& program, ResultWindow& window);

// Fill Down of the summary list: the active cell's target entry into every row of the selected block of
// its column. Fill Right of the detailed grid: the active cell's entry into every column of the selected block
// of its row. Nothing for other windows or selections.
void FillDownSummaryList(ResultsProgram& program);
void FillRightDetailedGrid(ResultsProgram& program);

// Print of a report window: its cells, headings included, as a table in a PDF file (the printer's file when
// one is set up, else a file the user names). False when nothing was printed.
bool PrintReportWindow(ResultsProgram& program, ResultWindow& window);

// The summary and detailed windows that are shown get the statistics of the values so far (during a run)
// or of the run's results. During a run the variables of the shown graph windows, whose statistics panes read
// them, are computed as well when `graphsDrawn` (with neither window shown, by a partial pass of those alone).
void RefreshStatisticsWindows(ResultsProgram& program, bool duringRun, bool graphsDrawn = true);

}  // namespace vxkrslts
