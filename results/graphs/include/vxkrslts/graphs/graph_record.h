// The definition of one graph window (ResultGraphRecord) and the collection of them: records 0 to graphCount,
// record 0 the scratch graph of automation requests, a closed slot kept and never reused.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vxkrslts::graphs {

enum GraphType : int16_t {
  kHistogram = 0,
  kCumulativeAscending = 1,
  kCumulativeDescending = 2,
  kSummaryGraph = 3,
  kSensitivityGraph = 4
};
enum VariableKind : int16_t { kOutputVariable = 1, kInputVariable = 2, kInputFunction = 3 };
enum HistogramLine : int16_t { kLineNone = 1, kLinkMidpoints = 2, kSplineFit = 3 };

// One overlay curve on a histogram or cumulative graph.
struct OverlayEntry {
  int16_t kind = 0;  // 1 output, 2 input
  int32_t variableIndex = 0;
  int32_t simIndex = 0;
  int16_t color = 0;  // 0: position (overlay number + 1) of the overlay colour list, stored at the draw
  int16_t curveStyle = 0;
  int16_t curveStyleDetail = 0;
  int16_t graphType = 0;
  int16_t histogramLine = 0;
};

inline constexpr int kMaxOverlays = 10;
inline constexpr int kPointListSize = 408;  // 204 points, X and Y

// The palette's white and black: the monochrome scheme is white grounds (label fill, background, auxiliary
// colour) with a black curve and foreground, palette indexes like every other colour field, so that results
// files and the inverting delimiters (which draw 15 - c) keep it.
inline constexpr int32_t kPaletteWhite = 15;
inline constexpr int32_t kPaletteBlack = 0;

struct ResultGraphRecord {
  int32_t variableIndex = 0;
  int16_t variableKind = 0;
  int32_t variableNumber = 0;
  int16_t viewId = 0;
  int16_t graphType = 0;
  int16_t histogramLine = 0;
  float xMin = 0, xMax = 0, yMin = 0, yMax = 0;
  float xScalePower = 0;
  int16_t curveStyle = 0;
  int16_t binCount = 0;
  int16_t overlayCount = 0;
  int32_t simIndex = 0;
  int32_t backgroundColor = 0, labelFillColor = 0, foregroundColor = 0, auxColor = 0, curveColor = 0;
  int32_t outerBandColor = 0;
  int16_t xTickCount = 0, yTickCount = 0;
  int32_t pointCount = 0, firstCell = 0, lastCell = 0;
  std::string reservedText;
  std::string summaryTickUnits, summaryTickStart;
  int16_t summaryTickStep = 0;
  int16_t yScalePower = 0;
  int16_t drawnYScalePower = 0;
  int16_t reservedInt = 0;
  float innerBandUpper = 0, innerBandLower = 0;
  int16_t innerBandKind = 0;
  float outerBandUpper = 0, outerBandLower = 0;
  int16_t outerBandKind = 0;
  std::string tornadoLabels;
  int16_t tornadoLabelMode = 0, tornadoValueMode = 0;
  float tornadoBaseValue = 0;
  std::string selectedInputs, candidateInputs;
  float reservedSingle = 0;
  float windowY = 0, windowX = 0, windowWidth = 0, windowHeight = 0;
  std::string windowCaption;
  std::string mainTitle;
  // The user's axis titles, one line each: the draw composes the displayed titles with their scale words
  // apart from these, so a title is never lost.
  std::string xAxisTitle, yAxisTitle;
  int16_t isClosed = 0;
  int16_t reservedGraphFlag = 0;
  int16_t sensitivityMeasure = 0;
  int16_t xIsDate = 0;
  double plotLeft = 0;
  int16_t toolbarOwner = 0;
  int16_t showMeans = 0;
  int16_t delimiterDisplay = 0;
  float x1Step = 0, probabilityStep = 0;
  int16_t stepMode = 0;
  float x2Step = 0;
  float separatorPosition = 0;
  double delimiter1Percent = 0, delimiter2Percent = 0;
  double delimiter1Value = 0, delimiter2Value = 0;
  int16_t linkedGraph1 = -1, linkedGraph2 = -1, linkedGraph3 = -1;
  int16_t hiddenInLinkedSet = 0;
  std::string sheetTabName;
  int32_t shadingColor = 0;
  int16_t autoScaleX = 0, autoScaleY = 0, autoTicksX = 0, autoTicksY = 0;
  int16_t prevAutoScaleX = 0, prevAutoScaleY = 0;
  int16_t gridLinesX = 0, gridLinesY = 0;
  int16_t mainTitleFontStyle = 0, axisTitleFontStyle = 0;
  OverlayEntry overlays[kMaxOverlays + 1];  // 1 to 10; entry 0 stays empty
  int16_t curveStyleDetail = 0;
  int16_t outerBandStyleDetail = 0, outerBandCurveStyle = 0;
  int16_t meanLineStyleDetail = 0, meanLineCurveStyle = 0, meanLineColor = 0;
  int16_t graphOnlyLayout = 0;
  int16_t sensitivityDisplayMode = 0;
  // Column c (1 the graph's own variable, c above 1 overlay c - 1), rows 1 to 408: the point list.
  std::vector<std::vector<double>> curvePoints;
  int16_t zOrder = 0;
  int16_t notShown = 0;
  float histogramMin = 0, histogramMax = 0;
  int16_t autoHistogramMin = 0, autoHistogramMax = 0;
  int16_t autoBins = 0;
  int16_t autoMainTitle = 0;
  int16_t showYScaleLabel = 0, showXScaleLabel = 0;
  std::string drawnTitle, drawnSubtitle;
};

