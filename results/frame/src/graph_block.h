// The graph block of results files: the graph definitions of records 0 to graphCount in five passes over
// the records, the first with the points of each graph's control, and the corrections of values read.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <vxkrslts/graphs/graph_record.h>

namespace vxkrslts {

// A graph control's data: X and Y of each point of each set (set by set).
struct ControlPoints {
  int16_t sets = 0, points = 0;
  std::vector<float> xy;  // (set - 1) x points + (point - 1), times 2: X then Y
};

struct StoredGraph {
  graphs::ResultGraphRecord record;
  ControlPoints points;
};

// The block of records 0 to graphs.size() - 1.
std::string EncodeGraphBlock(const std::vector<StoredGraph>& graphs);
// The records of a block, their read values corrected (colours out of the palette, band bounds, closed
// flags, undrawn axes); nullopt when the block is damaged.
std::optional<std::vector<StoredGraph>> DecodeGraphBlock(std::string_view block);

// A record read without a shading colour takes the default one; a record stored before the window layout
// was kept (separatorPosition 0) takes the display defaults of its colours, delimiters, steps and axis
// options and the default window size.
void ApplyDefaultsOnRead(graphs::ResultGraphRecord& record, const graphs::DisplayDefaults& defaults,
                           float designWidthTwips, float designHeightTwips);

}  // namespace vxkrslts
