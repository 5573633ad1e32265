// The delimiters' own controls of a graph window: the spin buttons with the full redraw they owe the graph
// 100 ms after the last click, and the statistics pane's rows "Left X" to "Right P" that the user types into.
#include <QTimer>

#include <algorithm>

#include "graph_delimiter_controls.h"
#include "main_window.h"
#include "result_views.h"
#include "result_windows.h"
#include "results_program.h"

namespace vxkrslts {
namespace {

constexpr int kLeftXRow = 10, kRightXRow = 12, kRightPRow = 13;

}  // namespace

void UnlockDelimiterRows(vexa::ui::Grid& grid, bool typed) {
  grid.setEditable(typed);
  for (int32_t col = 1; col <= grid.maxCols(); ++col)
    for (int32_t row = 1; row <= grid.maxRows(); ++row)
      grid.setCellEditable(col, row, typed && col == 1 && row >= kLeftXRow && row <= kRightPRow);
}

void HighlightDraggedRow(vexa::ui::Grid& grid, int dragged) {
  if (dragged == 1 || dragged == 2) {
    const int row = dragged == 1 ? kLeftXRow : kRightXRow;
    grid.selectBlock(-1, row, -1, row);
  } else {
    const int32_t col = std::max(grid.activeCol(), 1), row = std::max(grid.activeRow(), 1);
    grid.selectBlock(col, row, col, row);
  }
}

void GraphWindows::connectDelimiterControls(int32_t index, GraphWindow& graph) {
  graph.onSpin = [this, index](int d, bool up, bool ctrl) { moveSpinner(index, d, up, ctrl); };
  graph.onSpinRedraw = [this, index] { checkGraphRedraw(index); };
  QObject::connect(&graph.statsGrid(), &vexa::ui::Grid::cellEdited, &graph,
                   [this, index](int col, int row) { statsRowEntered(index, col, row); });
}

void GraphWindows::moveSpinner(int32_t index, int d, bool up, bool ctrl) {
  GraphWindow* graph = window(index);
  if (!graph || !graph->delimiters) return;
  SuspendLiveTimers(program_);
  if (graph->delimiters->moveSpinner(definitions_.record(index), graph->control(), d, up, ctrl)) {
    graph->spinnerGraphRedrawTimer().start();
    fillGraphStatsTab(index, 0);
    showToolbarTexts(*graph);
    graph->chartArea().update();
  }
  if (graph->statsTab == kStatsPage) graph->statsGrid().setActiveCell(1, d == 1 ? 11 : 13);
  ResumeLiveTimers(program_);
}

void GraphWindows::checkGraphRedraw(int32_t index) {
  GraphWindow* graph = window(index);
  if (!graph) return;
  graph->spinnerGraphRedrawTimer().stop();
  if (graph->delimiters && graph->delimiters->redrawPending()) redrawGraphWindow(index, true);
}

void GraphWindows::statsRowEntered(int32_t index, int col, int row) {
  GraphWindow* graph = window(index);
  if (!graph || !graph->delimiters || graph->statsTab != kStatsPage || col != 1 || row < kLeftXRow ||
      row > kRightPRow)
    return;
  SuspendLiveTimers(program_);
  int shownIn = 0;
  if (const auto value = Views(program_).texts.entryNumber(graph->statsGrid().text(col, row)))
    shownIn = graph->delimiters->enterStatsRow(definitions_.record(index), graph->control(), row, *value);
  if (shownIn != 0) {
    showToolbarTexts(*graph);
    graph->chartArea().update();
  }
  // The rows show the delimiters as they now stand: an entry that is no number or no percentage gives way to
  // the delimiter's present place.
  fillGraphStatsTab(index, 0);
  // An entry that went over to the other delimiter is followed there.
  if (shownIn != 0 && shownIn != row) {
    graph->statsGrid().selectBlock(col, shownIn, col, shownIn);
    graph->statsGrid().setActiveCell(col, shownIn);
  }
  ResumeLiveTimers(program_);
}

void GraphWindows::showSpinButtons(int32_t index) {
  GraphWindow* graph = window(index);
  if (!graph) return;
  const graphs::Delimiters* delimiters = graph->delimiters.get();
  const vexa::charts::GraphControl& c = graph->control();
  if (!delimiters || !graphs::Delimiters::active(definitions_.record(index)) || delimiters->barHeight() <= 0) {
    graph->placeSpinButtons(false);
    return;
  }
  // Beyond the marks of values past the axis, which they would cover.
  const double reach = delimiters->markReach();
  graph->placeSpinButtons(true, c.plotLeft() - reach, c.plotLeft() + c.plotWidth() + reach, delimiters->barBottom(),
                          delimiters->barBottom() + delimiters->barHeight());
}

}  // namespace vxkrslts
