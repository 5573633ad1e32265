/*
 * Moves graph settings between a result graph's record and the text, flags and lists of an options
 * dialog. FillGraphOptions makes the entries from the record, CheckGraphOptions refuses bad ones
 * and resets them, and ApplyGraphOptions writes them back and reports what else has to be redone.
 * Check has to run before Apply, which does little range checking of its own. In the record,
 * on/off settings are -1 and 0, tick counts are one less than shown, and overlays are numbered
 * from 1.
 */
#include "vxkrslts/graphs/graph_options.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "vxkrslts/graphs/basic_numbers.h"

namespace vxkrslts::graphs {
namespace {

constexpr std::size_t kAxisTitleLength = 40;

// The argument's type chooses between the two overloads, so a Single is written by StrSingle. An
// int16_t would fit both equally and not compile, which is why callers convert counts to double.
std::string text(double value) { return LTrim(Str(value)); }
std::string text(float value) { return LTrim(StrSingle(value)); }

bool isAuto(const std::string& entry) {
  // The whole entry has to match, in any case of letters. An empty entry isn't automatic here;
  // callers that treat it so test for it themselves.
  std::string upper = entry;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper == "AUTO";
}

// The Y axis as the dialog shows it: a summary graph's in its scale, the others' as they are.
double yShown(const ResultGraphRecord& r, float value) {
  // With a scale power of 3, a summary graph's 5000 is shown as 5.
  return r.graphType == kSummaryGraph ? value / std::pow(10.0, r.yScalePower) : value;
}

// The items of an input list ("<count>#<item>#<item>#").
std::vector<std::string> listItems(const std::string& list) {
  // "2#A1#B2#" gives A1 and B2. The count in front is skipped without being compared, empty items
  // are dropped, and so is text after the last "#".
  std::vector<std::string> items;
  std::size_t at = list.find('#');
  while (at != std::string::npos && at + 1 < list.size()) {
    const std::size_t next = list.find('#', at + 1);
    if (next == std::string::npos) break;
    if (next > at + 1) items.push_back(list.substr(at + 1, next - at - 1));
    at = next;
  }
  return items;
}

bool sameVariables(const std::vector<OverlayChoice>& chosen, const ResultGraphRecord& r) {
  // Compares output and simulation position by position: the same variables in another order count
  // as changed, while colours and line styles don't matter.
  if (chosen.size() != static_cast<std::size_t>(r.overlayCount)) return false;
  for (std::size_t j = 0; j < chosen.size(); ++j) {
    const OverlayEntry& o = r.overlays[j + 1];
    if (o.variableIndex != chosen[j].output || o.simIndex != chosen[j].simulation) return false;
  }
  return true;
}

// A summary item's style as the dialog shows it (3 solid) and as the definition keeps it (4 solid).
int16_t shownBandStyle(int16_t stored) { return stored == 4 ? 3 : stored; }
// The inverse of shownBandStyle for solid lines, so a stored 4 is shown as 3 and comes back as 4.
int16_t storedBandStyle(int16_t shown) { return shown == 3 ? 4 : shown; }

}  // namespace

std::string ScaleFactorText(float power) {
  // Position i here belongs to position i of kScaleFactorWords, and ScaleFactorPower repeats the
  // table: all three must keep the same order. A power not in the table is written as a number.
  static const float kPowers[7] = {0, 3, 6, 9, -3, -6, -9};
  for (int i = 0; i < 7; ++i)
    if (kPowers[i] == power) return kScaleFactorWords[i];
  return text(power);
}

float ScaleFactorPower(const std::string& entry) {
  static const float kPowers[7] = {0, 3, 6, 9, -3, -6, -9};
  // The words are matched exactly, including case; other text is read as the power itself.
  for (int i = 0; i < 7; ++i)
    if (entry == kScaleFactorWords[i]) return kPowers[i];
  return static_cast<float>(Val(entry));
}

std::string Rescaled(const std::string& shown, float from, float to) {
  // Goes through the unscaled value: "5" from power 3 to power 0 is 5 * 1000 / 1, giving "5000".
  return text(Val(shown) * std::pow(10.0, from) / std::pow(10.0, to));
}

std::vector<OverlayChoice> OverlaysOfRows(const ResultGraphRecord& r, const std::vector<OverlayChoice>& kept,
                                         const std::vector<std::pair<int32_t, int32_t>>& rows) {
  // The rows set the order of the result. A variable that was already an overlay keeps its curve
  // and histogram line; a new one starts with the graph's styles and a colour of its own.
  std::vector<OverlayChoice> overlays;
  for (const auto& [output, simulation] : rows) {
    if (overlays.size() == kMaxOverlays) break;
    // The graph's own output is already drawn as the main curve, so its row adds no overlay and
    // takes no place in the limit.
    if (r.variableKind == kOutputVariable && output == r.variableNumber && simulation == r.simIndex) continue;
    const auto same = std::find_if(kept.begin(), kept.end(), [&](const OverlayChoice& o) {
      return o.output == output && o.simulation == simulation;
    });
    if (same != kept.end()) {
      overlays.push_back(*same);
      continue;
    }
    OverlayChoice added;
    added.output = output;
    added.simulation = simulation;
    // The colour goes by position: the first overlay takes entry 2 and the last one allowed takes
    // entry kMaxOverlays + 1, so the table has to reach that far.
    added.curve = {kOverlayColours[overlays.size() + 2], r.curveStyle, r.curveStyleDetail};
    added.histogramLine = r.histogramLine;
    overlays.push_back(added);
  }
  return overlays;
}

GraphOptionsEntries FillGraphOptions(const ResultGraphRecord& r) {
  GraphOptionsEntries e;
  // Summary and sensitivity graphs lie beyond the distribution types and have no display choice,
  // so they get 0.
  e.displayAs = r.graphType <= kCumulativeDescending ? r.graphType : 0;
  e.bins = r.autoBins == -1 ? "auto" : text(double(r.binCount));
  e.histogramMin = r.autoHistogramMin == -1 ? "auto" : text(r.histogramMin);
  e.histogramMax = r.autoHistogramMax == -1 ? "auto" : text(r.histogramMax);
  const bool summary = r.graphType == kSummaryGraph;
  e.xScale = summary ? std::string() : ScaleFactorText(r.xScalePower);
  e.yScale = r.graphType == kSensitivityGraph ? std::string() : ScaleFactorText(r.yScalePower);
  e.innerBandKind = r.innerBandKind;
  e.outerBandKind = r.outerBandKind;
  e.innerTop = text(r.innerBandUpper);
  e.innerBottom = text(r.innerBandLower);
  e.outerTop = text(r.outerBandUpper);
  e.outerBottom = text(r.outerBandLower);
  const double xPower = std::pow(10.0, r.xScalePower);
  e.autoX = r.autoScaleX == -1;
  e.autoY = r.autoScaleY == -1;
  // Dividing by the power of ten shows the range in the chosen scale: 5000 with a power of 3 reads
  // "5".
  e.xMin = text(r.xMin / xPower);
  e.xMax = text(r.xMax / xPower);
  e.yMin = text(yShown(r, r.yMin));
  e.yMax = text(yShown(r, r.yMax));
  // The record keeps one less than the dialog shows: a stored 7 reads "8", and ApplyGraphOptions
  // takes the 1 off again.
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
  e.curveStyleDetail = r.curveStyleDetail;
  e.histogramLine = std::clamp<int16_t>(r.histogramLine, kLineNone, kSplineFit);
  e.outerBand = {r.outerBandColor, shownBandStyle(r.outerBandCurveStyle), r.outerBandStyleDetail};
  e.meanLine = {r.meanLineColor, shownBandStyle(r.meanLineCurveStyle), r.meanLineStyleDetail};
  // Bounded by kMaxOverlays as well, so a record with a larger count doesn't lead the loop past
  // the overlay slots.
  for (int j = 1; j <= std::min<int>(r.overlayCount, kMaxOverlays); ++j) {
    const OverlayEntry& o = r.overlays[j];
    e.overlays.push_back({o.variableIndex, o.simIndex, {o.color, o.curveStyle, o.curveStyleDetail}, o.histogramLine});
  }
  e.tornadoInputs = listItems(r.candidateInputs);
  // The count is cut off and a leading "#" put back, so that each item stands between two marks.
  // Looking for "#1#" then can't find the input 12 in "#12#".
  const std::string chosen = "#" + (r.selectedInputs.find('#') == std::string::npos
                                        ? std::string()
                                        : r.selectedInputs.substr(r.selectedInputs.find('#') + 1));
  for (const std::string& item : e.tornadoInputs) e.tornadoChosen.push_back(chosen.find("#" + item + "#") != std::string::npos);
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
  // Counted from the record's own selection, for CheckGraphOptions to use while the input list
  // hasn't been touched.
  e.selectedInputs = static_cast<int>(listItems(r.selectedInputs).size());
  return e;
}

// Stops at the first failed test and changes e in place, so the caller has to show the entries
// again after a refusal. The record is only read.
std::optional<GraphOptionsRefusal> CheckGraphOptions(GraphOptionsEntries& e, const ResultGraphRecord& r) {
  const double xPower = std::pow(10.0, r.xScalePower);
  // Tested even when the axis scales automatically. Both entries go back to the record's range,
  // whichever of them was wrong.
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
    // Both ends are allowed: 1 and 20 pass, 0 and 21 don't.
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
    // The band's kind selects the test: percentiles include their ends 1 and 100, while standard
    // deviations exclude 0 and 6. Other kinds aren't tested.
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
    // All four bounds are tested before refusing, so each bad entry is reset in one pass; the
    // message is that of the last one found.
    bound(e.innerBandKind, e.innerTop, "75");
    bound(e.innerBandKind, e.innerBottom, "25");
    bound(e.outerBandKind, e.outerTop, "95");
    bound(e.outerBandKind, e.outerBottom, "5");
    if (!message.empty()) return GraphOptionsRefusal{message, true};
  }
  // An empty number of classes passes, since ApplyGraphOptions takes it as automatic.
  if (r.graphType <= kCumulativeDescending && e.displayAs == kHistogram && !isAuto(e.bins) && !e.bins.empty() &&
      (Val(e.bins) < 1 || Val(e.bins) > 200)) {
    e.bins = "20";
    return GraphOptionsRefusal{"Number of classes must be >= 1 and <= 200!"};
  }
  // Before anything is written, so that Cancel leaves the graph as it was.
  const int chosenInputs = e.inputListTouched
                               ? static_cast<int>(std::count(e.tornadoChosen.begin(), e.tornadoChosen.end(), true))
                               : e.selectedInputs;
  // Once the list has been touched its flags are counted; until then the number taken from the
  // record stands.
  if (r.graphType == kSensitivityGraph && chosenInputs < 2)
    return GraphOptionsRefusal{"Tornado graph must have at least two inputs selected!"};
  return std::nullopt;
}

