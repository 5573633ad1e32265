// A graph of the model program outside any window: its owner records what the graph asks of its window,
// and helpers read the drawing log of the graph's control.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include <vexa/charts/graphics_server.h>

#include "distribution.h"
#include "fit_tab_fixture.h"
#include "graph_definition.h"
#include "graph_delimiters.h"

namespace vxkmodel::testing {

class RecordingOwner : public GraphOwner {
 public:
  void SetDelimiterSpinButtonPositions(bool visible, double minX, double minY, double maxX, double maxY) override {
    spinVisible = visible;
    spinBox = {minX, minY, maxX, maxY};
  }
  void SetDirt() override { ++dirtied; }
  bool LeftButtonDown() const override { return leftDown; }
  int32_t FitInputDataType() const override { return 0; }
  std::shared_ptr<vexa::automation::Dispatch> Spreadsheet() override { return spreadsheet; }
  std::string AddinWorkbookName() const override { return "Vexa.xla"; }
  void BringToFront() override { ++broughtToFront; }
  void BringSpreadsheetForward() override { ++spreadsheetForward; }

  bool spinVisible = false;
  int broughtToFront = 0, spreadsheetForward = 0;
  std::vector<double> spinBox;
  int dirtied = 0;
  bool leftDown = true;
  std::shared_ptr<vexa::automation::Dispatch> spreadsheet;
};

class GraphTest : public FitTabTest {
 protected:
  // A new graph of the kind (no defaults file is read: the test's Windows directory has none).
  std::unique_ptr<GraphDefinition> NewGraph(int32_t type, vexa::ui::Grid* grid = nullptr) {
    auto graph = std::make_unique<GraphDefinition>();
    EXPECT_EQ(graph->Init(owner_, type, grid, 1, nullptr, 600, 400), 0);
    return graph;
  }
  static void SetSource(GraphDefinition& graph, int curve, GraphCurveInfo info) { graph.Curves(curve).SetCurveInfo(info); }
  static GraphCurveInfo FunctionSource(Distribution& d) { return {kSourceFunction, &d, nullptr, 0, 0}; }
  static GraphCurveInfo NoSource() { return {kSourceNone, nullptr, nullptr, 0, 0}; }

  static const std::vector<vexa::charts::DrawCall>& Log(GraphDefinition& graph) {
    return vexa::charts::graphicsServer().log(graph.GraphControl().viewId());
  }
  // The calls drawn in one colour.
  static std::vector<vexa::charts::DrawCall> CallsIn(GraphDefinition& graph, int32_t colour) {
    std::vector<vexa::charts::DrawCall> calls;
    for (const auto& call : Log(graph))
      if (call.colour == colour) calls.push_back(call);
    return calls;
  }
  static bool HasText(GraphDefinition& graph, const std::string& text) {
    const auto& log = Log(graph);
    return std::any_of(log.begin(), log.end(), [&](const auto& call) { return call.text == text; });
  }

  // Normal(mean, sd) as a distribution of the test.
  static void Normal(Distribution& d, double mean, double sd) {
    d.Default(25);
    d.SetArgs(1, mean);
    d.SetArgs(2, sd);
  }

  RecordingOwner owner_;
};

}  // namespace vxkmodel::testing
