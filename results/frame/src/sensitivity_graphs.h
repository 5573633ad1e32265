// Sensitivity graphs asked for from the summary window and the result grids: the Graph command with its
// "Sensitivity" dialog in the sensitivity view, both measures of an output at once, and the tornado graphs of
// the outputs selected in a result grid.
#pragma once

#include <cstdint>
#include <vector>

namespace vxkrslts {

struct ResultsProgram;

// The "Sensitivity" dialog, "Select Graph Type:" with "&Regression" and "&Correlation": `measure` (1
// regression, 2 correlation) is the one chosen first and the one taken; false when cancelled.
bool AskSensitivityGraphType(ResultsProgram& program, int16_t& measure);

// Sensitivity graphs of the output of summary list entry `listIndex` (from 1; output by simulation when there
// are several): `graphKind` 1 regression (correlation when fewer than two inputs are significant by it), 2
// correlation, 3 both, a regression graph and a correlation graph. A refusal is told unless `quiet` or both
// graphs are asked for. Returns the index of the last graph made, -1 when none was.
int32_t GraphSensitivityIfSignificant(ResultsProgram& program, int32_t listIndex, int16_t graphKind, bool quiet);

// The Graph command ("&Graph Now..."): in the sensitivity view the tornado graph of the output that the
// sensitivity window ranks, in the measure the "Sensitivity" dialog asks for; otherwise a distribution graph
// of the summary list's variable. A failure goes to the error reporter.
void GraphCommand(ResultsProgram& program);

// The tornado tool of a result grid's pop-up: each selected output's sensitivity graphs in its simulation, in
// the measure of the selected sensitivity column, or for the summary list's rows the measure the sensitivity
// window shows (both graphs when it shows both). Returns the graphs made.
std::vector<int32_t> GraphPopupSelectionTornados(ResultsProgram& program);

}  // namespace vxkrslts