// Writes the entries into the record in an order that matters: several steps compare an entry with
// the record's old value before overwriting it. The effect returned tells the caller what changed
// beyond the stored settings.
GraphOptionsEffect ApplyGraphOptions(const GraphOptionsEntries& e, ResultGraphRecord& r) {
  GraphOptionsEffect effect;
  const bool summary = r.graphType == kSummaryGraph;
  r.foregroundColor = e.foreground;
  r.backgroundColor = e.background;
  r.curveColor = e.curveColour;
  r.shadingColor = e.shading;
  r.curveStyle = e.curveStyle;
  r.curveStyleDetail = e.curveStyleDetail;
  if (summary) {
    r.outerBandColor = e.outerBand.colour;
    r.outerBandCurveStyle = storedBandStyle(e.outerBand.style);
    r.outerBandStyleDetail = e.outerBand.detail;
    r.meanLineColor = static_cast<int16_t>(e.meanLine.colour);
    r.meanLineCurveStyle = storedBandStyle(e.meanLine.style);
    r.meanLineStyleDetail = e.meanLine.detail;
  }

  // The scale factors first: the typed ranges are shown in them.
  effect.oldXScalePower = r.xScalePower;
  if (!summary) r.xScalePower = ScaleFactorPower(e.xScale);
  // The cast drops a fraction, so a typed power of 2.7 becomes 2.
  const auto yPower = static_cast<int16_t>(ScaleFactorPower(e.yScale));
  const bool yScaleChanged = yPower != r.yScalePower;
  r.yScalePower = yPower;
  // Set only when automatic X scaling is newly switched on, which has to be seen before autoScaleX
  // is overwritten below.
  effect.scaleX = e.autoX && r.autoScaleX != -1 && !summary;
  if (!e.autoX) {
    // The reverse of the display, in the scale just stored: "5" with a power of 3 is kept as 5000.
    // A summary graph's X range is taken as typed.
    const double xPower = summary ? 1 : std::pow(10.0, r.xScalePower);
    r.xMin = static_cast<float>(Val(e.xMin) * xPower);
    r.xMax = static_cast<float>(Val(e.xMax) * xPower);
  }
  if (!e.autoY) {
    // The other way round from X: only a summary graph's Y range is shown scaled, so only that one
    // is multiplied back.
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
    // "8" is stored as 7; an automatic entry leaves the earlier count in place.
    if (automatic == 0) count = CInt(Val(entry) - 1);
  };
  ticks(e.xTicks, r.xTickCount, r.autoTicksX);
  ticks(e.yTicks, r.yTickCount, r.autoTicksY);
  r.showXScaleLabel = e.showXScaleLabel ? -1 : 0;
  r.showYScaleLabel = e.showYScaleLabel ? -1 : 0;
  r.gridLinesX = e.gridLinesX ? -1 : 0;
  r.gridLinesY = e.gridLinesY ? -1 : 0;

  r.autoMainTitle = isAuto(e.mainTitle) ? -1 : 0;
  // An automatic title is stored empty, so no earlier title remains beside the flag.
  r.mainTitle = r.autoMainTitle == -1 ? std::string() : e.mainTitle;
  r.xAxisTitle = e.xAxisTitle.substr(0, kAxisTitleLength);
  // A new Y scale leaves the title to the draw, which names the scale.
  r.yAxisTitle = yScaleChanged ? std::string() : e.yAxisTitle.substr(0, kAxisTitleLength);
  r.mainTitleFontStyle = std::clamp<int16_t>(e.mainTitleFontStyle, 0, 7);
  r.axisTitleFontStyle = std::clamp<int16_t>(e.axisTitleFontStyle, 0, 7);
  r.showMeans = e.showMeans ? -1 : 0;
  r.delimiterDisplay = std::clamp<int16_t>(e.delimiters, 0, 2);

  if (summary) {
    const auto band = [&](int16_t kind, const std::string& top, const std::string& bottom, int16_t& storedKind,
                          float& upper, float& lower) {
      const float newUpper = static_cast<float>(Val(top)), newLower = static_cast<float>(Val(bottom));
      // Compared as Singles, the form in which the bounds are stored, and before they are
      // replaced. A change of kind alone is enough to ask for a new set-up.
      if (kind != storedKind || newUpper != upper || newLower != lower) effect.setUpAgain = true;
      storedKind = kind;
      upper = newUpper;
      lower = newLower;
    };
    band(e.innerBandKind, e.innerTop, e.innerBottom, r.innerBandKind, r.innerBandUpper, r.innerBandLower);
    band(e.outerBandKind, e.outerTop, e.outerBottom, r.outerBandKind, r.outerBandUpper, r.outerBandLower);
    r.summaryTickUnits = e.tickUnits;
    // Only years and months have a starting point and a step; other units clear the start and set
    // the step to 1.
    const bool series = e.tickUnits == "Year" || e.tickUnits == "Month";
    r.summaryTickStart = series ? e.tickStart : std::string();
    r.summaryTickStep = series ? CInt(Val(e.tickStep)) : int16_t(1);
  } else if (r.graphType <= kCumulativeDescending) {
    // Both flags need the old graph type, so they are worked out before it is replaced.
    const bool toHistogram = e.displayAs == kHistogram && r.graphType != kHistogram;
    const bool toCumulative = e.displayAs != kHistogram && r.graphType == kHistogram;
    if (toHistogram || toCumulative) {
      // Between a histogram and a cumulative curve the Y axis measures something else, so the
      // title, scale and range just stored from the entries are dropped again. Going from
      // ascending to descending keeps them.
      r.yAxisTitle.clear();
      r.yScalePower = 0;
      r.autoScaleY = -1;
    }
    r.graphType = e.displayAs;
    // Tests the new type: a cumulative display leaves the stored histogram line alone, ready for a
    // return to the histogram.
    if (r.graphType == kHistogram) r.histogramLine = e.histogramLine;
    if (isAuto(e.bins) || e.bins.empty()) {
      r.autoBins = -1;
    } else {
      r.autoBins = 0;
      r.binCount = std::min<int16_t>(200, CInt(Val(e.bins)));
    }
    const auto bound = [](const std::string& entry, int16_t& automatic, float& value) {
      automatic = isAuto(entry) || entry.empty() ? -1 : 0;
      // An automatic or empty bound leaves the old number in the record and only sets its flag.
      if (automatic == 0) value = static_cast<float>(Val(entry));
    };
    bound(e.histogramMin, r.autoHistogramMin, r.histogramMin);
    bound(e.histogramMax, r.autoHistogramMax, r.histogramMax);
    // The overlays as the variables list and the curve styles have them; the first ten of a longer choice.
    if (r.variableKind == kOutputVariable) {
      if (e.overlays.size() > kMaxOverlays) effect.warning = kTooManyOverlays;
      const std::vector<OverlayChoice> chosen(
          e.overlays.begin(), e.overlays.begin() + std::min<std::ptrdiff_t>(e.overlays.size(), kMaxOverlays));
      // Has to come before the overlay slots are rewritten below, or the comparison would find no
      // change.
      effect.overlaysChanged = !sameVariables(chosen, r);
      // Many new curves hide the mean labels.
      if (chosen.size() > static_cast<std::size_t>(r.overlayCount) && chosen.size() > 3) r.showMeans = 0;
      // Reads the old overlay count, so it applies only when a graph without overlays gets its
      // first ones.
      if (r.overlayCount == 0 && !chosen.empty()) r.variableIndex = r.variableNumber;
      r.overlayCount = static_cast<int16_t>(chosen.size());
      for (std::size_t j = 0; j < chosen.size(); ++j) {
        const OverlayChoice& c = chosen[j];
        r.overlays[j + 1] = {kOutputVariable, c.output,       c.simulation,   static_cast<int16_t>(c.curve.colour),
                             c.curve.style,   c.curve.detail, r.graphType,    c.histogramLine};
      }
      // Clears the slots after the last overlay, so a shortened choice leaves no old entries
      // behind.
      for (std::size_t j = chosen.size() + 1; j <= kMaxOverlays; ++j) r.overlays[j] = OverlayEntry{};
    }
    // Also reaches overlays of a graph whose variable isn't an output, which the block above
    // passes over.
    for (int j = 1; j <= r.overlayCount; ++j) r.overlays[j].graphType = r.graphType;
  } else if (r.graphType == kSensitivityGraph && e.inputListTouched) {
    // The leading "#" lets the duplicate test find the first item as well. With A1, B2 and A1
    // chosen, items becomes "#A1#B2#" and count 2, stored as "2#A1#B2#".
    std::string items = "#";
    int count = 0;
    for (std::size_t k = 0; k < e.tornadoInputs.size() && k < e.tornadoChosen.size(); ++k)
      if (e.tornadoChosen[k] && items.find("#" + e.tornadoInputs[k] + "#") == std::string::npos) {
        items += e.tornadoInputs[k] + "#";
        ++count;
      }
    // Compares the items without their count, and before the old selection is replaced. The same
    // inputs in another order count as a change.
    effect.tornadoAgain = items != "#" + (r.selectedInputs.find('#') == std::string::npos
                                              ? std::string()
                                              : r.selectedInputs.substr(r.selectedInputs.find('#') + 1));
    r.selectedInputs = std::to_string(count) + items;
  }
  return effect;
}

}  // namespace vxkrslts::graphs
