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
    }
  }
  int32_t last = -1;
  for (const int32_t index : graphs.definitions().liveGraphs()) {
    if (!IsGraphWindowDrawable(program, index)) continue;
    graphs.redrawGraphWindow(index, true, true);
    last = index;
  }
  if (active && program.window().childArea().activeSubWindow() != active)
    program.window().childArea().setActiveSubWindow(active);
  // The toolbar shows the active graph's type and style, unless the graph drawn last (which set them) is it.
  const auto* frame = dynamic_cast<ResultWindow*>(active);
  if (!frame || !frame->isGraph() || frame->caption().find("Graph") == std::string::npos) return;
  const int32_t current = frame->graphIndex();
  graphs.definitions().setCurrentGraph(current);
  program.windows.currentGraph = current;
  if (current == last) return;
  const int16_t type = graphs.definitions().record(current).graphType;
  if (type <= graphs::kCumulativeDescending && static_cast<std::size_t>(current) < program.windows.graphs.size()) {
    EnableGraphTools(program);
    const char* tool = StyleToolOf(program.windows.graphs[static_cast<std::size_t>(current)], type);
    program.window().deselectGraphTools(tool);
    program.window().tools().setChecked(tool, true);
  } else {
    EnableCommonGraphTools(program);
  }
}

}  // namespace vxkrslts
