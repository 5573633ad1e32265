// The graph commands of the toolbar, the menus and the tree's pop-up: new histograms and cumulative graphs of
// the variables chosen in the tree or the summary list, the type and style of the active graph, and overlays
// of outputs on it.
#pragma once

#include <QObject>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <vxkrslts/graphs/graph_record.h>

#include "selection_dialog.h"

namespace vxkrslts {

class MainWindow;
struct ResultsProgram;

// A new-graph or style tool: the graph type (0 histogram, 1 and 2 cumulative ascending and descending) and
// style code (0 bars, 2 line, 3 fitted curve, 4 area); false for another tool.
struct GraphToolStyle {
  int16_t graphType = 0;
  int styleCode = 0;
};
bool NewGraphTool(const std::string& tool, GraphToolStyle& style);
bool GraphStyleTool(const std::string& tool, GraphToolStyle& style);

// A graph of each variable (outputs from 1, then inputs) in a window of its own, as type and style; the last
// becomes the active window. Refusals are told for a single variable; more than 25 are refused at once.
// Returns the indexes of the graphs made.
std::vector<int32_t> GraphSelectedVariables(ResultsProgram& program, const std::vector<int32_t>& variables,
                                            GraphToolStyle style);
// A variable (outputs from 1, then inputs) in a simulation (from 0).
struct GraphChoice {
  int32_t variable = 0;
  int32_t simulation = 0;
};
// The same for variables each in its own simulation.
std::vector<int32_t> GraphChosenVariables(ResultsProgram& program, const std::vector<GraphChoice>& variables,
                                          GraphToolStyle style);
// The simulations to graph the variables in: the first simulation after a run of one; after a run of several,
// the variable-selection dialog lists each variable in each simulation (the tree's selected nodes, or the
// variables themselves when the first is not among them) for `purpose`; nullopt when it was cancelled.
std::optional<std::vector<GraphChoice>> ChooseSimulations(ResultsProgram& program,
                                                          const std::vector<int32_t>& variables, int16_t purpose);

// A tornado graph of each output among the variables (outputs from 1, then inputs), regression by default and
// correlation when the regression finds fewer than two significant inputs; returns the indexes of the graphs.
std::vector<int32_t> GraphTornadoOfVariables(ResultsProgram& program, const std::vector<int32_t>& variables);

// The current graph as the overlay list reads it.
CurrentGraphChoice CurrentGraphChoiceOf(const graphs::ResultGraphRecord& record);
// The overlay list's choice applied to graph `index`: with one simulation its outputs other than the graph's own
// become the overlays, with several the chosen outputs and simulations are added; over a histogram drawn with
// no line or a spline fit the overlays are drawn as lines of that kind. Nothing for a cancelled list.
void ApplyGraphVariableSelection(ResultsProgram& program, int32_t index, const SelectOutcome& outcome);

class GraphCommands : public QObject {
 public:
  GraphCommands(ResultsProgram& program, MainWindow& window);

  // The variables a new-graph tool acts on: the tree's pop-up variable, else the tree's selection, else the
  // summary list's selected row.
  std::vector<int32_t> chosenVariables() const;
  void toolClicked(const std::string& tool);

 private:
  ResultsProgram& program_;
  MainWindow& window_;
};

}  // namespace vxkrslts