// The display defaults that a new distribution graph takes; the built-in values apply without a defaults file.
struct DisplayDefaults {
  int16_t graphType = 0;
  int16_t histogramLine = 1;
  int16_t curveStyle = 0;
  int16_t binCount = 20;
  int16_t autoBins = -1;
  int32_t backgroundColor = 15, labelFillColor = 15, foregroundColor = 0, auxColor = 15, curveColor = 4,
          shadingColor = 7;
  int16_t xTickCount = 6, yTickCount = 5;
  int16_t showMeans = -1;
  int16_t delimiterDisplay = 1;
  float x1Step = 10, probabilityStep = 1;
  int16_t stepMode = 1;
  float x2Step = 10;
  double delimiter1Percent = 5, delimiter2Percent = 95;
  int16_t autoScaleX = -1, autoScaleY = -1;
  float scalePower = 0, scaleMin = 0, scaleMax = 0;  // taken while automatic X scaling is off
  float yScaleMin = 0, yScaleMax = 0;                 // taken while automatic Y scaling is off, shown divided
  int16_t yScalePower = 0;                            // by 10 to this power
  int16_t autoHistogramMin = -1, autoHistogramMax = -1;
  float histogramMin = 0, histogramMax = 0;  // taken while the limit is not automatic
  int16_t mainTitleFontStyle = 0, axisTitleFontStyle = 0;
  int16_t autoMainTitle = -1;
  std::string mainTitle;
  std::string xAxisTitle, yAxisTitle;
  int16_t showYScaleLabel = -1, showXScaleLabel = -1;
  int16_t gridLinesY = 0, gridLinesX = 0;
  // Summary graphs: the bands (kind 1 percentiles, 2 standard deviations) and the outer band's colour.
  float innerBandUpper = 1, innerBandLower = 1;
  int16_t innerBandKind = 2;
  float outerBandUpper = 95, outerBandLower = 5;
  int16_t outerBandKind = 1;
  int32_t outerBandColor = 2;
};

// The palette indexes that overlays take by position 0 to 15.
inline constexpr int16_t kOverlayColours[16] = {0, 1, 2, 0, 3, 5, 6, 10, 11, 12, 13, 14, 15, 1, 2, 0};

// Graph styles of the toolbar's style codes: curveStyle, curveStyleDetail, histogramLine.
struct CurveStyle {
  int16_t curveStyle, curveStyleDetail, histogramLine;
};
// Codes 0 bars, 2 line, 3 fitted curve, 4 area; false for another code.
bool styleForToolCode(int code, CurveStyle& style);

// A new record: zero-filled, no linked graphs, empty axis titles.
ResultGraphRecord newGraphRecord();
// Fills a record for a new distribution graph (histogram or cumulative) from the display defaults.
void applyDistributionDefaults(ResultGraphRecord& record, const DisplayDefaults& defaults);
// True when the five colours are the monochrome scheme's.
bool isMonochrome(const ResultGraphRecord& record);

class GraphRegistry;
// A linked set's tab of a graph type: 0 "Distribution" (types 0 to 2), 1 "Tornado", 2 "Range Summary".
int LinkedSetTab(int16_t graphType);
// Window q joins the linked set of window n at tab `tab` (LinkGraphIntoSet): every member then holds the
// set's three links, its own among them.
void LinkGraphIntoSet(GraphRegistry& graphs, int32_t n, int32_t q, int tab);
// The other members of the set of n (links that are neither -1 nor n).
std::vector<int32_t> LinkedMembers(const ResultGraphRecord& record, int32_t n);

class GraphRegistry {
 public:
  GraphRegistry() : records_(1, newGraphRecord()) {}

  // Creates the record at `index` (-1: graphCount + 1, which becomes currentGraph); the array grows to it and
  // the records below it are kept. Returns the index.
  int32_t createGraph(int32_t index = -1);
  // Raises graphCount to the index of a filled new record.
  void commitGraph(int32_t index);
  // Marks the slot closed; it is never reused.
  void closeGraph(int32_t index);
  // Record 0 alone again, graphCount 0 (new results replace the old ones).
  void reset();

  int32_t graphCount() const { return graphCount_; }
  int32_t currentGraph() const { return currentGraph_; }
  void setCurrentGraph(int32_t index) { currentGraph_ = index; }
  ResultGraphRecord& record(int32_t index) { return records_.at(static_cast<std::size_t>(index)); }
  const ResultGraphRecord& record(int32_t index) const { return records_.at(static_cast<std::size_t>(index)); }
  ResultGraphRecord& current() { return record(currentGraph_); }
  // The indexes of the live user graphs (1 to graphCount, closed ones skipped).
  std::vector<int32_t> liveGraphs() const;

 private:
  std::vector<ResultGraphRecord> records_;
  int32_t graphCount_ = 0;
  int32_t currentGraph_ = 0;
};

}  // namespace vxkrslts::graphs
