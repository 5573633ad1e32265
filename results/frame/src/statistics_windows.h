// The summary statistics, detailed statistics and data windows over the result views: their grids laid out
// and filled from the last statistics pass (the data window from the engine's values), the entries typed
// into them taken to the records and the engine, and their refresh while a run goes on and after it.
#pragma once

#include <cstdint>

#include <vexa/ui/grid_rules.h>

namespace vxkrslts {

struct ResultsProgram;
class ResultWindow;
enum ResultWindowKind : int16_t;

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

// Fill Down of the summary list: the target entry of the selected block's first cell into every row of the
// block, which lies in one target column. Fill Right of the detailed grid: the entry of the block's first cell
// into every column of the block, which lies in one entry row. Nothing for other windows or selections, nor in
// cells kept from the user's typing.
void FillDownSummaryList(ResultsProgram& program);
void FillRightDetailedGrid(ResultsProgram& program);
// The tools Fill Down and Fill Right follow a block the user selected in a report window of `kind`: each is on
// only where it would act.
void FollowBlockSelection(ResultsProgram& program, ResultWindowKind kind, const vexa::ui::GridBlock& block);
// The cell of the summary list or detailed grid got its text otherwise than by typing (a paste): it is taken
// as a typed entry. True when it was taken; false for the other windows.
bool EditStatisticsEntry(ResultsProgram& program, ResultWindow& window, int32_t col, int32_t row);

// Print of a report window: its cells, headings included, as a table in a PDF file (the printer's file when
// one is set up, else a file the user names). False when nothing was printed.
bool PrintReportWindow(ResultsProgram& program, ResultWindow& window);

// The summary and detailed windows that are shown get the statistics of the values so far (during a run)
// or of the run's results. During a run the variables of the shown graph windows, whose statistics panes read
// them, are computed as well when `graphsDrawn` (with neither window shown, by a partial pass of those alone).
void RefreshStatisticsWindows(ResultsProgram& program, bool duringRun, bool graphsDrawn = true);

}  // namespace vxkrslts
