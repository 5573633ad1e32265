/*
 * Builds the common ground for tests that need real simulation results. It runs known values
 * through the engine, binds the graph side to that run, and sets up variable names, a registry and
 * a chart control on a drawing server. Tests then make graphs and compare the recorded drawing
 * calls with figures worked out from the same known values.
 */
#include "graph_run.h"

#include "vexa/ui/testing.h"
#include "vxkrslts/graphs/basic_numbers.h"
#include "vxkrslts/graphs/scales.h"

namespace vxkrslts::graphs::testing {

GraphRunTest::GraphRunTest() : known_(vxk::testing::knownValues(kSimulations, kIterations)) {
  vexa::ui::testing::application();
  runSimulations(known_.outputs, known_.inputs);
  graphEngine_ = std::make_unique<GraphEngine>(engine().library, handle_);
  data_.simulations = kSimulations;
  data_.iterations = kIterations;
  // The 0 is the range number: these outputs belong to no range until a test gives them one.
  data_.outputs = {{"Total", "B12", "Sheet1", "Book1.xls", {}, {}, {}, 0, {}},
                   {"Noise", "C12", "Sheet1", "Book1.xls", {}, {}, {}, 0, {}},
                   {"Lumpy", "D12", "Sheet2", "Book1.xls", {}, {}, {}, 0, {}}};
  data_.inputs = {{"Price", "E4", "Sheet1", "Book1.xls", {}, {}, {}, 0, {}},
                  {"Volume", "F4", "Sheet1", "Book1.xls", {}, {}, {}, 0, {}}};
  // The fixture owns the control, and the window only points to it.
  control_ = std::make_unique<vexa::charts::GraphControl>(server_, 800, 500);
  window_.control = control_.get();
}

ResultGraphRecord& GraphRunTest::newOutputGraph(int32_t v, int32_t sim) {
  const int32_t index = graphs_.createGraph();
  ResultGraphRecord& r = graphs_.record(index);
  applyDistributionDefaults(r, DisplayDefaults{});
  r.variableKind = kOutputVariable;
  r.variableIndex = r.variableNumber = v;
  r.simIndex = sim;
  // Variables count from 1 here and from 0 in the engine. The output's values must vary, as a
  // range of width zero has no scale power to read below.
  const auto stats = graphEngine_->statistics(1, sim, v - 1);
  auto nice = NiceScale(stats->min, stats->max);
  // The number of whole steps in the nice range: 0 to 35 in steps of 5 gives 7.
  r.xTickCount = CInt(Int((nice->maximum - nice->minimum) / nice->step));
  r.xMin = static_cast<float>(nice->minimum);
  r.xMax = static_cast<float>(nice->maximum);
  r.xScalePower = *ScalePowerForRange(stats->min, stats->max, false);
  r.separatorPosition = 100000;  // the statistics pane hidden
  graphs_.commitGraph(index);
  return r;
}

std::vector<float> GraphRunTest::outputValues(int32_t o, int32_t sim) const {
  return vxk::testing::validValues(known_.outputs[static_cast<std::size_t>(sim)][static_cast<std::size_t>(o)]);
}

std::vector<vexa::charts::DrawCall> callsOf(const vexa::charts::GraphicsServer& gs, int view,
                                            vexa::charts::DrawKind kind) {
  std::vector<vexa::charts::DrawCall> calls;
  // The log's order is kept, so a test can tell what was drawn first.
  for (const auto& call : gs.log(view))
    if (call.kind == kind) calls.push_back(call);
  return calls;
}

}  // namespace vxkrslts::graphs::testing
