#include "live_graph_refresh.h"

#include <QMdiArea>
#include <QMdiSubWindow>

#include <algorithm>

#include "graph_fields.h"
#include "graph_window.h"
#include "main_window.h"
#include "result_windows.h"
#include "results_program.h"
#include "tool_states.h"

namespace vxkrslts {
namespace {

constexpr double kCoveredShare = 0.33;
constexpr int16_t kSkipRedraw = -1;

// The live graph windows that a refresh considers (not closed, a caption, shown, not a hidden member of a
// linked set), bottom window first.
std::vector<StackedGraph> StackedCandidates(ResultsProgram& program) {
  GraphWindows& graphs = program.graphWindows();
  std::vector<StackedGraph> stacked;
  for (QMdiSubWindow* frame : program.window().childArea().subWindowList(QMdiArea::StackingOrder)) {
    const auto* window = dynamic_cast<ResultWindow*>(frame);
    if (!window || !window->isGraph() || window->isHidden()) continue;
    const int32_t index = window->graphIndex();
    if (index < 1 || index > graphs.definitions().graphCount()) continue;
    const graphs::ResultGraphRecord& r = graphs.definitions().record(index);
    if (r.isClosed == 1 || r.hiddenInLinkedSet != 0 || window->caption().empty()) continue;
    stacked.push_back({index, frame->geometry()});
  }
  return stacked;
}

// The type and style tools of a distribution graph: the type's name in the type field, the field of the number
// of bins for a histogram only, the graph's style checked and the others not.
void ShowGraphTypeTools(ResultsProgram& program, int32_t graph, int16_t type) {
  static const char* const kTypeNames[] = {"Histogram", "Cuml.Asc", "Cuml.Des"};
  ResultWindowState& state = program.windows;
  vexa::ui::ToolbarModel& tools = program.window().tools();
  // The program's own changes of the fields are no user's choice of a type.
  state.graphToolUpdateInProgress = true;
  tools.setText("ID_GraphTypeDropdown", kTypeNames[type]);
  tools.setEnabled("ID_GraphPoints", type == graphs::kHistogram);
  const char* style = StyleToolOf(GraphDefinition(program, graph), type);
  program.window().deselectGraphTools(style);
  tools.setChecked(style, true);
  state.graphToolUpdateInProgress = false;
}

}  // namespace

std::vector<int32_t> CoveredGraphs(const std::vector<StackedGraph>& stacked) {
  std::vector<int32_t> covered;
  for (std::size_t g = 0; g + 1 < stacked.size(); ++g) {
    const QRect& lower = stacked[g].place;
    const double area = static_cast<double>(lower.width()) * lower.height();
    if (area <= 0) continue;
    for (std::size_t k = g + 1; k < stacked.size(); ++k) {
      const QRect& upper = stacked[k].place;
      const int right = lower.x() + lower.width(), upperRight = upper.x() + upper.width();
      const int bottom = lower.y() + lower.height(), upperBottom = upper.y() + upper.height();
      if (!(upper.x() < right && upperRight > lower.x() && upperBottom > lower.y())) continue;
      const int width = std::min(right, upperRight) - std::max(lower.x(), upper.x());
      const int height = std::min(std::min(bottom, upperBottom) - std::max(lower.y(), upper.y()), lower.height());
      if (width > 0 && width * static_cast<double>(height) / area > kCoveredShare) {
        covered.push_back(stacked[g].index);
        break;
      }
    }
  }
  return covered;
}

bool IsGraphWindowDrawable(ResultsProgram& program, int32_t index) {
  GraphWindows& graphs = program.graphWindows();
  GraphWindow* graph = graphs.window(index);
  ResultWindow* frame = graph ? ChildFrame(*graph) : nullptr;
  if (!frame || index < 1 || index > graphs.definitions().graphCount()) return false;
  const graphs::ResultGraphRecord& r = graphs.definitions().record(index);
  return r.isClosed != 1 && !frame->caption().empty() && !frame->isHidden() && !frame->isMinimized() &&
         r.hiddenInLinkedSet == 0 && r.notShown == 0;
}

void SkipCoveredGraphWindows(ResultsProgram& program) {
  GraphWindows& graphs = program.graphWindows();
  for (const int32_t index : graphs.definitions().liveGraphs())
    graphs.definitions().record(index).notShown = kSkipRedraw;
  const std::vector<StackedGraph> stacked = StackedCandidates(program);
  for (const StackedGraph& candidate : stacked) graphs.definitions().record(candidate.index).notShown = 0;
  for (const int32_t index : CoveredGraphs(stacked)) {
    graphs.definitions().record(index).notShown = kSkipRedraw;
    // Its picture stands as the charting library keeps it: painted again, not computed again.
    vexa::charts::GraphControl& control = graphs.window(index)->control();
    control.server().GSUseView(control.viewId(), 0);
    control.server().GSWinPaint(2);
    graphs.window(index)->chartArea().update();
  }
}

void RefreshGraphWindows(ResultsProgram& program, bool duringRun) {
  GraphWindows& graphs = program.graphWindows();
  QMdiSubWindow* active = program.window().childArea().activeSubWindow();
  if (duringRun) {
    SkipCoveredGraphWindows(program);
  } else {
    for (const int32_t index : graphs.definitions().liveGraphs()) {
      graphs::ResultGraphRecord& r = graphs.definitions().record(index);
      GraphWindow* graph = graphs.window(index);
      ResultWindow* frame = graph ? ChildFrame(*graph) : nullptr;
      r.notShown = frame && !frame->isHidden() && r.isClosed != 1 ? 0 : kSkipRedraw;
      // New results: a tornado takes its bars from the new ranking, not from the run before.
      if (graph && r.graphType == graphs::kSensitivityGraph) graph->control().values.clear();
    }
  }
  int32_t drawnLast = -1;
  for (const int32_t index : graphs.definitions().liveGraphs())
    if (IsGraphWindowDrawable(program, index)) {
      graphs.refreshGraph(index);
      drawnLast = index;
    }
  if (active && program.window().childArea().activeSubWindow() != active)
    program.window().childArea().setActiveSubWindow(active);
  // The toolbar shows the active graph's type and style again. (Drawing a graph sets no tools here, so the
  // graph drawn last does not leave its own on the toolbar either.) During a run, an active graph drawn last has
  // just shown its fields and keeps its tools: the toolbar is not laid out again at every update.
  const auto* frame = dynamic_cast<ResultWindow*>(active);
  if (!frame || !frame->isGraph() || frame->caption().find("Graph") == std::string::npos) return;
  if (duringRun && frame->graphIndex() == drawnLast) return;
  ShowActiveGraphTools(program, frame->graphIndex());
}

void ShowActiveGraphTools(ResultsProgram& program, int32_t graph) {
  GraphWindows& graphs = program.graphWindows();
  if (graph < 1 || graph > graphs.definitions().graphCount()) return;
  graphs.definitions().setCurrentGraph(graph);
  program.windows.currentGraph = graph;
  const int16_t type = graphs.definitions().record(graph).graphType;
  if (type >= graphs::kHistogram && type <= graphs::kCumulativeDescending &&
      static_cast<std::size_t>(graph) < program.windows.graphs.size()) {
    EnableGraphTools(program);
    ShowGraphTypeTools(program, graph, type);
    graphs.graphActivated(graph);
  } else {
    // A summary or tornado graph has no type, style, range or delimiters: none of another graph's stay.
    DisableGraphTools(program);
    EnableCommonGraphTools(program);
  }
}

}  // namespace vxkrslts
