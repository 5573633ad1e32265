#include "graph_fields.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "main_window.h"
#include "result_views.h"
#include "result_windows.h"
#include "results_program.h"

namespace vxkrslts {
namespace {

constexpr int16_t kXValue = 1, kProbability = 2;

// The current graph's index when a graph window is active, else -1.
int32_t ActiveGraph(ResultsProgram& program) {
  if (ActiveWindowCaption(program).find("Graph") == std::string::npos) return -1;
  const int32_t index = program.windows.currentGraph;
  return index >= 0 && index < static_cast<int32_t>(program.windows.graphs.size()) ? index : -1;
}

// The graph's points or scale recomputed for a changed field (the graph type kept, titles kept).
void Recompute(GraphRecord& graph) { ++graph.recomputations; }

// The number in a scale limit's or the bin count's text as it shows it (blanks and a "%" around it), the
// user's decimal separator taken for the point; false for no number.
bool FieldNumber(const ResultsProgram& program, const std::string& text, double& value) {
  const std::string& separator = program.DecimalSeparator;
  std::string plain = text;
  while (!plain.empty() && plain.back() == ' ') plain.pop_back();
  if (!plain.empty() && plain.back() == '%') plain.pop_back();
  plain.erase(0, std::min(plain.find_first_not_of(' '), plain.size()));
  if (separator.size() == 1 && separator != ".")
    for (char& c : plain)
      if (c == separator[0]) c = '.';
  char* end = nullptr;
  value = std::strtod(plain.c_str(), &end);
  return end != plain.c_str() && *end == '\0';
}

}  // namespace

const char* StyleToolOf(const graphs::ResultGraphRecord& graph, int16_t graphType) {
  // A cumulative curve is a line in the line style only; the bars' and the area's styles fill it.
  const bool line = graph.curveStyle == 2;
  if (graphType == graphs::kCumulativeAscending) return line ? "ID_CumulAscendLine" : "ID_GraphCumulAscendArea";
  if (graphType == graphs::kCumulativeDescending) return line ? "ID_CumulDescendLine" : "ID_GraphCumulDescendArea";
  if (graph.histogramLine == graphs::kSplineFit) return "ID_GraphHistoFitted";
  return graph.curveStyle == 4 ? "ID_GraphArea" : "ID_GraphHisto";
}

namespace {

// A field's text applied to the active graph `index`.
void ApplyField(ResultsProgram& program, const std::string& tool, int32_t index, const std::string& text) {
  GraphRecord* graph = &program.windows.graphs[static_cast<std::size_t>(index)];
  const bool delimiterField = tool == "ID_X1" || tool == "ID_P1" || tool == "ID_X2" || tool == "ID_P2" ||
                              tool == "ID_XMin" || tool == "ID_XMax";
  if (delimiterField) ++graph->trackingResets;
  double number = 0;
  const bool isNumber = FieldNumber(program, text, number);
  if (tool == "ID_X1" || tool == "ID_P1" || tool == "ID_X2" || tool == "ID_P2") {
    // A place typed as users write amounts ("$5", "(23)", "12.5%").
    const std::optional<double> typed = Views(program).texts.entryNumber(text);
    if (!typed) return;
    number = *typed;
    const int delimiter = tool.back() == '1' ? 0 : 1;
    const int16_t kind = tool[3] == 'X' ? kXValue : kProbability;
    if (program.graphWindows().setDelimiterTarget(index, delimiter + 1, number, kind, true)) {
      graph->delimiterKind[delimiter] = kind;
      graphs::ResultGraphRecord& definition = GraphDefinition(program, index);
      if (kind == kXValue)
        (delimiter == 0 ? definition.delimiter1Value : definition.delimiter2Value) = number;
      else
        (delimiter == 0 ? definition.delimiter1Percent : definition.delimiter2Percent) = number;
    }
  } else if (tool == "ID_XMin" || tool == "ID_XMax" || tool == "ID_GraphPoints") {
    Recompute(*graph);
    // The typed range (in axis units) or number of bins replaces the automatic one.
    graphs::ResultGraphRecord& definition = GraphDefinition(program, index);
    const double scale = std::pow(10.0, definition.xScalePower);
    if (isNumber && tool == "ID_XMin") definition.xMin = static_cast<float>(number * scale);
    if (isNumber && tool == "ID_XMax") definition.xMax = static_cast<float>(number * scale);
    if (isNumber && tool == "ID_GraphPoints" && number >= 1 && number <= 200) {
      definition.binCount = static_cast<int16_t>(number);
      definition.autoBins = 0;
    }
    if (isNumber && tool != "ID_GraphPoints") definition.autoScaleX = 0;
    if (isNumber && definition.xMax > definition.xMin) program.graphWindows().redrawGraphWindow(index, true, true);
  }
}

}  // namespace

void updateGraphOnToolbarChange(ResultsProgram& program, const std::string& tool, std::string& lastToolText) {
  const vexa::ui::Tool* field = program.window().tools().tool(tool);
  const int32_t index = ActiveGraph(program);
  if (!field || index < 0 || field->text == lastToolText) return;
  ApplyField(program, tool, index, field->text);
  lastToolText = field->text;
}

void graphComboChanged(ResultsProgram& program, const std::string& tool, std::string& lastToolText) {
  auto& model = program.window().tools();
  const vexa::ui::Tool* combo = model.tool(tool);
  if (!combo) return;
  if (tool == "ID_GraphPoints") {
    if (const int32_t index = ActiveGraph(program); index >= 0) ApplyField(program, tool, index, combo->text);
    lastToolText = combo->text;
  } else if (tool == "ID_GraphTypeDropdown") {
    const int32_t index = ActiveGraph(program);
    if (index < 0) return;
    GraphRecord* graph = &program.windows.graphs[static_cast<std::size_t>(index)];
    int16_t& graphType = GraphDefinition(program, index).graphType;
    const std::string& type = combo->text;
    if (type == "Histogram")
      graphType = graphs::kHistogram;
    else if (type == "Cuml.Asc")
      graphType = graphs::kCumulativeAscending;
    else if (type == "Cuml.Des")
      graphType = graphs::kCumulativeDescending;
    graph->titles[2].clear();
    ScreenUpdateBracket bracket(program.screenLock);
    Recompute(*graph);
    program.graphWindows().redrawGraphWindow(index, true, true);
    const char* checkedTool = StyleToolOf(GraphDefinition(program, index), graphType);
    program.window().deselectGraphTools(checkedTool);
    model.setChecked(checkedTool, true);
  }
}

}  // namespace vxkrslts
