/*
 * Turns toolbar tool names into new graph windows and into changes to the active graph. A click
 * enters at toolClicked, which looks the name up in two tables, gathers variables from a pop-up,
 * the tree or the summary list, and passes variable and simulation pairs to the code that opens
 * one window for each. That code works through the shared display defaults and the
 * serverGraphingActive flag, changing them for the loop and putting them back afterwards.
 * Variables are numbered in one sequence across outputs, inputs and input functions; simulations
 * count from 0 here but from 1 in the selection dialog's result.
 */
#include "graph_commands.h"

#include <QMdiArea>
#include <QMdiSubWindow>

#include <algorithm>
#include <map>
#include <utility>

#include <vexa/ui/toolbar.h>
#include <vexa/ui/tree_view.h>
#include <vexa/ui/windows.h>
#include <vexa/win/message_box.h>

#include "analysis_windows.h"
#include "graph_delimiter_defaults.h"
#include "graph_options_dialog.h"
#include "live_graph_refresh.h"
#include "main_window.h"
#include "result_windows.h"
#include "results_program.h"
#include "selection_dialog.h"
#include "sensitivity_graphs.h"
#include "spreadsheet_chart.h"
#include "tool_states.h"
#include "tree_commands.h"
#include "variable_tree.h"
#include "window_activation.h"

