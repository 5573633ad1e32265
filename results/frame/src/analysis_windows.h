// The sensitivity and scenario windows over their analyses: the drop-down lists of the output to rank and of
// the measures or medians shown, the scenario definitions typed into the scenario grid's first row, the
// computation run by the windows' commands, and the tornado graph of an output's ranking in a graph window.
#pragma once

#include <cstdint>

#include <vexa/ui/grid_rules.h>

#include "vxkrslts/stats/scenario_analysis.h"
#include "vxkrslts/stats/sensitivity_analysis.h"
#include "vxkrslts/stats/text_grid.h"

namespace vexa::ui {
class Grid;
}

namespace vxkrslts {

struct ResultsProgram;
class ResultWindow;
class GraphWindow;

// The window's lists above its grid ("Rank Inputs for Output:" and "Display Significant Inputs Using:" of the
// sensitivity window, "Display Groups of Input Values causing Output Scenarios, using:" of the scenario
// window) and the entries of the scenario definitions; nothing for other windows.
void SetUpAnalysisWindow(ResultsProgram& program, ResultWindow& window);

// The Sensitivity command: the sensitivities of the requested output (every output by default) into the
// sensitivity window, ranked for its output list's entry. The window is not shown by this.
void FillSensitivityWindow(ResultsProgram& program, ResultWindow& window);
// Every scenario of every output into the scenario window.
void FillScenarioWindow(ResultsProgram& program, ResultWindow& window);
// The Scenarios command (the window's tool and menu, a scenario definition the user changed): the scenarios
// worked out into their window; a failure goes to the error reporter. False when they were not worked out.
bool ScenariosCommand(ResultsProgram& program);

// New results (a run's end, a filter): the sensitivities and scenarios are computed again when next asked for.
void MarkAnalysesStale(ResultsProgram& program);
// The sensitivity window computed again for the output its list shows.
void RefillSensitivityWindow(ResultsProgram& program, ResultWindow& window);
// New results: the analyses marked stale and the windows that are shown computed again.
void RefreshAnalysisWindows(ResultsProgram& program);
// The analysis shape of the results on show.
AnalysisShape ShapeOfResults(const ResultsProgram& program);
// The output's sensitivities, computed for every output when they are not current.
void EnsureSensitivities(ResultsProgram& program, int32_t output);
// Ranks the sensitivity grid for output list entry `entry` (from 0) and shows it in the window; false when the
// entry's output has no sensitivities.
bool RankSensitivities(ResultsProgram& program, int32_t entry);
// Shows a computed grid in a window's grid: texts, widths and hidden columns.
void ShowTextGrid(const TextGrid& from, vexa::ui::Grid& grid);

// While it lives, the sensitivity grid may be ranked for another output (a graph's pane); at its end the grid is
// ranked again for the entry the window's list showed, so that the window shows what it showed before, with the
// cells the user had selected there.
class KeptSensitivityRanking {
 public:
  explicit KeptSensitivityRanking(ResultsProgram& program);
  ~KeptSensitivityRanking();
  KeptSensitivityRanking(const KeptSensitivityRanking&) = delete;
  KeptSensitivityRanking& operator=(const KeptSensitivityRanking&) = delete;

 private:
  ResultsProgram& program_;
  int32_t entry_;
  int16_t displayMode_, graphMeasure_;
  vexa::ui::GridBlock selection_;
  int32_t columns_ = 0, rows_ = 0;  // the window grid's, with the selection
};

// A new row of the summary window's output list: in its sensitivity view the row's output's sensitivities are
// computed again by regression and the window ranks them; in its scenario view the scenarios are computed
// again; in its statistics view, or with no row current, nothing happens.
void RecalcAllOpenResults(ResultsProgram& program);

// A tornado graph of output `output` (from 1) in simulation `simulation` (from 1) in a new graph window:
// `graphKind` 1 regression (correlation when fewer than two inputs are significant by regression, unless not
// `fallBack`), 2 correlation. Returns the graph's index, -1 when refused (told unless `quiet`).
int32_t OpenTornadoGraph(ResultsProgram& program, int32_t output, int32_t simulation, int16_t graphKind, bool quiet,
                         bool fallBack = true);
// The same in the existing graph window `index` (the graph server's work window 0 among them).
bool ShowTornadoGraph(ResultsProgram& program, int32_t index, int32_t output, int32_t simulation, int16_t graphKind,
                      bool quiet, bool fallBack = true);
// The tornado graph of a graph window drawn again from its definition and the bars its control keeps.
void RedrawTornadoGraph(ResultsProgram& program, GraphWindow& graph);
// The tornado graph of the window made again for a measure (1 regression, 2 correlation); false (and the user
// told) when fewer than two inputs are significant by it.
bool SwitchTornadoMeasure(ResultsProgram& program, GraphWindow& graph, int16_t measure);

}  // namespace vxkrslts
