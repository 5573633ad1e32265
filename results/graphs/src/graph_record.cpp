/*
 * Keeps the numbered graph records, fills new ones from the display defaults and ties related
 * graphs into sets. Graph numbers start at 1: createGraph prepares a slot, commitGraph makes it
 * count, and closeGraph only flags it, so the numbers of other graphs stay valid. A set has one
 * link per tab, -1 when empty, and linking writes the same three links into the graphs of the set.
 */
#include "vxkrslts/graphs/graph_record.h"

#include <algorithm>

namespace vxkrslts::graphs {

// A code without a case, such as 1, returns false and leaves style as the caller passed it.
bool styleForToolCode(int code, CurveStyle& style) {
  switch (code) {
    case 0: style = {0, 0, kLineNone}; return true;
    case 2: style = {2, 5, 0}; return true;
    case 3: style = {4, 0, kSplineFit}; return true;
    case 4: style = {4, 0, kLinkMidpoints}; return true;
    default: return false;
  }
}

ResultGraphRecord newGraphRecord() { return ResultGraphRecord{}; }

// The automatic flags use -1 for on. Fixed limits and titles are copied only when their flag is
// off; otherwise the record keeps the values it already has.
void applyDistributionDefaults(ResultGraphRecord& r, const DisplayDefaults& d) {
  r.graphType = d.graphType;
  r.histogramLine = d.histogramLine;
  r.curveStyle = d.curveStyle;
  if (d.curveStyle == 2) r.curveStyleDetail = 5;
  r.binCount = d.binCount;
  r.autoBins = d.autoBins;
  r.backgroundColor = d.backgroundColor;
  r.labelFillColor = d.labelFillColor;
  r.foregroundColor = d.foregroundColor;
  r.auxColor = d.auxColor;
  r.curveColor = d.curveColor;
  r.shadingColor = d.shadingColor;
  r.xTickCount = d.xTickCount;
  r.yTickCount = d.yTickCount;
  r.showMeans = d.showMeans;
  r.delimiterDisplay = d.delimiterDisplay;
  r.x1Step = d.x1Step;
  r.probabilityStep = d.probabilityStep;
  r.stepMode = d.stepMode;
  r.x2Step = d.x2Step;
  r.delimiter1Percent = d.delimiter1Percent;
  r.delimiter2Percent = d.delimiter2Percent;
  r.autoScaleX = d.autoScaleX;
  r.autoScaleY = d.autoScaleY;
  if (d.autoScaleX != -1) {
    r.xScalePower = d.scalePower;
    r.xMin = d.scaleMin;
    r.xMax = d.scaleMax;
  }
  if (d.autoScaleY != -1) {
    r.yMin = d.yScaleMin;
    r.yMax = d.yScaleMax;
    r.yScalePower = d.yScalePower;
  }
  r.autoTicksX = r.autoTicksY = r.prevAutoScaleX = r.prevAutoScaleY = -1;
  r.autoHistogramMin = d.autoHistogramMin;
  r.autoHistogramMax = d.autoHistogramMax;
  if (d.autoHistogramMin != -1) r.histogramMin = d.histogramMin;
  if (d.autoHistogramMax != -1) r.histogramMax = d.histogramMax;
  r.mainTitleFontStyle = d.mainTitleFontStyle;
  r.axisTitleFontStyle = d.axisTitleFontStyle;
  r.autoMainTitle = d.autoMainTitle;
  if (d.autoMainTitle != -1) r.mainTitle = d.mainTitle;
  r.xAxisTitle = d.xAxisTitle;
  r.yAxisTitle = d.yAxisTitle;
  r.showYScaleLabel = d.showYScaleLabel;
  r.showXScaleLabel = d.showXScaleLabel;
  r.gridLinesY = d.gridLinesY;
  r.gridLinesX = d.gridLinesX;
  r.overlayCount = 0;
}

bool isMonochrome(const ResultGraphRecord& r) {
  return r.labelFillColor == kPaletteWhite && r.backgroundColor == kPaletteWhite && r.auxColor == kPaletteWhite &&
         r.curveColor == kPaletteBlack && r.foregroundColor == kPaletteBlack;
}

// A negative index takes the number after graphCount_ and makes it current; a given index is
// overwritten in place and leaves currentGraph_ alone. The count does not move here, so two calls
// with -1 and no commitGraph between them return the same number.
int32_t GraphRegistry::createGraph(int32_t index) {
  if (index < 0) {
    index = graphCount_ + 1;
    currentGraph_ = index;
  }
  if (records_.size() <= static_cast<std::size_t>(index)) records_.resize(static_cast<std::size_t>(index) + 1);
  records_[static_cast<std::size_t>(index)] = newGraphRecord();
  return index;
}

// The maximum keeps the count from falling: with a count of 5, committing 3 leaves 5. liveGraphs
// reads every record up to this count, so the index must have been created first.
void GraphRegistry::commitGraph(int32_t index) { graphCount_ = std::max(graphCount_, index); }

void GraphRegistry::closeGraph(int32_t index) {
  if (index >= 0 && static_cast<std::size_t>(index) < records_.size())
    records_[static_cast<std::size_t>(index)].isClosed = 1;
}

void GraphRegistry::reset() {
  records_.assign(1, newGraphRecord());
  graphCount_ = 0;
  currentGraph_ = 0;
}

std::vector<int32_t> GraphRegistry::liveGraphs() const {
  std::vector<int32_t> live;
  for (int32_t i = 1; i <= graphCount_; ++i)
    if (records_[static_cast<std::size_t>(i)].isClosed != 1) live.push_back(i);
  return live;
}

int LinkedSetTab(int16_t graphType) {
  if (graphType == kSensitivityGraph) return 1;
  return graphType == kSummaryGraph ? 2 : 0;
}

namespace {
int16_t& LinkOf(ResultGraphRecord& r, int tab) {
  return tab == 0 ? r.linkedGraph1 : tab == 1 ? r.linkedGraph2 : r.linkedGraph3;
}
}  // namespace

// Example: n = 1 on tab 0 and q = 2 linked at tab 1, with no earlier links. Graph 1 first gets
// link 2 = 2 and graph 2 gets link 1 = 1; after the two merge loops both read 1, 2, -1.
void LinkGraphIntoSet(GraphRegistry& graphs, int32_t n, int32_t q, int tab) {
  ResultGraphRecord& a = graphs.record(n);
  ResultGraphRecord& b = graphs.record(q);
  LinkOf(a, tab) = static_cast<int16_t>(q);
  LinkOf(b, LinkedSetTab(a.graphType)) = static_cast<int16_t>(n);
  // Where both graphs already have a link on a tab, the one from n wins, because it is copied
  // before the links of q flow back.
  for (int t = 0; t < 3; ++t)
    if (LinkOf(a, t) != -1) LinkOf(b, t) = LinkOf(a, t);
  for (int t = 0; t < 3; ++t)
    if (LinkOf(b, t) != -1) LinkOf(a, t) = LinkOf(b, t);
  for (int t = 0; t < 3; ++t)
    if (const int32_t m = LinkOf(a, t); m != -1 && m != n) {
      ResultGraphRecord& member = graphs.record(m);
      member.linkedGraph1 = a.linkedGraph1;
      member.linkedGraph2 = a.linkedGraph2;
      member.linkedGraph3 = a.linkedGraph3;
    }
}

std::vector<int32_t> LinkedMembers(const ResultGraphRecord& r, int32_t n) {
  std::vector<int32_t> members;
  for (const int32_t m : {r.linkedGraph1, r.linkedGraph2, r.linkedGraph3})
    if (m != -1 && m != n) members.push_back(m);
  return members;
}

}  // namespace vxkrslts::graphs
