/*
 * Prepares and draws a tornado graph, one horizontal bar per input that reaches left for its
 * negative part and right for its positive part. PrepareTornadoGraph picks the bars, writes their
 * texts and the selection list into the record and hands the values back in barValues;
 * DrawSensitivityGraph then sets up the control and paints axis, bars and texts over its plot. The
 * "~"-separated label text and the bar values run in the same bar order, and the drawing depends
 * on that. Values in the record are in true units, while the control and the plot use them divided
 * by 10 to the power xScalePower.
 */
#include "vxkrslts/graphs/tornado_graph.h"

#include <algorithm>
#include <cmath>

#include <vexa/charts/graph_control.h>

#include "vxkrslts/graphs/basic_numbers.h"
#include "vxkrslts/graphs/delimiters.h"
#include "vxkrslts/graphs/titles.h"

namespace vxkrslts::graphs {
namespace {

using vexa::charts::GraphControl;
using vexa::charts::GraphicsServer;

constexpr int kNegativeSet = 1, kPositiveSet = 2;
constexpr size_t kLongestTitle = 80;
constexpr int kBold = 32;  // the font attribute of the bar texts

// One entry of a selection list: input 5 gives "5-1#". The closing "#" also serves as the opening
// mark of the entry after it.
std::string Item(int32_t index) { return std::to_string(index) + "-1#"; }

// The value of a value text, or nullopt when it is not a number.
bool NumberOf(const std::string& text, double& value) {
  const std::string trimmed = LTrim(text);
  if (trimmed.empty()) return false;
  char* end = nullptr;
  value = std::strtod(trimmed.c_str(), &end);
  // The number must reach the end of the text, so "0.4x" is refused, although value then already
  // holds 0.4. A blank text leaves value as it was.
  return end && *end == '\0';
}

// The next item of a "~"-separated text, the text keeping the rest.
std::string NextItem(std::string& text) {
  // Without a "~" the whole text is the item and the rest becomes empty, so further calls return
  // empty items rather than fail.
  const auto tilde = text.find('~');
  std::string item = text.substr(0, tilde);
  text = tilde == std::string::npos ? std::string() : text.substr(tilde + 1);
  return item;
}

std::string ValueAxisCaption(const ResultGraphRecord& r) {
  // Here -1 is the "on" state of the flag. The sensitivity measure is tested before the value
  // mode, so modes and scale words matter only for a measure other than 1 or 2.
  if (r.showXScaleLabel != -1) return {};
  if (r.sensitivityMeasure == 1) return "Std b Coefficients";
  if (r.sensitivityMeasure == 2) return "Correlation Coefficients";
  if (r.tornadoValueMode == 2) return " Percent% Change from Base";
  return xScaleWord(r.xScalePower);
}

}  // namespace

bool HasSelectedInput(const std::string& list, int32_t index) {
  // The leading "#" keeps input 5 from matching inside "15-1#". It works for the first entry too,
  // because a "#" follows the count.
  return list.find("#" + Item(index)) != std::string::npos;
}

std::string SelectionList(const std::vector<int32_t>& inputs) {
  // The list starts with the bare "#" so that HasSelectedInput can already search it while it
  // grows. Repeated inputs are skipped and not counted: {5, 7, 5} gives "2#5-1#7-1#".
  std::string list = "#";
  int count = 0;
  for (const int32_t input : inputs)
    if (!HasSelectedInput(list, input)) {
      list += Item(input);
      ++count;
    }
  return std::to_string(count) + list;
}

std::string TornadoTitle(const ResultGraphRecord& r, const GraphData& data) {
  const GraphVariable* output = data.output(r.variableNumber);
  const std::string name = output ? output->name : "", cell = output ? output->cell : "";
  const std::string measure = r.sensitivityMeasure == 2 ? " Correlations for " : " Regression Sensitivity for ";
  std::string title = measure + name + "/" + cell;
  // The length is tested before the simulation suffix is added, so the final title can be longer
  // than kLongestTitle. The short form drops the output's name and keeps its cell.
  if (title.size() > kLongestTitle) title = measure + "Cell " + cell;
  if (data.simulations > 1) title += " (Sim#" + std::to_string(r.simIndex + 1) + ")";
  return title;
}

std::string TornadoCaption(const ResultGraphRecord& r, const GraphData& data) {
  const GraphVariable* output = data.output(r.variableNumber);
  std::string caption =
      r.sensitivityMeasure == 2 ? "Correlation Sensitivity Graph - " : "Regression Sensitivity Graph - ";
  // An output that is not found gives an empty name or cell instead of a null access.
  caption += data.developerKit ? (output ? output->name : "") : "Cell " + (output ? output->cell : "");
  if (data.simulations > 1) caption += " - Sim#" + std::to_string(r.simIndex + 1);
  return caption;
}

bool PrepareTornadoGraph(int& mode, ResultGraphRecord& r, const TornadoSource& source, const GraphData& data,
                         std::vector<std::vector<float>>& barValues) {
  // Taken before mode is rewritten below, since modes 2 and 3 both become 1 for the caller and
  // could no longer be told apart.
  const bool newGraph = mode == 1 || mode == 3;
  if (mode == 1) {
    r.tornadoLabelMode = source.labelModeDefault;
    r.tornadoValueMode = source.valueModeDefault;
    r.curveStyle = source.defaults.curveStyle;
  }
  if (mode == 2 || mode == 3) mode = 1;
  r.tornadoLabels.clear();
  // The loop below tests this mode, so with 1 each bar gets its value texts. Outside mode 0 the
  // source's defaults replace both modes further down.
  r.tornadoLabelMode = 1;
  r.tornadoValueMode = 2;
  // Element 0 of source.bars is not used; bars run from 1 to n. An empty vector gives n = -1, so
  // the loop is skipped and the function returns false.
  const int n = static_cast<int>(source.bars.size()) - 1;
  // A new graph starts with the last kPreselectedInputs bars of the source. With fewer bars than
  // that the record's existing selection stays in force.
  if (newGraph && n >= kPreselectedInputs) {
    std::vector<int32_t> top;
    for (int j = n; j > n - kPreselectedInputs; --j) top.push_back(source.bars[static_cast<std::size_t>(j)].inputIndex);
    r.selectedInputs = SelectionList(top);
  }
  barValues.assign(2, {});
  std::vector<int32_t> shown;
  for (int j = 1; j <= n; ++j) {
    const TornadoBar& bar = source.bars[static_cast<std::size_t>(j)];
    // A bar needs its input in the selection and at least one part that is not zero; the others
    // get neither a value nor a label, which keeps the two in step.
    if (!HasSelectedInput(r.selectedInputs, bar.inputIndex) ||
        !(bar.positivePart > 0 || std::fabs(bar.negativePart) > 0))
      continue;
    barValues[0].push_back(bar.negativePart);
    barValues[1].push_back(bar.positivePart);
    const GraphVariable* input = data.input(bar.inputIndex);
    r.tornadoLabels += (input ? input->name + "/" + input->cell : std::string("/")) + "~";
    if (r.tornadoLabelMode == 1) {
      const float roundedPositive = static_cast<float>(Round(bar.positivePart, 3));
      const float roundedNegative = static_cast<float>(Round(bar.negativePart, 3));
      // The positive text comes first here, whereas barValues holds the negative set first. A bar
      // of 0.4 and 0 adds "A/A1~0.400~0.000~" when the separator is a point.
      r.tornadoLabels += DecimalsText(3, roundedPositive, data.decimalSeparator) + "~" +
                         DecimalsText(3, roundedNegative, data.decimalSeparator) + "~";
    }
    shown.push_back(bar.inputIndex);
  }
  // One bar is not enough for a graph. By now the record's labels and modes and the caller's mode
  // have already been changed.
  if (shown.size() < 2) return false;
  // The selection shrinks to the inputs that really have a bar, so selected inputs with nothing to
  // show drop out.
  r.selectedInputs = SelectionList(shown);
  // Mode 0 refreshes only the labels, selection and bar values; the remaining settings of the
  // record are kept.
  if (mode == 0) return true;

  const DisplayDefaults& d = source.defaults;
  r.variableKind = kOutputVariable;
  r.variableIndex = r.variableNumber = source.output;
  // The source counts simulations from 1, the record from 0; titles add the 1 back.
  r.simIndex = source.simulation - 1;
  r.xScalePower = 0;
  r.xTickCount = 8;
  r.graphType = kSensitivityGraph;
  r.histogramLine = d.histogramLine;
  r.binCount = d.binCount;
  r.backgroundColor = d.backgroundColor;
  r.labelFillColor = d.labelFillColor;
  r.foregroundColor = d.foregroundColor;
  r.auxColor = d.auxColor;
  r.curveColor = d.curveColor;
  r.yTickCount = d.yTickCount;
  r.pointCount = static_cast<int32_t>(shown.size());
  // Bars stand at the whole positions 1 to the number shown. The drawing starts its axis one
  // lower, which leaves room for the first bar.
  r.yMin = 1;
  r.yMax = static_cast<float>(shown.size());
  r.sensitivityMeasure = source.measure == 0 ? 1 : source.measure;
  r.tornadoLabelMode = source.labelModeDefault;
  r.tornadoValueMode = source.valueModeDefault;
  r.sensitivityDisplayMode = source.displayMode;
  r.autoScaleX = d.autoScaleX;
  r.autoScaleY = d.autoScaleY;
  r.mainTitleFontStyle = d.mainTitleFontStyle;
  r.axisTitleFontStyle = d.axisTitleFontStyle;
  r.autoMainTitle = d.autoMainTitle;
  r.showYScaleLabel = d.showYScaleLabel;
  r.showXScaleLabel = d.showXScaleLabel;
  r.gridLinesY = d.gridLinesY;
  r.gridLinesX = d.gridLinesX;
  r.prevAutoScaleX = r.prevAutoScaleY = r.autoTicksX = r.autoTicksY = -1;
  r.xMin = -1;
  r.xMax = 1;
  return true;
}

void DrawSensitivityGraph(ResultGraphRecord& r, GraphWindow& window, const GraphData& data, bool newGraph,
                          const std::vector<std::vector<float>>& barValues) {
  GraphControl& control = *window.control;
  GraphicsServer& gs = control.server();
  r.viewId = static_cast<int16_t>(control.viewId());
  gs.GSUseView(control.viewId(), 0);
  gs.GSWinPaint(4);
  // Text grows by only 30% of the window's change in size: a ratio of 2 gives 1.3, a ratio of 0.5
  // gives 0.85.
  const double f = 1 + (window.sizeRatio - 1) * 0.3;
  const double scale = std::pow(10.0, r.xScalePower);

  // The bar values: a preparation's when given, else those the control keeps from the last draw.
  const int bars = std::max(0, r.pointCount);
  // Sets and points are both counted from 1, as in the control, so row 0 and column 0 stay unused.
  // This must be filled before the control's points are cleared below, as they may be the source.
  std::vector<std::vector<double>> values(3, std::vector<double>(static_cast<std::size_t>(bars) + 1, 0.0));
  for (int set = kNegativeSet; set <= kPositiveSet; ++set)
    for (int p = 1; p <= bars; ++p) {
      const auto& given = barValues.size() == 2 ? barValues[static_cast<std::size_t>(set - 1)] : std::vector<float>{};
      values[static_cast<std::size_t>(set)][static_cast<std::size_t>(p)] = static_cast<std::size_t>(p) <= given.size()
                                                                               ? given[static_cast<std::size_t>(p - 1)]
                                                                               : control.xValue(set, p) * scale;
    }

  control.backgroundColor = r.backgroundColor;
  control.foregroundColor = r.foregroundColor;
  control.pointCount = bars;
  control.setCount = 2;
  if (newGraph) {
    r.xMin = -1;
    r.xMax = 1;
  }
  // At least one tick, because the label code divides by this count.
  control.xTickCount = std::max<int>(1, r.xTickCount);
  control.xLabelFormat = "####.##";
  control.yMin = r.yMin - 1;
  control.yMax = r.yMax;
  control.yTickCount = std::max(1, bars);
  // Style 3 has both flags on, 2 only gridLinesX, 1 only gridLinesY and 0 neither.
  control.gridStyle = r.gridLinesX == -1 ? (r.gridLinesY == -1 ? 3 : 2) : (r.gridLinesY == -1 ? 1 : 0);
  control.bottomReserve = 0;
  for (auto& kind : control.textKinds) kind.font = "Arial";

  // Titles: the automatic one stays from the first draw on.
  if (r.mainTitle.empty()) r.mainTitle = TornadoTitle(r, data);
  control.mainTitle = controlMainTitle(r.mainTitle);
  control.textKinds[0].style = r.mainTitleFontStyle;
  control.textKinds[1].style = r.axisTitleFontStyle;
  r.drawnTitle = ValueAxisCaption(r);
  // A title of the user's own stands on the line above the automatic caption; if either is empty
  // the other is used alone.
  control.xAxisTitle = r.xAxisTitle.empty()   ? r.drawnTitle
                       : r.drawnTitle.empty() ? r.xAxisTitle
                                              : r.xAxisTitle + "\n" + r.drawnTitle;
  control.yAxisTitle.clear();
  control.legendTitle.clear();

  // The control gets the data with blank point labels and marks in the background colour.
  control.values.clear();
  control.xValues.clear();
  control.pointLabels.clear();
  for (int set = kNegativeSet; set <= kPositiveSet; ++set)
    for (int p = 1; p <= bars; ++p)
      control.setPoint(set, p, values[static_cast<std::size_t>(set)][static_cast<std::size_t>(p)] / scale, p);
  for (int p = 1; p <= bars; ++p) control.setPointLabel(p, " ");
  control.setDrawMode(2);

  const double L = control.plotLeft(), B = control.plotBottom(), W = control.plotWidth(), H = control.plotHeight();
  // From here on positions are in display units: with xScalePower 3, a range of -2000 to 2000
  // becomes -2 to 2.
  const double xMin = r.xMin / scale, xMax = r.xMax / scale;
  const double yMin = control.yMin, yMax = control.yMax;
  const auto X = [&](double v) { return L + W * (v - xMin) / (xMax - xMin); };
  const auto Y = [&](double p) { return B + H * (p - yMin) / (yMax - yMin); };
  const double vx = gs.GSGetVXExt(), vy = gs.GSGetVYExt();

  // The control's category labels go under a box of the background, which stops under the main title; then
  // the frame, the zero and base lines.
  gs.GSBox2D(0, B - 10, L - 2, std::min(vy, B + H + 40) - (B - 10), vexa::charts::kBoxFilledNoBorder,
             r.backgroundColor);
  gs.GSLineAbs(L, B, L + W, B, 0, 0, r.foregroundColor);
  gs.GSLineAbs(L + W, B, L + W, B + H, 0, 0, r.foregroundColor);
  gs.GSLineAbs(L + W, B + H, L, B + H, 0, 0, r.foregroundColor);
  gs.GSLineAbs(L, B + H, L, B, 0, 0, r.foregroundColor);
  // When zero is not strictly inside the range, the zero line falls on the left edge of the frame.
  const double zero = xMin < 0 && 0 < xMax ? X(0) : L;
  gs.GSLineAbs(zero, B, zero, B + H, 0, 5, r.foregroundColor);
  if (r.tornadoBaseValue / scale >= xMin && r.tornadoBaseValue / scale <= xMax)
    gs.GSLineAbs(X(r.tornadoBaseValue / scale), B, X(r.tornadoBaseValue / scale), B + H, 0, 1, r.foregroundColor);

  // The value axis labels under the ticks; where they would run together, every step-th.
  const double labelHeight = LoadScaledGraphFont(gs, window.sizeRatio, 70, r.backgroundColor);
  double widest = 0;
  for (int i = 0; i <= control.xTickCount; ++i)
    widest = std::max(widest, TextWidth(gs, GraphControl::formatTick(xMin + (xMax - xMin) * i / control.xTickCount,
                                                                     control.xLabelFormat)));
  const int step = TickLabelStep(widest, W / control.xTickCount, control.xTickCount);
  for (int i = 0; i <= control.xTickCount; i += step) {
    const double v = xMin + (xMax - xMin) * i / control.xTickCount;
    const std::string text = GraphControl::formatTick(v, control.xLabelFormat);
    gs.GSRText(L + W * i / control.xTickCount - TextWidth(gs, text) / 2, B - 1.25 * labelHeight, 1, 1,
               r.foregroundColor, text);
  }

  // The size is capped at 80: a window ratio of 2 gives 78, while a ratio of 3 would give 96 and
  // is held at 80.
  gs.GSLoadRFont(2, kBold, std::min(CInt(60 * f), int16_t(80)), 0);
  // d is a third of the distance between bars, at most 50. At a distance of 120 it is 40, and bar
  // b fills Y(b) - 120 to Y(b) - 40, leaving a gap of 40 below the next bar.
  const double d = bars >= 2 ? std::min(50.0, std::fabs(Y(1) - Y(2)) / 3) : std::min(50.0, H / 3);
  std::string labels = r.tornadoLabels;
  for (int b = 1; b <= bars; ++b) {
    double negative = values[kNegativeSet][static_cast<std::size_t>(b)] / scale;
    double positive = values[kPositiveSet][static_cast<std::size_t>(b)] / scale;
    // Ends beyond the axis are cut at the frame: 0.7 on an axis ending at 0.5 is drawn to 0.5. The
    // value texts come from the labels and still show the full number.
    negative = std::max(negative, xMin);
    positive = std::min(positive, xMax);
    control.setPoint(kNegativeSet, b, negative, b);
    control.setPoint(kPositiveSet, b, positive, b);
    const double x1 = X(negative), width = X(positive) - x1;
    const double bottom = Y(b) - 3 * d, height = 2 * d;
    gs.GSBox3D(x1, bottom, width, height, 15, r.curveStyleDetail, r.curveColor);

    // After this call labels must stand at this bar's positive text, because the NextItem calls
    // below read on from there.
    const std::string label = ShortenBarLabel(labels);
    gs.GSSetBG(r.backgroundColor);
    const double y = bottom + height / 4;
    // The label goes to the left edge of the view, or to the right edge for a bar with no positive
    // part, away from the side the bar reaches into.
    if (positive > 0)
      gs.GSRText(0, y, 1, 1, r.foregroundColor, label);
    else
      gs.GSRText(vx - 5 - gs.GSGetRTextWid(1, kBold, label), y, 1, 1, r.foregroundColor, label);
    if (r.tornadoLabelMode >= 1) {
      gs.GSSetBG(15);
      // The two calls run from left to right, matching the order in which the texts were written.
      // Both items are taken even if neither is drawn, or the next bar would read the wrong label.
      const std::string positiveText = NextItem(labels), negativeText = NextItem(labels);
      double value = 0;
      if (NumberOf(positiveText, value) && value != 0)
        gs.GSRText(x1 + width + 20, y, 1, 1, r.foregroundColor, LTrim(positiveText));
      // A text of zero is left out. This one is shifted by its own width so that it ends 10 units
      // before the bar.
      if (NumberOf(negativeText, value) && value != 0)
        gs.GSRText(x1 - 10 - gs.GSGetRTextWid(1, kBold, negativeText), y, 1, 1, r.foregroundColor, negativeText);
      gs.GSSetBG(r.backgroundColor);
    }
  }
  window.caption = TornadoCaption(r, data);
  r.windowCaption = window.caption;
  r.windowY = window.top;
  r.windowX = window.left;
  r.windowWidth = window.width;
  r.windowHeight = window.height;
  control.setDrawMode(0);
}

}  // namespace vxkrslts::graphs
