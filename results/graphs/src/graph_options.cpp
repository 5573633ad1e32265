#include "vxkrslts/graphs/graph_options.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "vxkrslts/graphs/basic_numbers.h"

namespace vxkrslts::graphs {
namespace {

constexpr std::size_t kAxisTitleLength = 40;

std::string text(double value) { return LTrim(Str(value)); }
std::string text(float value) { return LTrim(StrSingle(value)); }

bool isAuto(const std::string& entry) {
  std::string upper = entry;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper == "AUTO";
}

// The Y axis as the dialog shows it: a summary graph's in its scale, the others' as they are.
double yShown(const ResultGraphRecord& r, float value) {
  return r.graphType == kSummaryGraph ? value / std::pow(10.0, r.yScalePower) : value;
}

int selectedItems(const std::string& selected) {
  int count = 0;
  const auto first = selected.find('#');
  for (std::size_t at = first; at != std::string::npos && at + 1 < selected.size(); at = selected.find('#', at + 1))
    if (selected[at + 1] != '#') ++count;
  return count;
}

}  // namespace

GraphOptionsEntries FillGraphOptions(const ResultGraphRecord& r) {
  GraphOptionsEntries e;
  e.displayAs = r.graphType <= kCumulativeDescending ? r.graphType : 0;
  e.bins = r.autoBins == -1 ? "auto" : text(double(r.binCount));
  e.innerBandKind = r.innerBandKind;
  e.outerBandKind = r.outerBandKind;
  e.innerTop = text(r.innerBandUpper);
  e.innerBottom = text(r.innerBandLower);
  e.outerTop = text(r.outerBandUpper);
  e.outerBottom = text(r.outerBandLower);
  const double xPower = std::pow(10.0, r.xScalePower);
  e.autoX = r.autoScaleX == -1;
  e.autoY = r.autoScaleY == -1;
  e.xMin = text(r.xMin / xPower);
  e.xMax = text(r.xMax / xPower);
  e.yMin = text(yShown(r, r.yMin));
  e.yMax = text(yShown(r, r.yMax));
  e.xTicks = r.autoTicksX == -1 ? "auto" : text(double(r.xTickCount + 1));
  e.yTicks = r.autoTicksY == -1 ? "auto" : text(double(r.yTickCount + 1));
  e.showXScaleLabel = r.showXScaleLabel != 0;
  e.showYScaleLabel = r.showYScaleLabel != 0;
  e.gridLinesX = r.gridLinesX == -1;
  e.gridLinesY = r.gridLinesY == -1;
  e.foreground = r.foregroundColor;
  e.background = r.backgroundColor;
  e.curveColour = r.curveColor;
  e.shading = r.shadingColor;
  e.curveStyle = r.curveStyle;
  e.mainTitle = r.autoMainTitle == -1 ? "auto" : r.mainTitle;
  e.xAxisTitle = r.xAxisTitle;
  e.yAxisTitle = r.yAxisTitle;
  e.mainTitleFontStyle = r.mainTitleFontStyle;
  e.axisTitleFontStyle = r.axisTitleFontStyle;
  e.showMeans = r.showMeans == -1;
  e.tickUnits = r.summaryTickUnits.empty() ? "Cell" : r.summaryTickUnits;
  e.tickStart = r.summaryTickStart;
  e.tickStep = text(double(r.summaryTickStep));
  e.delimiters = r.delimiterDisplay;
  e.selectedInputs = selectedItems(r.selectedInputs);
  return e;
}

std::optional<GraphOptionsRefusal> CheckGraphOptions(GraphOptionsEntries& e, const ResultGraphRecord& r) {
  const double xPower = std::pow(10.0, r.xScalePower);
  if (Val(e.xMax) <= Val(e.xMin)) {
    e.xMin = text(r.xMin / xPower);
    e.xMax = text(r.xMax / xPower);
    return GraphOptionsRefusal{"X axis maximum must be greater than X axis minimum!"};
  }
  if (Val(e.yMax) < Val(e.yMin)) {
    e.yMin = text(yShown(r, r.yMin));
    e.yMax = text(yShown(r, r.yMax));
    return GraphOptionsRefusal{"Y axis maximum must be greater than Y axis minimum!"};
  }
  const auto badTicks = [](const std::string& ticks) {
    return !isAuto(ticks) && (Val(ticks) < 1 || Val(ticks) > 20);
  };
  if (r.graphType != kSensitivityGraph && badTicks(e.yTicks)) {
    e.yTicks = "8";
    return GraphOptionsRefusal{"Ticks entry must be >= 1 and <= 20!"};
  }
  if (r.graphType != kSummaryGraph && badTicks(e.xTicks)) {
    e.xTicks = "8";
    return GraphOptionsRefusal{"Ticks entry must be >= 1 and <= 20!"};
  }
  if (r.graphType == kSummaryGraph) {
    std::string message;
    const auto bound = [&](int16_t kind, std::string& entry, const char* percentReset) {
      const double v = Val(entry);
      if (kind == 1 && (v < 1 || v > 100)) {
        message = "Percentile entry must be >= 1 and <= 100!";
        entry = percentReset;
      } else if (kind == 2 && (v <= 0 || v >= 6)) {
        message = "Standard deviation entry must be >0 and <6!";
        entry = "1";
      }
    };
    bound(e.innerBandKind, e.innerTop, "75");
    bound(e.innerBandKind, e.innerBottom, "25");
    bound(e.outerBandKind, e.outerTop, "95");
    bound(e.outerBandKind, e.outerBottom, "5");
    if (!message.empty()) return GraphOptionsRefusal{message, true};
  }
  if (r.graphType <= kCumulativeDescending && e.displayAs == kHistogram && !isAuto(e.bins) && !e.bins.empty() &&
      (Val(e.bins) < 1 || Val(e.bins) > 200)) {
    e.bins = "20";
    return GraphOptionsRefusal{"Number of classes must be >= 1 and <= 200!"};
  }
  // Before anything is written, so that Cancel leaves the graph as it was.
  if (r.graphType == kSensitivityGraph && e.selectedInputs < 2)
    return GraphOptionsRefusal{"Tornado graph must have at least two inputs selected!"};
  return std::nullopt;
}

GraphOptionsEffect ApplyGraphOptions(const GraphOptionsEntries& e, ResultGraphRecord& r) {
  GraphOptionsEffect effect;
  const bool summary = r.graphType == kSummaryGraph;
  r.foregroundColor = e.foreground;
  r.backgroundColor = e.background;
  r.curveColor = e.curveColour;
  r.shadingColor = e.shading;
  r.curveStyle = e.curveStyle;

  effect.scaleX = e.autoX && r.autoScaleX != -1 && !summary;
  if (!e.autoX) {
    const double xPower = std::pow(10.0, r.xScalePower);
    r.xMin = static_cast<float>(Val(e.xMin) * xPower);
    r.xMax = static_cast<float>(Val(e.xMax) * xPower);
  }
  if (!e.autoY) {
    const double yPower = summary ? std::pow(10.0, r.yScalePower) : 1;
    r.yMin = static_cast<float>(Val(e.yMin) * yPower);
    r.yMax = static_cast<float>(Val(e.yMax) * yPower);
  }
  r.autoScaleX = e.autoX ? -1 : 0;
  r.autoScaleY = e.autoY ? -1 : 0;
  r.prevAutoScaleX = r.autoScaleX;
  r.prevAutoScaleY = r.autoScaleY;
  const auto ticks = [](const std::string& entry, int16_t& count, int16_t& automatic) {
    automatic = isAuto(entry) ? -1 : 0;
    if (automatic == 0) count = CInt(Val(entry) - 1);
  };
  ticks(e.xTicks, r.xTickCount, r.autoTicksX);
  ticks(e.yTicks, r.yTickCount, r.autoTicksY);
  r.showXScaleLabel = e.showXScaleLabel ? -1 : 0;
  r.showYScaleLabel = e.showYScaleLabel ? -1 : 0;
  r.gridLinesX = e.gridLinesX ? -1 : 0;
  r.gridLinesY = e.gridLinesY ? -1 : 0;

  r.autoMainTitle = isAuto(e.mainTitle) ? -1 : 0;
  r.mainTitle = r.autoMainTitle == -1 ? std::string() : e.mainTitle;
  r.xAxisTitle = e.xAxisTitle.substr(0, kAxisTitleLength);
  r.yAxisTitle = e.yAxisTitle.substr(0, kAxisTitleLength);
  r.mainTitleFontStyle = std::clamp<int16_t>(e.mainTitleFontStyle, 0, 7);
  r.axisTitleFontStyle = std::clamp<int16_t>(e.axisTitleFontStyle, 0, 7);
  r.showMeans = e.showMeans ? -1 : 0;
  r.delimiterDisplay = std::clamp<int16_t>(e.delimiters, 0, 2);

  if (summary) {
    const auto band = [&](int16_t kind, const std::string& top, const std::string& bottom, int16_t& storedKind,
                          float& upper, float& lower) {
      const float newUpper = static_cast<float>(Val(top)), newLower = static_cast<float>(Val(bottom));
      if (kind != storedKind || newUpper != upper || newLower != lower) effect.setUpAgain = true;
      storedKind = kind;
      upper = newUpper;
      lower = newLower;
    };
    band(e.innerBandKind, e.innerTop, e.innerBottom, r.innerBandKind, r.innerBandUpper, r.innerBandLower);
    band(e.outerBandKind, e.outerTop, e.outerBottom, r.outerBandKind, r.outerBandUpper, r.outerBandLower);
    r.summaryTickUnits = e.tickUnits;
    const bool series = e.tickUnits == "Year" || e.tickUnits == "Month";
    r.summaryTickStart = series ? e.tickStart : std::string();
    r.summaryTickStep = series ? CInt(Val(e.tickStep)) : int16_t(1);
  } else if (r.graphType <= kCumulativeDescending) {
    const bool toHistogram = e.displayAs == kHistogram && r.graphType != kHistogram;
    const bool toCumulative = e.displayAs != kHistogram && r.graphType == kHistogram;
    if (toHistogram || toCumulative) {
      r.yAxisTitle.clear();
      r.yScalePower = 0;
      r.autoScaleY = -1;
    }
    r.graphType = e.displayAs;
    if (isAuto(e.bins) || e.bins.empty()) {
      r.autoBins = -1;
    } else {
      r.autoBins = 0;
      r.binCount = std::min<int16_t>(200, CInt(Val(e.bins)));
    }
    for (int j = 1; j <= r.overlayCount; ++j) r.overlays[j].graphType = r.graphType;
  }
  return effect;
}

}  // namespace vxkrslts::graphs
