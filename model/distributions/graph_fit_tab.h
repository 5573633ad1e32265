// A fit tab's comparison graph: the tab's data and the fit ranked first by chi-square, in a window of the
// frame's client area that shows while the tab's data grid shows (the tab is the active one).
#pragma once

#include <QPointer>

#include <memory>

#include "graph_definition.h"

class QMdiSubWindow;

namespace vxkmodel {

class FitTab;
class GraphView;
class fitResult;

// A comparison graph's sources: the data set as bars and the fit as its line (no fit: the data alone).
void SetComparisonSources(GraphDefinition& graph, int32_t inputHandle, fitResult* fit);

class FitTabGraph {
 public:
  explicit FitTabGraph(FitTab& tab);
  ~FitTabGraph();
  FitTabGraph(const FitTabGraph&) = delete;
  FitTabGraph& operator=(const FitTabGraph&) = delete;

  // The results of the last fit run drawn again.
  void Update();
  GraphDefinition& Definition() { return definition_; }
  GraphView& View();
  // The window in the client area; null when the host has no client area.
  QMdiSubWindow* Window() const;

 private:
  FitTab& tab_;
  GraphDefinition definition_;
  QPointer<GraphView> view_;
  QPointer<QMdiSubWindow> window_;
  std::unique_ptr<QObject> gridWatch_;
};

}  // namespace vxkmodel