namespace vxkrslts {
namespace {

// The refusal messages spell out 25 as text, so a change here has to be made there too.
constexpr std::size_t kMostGraphsAtOnce = 25;
constexpr int16_t kLineCurveStyle = 2;  // "Line" of the options dialog's curve styles

// Each pair is graph type, then style code. toolClicked tries this table before StyleTools, so a
// name placed in both would open a new graph instead of restyling the active one.
const std::map<std::string, GraphToolStyle>& NewGraphTools() {
  static const std::map<std::string, GraphToolStyle> tools = {{"ID_NewGraphHisto", {0, 0}},
                                                              {"ID_GraphDropdown", {0, 0}},
                                                              {"ID_NewGraphArea", {0, 4}},
                                                              {"ID_NewGraphHistoFitted", {0, 3}},
                                                              {"ID_NewCumulAscendLine", {1, 2}},
                                                              {"ID_NewCumulDescendLine", {2, 2}},
                                                              {"ID_NewGraphCumulAscendArea", {1, 4}},
                                                              {"ID_NewGraphCumulDescendArea", {2, 4}}};
  return tools;
}

// SetGraphTypeTools also reads this table backwards, from style to tool name, so each pair has to
// stay unique or two tools would be checked for one graph.
const std::map<std::string, GraphToolStyle>& StyleTools() {
  static const std::map<std::string, GraphToolStyle> tools = {
      {"ID_GraphHisto", {0, 0}},           {"ID_GraphArea", {0, 4}},        {"ID_GraphHistoFitted", {0, 3}},
      {"ID_CumulAscendLine", {1, 2}},      {"ID_CumulDescendLine", {2, 2}}, {"ID_GraphCumulAscendArea", {1, 4}},
      {"ID_GraphCumulDescendArea", {2, 4}}};
  return tools;
}

// On a miss `style` is left untouched, which lets toolClicked try one table after the other with
// the same variable.
bool Find(const std::map<std::string, GraphToolStyle>& tools, const std::string& tool, GraphToolStyle& style) {
  const auto found = tools.find(tool);
  if (found == tools.end()) return false;
  style = found->second;
  return true;
}

// Variables are numbered outputs first, then inputs, then the input functions of a results file.
bool IsInputFunction(const ResultLists& lists, int32_t variable) {
  // With 3 outputs and 4 inputs, variable 7 is the last input and 8 the first input function.
  return variable > lists.OutputCount + lists.InputCount;
}

void Warn(const ResultsProgram& p, const std::string& text) {
  vexa::win::messageBox(text, p.ProgramTitle, vexa::win::MB_ICONEXCLAMATION | vexa::win::MB_SYSTEMMODAL);
}

// The display defaults that a new graph of this type and style takes.
void SetDefaultStyle(DisplayDefaults& d, GraphToolStyle style) {
  d.DefaultGraphType = style.graphType;
  // The defaults number histogram styles differently from the tool codes: area is 4 as a tool code
  // but 2 here, the fitted curve is 3 in both, and any other code becomes 1, bars. GraphDefaultsOf
  // translates them back, so the two mappings must change together.
  if (style.graphType == 0)
    d.DefaultHistogramStyle = style.styleCode == 4 ? 2 : style.styleCode == 3 ? 3 : 1;
  else
    d.DefaultCumulativeStyle = static_cast<int16_t>(style.styleCode == 4 ? 4 : 2);
}

// The style tool of the graph checked, the others not.
void SetGraphTypeTools(ResultsProgram& p, GraphToolStyle style) {
  // A style without an entry in the table leaves the tools as they were.
  for (const auto& [tool, toolStyle] : StyleTools())
    if (toolStyle.graphType == style.graphType && toolStyle.styleCode == style.styleCode) {
      p.window().deselectGraphTools(tool);
      p.window().tools().setChecked(tool, true);
    }
}

// The graph window active on screen, or null.
ResultWindow* ActiveGraphFrame(ResultsProgram& p) {
  // A result window need not be a graph, and its graph() may be null, so both are tested before a
  // caller uses the graph index.
  ResultWindow* active = ActiveResultWindow(p);
  return active && active->isGraph() && active->graph() ? active : nullptr;
}

}  // namespace

bool NewGraphTool(const std::string& tool, GraphToolStyle& style) { return Find(NewGraphTools(), tool, style); }
bool GraphStyleTool(const std::string& tool, GraphToolStyle& style) { return Find(StyleTools(), tool, style); }

// Nullopt means the user cancelled, while an empty list means nothing was chosen. toolClicked
// stops only for the first; an empty list still goes on to GraphChosenVariables, which can then
// report that there are no results.
std::optional<std::vector<GraphChoice>> ChooseSimulations(ResultsProgram& p, const std::vector<int32_t>& variables,
                                                          int16_t purpose) {
  std::vector<GraphChoice> choices;
  // An input function has no simulations to choose from.
  if (p.SimulationCount <= 1 || variables.empty() ||
      std::all_of(variables.begin(), variables.end(), [&](int32_t v) { return IsInputFunction(p.lists, v); })) {
    // Simulation 0 is the first one, and the only one after a run of one.
    for (const int32_t v : variables) choices.push_back({v, 0});
    return choices;
  }
  // The dialog lists the tree's selected variables: the pop-up's variable is that selection when it is
  // not among them.
  vexa::ui::TreeView& tree = p.window().tree();
  const std::vector<int32_t> selected = SelectedNodeVariables(p);
  // Only the first variable is looked for. With nodes 2 and 3 selected and a pop-up on 5, the
  // tree's selection is replaced by 5; with a pop-up on 3 it stays, and the dialog lists both.
  if (std::find(selected.begin(), selected.end(), variables.front()) == selected.end()) {
    for (const std::string& key : tree.selectedKeys()) tree.setSelected(key, false);
    for (const int32_t v : variables) tree.setSelected(TreeKeyOfVariable(v, p.lists), true);
  }
  if (ShowSelectVariablesDialog(p, purpose, variables.front()).tag == "0") return std::nullopt;
  // The dialog counts simulations from 1, so the pair (3, 2) becomes variable 3 in simulation 1.
  // Pairs with variable 0 or a simulation below 1 are passed over.
  for (const SelectListPair& pair : p.selection.SelectListResult)
    if (pair.variable != 0 && pair.simulation >= 1) choices.push_back({pair.variable, pair.simulation - 1});
  return choices;
}

std::vector<int32_t> GraphSelectedVariables(ResultsProgram& p, const std::vector<int32_t>& variables,
                                            GraphToolStyle style) {
  std::vector<GraphChoice> choices;
  for (const int32_t v : variables) choices.push_back({v, 0});
  return GraphChosenVariables(p, choices, style);
}

// The checks that refuse the whole selection come first and return before any shared state is
// changed, so they have nothing to restore.
std::vector<int32_t> GraphChosenVariables(ResultsProgram& p, const std::vector<GraphChoice>& variables,
                                          GraphToolStyle style) {
  std::vector<int32_t> made;
  const int32_t outputs = p.lists.OutputCount, inputs = p.lists.InputCount;
  // An input function's theoretical curve needs no simulation results.
  const bool onlyFunctions = !variables.empty() && std::all_of(variables.begin(), variables.end(), [&](const auto& c) {
    return IsInputFunction(p.lists, c.variable);
  });
  // An empty list does not count as functions only, although all_of alone would say so; without
  // results it gets this message as well.
  if (p.resultsAvailable == 0 && !onlyFunctions) {
    Warn(p, "No current " + p.ProgramTitle + " results for " + p.lists.ResultsDocumentName + " to graph!");
    return made;
  }
  // The selection is refused as a whole: 25 graphs pass, and with 26 none is made.
  if (variables.size() > kMostGraphsAtOnce) {
    Warn(p, "Too many graphs selected....A maximum of 25 in a single selection!\r");
    return made;
  }
  DisplayDefaults& defaults = p.defaults;
  const DisplayDefaults saved = defaults;
  // Has to come before the windows are created, because new graphs take their style from these
  // defaults; showGraph is handed only the graph type.
  SetDefaultStyle(defaults, style);
  // Refusals of a multiple selection pass silently.
  const int16_t quiet = p.serverGraphingActive;
  // For a single variable the flag keeps the value it came with, so a refusal is told or not as
  // the caller had arranged.
  if (variables.size() > 1) p.serverGraphingActive = 1;
  GraphWindows& graphs = p.graphWindows();
  // Element 0 is unused, so a vector of 4 holds the functions 1 to 3.
  const int32_t functions = static_cast<int32_t>(p.lists.inputFunctions.size()) - 1;
  for (const auto [v, simulation] : variables) {
    // Numbers outside the three groups are skipped without a message and do not end the loop.
    if (v < 1 || v > outputs + inputs + functions) continue;
    const int16_t kind = v <= outputs            ? graphs::kOutputVariable
                         : v <= outputs + inputs ? graphs::kInputVariable
                                                 : graphs::kInputFunction;
    // Outputs and functions count from 1 within their group, inputs from 0. With 3 outputs and 4
    // inputs, variable 2 is output 2, variable 5 is input 1 and variable 8 is function 1.
    const int32_t number = kind == graphs::kOutputVariable  ? v
                           : kind == graphs::kInputVariable ? v - outputs - 1
                                                            : v - outputs - inputs;
    const int32_t index = graphs.createGraphWindow(-1);
    if (!graphs.showGraph(index, kind, number, simulation, style.graphType)) {
      // A refused set-up gives its slot back.
      graphs.unloadGraphWindow(index);
      continue;
    }
    graphs.definitions().commitGraph(index);
    // Reached only after showGraph has succeeded, so the result lists no index whose window was
    // unloaded.
    made.push_back(index);
    ResultWindow* frame = ChildFrame(*graphs.window(index));
    // Each new window is activated in turn, which leaves the last one active; the toolbar update
    // after the loop relies on that when it takes made.back().
    p.window().childArea().setActiveSubWindow(frame);
    PushWindowActivation(p, frame, true);
  }
  // The loop skips refusals with continue and never returns, so the flag and the defaults are put
  // back even when no graph was made. A return added inside it would have to restore them first.
  p.serverGraphingActive = quiet;
  // Only the three fields that SetDefaultStyle can write are restored, not the whole saved copy,
  // so other changes made to the defaults in the meantime stay.
  defaults.DefaultGraphType = saved.DefaultGraphType;
  defaults.DefaultHistogramStyle = saved.DefaultHistogramStyle;
  defaults.DefaultCumulativeStyle = saved.DefaultCumulativeStyle;
  if (!made.empty()) {
    p.windows.activeWindowIsGraph = true;
    // The toolbar shows the graph made last, the active one: its type, range and delimiters, and the style chosen.
    ShowActiveGraphTools(p, made.back());
    SetGraphTypeTools(p, style);
    RebuildWindowMenu(p);
  }
  return made;
}

// Inputs and input functions among the variables are dropped silently, and a negative index from
// OpenTornadoGraph is left out of the result.
std::vector<int32_t> GraphTornadoOfVariables(ResultsProgram& p, const std::vector<int32_t>& variables) {
  std::vector<int32_t> made;
  if (p.resultsAvailable == 0) {
    Warn(p, "No current " + p.ProgramTitle + " results for " + p.lists.ResultsDocumentName + " to graph!");
    return made;
  }
  std::vector<int32_t> outputs;
  for (const int32_t v : variables)
    if (v >= 1 && v <= p.lists.OutputCount) outputs.push_back(v);
  // The limit applies after the filter, so 20 outputs selected together with 10 inputs still pass.
  if (outputs.size() > kMostGraphsAtOnce) {
    Warn(p, "Too many graphs selected....A maximum of 25 in a single selection!\r");
    return made;
  }
  // Refusals of a multiple selection pass silently.
  for (const int32_t output : outputs)
    if (const int32_t index = OpenTornadoGraph(p, output, 1, 1, outputs.size() > 1); index >= 0) made.push_back(index);
  return made;
}

CurrentGraphChoice CurrentGraphChoiceOf(const graphs::ResultGraphRecord& r) {
  CurrentGraphChoice choice;
  // Input functions count as inputs here, since anything but an output does.
  choice.ofInput = r.variableKind != graphs::kOutputVariable;
  // A graph with overlays keeps its own variable in variableIndex, one without in variableNumber.
  // ApplyGraphVariableSelection reads the record by the same rule.
  choice.variable = r.overlayCount > 0 ? r.variableIndex : r.variableNumber;
  choice.simulation = r.simIndex;
  // Overlay entries are used from 1, so the last valid one is kMaxOverlays itself.
  for (int j = 1; j <= r.overlayCount && j <= graphs::kMaxOverlays; ++j)
    choice.overlays.push_back({r.overlays[j].kind, r.overlays[j].variableIndex, r.overlays[j].simIndex});
  return choice;
}

// Collects the wanted output and simulation pairs, adds those not yet on the graph, then matches
// the overlays' line style to the histogram. The graph's own curve stays even when the list no
// longer has it chosen.
void ApplyGraphVariableSelection(ResultsProgram& p, int32_t index, const SelectOutcome& outcome) {
  if (outcome.tag == "0") return;
  GraphWindows& graphs = p.graphWindows();
  graphs::ResultGraphRecord& r = graphs.definitions().record(index);
  const int32_t simulations = std::max(1, p.SimulationCount);
  std::vector<std::pair<int32_t, int32_t>> wanted;  // output from 1, simulation from 0
  // With several simulations the choice only adds curves; overlays already on the graph remain.
  if (simulations > 1) {
    for (const SelectListPair& pair : p.selection.SelectListResult)
      if (pair.variable >= 1 && pair.variable <= p.lists.OutputCount && pair.simulation >= 1)
        wanted.emplace_back(pair.variable, pair.simulation - 1);
  } else {
    // With one simulation the list's choice is the whole set of curves.
    if (r.overlayCount > 0) r.variableNumber = r.variableIndex;
    // The own variable is copied back to variableNumber first, because `shown` reads that field
    // once the count is 0. A graph of output 2 overlaid with 3, given the choice 2 and 5, ends
    // with 2 and 5.
    r.overlayCount = 0;
    // The list's entry 0 stands for output 1.
    for (std::size_t k = 0; k < outcome.list.chosen.size(); ++k)
      if (outcome.list.chosen[k]) wanted.emplace_back(static_cast<int32_t>(k) + 1, 0);
  }
  // Looks at the record anew for each pair, so overlays it has gained by then count as shown too.
  const auto shown = [&](int32_t output, int32_t simulation) {
    const int32_t own = r.overlayCount > 0 ? r.variableIndex : r.variableNumber;
    if (own == output && r.simIndex == simulation) return true;
    for (int j = 1; j <= r.overlayCount; ++j)
      if (r.overlays[j].variableIndex == output && r.overlays[j].simIndex == simulation) return true;
    return false;
  };
  for (const auto& [output, simulation] : wanted)
    if (!shown(output, simulation)) graphs.addOverlay(index, output, simulation);
  // Over a histogram the overlays are lines, plain or spline fitted as the histogram's own line, so that the
  // graph's bars stay in sight.
  if (r.graphType == graphs::kHistogram && (r.histogramLine == 1 || r.histogramLine == 3)) {
    // Covers the overlays that were there before as well as those just added.
    for (int j = 1; j <= r.overlayCount; ++j) {
      r.overlays[j].curveStyle = kLineCurveStyle;
      r.overlays[j].histogramLine = r.histogramLine;
    }
    // The styles change after the overlays went in, so the graph is drawn once more to show them.
    graphs.redrawGraphWindow(index, true, true);
  }
}

namespace {

// The rows or columns a result grid's pop-up collected, each in its own simulation.
std::vector<GraphChoice> PopupSelectionChoices(const ResultsProgram& p) {
  // Inputs are numbered within their own group, so the output count is added: with 3 outputs,
  // input 2 becomes variable 5. Simulations 0 and 1 both give the first one, and 3 gives 2.
  std::vector<GraphChoice> choices;
  for (const SelectedVariable& entry : p.windows.selectedVariables)
    choices.push_back(
        {entry.isOutput ? entry.variable : p.lists.OutputCount + entry.variable, std::max(1, entry.simulation) - 1});
  return choices;
}

}  // namespace

GraphCommands::GraphCommands(ResultsProgram& program, MainWindow& window) : program_(program), window_(window) {
  // With `this` as the context object, Qt drops the connection when this object is destroyed, so
  // the lambda cannot run on a dead one.
  connect(&window_.toolbar(), &vexa::ui::Toolbar::toolClicked, this,
          [this](const QString& tool) { toolClicked(tool.toStdString()); });
}

std::vector<int32_t> GraphCommands::chosenVariables() const {
  const VariableSelection& selection = program_.selection;
  // The pop-up's variable wins over the selection only while the flag is set and the number is
  // positive; toolClicked clears both after each command it handles.
  if (selection.useTreeVariable && selection.selectedTreeVariable > 0) return {selection.selectedTreeVariable};
  std::vector<int32_t> variables = SelectedNodeVariables(program_);
  // Nodes that stand for no variable must go before the emptiness test, or they would keep the
  // summary list's row from being used.
  std::erase_if(variables, [](int32_t v) { return v <= 0; });
  if (variables.empty() && program_.windows.summarySelectedVariable > 0)
    variables.push_back(program_.windows.summarySelectedVariable);
  return variables;
}

void GraphCommands::toolClicked(const std::string& tool) {
  ResultsProgram& p = program_;
  if (p.windows.toolEventsDropped()) return;
  GraphToolStyle style;
  if (NewGraphTool(tool, style)) {
    // The toolbar's drop-down graphs the selection, never a variable the tree's pop-up chose earlier.
    if (tool == "ID_GraphDropdown") window_.treeCommands().resetTreePopupStatus();
    // The exchange empties the marker whether or not it matches, so a pop-up's collected rows
    // serve one click at most; another new-graph tool discards them and works from the tree or the
    // summary list.
    if (std::exchange(p.windows.popupSelectionTool, {}) == tool)
      GraphChosenVariables(p, PopupSelectionChoices(p), style);
    else if (const auto choices = ChooseSimulations(p, chosenVariables(), style.graphType))
      GraphChosenVariables(p, *choices, style);
  } else if (GraphStyleTool(tool, style)) {
    // The active graph changes its type and style.
    if (ResultWindow* frame = ActiveGraphFrame(p)) {
      p.graphWindows().changeGraphType(frame->graphIndex(), style.graphType, style.styleCode);
      SetGraphTypeTools(p, style);
    }
  } else if (tool == "ID_GraphTornado" || tool == "ID_NewGraphTornado") {
    // Takes the marker in the same way, so a tornado click also uses up a selection collected for
    // another tool.
    if (std::exchange(p.windows.popupSelectionTool, {}) == tool)
      GraphPopupSelectionTornados(p);
    else
      GraphTornadoOfVariables(p, chosenVariables());
  } else if (tool == "ID_GraphFormat" || tool == "ID_GraphOptions") {
    if (ResultWindow* frame = ActiveGraphFrame(p)) ShowGraphOptionsDialog(p, frame->graphIndex(), &window_);
  } else if (tool == "ID_DelimiterDefaults") {
    ShowDelimiterDefaultsDialog(p, &window_);
  } else if (tool == "ID_AddOverlay") {
    if (ResultWindow* frame = ActiveGraphFrame(p)) {
      // The graph's present curves go to the selection list, which needs them to show what is
      // already drawn.
      const CurrentGraphChoice graph = CurrentGraphChoiceOf(GraphDefinition(p, frame->graphIndex()));
      ApplyGraphVariableSelection(p, frame->graphIndex(),
                                  PreselectTreeVariables(p, p.selection.selectedTreeVariable, &graph));
    }
  } else if (tool == "ID_GraphInXL") {
    if (ResultWindow* frame = ActiveGraphFrame(p)) {
      // The charting call is given no index, so the active graph has to be made the current one
      // first.
      p.graphWindows().definitions().setCurrentGraph(frame->graphIndex());
      ChartSingleGraphInSpreadsheet(p, true);
    }
  } else {
    // A tool not handled here returns before the reset, leaving the pop-up's variable in place.
    return;
  }
  // The pop-up's variable holds for one command only. It is cleared after a cancelled dialog too,
  // so the next toolbar click starts from the tree's selection.
  p.selection.useTreeVariable = false;
  p.selection.selectedTreeVariable = 0;
}

}  // namespace vxkrslts
