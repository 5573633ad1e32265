/*
 * Duplicates an open graph window under a new graph index and leaves the source hidden. The
 * definition goes over by assigning the whole record and putting back the fields that stay the new
 * window's own. Chart points, frame place, caption and chosen tabs follow, and last comes a redraw
 * through GraphWindows, which works from what was copied.
 */
#include "graph_window_copy.h"

#include <QMdiArea>
#include <QMdiSubWindow>

#include <vexa/ui/windows.h>

#include "main_window.h"
#include "result_windows.h"
#include "results_program.h"

namespace vxkrslts {

void CopyGraphDefinition(const graphs::ResultGraphRecord& from, graphs::ResultGraphRecord& to) {
  // Taken before the assignment overwrites `to`. A field added to the record is copied by default;
  // one that must stay the new window's own has to be put back below.
  const graphs::ResultGraphRecord kept = to;
  to = from;
  to.sheetTabName = kept.sheetTabName;
  to.zOrder = kept.zOrder;
  to.notShown = kept.notShown;
  to.hiddenInLinkedSet = kept.hiddenInLinkedSet;
  to.summaryTickStep = kept.summaryTickStep;
  to.summaryTickUnits = kept.summaryTickUnits;
  to.summaryTickStart = kept.summaryTickStart;
  to.xIsDate = kept.xIsDate;
  to.autoScaleY = kept.autoScaleY;
  to.prevAutoScaleY = kept.prevAutoScaleY;
  to.sensitivityMeasure = kept.sensitivityMeasure;
  to.graphOnlyLayout = kept.graphOnlyLayout;
  to.separatorPosition = kept.separatorPosition;
  to.autoTicksX = kept.autoTicksX;
  to.autoTicksY = kept.autoTicksY;
  to.plotLeft = kept.plotLeft;
  to.drawnYScalePower = kept.drawnYScalePower;
  to.drawnTitle = kept.drawnTitle;
  to.drawnSubtitle = kept.drawnSubtitle;
  // With 2 overlays, entries 1 and 2 stay as copied, while entries from 3 on get their display
  // settings back.
  for (int k = 1; k <= graphs::kMaxOverlays; ++k) {
    if (k <= from.overlayCount) continue;
    graphs::OverlayEntry& entry = to.overlays[k];
    const graphs::OverlayEntry& fresh = kept.overlays[k];
    entry.color = fresh.color;
    entry.curveStyle = fresh.curveStyle;
    entry.curveStyleDetail = fresh.curveStyleDetail;
    entry.graphType = fresh.graphType;
    entry.histogramLine = fresh.histogramLine;
  }
  if (from.graphType > graphs::kCumulativeDescending) {
    to.curvePoints = kept.curvePoints;
  } else {
    // Index 0 is unused at both levels, so 2 overlays give 4 lists, of which 1 to 3 are filled;
    // whatever the source does not reach stays 0.
    to.curvePoints.assign(static_cast<std::size_t>(from.overlayCount) + 2,
                          std::vector<double>(graphs::kPointListSize + 1));
    for (std::size_t c = 1; c < to.curvePoints.size() && c < from.curvePoints.size(); ++c)
      for (std::size_t r = 1; r < to.curvePoints[c].size() && r < from.curvePoints[c].size(); ++r)
        to.curvePoints[c][r] = from.curvePoints[c][r];
  }
}

int32_t CopyGraphDataAndDisplayNewGraph(ResultsProgram& program, ResultWindow* sourceWindow) {
  MainWindow& main = program.window();
  if (!sourceWindow) sourceWindow = dynamic_cast<ResultWindow*>(main.childArea().activeSubWindow());
  GraphWindow* source = sourceWindow ? sourceWindow->graph() : nullptr;
  if (!source) return -1;
  vexa::ui::lockWindowUpdate(&main);
  const int32_t from = source->graphIndex();
  GraphWindows& graphs = program.graphWindows();
  graphs::GraphRegistry& definitions = graphs.definitions();
  const int32_t n = graphs.createGraphWindow(-1);
  definitions.commitGraph(n);
  definitions.setCurrentGraph(n);
  GraphWindow& copy = *graphs.window(n);
  vexa::ui::lockWindowUpdate(&copy);
  const graphs::ResultGraphRecord& original = definitions.record(from);
  graphs::ResultGraphRecord& record = definitions.record(n);
  CopyGraphDefinition(original, record);
  // A tornado's copy shows the same bars: their measure gives its axis title, and its title and caption after the
  // next run.
  if (original.graphType == graphs::kSensitivityGraph) record.sensitivityMeasure = original.sensitivityMeasure;

  const vexa::charts::GraphControl& chart = source->control();
  vexa::charts::GraphControl& copyChart = copy.control();
  // A summary graph's redraw below uses these kept points; it sets up its statistics again only
  // when pointCount is 0.
  copyChart.setCount = chart.setCount;
  copyChart.pointCount = chart.pointCount;
  for (int set = 1; set <= chart.setCount; ++set)
    for (int point = 1; point <= chart.pointCount; ++point)
      copyChart.setPoint(set, point, chart.xValue(set, point), chart.value(set, point));

  QMdiSubWindow* sourceFrame = ChildFrame(*source);
  QMdiSubWindow* copyFrame = ChildFrame(copy);
  copyFrame->setGeometry(sourceFrame->geometry());
  copyFrame->setWindowTitle(sourceFrame->windowTitle());
  // Hidden before the draw because numberNamesakes skips hidden windows: with both shown as
  // "Sales", one would become "Sales:2".
  sourceFrame->hide();
  // The copy shows the source's pages: its pane is filled for the page chosen.
  copy.statsTab = source->statsTab;
  copy.statsTabs().setActiveTab(source->statsTab);
  copy.graphTab = source->graphTab;
  copy.graphTabs().setActiveTab(source->graphTabs().activeTab());
  graphs.fillGraphStatsTab(n, 0);
  // Shown before the redraw, since drawGraphWindow returns at once for a hidden frame.
  copyFrame->show();
  vexa::ui::lockWindowUpdate(&copy);
  // The draw places the delimiters at the source's positions; drawing them a second time would invert them
  // away.
  record.xScalePower = original.xScalePower;
  record.delimiter1Value = original.delimiter1Value;
  record.delimiter2Value = original.delimiter2Value;
  // Without recalculation, a distribution graph is drawn from the curve points copied above.
  graphs.redrawGraphWindow(n, true);
  vexa::ui::lockWindowUpdate(&copy);
  if (record.graphType == graphs::kSensitivityGraph) {
    // Set before the call, which stores the window's mode in the record and redraws; a new window
    // starts at 0.
    copy.displayMode = source->displayMode;
    graphs.changeSensDisplayModeFromControl(n);
  }
  vexa::ui::lockWindowUpdate(nullptr);
  return n;
}

}  // namespace vxkrslts
