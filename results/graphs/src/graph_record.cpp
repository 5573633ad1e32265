#include "vxkrslts/graphs/graph_record.h"

#include <algorithm>

namespace vxkrslts::graphs {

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
  r.autoTicksX = r.autoTicksY = r.prevAutoScaleX = r.prevAutoScaleY = -1;
  r.autoHistogramMin = d.autoHistogramMin;
  r.autoHistogramMax = d.autoHistogramMax;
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

int32_t GraphRegistry::createGraph(int32_t index) {
  if (index < 0) {
    index = graphCount_ + 1;
    currentGraph_ = index;
  }
  if (records_.size() <= static_cast<std::size_t>(index)) records_.resize(static_cast<std::size_t>(index) + 1);
  records_[static_cast<std::size_t>(index)] = newGraphRecord();
  return index;
}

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

}  // namespace vxkrslts::graphs
