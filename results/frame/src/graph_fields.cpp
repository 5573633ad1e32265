#include "graph_fields.h"

#include <cstdlib>

#include "main_window.h"
#include "result_windows.h"
#include "results_program.h"

namespace vxkrslts {
namespace {

constexpr int16_t kXValue = 1, kProbability = 2;

// The active graph's record when a graph window is active.
GraphRecord* ActiveGraph(ResultsProgram& program) {
  if (ActiveWindowCaption(program).find("Graph") == std::string::npos) return nullptr;
  ResultWindowState& state = program.windows;
  const int32_t index = state.currentGraph;
  return index >= 0 && index < static_cast<int32_t>(state.graphs.size()) ? &state.graphs[index] : nullptr;
}

// The number in a field's text, the user's decimal separator taken for the point; false for no number.
bool FieldNumber(const ResultsProgram& program, const std::string& text, double& value) {
  const std::string& separator = program.DecimalSeparator;
  std::string plain = text;
  if (separator.size() == 1 && separator != ".")
    for (char& c : plain)
      if (c == separator[0]) c = '.';
  char* end = nullptr;
  value = std::strtod(plain.c_str(), &end);
  return end != plain.c_str() && *end == '\0';
}

// The style tool that shows the graph's type and style.
const char* StyleToolOf(const GraphRecord& graph) {
  const bool area = graph.cumulativeStyle == 4;
  if (graph.graphType == 1) return area ? "ID_GraphCumulAscendArea" : "ID_CumulAscendLine";
  if (graph.graphType == 2) return area ? "ID_GraphCumulDescendArea" : "ID_CumulDescendLine";
  if (graph.histogramStyle == 2) return "ID_GraphArea";
  return graph.histogramStyle == 3 ? "ID_GraphHistoFitted" : "ID_GraphHisto";
}

// The graph's points or scale recomputed for a changed field (the graph type kept, titles kept).
void Recompute(GraphRecord& graph) { ++graph.recomputations; }

}  // namespace

void updateGraphOnToolbarChange(ResultsProgram& program, const std::string& tool, std::string& lastToolText) {
  const vexa::ui::Tool* field = program.window().tools().tool(tool);
  GraphRecord* graph = ActiveGraph(program);
  if (!field || !graph || field->text == lastToolText) return;
  const bool delimiterField = tool == "ID_X1" || tool == "ID_P1" || tool == "ID_X2" || tool == "ID_P2" ||
                              tool == "ID_XMin" || tool == "ID_XMax";
  if (delimiterField) ++graph->trackingResets;
  double number = 0;
  const bool isNumber = FieldNumber(program, field->text, number);
  if (isNumber && (tool == "ID_X1" || tool == "ID_P1" || tool == "ID_X2" || tool == "ID_P2")) {
    const int delimiter = tool.back() == '1' ? 0 : 1;
    graph->delimiterValue[delimiter] = number;
    graph->delimiterKind[delimiter] = tool[3] == 'X' ? kXValue : kProbability;
  } else if (tool == "ID_XMin" || tool == "ID_XMax" || tool == "ID_GraphPoints") {
    Recompute(*graph);
  }
  lastToolText = field->text;
}

void graphComboChanged(ResultsProgram& program, const std::string& tool, std::string& lastToolText) {
  auto& model = program.window().tools();
  const vexa::ui::Tool* combo = model.tool(tool);
  if (!combo) return;
  if (tool == "ID_GraphPoints") {
    if (GraphRecord* graph = ActiveGraph(program)) Recompute(*graph);
    lastToolText = combo->text;
  } else if (tool == "ID_GraphTypeDropdown") {
    GraphRecord* graph = ActiveGraph(program);
    if (!graph) return;
    const std::string& type = combo->text;
    graph->graphType = type == "Histogram" ? 0 : type == "Cuml.Asc" ? 1 : type == "Cuml.Des" ? 2 : graph->graphType;
    graph->titles[2].clear();
    ScreenUpdateBracket bracket(program.screenLock);
    Recompute(*graph);
    const char* checkedTool = StyleToolOf(*graph);
    program.window().deselectGraphTools(checkedTool);
    model.setChecked(checkedTool, true);
  }
}

}  // namespace vxkrslts
