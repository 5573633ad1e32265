// Drawing the distribution graph of a graph window: the histogram or the cumulative curve of an output, an
// input or an input function's theoretical distribution with up to 10 overlays, its Y scale, frame, legend,
// mean markers, titles and caption. The graph control draws the frame of axes and titles; the series, the
// plot frame, the X labels, the legend and the mean markers are drawn here into the control's view.
#pragma once

#include <map>
#include <optional>
#include <utility>
#include <string>

#include <vexa/charts/graph_control.h>

#include "vxkrslts/graphs/curve_points.h"
#include "vxkrslts/graphs/graph_data.h"
#include "vxkrslts/graphs/graph_engine.h"
#include "vxkrslts/graphs/graph_record.h"

namespace vxkrslts::graphs {

class TheoreticalCurve;

// The window side of a graph: its control, size and place (twips), caption and the toolbar texts it sets.
struct GraphWindow {
  vexa::charts::GraphControl* control = nullptr;
  double sizeRatio = 1;  // (control width / design width) x (control height / design height)
  float left = 0, top = 0, width = 9200, height = 5000;
  std::string caption;
  bool visible = false;
  std::map<std::string, std::string> tools;  // "ID_XMin", "ID_XMax", "ID_GraphPoints", "ID_P1", "ID_P2"
};

class DistributionGraph {
 public:
  // `theory` draws input functions; without it an input-function graph draws no series.
  DistributionGraph(const GraphEngine& engine, GraphData& data, GraphRegistry& graphs,
                    const TheoreticalCurve* theory = nullptr)
      : engine_(engine), data_(data), graphs_(graphs), theory_(theory) {}

  // Draws the current graph into its window; `recalculate` asks the engine for every curve, otherwise the
  // record's cached points are drawn again.
  void draw(GraphWindow& window, bool recalculate);

  // Why the last draw left out an input function's curve (empty when it did not).
  const std::string& refusal() const { return refusal_; }

  // The mean label and marker of every series near the top of the plot.
  void DrawMeanMarkers(ResultGraphRecord& record, GraphWindow& window);

 private:
  struct Series;
  void drawSeries(ResultGraphRecord& r, GraphWindow& window, Series& series, bool recalculate);
  double meanOf(const ResultGraphRecord& r, int series);
  std::string caption(const ResultGraphRecord& r) const;

  const GraphEngine& engine_;
  GraphData& data_;
  GraphRegistry& graphs_;
  const TheoreticalCurve* theory_;
  int lineKind_ = 0;  // the first line attribute of curves and frame; kept between series and draws
  // Of the current draw.
  double L_ = 0, B_ = 0, W_ = 0, H_ = 0, yAxisMax_ = 1, aMin_ = 0, aMax_ = 1, dMin_ = 0, dMax_ = 0, s_ = 1;
  int seriesCount_ = 1;
  std::string refusal_;
  bool monochrome_ = false;
};

// The smallest and largest value over the graph's own variable and its overlays in their simulations (the
// engine's filters applied); nullopt when none has values.
std::optional<std::pair<double, double>> SeriesRange(const ResultGraphRecord& record, const GraphEngine& engine);

// The cache of a graph's curves made from the points its control shows, so that a draw without recalculating
// (DistributionGraph::draw) shows them again: for a graph whose values the engine has not got, such as one read
// from a results file. False when the control holds more series than a graph has.
bool KeepShownCurves(const vexa::charts::GraphControl& control, ResultGraphRecord& record);

// Opens the charting server for the run (once: an open server is left as it is).
void OpenGraphicsServer(vexa::charts::GraphicsServer& gs);

// Automatic bins for a run's iteration count: 2 + 1.4426 ln(iterations); the old count when not positive.
int16_t autoBinCount(int32_t iterations, int16_t current);

}  // namespace vxkrslts::graphs
