// A stored run of known values in the engine loaded by name, and the graph side's view of it: the engine
// binding, the variables' names and cells, a registry and a graph window on a charting server.
#pragma once

#include <memory>

#include "stored_run.h"
#include "vxkrslts/graphs/distribution_graph.h"
#include "vxkrslts/graphs/graph_engine.h"

namespace vxkrslts::graphs::testing {

inline constexpr int32_t kSimulations = 2;
inline constexpr int32_t kIterations = 400;

class GraphRunTest : public vxk::testing::StoredRunTest {
 protected:
  GraphRunTest();

  // A new distribution graph of output v (from 1) in simulation sim (from 0), with the display defaults and
  // the nice range of its values, made current.
  ResultGraphRecord& newOutputGraph(int32_t v, int32_t sim);
  // The values of output o (from 0) in simulation sim, error values left out.
  std::vector<float> outputValues(int32_t o, int32_t sim) const;

  vxk::testing::KnownValues known_;
  std::unique_ptr<GraphEngine> graphEngine_;
  GraphData data_;
  GraphRegistry graphs_;
  vexa::charts::GraphicsServer server_;
  std::unique_ptr<vexa::charts::GraphControl> control_;
  GraphWindow window_;
};

// The view's drawing calls of one kind.
std::vector<vexa::charts::DrawCall> callsOf(const vexa::charts::GraphicsServer& gs, int view,
                                            vexa::charts::DrawKind kind);

}  // namespace vxkrslts::graphs::testing
