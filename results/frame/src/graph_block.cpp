/*
 * Converts graph records to and from one byte block. The field order is written once, in the Pass
 * templates, and each runs with Put to write or Get to read, so both directions keep the same
 * layout. The block holds the index of the last record, then Pass1 with the control points for
 * each record in turn, then Pass2 to Pass5, each over the whole list before the next begins.
 * Correct runs before writing and after reading; ApplyDefaultsOnRead is a separate step that
 * DecodeGraphBlock does not call.
 */
#include "graph_block.h"

#include "byte_fields.h"

namespace vxkrslts {
namespace {

using graphs::ResultGraphRecord;

constexpr int32_t kGraphLimit = 1000;
constexpr int16_t kPointLimit = 30000;

// Writes the fields a pass walks.
struct Put {
  FieldWriter& out;
  template <typename T>
  void operator()(T& value) {
    out.put(value);
  }
  void operator()(std::string& text) { out.putText(text); }
  // Fills a gap in the layout with `n` 16-bit zeros; Get::reserved steps over the same number of
  // values and drops them.
  void reserved(int n) {
    for (int i = 0; i < n; ++i) out.put(int16_t{0});
  }
};

// Reads them; a field it cannot read leaves the value as it was (and the block is damaged).
struct Get {
  FieldReader& in;
  template <typename T>
  void operator()(T& value) {
    in.get(value);
  }
  void operator()(std::string& text) { in.getText(text); }
  void reserved(int n) {
    int16_t ignored = 0;
    for (int i = 0; i < n; ++i) in.get(ignored);
  }
};

// The order of the calls is the order in the block, and the type of each member selects how it is
// stored. Moving a field, or changing its type in ResultGraphRecord, would make blocks already
// stored read wrongly.
template <typename Field>
void Pass1(Field& f, ResultGraphRecord& r) {
  f(r.variableIndex), f(r.variableKind), f(r.variableNumber), f(r.viewId), f(r.graphType), f(r.histogramLine);
  f(r.xMin), f(r.xMax), f(r.yMin), f(r.yMax), f(r.xScalePower);
  f(r.curveStyle), f(r.binCount), f(r.overlayCount);
  f.reserved(7);
  f(r.simIndex), f(r.backgroundColor), f(r.labelFillColor), f(r.foregroundColor), f(r.auxColor), f(r.curveColor);
  f(r.xTickCount), f(r.yTickCount), f(r.pointCount), f(r.firstCell), f(r.lastCell);
  // reservedText: a bare text, empty, so no bytes.
  f(r.yScalePower), f(r.drawnYScalePower), f(r.reservedInt);
  f.reserved(2);
  f(r.innerBandKind);
  f.reserved(2);
  f(r.outerBandKind);
  f(r.tornadoLabels), f(r.tornadoLabelMode), f(r.tornadoValueMode), f(r.tornadoBaseValue);
  f(r.selectedInputs), f(r.candidateInputs), f(r.reservedSingle);
  f(r.windowY), f(r.windowX), f(r.windowWidth), f(r.windowHeight);
  f(r.windowCaption), f(r.mainTitle), f(r.xAxisTitle), f(r.yAxisTitle);
}

template <typename Field>
void Pass2(Field& f, ResultGraphRecord& r) {
  f(r.isClosed), f(r.innerBandUpper), f(r.innerBandLower), f(r.outerBandUpper), f(r.outerBandLower);
}

// The kMaxOverlays entries are stored here whatever overlayCount says, counted from 1; overlays[0]
// is not part of the block.
template <typename Field>
void Pass3(Field& f, ResultGraphRecord& r) {
  for (int j = 1; j <= graphs::kMaxOverlays; ++j)
    f(r.overlays[j].kind), f(r.overlays[j].variableIndex), f(r.overlays[j].simIndex);
}

template <typename Field>
void Pass4(Field& f, ResultGraphRecord& r) {
  f(r.plotLeft), f(r.toolbarOwner), f(r.showMeans), f(r.delimiterDisplay), f(r.x1Step), f(r.probabilityStep);
  f(r.stepMode), f(r.x2Step);
}

template <typename Field>
void Pass5(Field& f, ResultGraphRecord& r) {
  f(r.separatorPosition), f(r.delimiter1Percent), f(r.delimiter2Percent);
  f(r.linkedGraph1), f(r.linkedGraph2), f(r.linkedGraph3), f(r.hiddenInLinkedSet);
  f(r.sheetTabName), f(r.shadingColor);
  f(r.autoScaleX), f(r.autoScaleY), f(r.autoTicksX), f(r.autoTicksY), f(r.gridLinesX), f(r.gridLinesY);
  f(r.mainTitleFontStyle), f(r.axisTitleFontStyle);
  // Unlike Pass3, this stores just the overlays in use, so the length of the pass depends on the
  // overlayCount that Pass1 has already read. The kind, variableIndex and simIndex of these
  // overlays are in the block twice, and on reading the values from here replace those of Pass3.
  for (int j = 1; j <= r.overlayCount && j <= graphs::kMaxOverlays; ++j) {
    graphs::OverlayEntry& o = r.overlays[j];
    f(o.color), f(o.variableIndex), f(o.histogramLine), f(o.graphType), f(o.kind), f(o.curveStyleDetail);
    f(o.simIndex), f(o.curveStyle);
  }
  f(r.curveStyleDetail), f(r.outerBandStyleDetail), f(r.outerBandCurveStyle), f(r.meanLineStyleDetail);
  f(r.meanLineCurveStyle), f(r.meanLineColor), f(r.sensitivityMeasure), f(r.histogramMin), f(r.histogramMax);
  f(r.autoHistogramMin), f(r.autoHistogramMax), f(r.autoBins), f(r.autoMainTitle), f(r.showYScaleLabel);
  f(r.showXScaleLabel), f(r.summaryTickUnits), f(r.summaryTickStart), f(r.summaryTickStep);
}

// Values out of their range take the ones the program can draw.
void Correct(ResultGraphRecord& r) {
  if (r.backgroundColor > 15) r.backgroundColor = 4;
  if (r.foregroundColor > 15) r.foregroundColor = 0;
  if (r.curveColor > 15) r.curveColor = 4;
  if (r.isClosed != 1) r.isClosed = 0;
  // Four axis limits of zero mark the graph as closed, whatever flag was stored.
  if (r.xMin == 0 && r.xMax == 0 && r.yMin == 0 && r.yMax == 0) r.isClosed = 1;
  const auto bound = [](float& value, float fallback) {
    // A band bound must lie above 0 and at most at 100: 100 stays, while 0 or 100.5 takes the
    // fallback.
    if (value <= 0 || value > 100) value = fallback;
  };
  bound(r.innerBandUpper, 1);
  bound(r.innerBandLower, 1);
  bound(r.outerBandUpper, 95);
  bound(r.outerBandLower, 5);
}

}  // namespace

// Needs at least one graph: the number written is the last index, so three graphs store 2, and an
// empty list would store -1, which DecodeGraphBlock rejects.
std::string EncodeGraphBlock(const std::vector<StoredGraph>& stored) {
  std::vector<StoredGraph> graphs = stored;  // the walks take references
  // Written as a reader corrects them, so that a block read back is written again byte for byte.
  for (StoredGraph& g : graphs) Correct(g.record);
  FieldWriter out;
  Put put{out};
  out.put(static_cast<int32_t>(graphs.size()) - 1);
  for (StoredGraph& g : graphs) {
    Pass1(put, g.record);
    out.put(g.points.sets);
    out.put(g.points.points);
    // `xy` must hold exactly sets x points x 2 values, because the reader works out the length
    // from those two numbers and a mismatch would shift whatever follows.
    for (float value : g.points.xy) out.put(value);
  }
  for (StoredGraph& g : graphs) Pass2(put, g.record);
  for (StoredGraph& g : graphs) Pass3(put, g.record);
  for (StoredGraph& g : graphs) Pass4(put, g.record);
  for (StoredGraph& g : graphs) Pass5(put, g.record);
  return out.bytes();
}

std::optional<std::vector<StoredGraph>> DecodeGraphBlock(std::string_view block) {
  FieldReader in(block);
  Get get{in};
  int32_t graphCount = -1;
  // The last index may run from 0 to kGraphLimit, so up to 1001 records are accepted; the test
  // comes before the vector is sized from it.
  if (!in.get(graphCount) || graphCount < 0 || graphCount > kGraphLimit) return std::nullopt;
  std::vector<StoredGraph> graphs(static_cast<std::size_t>(graphCount) + 1);
  for (StoredGraph& g : graphs) {
    // Starting from a new record gives members that no pass stores their usual initial values.
    g.record = graphs::newGraphRecord();
    Pass1(get, g.record);
    ControlPoints& p = g.points;
    // A point takes 8 bytes, two floats of 4. Comparing that total with the bytes left, before the
    // resize, keeps a damaged count from asking for memory that the block could not fill: 2 sets
    // of 50 points need 800 bytes and give 200 floats.
    if (!in.get(p.sets) || !in.get(p.points) || p.sets < 0 || p.points < 0 || p.sets > kPointLimit ||
        p.points > kPointLimit || std::size_t(p.sets) * std::size_t(p.points) * 8 > in.remaining())
      return std::nullopt;
    p.xy.resize(std::size_t(p.sets) * std::size_t(p.points) * 2);
    for (float& value : p.xy) in.get(value);
    if (g.record.overlayCount < 0 || g.record.overlayCount > graphs::kMaxOverlays) return std::nullopt;
  }
  for (StoredGraph& g : graphs) Pass2(get, g.record);
  for (StoredGraph& g : graphs) Pass3(get, g.record);
  for (StoredGraph& g : graphs) Pass4(get, g.record);
  for (StoredGraph& g : graphs) Pass5(get, g.record);
  // Get ignores the outcome of single reads, so a field that could not be read is noticed here at
  // the latest. Bytes left over also count as damage.
  if (in.failed() || !in.atEnd()) return std::nullopt;
  for (StoredGraph& g : graphs) Correct(g.record);
  return graphs;
}

void ApplyDefaultsOnRead(ResultGraphRecord& r, const graphs::DisplayDefaults& d, float designWidthTwips,
                         float designHeightTwips) {
  if (r.shadingColor == 0) r.shadingColor = d.shadingColor;
  // A nonzero position means that the record carries its own layout, and nothing below may
  // overwrite it.
  if (r.separatorPosition != 0) return;
  r.backgroundColor = d.backgroundColor;
  r.foregroundColor = d.foregroundColor;
  r.curveColor = d.curveColor;
  r.shadingColor = d.shadingColor;
  r.showMeans = d.showMeans;
  r.delimiterDisplay = d.delimiterDisplay;
  r.x1Step = d.x1Step;
  r.probabilityStep = d.probabilityStep;
  r.stepMode = d.stepMode;
  r.x2Step = d.x2Step;
  r.delimiter1Percent = d.delimiter1Percent;
  r.delimiter2Percent = d.delimiter2Percent;
  r.autoScaleX = r.autoScaleY = r.autoTicksX = r.autoTicksY = -1;
  r.mainTitleFontStyle = r.axisTitleFontStyle = 0;
  r.windowWidth = 1.85F * designWidthTwips;
  r.windowHeight = 1.8F * designHeightTwips;
  // With a designWidthTwips of 4000 the window is 7400 wide and the separator stands at 4750. As
  // that is nonzero, a second call would leave these settings alone.
  r.separatorPosition = r.windowWidth - 2650;
  r.linkedGraph1 = r.linkedGraph2 = r.linkedGraph3 = -1;
}

}  // namespace vxkrslts
