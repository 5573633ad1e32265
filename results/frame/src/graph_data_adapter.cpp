/*
 * Translates the result records and display defaults into the forms the graph core works with.
 * GraphDataOf copies the lists, whose records start at element 1, into vectors that start at 0,
 * and adds two callbacks that query the spreadsheet when the core calls them. GraphDefaultsOf
 * recodes the style numbers and falls back to automatic scales where no range is held. The
 * callbacks refer to the program's host but hold copies of the separators, so the data must not
 * outlive the program and does not follow later separator changes.
 */
#include "graph_data_adapter.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <vector>

#include <vxkrslts/graphs/theoretical_curve.h>

#include "host_link.h"
#include "results_program.h"
#include "text_utilities.h"

namespace vxkrslts {
namespace {

// Records keep simulations from 1 (element 0 unused); the graphs count them from 0.
std::vector<float> FromSimulationOne(const std::vector<float>& values) {
  // {0, 5, 7} becomes {5, 7}. The size test also keeps begin() + 1 from running past the end of an
  // empty vector.
  return values.size() > 1 ? std::vector<float>(values.begin() + 1, values.end()) : std::vector<float>();
}

// Serves output and input records alike, as both have these field names. The values are positional
// and must follow the member order of GraphVariable; GraphDataOf fills in the range number and
// name for outputs afterwards.
template <typename Record>
graphs::GraphVariable VariableOf(const Record& record) {
  return {record.Name,
          record.Cell,
          record.SheetName,
          record.WorkbookName,
          FromSimulationOne(record.SimMinimum),
          FromSimulationOne(record.SimMaximum),
          FromSimulationOne(record.SimMean),
          0,
          {}};
}

// The number a whole text reads as ("2.5"); nullopt for an empty or partly numeric text.
std::optional<double> WholeNumber(const std::string& text) {
  double value = 0;
  // from_chars ignores the locale and reads a point as the decimal mark. It stops at the first
  // character that does not fit, so "12abc" yields 12 with `end` short of the text, which the next
  // test turns into nullopt.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

graphs::GraphData GraphDataOf(const ResultsProgram& p) {
  graphs::GraphData data;
  // A simulation count of 0 is passed on as 1.
  data.simulations = std::max(1, p.SimulationCount);
  data.iterations = p.IterationCount;
  const ResultLists& lists = p.lists;
  // Bounded by the vector's size as well as the count, so a count larger than the records held
  // cannot read past the end. Output v lands at element v - 1.
  for (int32_t v = 1; v <= lists.OutputCount && v < static_cast<int32_t>(lists.outputs.size()); ++v) {
    const OutputResultRecord& output = lists.outputs[static_cast<std::size_t>(v)];
    data.outputs.push_back(VariableOf(output));
    data.outputs.back().rangeNumber = output.RangeNumber;
    data.outputs.back().rangeName = output.RangeName;
  }
  data.rangeMembers = lists.RangeMemberLists;
  // Element 0 is unused here too, so function 1 becomes the first entry.
  for (std::size_t f = 1; f < lists.inputFunctions.size(); ++f) {
    const InputFunctionRecord& record = lists.inputFunctions[f];
    data.inputFunctions.push_back({record.functionText, record.inputName, record.inputCell, record.workbookFile,
                                   record.theoMin, record.theoMean, record.theoMax});
  }
  // A cell's value as the spreadsheet holds it, any other argument as the spreadsheet computes it.
  data.cellValue = [&host = p.host, list = p.ListSeparator, decimal = p.DecimalSeparator](
                       const std::string& sheet, const std::string& argument) -> std::optional<double> {
    if (graphs::isPlainCellReference(argument)) {
      std::string text = RequestRangeText(host, sheet, argument, list);
      // The reply may end with the list separator, which would make the number unreadable: "2.5;"
      // is cut to "2.5".
      if (!list.empty() && text.ends_with(list)) text.resize(text.size() - list.size());
      return WholeNumber(text);
    }
    // The spreadsheet reads the formula with its own separators.
    std::string formula = argument;
    if (!list.empty() && list != ",") {
      // List separators are replaced before decimal marks. With ";" and ",", "A1*1.5,2" becomes
      // "A1*1.5;2" and then "A1*1,5;2"; in the other order the new decimal comma would be turned
      // into a semicolon as well.
      ReplaceAll(formula, ",", list);
      if (!decimal.empty()) ReplaceAll(formula, ".", decimal);
    }
    return WholeNumber(EvaluateFormulaInHost(host, sheet, "=" + formula));
  };
  data.rangeValues = [&host = p.host, list = p.ListSeparator](
                         const std::string& sheet, const std::string& range) -> std::optional<std::vector<double>> {
    const std::string text = RequestRangeText(host, sheet, range, list.empty() ? "," : list);
    std::vector<double> values;
    std::size_t start = 0;
    const std::string separator = list.empty() ? "," : list;
    // Each value is read up to the separator that ends it, so "1;2;3;" gives 1, 2 and 3.
    for (std::size_t at = text.find(separator); at != std::string::npos; at = text.find(separator, start)) {
      const auto value = WholeNumber(text.substr(start, at - start));
      // One entry that is no number rejects the whole range, so the core never gets a list with
      // gaps closed up.
      if (!value) return std::nullopt;
      values.push_back(*value);
      start = at + separator.size();
    }
    // A range that yields nothing is reported as nullopt, not as an empty list.
    if (values.empty()) return std::nullopt;
    return values;
  };
  data.listBySimulation = p.stored.listBySimulation != 0;
  for (int32_t v = 1; v <= lists.InputCount && v < static_cast<int32_t>(lists.inputs.size()); ++v)
    data.inputs.push_back(VariableOf(lists.inputs[static_cast<std::size_t>(v)]));
  data.severalSheets = lists.SeveralSheets != 0;
  data.severalWorkbooks = lists.SeveralWorkbooks != 0;
  // The core takes a single character; with an empty or longer separator GraphData keeps its own
  // initial value.
  if (p.DecimalSeparator.size() == 1) data.decimalSeparator = p.DecimalSeparator[0];
  if (p.ListSeparator.size() == 1) data.listSeparator = p.ListSeparator[0];
  return data;
}

graphs::DisplayDefaults GraphDefaultsOf(const DisplayDefaults& d) {
  graphs::DisplayDefaults g;
  g.graphType = d.DefaultGraphType;
  const bool cumulative =
      d.DefaultGraphType == graphs::kCumulativeAscending || d.DefaultGraphType == graphs::kCumulativeDescending;
  // Reverses SetDefaultStyle: histogram style 2 becomes tool code 4, 3 stays 3 and anything else
  // is 0, while a cumulative graph gets 4 or 2.
  int code = 0;
  if (cumulative)
    code = d.DefaultCumulativeStyle == 4 ? 4 : 2;
  else
    code = d.DefaultHistogramStyle == 2 ? 4 : d.DefaultHistogramStyle == 3 ? 3 : 0;
  graphs::CurveStyle style{};
  graphs::styleForToolCode(code, style);
  g.curveStyle = style.curveStyle;
  // A style that names no histogram line leaves the value the core's defaults start with.
  if (style.histogramLine != 0) g.histogramLine = style.histogramLine;
  g.binCount = d.DefaultBins;
  g.autoBins = d.AutoBins;
  // GraphColour1 to 5: background, foreground, auxiliary, curve, label fill.
  g.backgroundColor = d.GraphColour[0];
  g.foregroundColor = d.GraphColour[1];
  g.auxColor = d.GraphColour[2];
  g.curveColor = d.GraphColour[3];
  g.labelFillColor = d.GraphColour[4];
  g.shadingColor = d.GraphColour6;
  g.xTickCount = d.DefaultXTicks;
  g.yTickCount = d.DefaultYTicks;
  g.showMeans = d.ShowMeans;
  g.delimiterDisplay = d.DelimiterDisplay;
  g.x1Step = d.DelimiterValueStep;
  g.probabilityStep = d.DelimiterPercentStep;
  g.stepMode = d.DelimiterStepMode;
  g.x2Step = d.DelimiterValueStep2;
  g.delimiter1Percent = d.DelimiterLeftPercent;
  g.delimiter2Percent = d.DelimiterRightPercent;
  // A fixed scale only where the defaults hold one: the file keeps the flags, not the ranges.
  g.autoScaleX = d.XMax > d.XMin ? d.AutoScaleX : int16_t(-1);
  g.scalePower = d.XScalePower;
  g.scaleMin = d.XMin;
  g.scaleMax = d.XMax;
  // Equal bounds, such as 0 and 0, hold no range, so -1 selects the automatic scale whatever the
  // stored flag says.
  g.autoScaleY = d.YMax > d.YMin ? d.AutoScaleY : int16_t(-1);
  g.yScaleMin = d.YMin;
  g.yScaleMax = d.YMax;
  g.yScalePower = d.YScalePower;
  g.autoHistogramMin = d.HistogramMin ? d.AutoMinimum : int16_t(-1);
  g.autoHistogramMax = d.HistogramMax ? d.AutoMaximum : int16_t(-1);
  // The 0 only fills the field when no limit is held, since the automatic flag has then been set
  // to -1 above.
  g.histogramMin = d.HistogramMin.value_or(0);
  g.histogramMax = d.HistogramMax.value_or(0);
  g.mainTitleFontStyle = d.MainTitleFontStyle;
  g.axisTitleFontStyle = d.AxisTitleFontStyle;
  g.autoMainTitle = d.AutoMainTitle;
  g.mainTitle = d.MainTitle;
  g.xAxisTitle = d.XAxisTitle;
  g.yAxisTitle = d.YAxisTitle;
  g.showYScaleLabel = d.ShowYScaleLabel;
  g.showXScaleLabel = d.ShowXScaleLabel;
  g.gridLinesY = d.GridLinesY;
  g.gridLinesX = d.GridLinesX;
  g.innerBandUpper = d.SummaryInnerUpper;
  g.innerBandLower = d.SummaryInnerLower;
  g.innerBandKind = d.SummaryInnerKind;
  g.outerBandUpper = d.SummaryOuterUpper;
  g.outerBandLower = d.SummaryOuterLower;
  g.outerBandKind = d.SummaryOuterKind;
  // Entry 2 of the series colours.
  g.outerBandColor = d.OverlayColours[1];
  return g;
}

}  // namespace vxkrslts
