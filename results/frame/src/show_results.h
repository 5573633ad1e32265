// The two commands that other code invokes by pressing the main window's hidden buttons: show the results
// (after a run or after results were loaded) and open a summary graph of the output range of the variable
// selected in the summary statistics window.
#pragma once

namespace vxkrslts {

struct ResultsProgram;

// Show_Results_Icon.
void ShowResults(ResultsProgram& program);
// Summary_Icon: false when it refused (with its message, unless the graph server draws).
bool ShowSummaryGraph(ResultsProgram& program);

}  // namespace vxkrslts
