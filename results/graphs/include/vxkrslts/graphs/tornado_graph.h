// The sensitivity (tornado) graph of one output in one simulation: one horizontal bar per significant input,
// its length the input's standardised regression coefficient or rank correlation, the first rank on top. The
// preparation turns the sensitivity ranking into the graph's bars, bar labels and selection lists (and, for a
// new graph, the rest of its definition); the drawing lets the graph control lay out the frame and draws the
// zero and base lines, the bars, their labels and value texts into its view itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vxkrslts/graphs/distribution_graph.h"
#include "vxkrslts/graphs/graph_data.h"
#include "vxkrslts/graphs/graph_record.h"

namespace vxkrslts::graphs {

// One entry of the sensitivity ranking in bar order (the last entry the first rank).
struct TornadoBar {
  int32_t inputIndex = 0;  // input record, from 1
  float positivePart = 0, negativePart = 0;
};

// What a preparation takes from the sensitivity analysis and the frame.
struct TornadoSource {
  std::vector<TornadoBar> bars;  // 1 to n; entry 0 unused
  int16_t measure = 1;           // 1 regression, 2 correlation (0 is taken as 1)
  int16_t displayMode = 1;       // of the sensitivity window, kept with the graph
  int32_t output = 1;            // from 1
  int32_t simulation = 1;        // from 1
  int16_t labelModeDefault = 1, valueModeDefault = 1;  // the display defaults of the bar texts
  DisplayDefaults defaults;
};

// The most inputs a new graph pre-selects.
inline constexpr int kPreselectedInputs = 15;

// Whether the selection list ("3#12-1#4-1#7-1#") holds input `index`.
bool HasSelectedInput(const std::string& list, int32_t index);
// A selection list of these inputs, each once.
std::string SelectionList(const std::vector<int32_t>& inputs);

// Mode 0 rebuilds the bars and lists of the record; 1 defines a new graph; 2 redefines the record's graph
// (mode becomes 1); 3 as 2 and pre-selects the most significant inputs. False with fewer than two bars (the
// caller refuses the graph). The bar values of the record's graph come back in `barValues` (negative parts
// in row 0, positive parts in row 1).
bool PrepareTornadoGraph(int& mode, ResultGraphRecord& record, const TornadoSource& source, const GraphData& data,
                         std::vector<std::vector<float>>& barValues);

// Draws the graph of the record into the window's control: the bar values of a preparation when given, else
// those the control keeps; a new graph starts on the value axis -1 to 1. Sets the window's caption.
void DrawSensitivityGraph(ResultGraphRecord& record, GraphWindow& window, const GraphData& data, bool newGraph,
                          const std::vector<std::vector<float>>& barValues = {});

// The automatic main title and the window caption of a sensitivity graph.
std::string TornadoTitle(const ResultGraphRecord& record, const GraphData& data);
std::string TornadoCaption(const ResultGraphRecord& record, const GraphData& data);

}  // namespace vxkrslts::graphs
