/*
 * Builds and keeps the comparison graph of one fit tab. The constructor wires the view's hooks to
 * the tab and its host, initialises the definition on the view and, where the host has a graph
 * area, wraps the view in a subwindow that follows the visibility of the tab's grid. Update points
 * the two curves at the tab's input data and its top valid fit, then redraws. The hooks reach the
 * tab and the host by reference, so both must outlive the view.
 */
#include "graph_fit_tab.h"

#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <vexa/ui/grid.h>

#include "fit_tab.h"
#include "graph_view.h"

namespace vxkmodel {
namespace {

// Shows and hides the graph's window with the tab's data grid.
class GridWatch : public QObject {
 public:
  GridWatch(QWidget& grid, QMdiSubWindow& window) : window_(&window) { grid.installEventFilter(this); }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (window_ && event->type() == QEvent::Show) window_->show();
    if (window_ && event->type() == QEvent::Hide) window_->hide();
    return false;
  }

 private:
  // A guarded pointer: it turns null when the window is destroyed first, and later grid events
  // then do nothing.
  QPointer<QMdiSubWindow> window_;
};

}  // namespace

void SetComparisonSources(GraphDefinition& graph, int32_t inputHandle, fitResult* fit) {
  graph.Curves(1).SetCurveInfo({kSourceInputData, nullptr, nullptr, inputHandle, 0});
  graph.Curves(2).SetCurveInfo(fit ? GraphCurveInfo{kSourceFitResults, nullptr, fit, inputHandle, 0}
                                   : GraphCurveInfo{kSourceNone, nullptr, nullptr, 0, 0});
}

FitTabGraph::FitTabGraph(FitTab& tab) : tab_(tab), view_(new GraphView) {
  FitTabHost& host = tab.host();
  GraphWindowHooks& hooks = view_->hooks();
  hooks.fitInputDataType = [this] { return tab_.Results().InputDataType(); };
  hooks.setDirt = [&host] { host.SetDirt(); };
  hooks.spreadsheet = [&host] { return host.Spreadsheet(); };
  hooks.addinWorkbookName = [&host] { return host.AddinWorkbookName(); };
  view_->resize(560, 380);
  (void)definition_.Init(*view_, kComparisonGraph, nullptr, 1, nullptr, view_->width(), view_->height());
  view_->setDefinition(&definition_);
  if (QMdiArea* area = host.GraphArea()) {
    window_ = area->addSubWindow(view_);
    window_->setWindowTitle("Fit Comparison");
    window_->resize(600, 420);
    if (vexa::ui::Grid* grid = tab.Input().Spread()) {
      gridWatch_ = std::make_unique<GridWatch>(*grid, *window_);
      window_->setVisible(grid->isVisible());
    }
  }
}

FitTabGraph::~FitTabGraph() {
  // The event filter goes first, so that a grid event cannot reach the window during teardown.
  gridWatch_.reset();
  // The view goes before the definition it shows.
  if (window_) delete window_.data();
  else delete view_.data();
}

GraphView& FitTabGraph::View() { return *view_; }
QMdiSubWindow* FitTabGraph::Window() const { return window_; }

void FitTabGraph::Update() {
  FitResults& results = tab_.Results();
  // The ranking is asked only when a valid fit exists; otherwise best stays null and curve 2 gets
  // no source.
  fitResult* best = results.ValidFitCount() > 0 ? results.RankedFit(1, kChiSq) : nullptr;
  SetComparisonSources(definition_, results.fitInputPtr(), best && best->Valid() ? best : nullptr);
  definition_.UpdateGraph(true);
}

}  // namespace vxkmodel
