// The linked sets of graph windows: the distribution, tornado and range summary graphs of one output behind
// one tab strip, one of them shown in the set's place.
#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSignalBlocker>

#include <cstdlib>

#include <vxkrslts/graphs/graph_record.h>

#include "analysis_windows.h"
#include "graph_stats_pages.h"
#include "live_graph_refresh.h"
#include "main_window.h"
#include "result_windows.h"
#include "results_program.h"
#include "window_activation.h"

namespace vxkrslts {

bool GraphWindows::switchLinkedGraph(int32_t n, int tab) {
  GraphWindow* shown = window(n);
  if (!shown || tab < 0 || tab > 2) return false;
  const graphs::ResultGraphRecord o = definitions_.record(n);
  if (tab == graphs::LinkedSetTab(o.graphType)) return true;
  const int16_t links[3] = {o.linkedGraph1, o.linkedGraph2, o.linkedGraph3};
  int32_t q = links[tab];
  const bool made = q < 0 || !window(q);
  if (made) {
    // The set stands for an output in a simulation; an input's graph has no tornado or range summary.
    const int32_t output = o.graphType == graphs::kSummaryGraph ? o.variableIndex : std::abs(o.variableNumber);
    const bool ofOutput = o.variableKind == graphs::kOutputVariable && output >= 1 && output <= program_.lists.OutputCount;
    if (!ofOutput) return false;
    if (tab == 0) {
      q = createGraphWindow(-1);
      if (!showGraph(q, graphs::kOutputVariable, output, o.simIndex, program_.defaults.DefaultGraphType)) {
        unloadGraphWindow(q);
        return false;
      }
      definitions_.commitGraph(q);
    } else if (tab == 1) {
      q = OpenTornadoGraph(program_, output, o.simIndex + 1, 1, false);
    } else {
      if (program_.lists.outputs[static_cast<std::size_t>(output)].RangeNumber == 0) return false;
      q = openSummaryGraph(output, o.simIndex);
    }
    if (q < 0 || !window(q)) return false;
    graphs::LinkGraphIntoSet(definitions_, n, q, tab);
  }
  // The member takes the shown window's place and tab; the shown one is hidden behind it.
  ResultWindow* from = ChildFrame(*shown);
  ResultWindow* to = ChildFrame(*window(q));
  graphs::ResultGraphRecord& member = definitions_.record(q);
  member.separatorPosition = o.separatorPosition;
  to->setGeometry(from->geometry());
  if (from->isMaximized()) to->showMaximized();
  to->show();
  window(q)->placeSeparator(static_cast<int>(o.separatorPosition));
  window(q)->graphTabs().setActiveTab(tab);
  // The pane keeps its page, except a tornado graph's, which shows its sensitivities.
  if (tab != 1) {
    window(q)->statsTab = shown->statsTab;
    window(q)->statsTabs().setActiveTab(shown->statsTab);
  }
  // A distribution graph's overlays go over to the member, whose pane then shows them too.
  if (o.graphType <= graphs::kCumulativeDescending) {
    for (int j = 1; j <= o.overlayCount; ++j) {
      member.overlays[j].variableIndex = o.overlays[j].variableIndex;
      member.overlays[j].simIndex = o.overlays[j].simIndex;
    }
    member.overlayCount = o.overlayCount;
  }
  // A tornado made of correlations, its inputs having no significant regression: the replaced window's list
  // says so, as the tornado's own does.
  if (made && tab == 1 && member.sensitivityMeasure == 2 && shown->sensitivityModes().currentIndex() == 0) {
    const QSignalBlocker quiet(&shown->sensitivityModes());
    shown->sensitivityModes().setCurrentIndex(1);
  }
  member.hiddenInLinkedSet = 0;
  definitions_.record(n).hiddenInLinkedSet = -1;
  from->hide();
  definitions_.setCurrentGraph(q);
  program_.windows.currentGraph = q;
  program_.window().childArea().setActiveSubWindow(to);
  PushWindowActivation(program_, to, made);
  redrawGraphWindow(q, true, made);
  // The lists of the member's pane take the replaced window's choices, which then act on the member as the
  // user's own choice there would.
  if (GraphWindow* now = window(q)) {
    TakePaneLists(program_, *now, *shown);
    // A graph the replaced window could not offer, the member does not offer either.
    for (int other = 0; other < now->graphTabs().count(); ++other)
      if (!shown->graphTabs().tabEnabled(other)) now->graphTabs().setTabEnabled(other, false);
  }
  ShowActiveGraphTools(program_, q);
  RebuildWindowMenu(program_);
  return true;
}

void GraphWindows::closeLinkedMembers(int32_t index) {
  if (index < 0 || index > definitions_.graphCount()) return;
  for (const int32_t member : graphs::LinkedMembers(definitions_.record(index), index))
    if (GraphWindow* graph = window(member)) {
      const std::string caption = ChildFrame(*graph)->caption();
      unloadGraphWindow(member);
      numberNamesakes(caption);
    }
}

}  // namespace vxkrslts
