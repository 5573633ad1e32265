// The result windows around a run: the data, sensitivity and scenario windows that showed the last results
// are hidden at the run start and come back after it, graph windows keep only their statistics and
// sensitivity tabs while the run lasts, the after-run display resets the windows' state, and a new model
// clears every result window.
#pragma once

namespace vxkrslts {

struct ResultsProgram;

void PrepareResultWindowsForRun(ResultsProgram& program);
void HideReportWindowsForRun(ResultsProgram& program);
void EnableGraphStatsTabsAfterRun(ResultsProgram& program);
void ReopenReportWindowsAfterRun(ResultsProgram& program);
void FinishResultsDisplay(ResultsProgram& program);
// Every result window closed or hidden, its state cleared. `forgetGraphs` (a new model): the graph definitions
// go with their windows; otherwise (all results cleared) they stay, closed.
void ClearResultWindows(ResultsProgram& program, bool forgetGraphs = true);
// A run of a changed model clears the result windows: when that closes a graph or a report window the user made,
// the user is told first.
void ClearResultWindowsOfChangedModel(ResultsProgram& program);
// No report window shows the current results.
void ClearWindowUpdateFlags(ResultsProgram& program);
// The summary window shown at the start of a real-time run when no result window is active.
void ShowSummaryWindowForLiveRun(ResultsProgram& program);

}  // namespace vxkrslts
