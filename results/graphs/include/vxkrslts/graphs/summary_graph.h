// The summary graph of an output range: for every output of the range (once per simulation when the summary
// list shows them side by side) the mean of its values between an inner and an outer band, each band two
// percentiles or the mean plus and minus some standard deviations. The control lays out the axes, titles and
// point labels; the bands, the mean line, the current-cell marker, the simulation groups and the legend are
// drawn here into its view.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "vxkrslts/graphs/distribution_graph.h"

namespace vxkrslts::graphs {

// The five data sets of a point: mean, inner band upper and lower, outer band upper and lower.
enum SummarySet { kMeanSet = 1, kInnerUpperSet = 2, kInnerLowerSet = 3, kOuterUpperSet = 4, kOuterLowerSet = 5 };
using SummaryPoint = std::array<double, 6>;  // by SummarySet; entry 0 unused

// The outputs of a range list "3#4#5#", in order.
std::vector<int32_t> rangeMemberIndexes(const std::string& members);

// The X labels of a summary graph's points (from 1; entry 0 unused): each output's cell (or name), or the
// year or month series from the record's tick start and step; after the first, blanks beyond 100 points.
std::vector<std::string> SummaryPointLabels(const ResultGraphRecord& record, const GraphData& data);

// "In Thousands" and the like for a Y scale power; empty for 0.
std::string summaryScaleCaption(int power);

// The legend texts of the inner and outer band ("Mean,+1/-1SD", "+95%,-5%").
std::string innerBandLegend(const ResultGraphRecord& record);
std::string outerBandLegend(const ResultGraphRecord& record);

class SummaryGraph {
 public:
  SummaryGraph(const GraphEngine& engine, const GraphData& data, GraphRegistry& graphs)
      : engine_(engine), data_(data), graphs_(graphs) {}

  // Computes the bands of every output of `output`'s range from the engine's statistics (simulation `sim`,
  // from 0, or all of them side by side), chooses the Y axis and draws the current graph. A new graph first
  // takes its settings from the display defaults. False when the output lies in no range.
  bool SetUpSummaryGraph(GraphWindow& window, bool newGraph, int32_t output, int32_t sim,
                         const DisplayDefaults& defaults);
  // Draws the current graph; a redraw (`newGraph` false) takes the bands from the control's data.
  void DrawSummaryGraph(GraphWindow& window, bool newGraph);

  // The band values of the last set-up or draw, by point from 1 (in the outputs' own units).
  const std::vector<SummaryPoint>& bandValues() const { return bands_; }

 private:
  std::string defaultTitle(const ResultGraphRecord& r) const;
  std::string caption(const ResultGraphRecord& r) const;

  const GraphEngine& engine_;
  const GraphData& data_;
  GraphRegistry& graphs_;
  std::vector<SummaryPoint> bands_;
  int32_t sim_ = 0;
};

}  // namespace vxkrslts::graphs
