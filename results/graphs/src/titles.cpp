/*
 * Composes the titles of a result graph and hands them, with fonts and x-axis labels, to the chart
 * control. SetDistributionTitles comes first: it fills an empty main title in the record and
 * returns the axis titles as they are to be shown. ApplyGraphTitlesAndLabels takes those, sets up
 * the control and ends with DrawXAxisLabels, which measures the label texts and then draws as many
 * as fit. The record is both input and output, since the drawn titles and the axis steps are
 * stored back in it.
 */
#include "vxkrslts/graphs/titles.h"

#include <algorithm>
#include <cmath>

#include "vxkrslts/graphs/basic_numbers.h"
#include "vxkrslts/graphs/scales.h"

namespace vxkrslts::graphs {

std::string xScaleWord(float power) {
  static const char* kWords[10] = {"",
                                   "Values in Tens",
                                   "Values in Hundreds",
                                   "Values in Thousands",
                                   "Values in Ten Thousands",
                                   "Values in Hundred Thousands",
                                   "Values in Millions",
                                   "Values in Ten Millions",
                                   "Values in Hundred Millions",
                                   "Values in Billions"};
  // The range test comes before the cast so that the index stays within the ten words. 3 gives
  // "Values in Thousands", while -3 or a fractional power falls through to the "10^" form.
  if (power >= 0 && power <= 9 && power == std::floor(power)) return kWords[static_cast<int>(power)];
  return "Values in 10^" + LTrim(StrSingle(power));
}

DisplayedTitles SetDistributionTitles(ResultGraphRecord& r, const GraphData& data) {
  std::string title;
  const bool manySims = data.simulations > 1;
  if (r.variableKind == kInputFunction) {
    const GraphInputFunction* function = const_cast<GraphData&>(data).inputFunction(r.variableNumber);
    if (function) title = function->inputName + " - " + function->functionText;
  } else {
    // Inputs are looked up one above the stored variableNumber, outputs by the number itself.
    const GraphVariable* v =
        r.variableKind == kOutputVariable ? data.output(r.variableNumber) : data.input(r.variableNumber + 1);
    if (v) {
      if (r.variableKind == kOutputVariable && data.developerKit)
        title = " Distribution for " + v->name;
      else if (v->name.empty())
        title = " Distribution for " + v->cell;
      else
        title = " Distribution for " + v->name + "/" + v->cell;
    }
    // The simulation the draw makes current: the graph's own.
    if (manySims) title += " (Sim#" + std::to_string(r.simIndex + 1) + ")";
  }
  // A title already in the record wins, so one composed here also stays on later calls until the
  // record's title is cleared.
  if (r.mainTitle.empty()) r.mainTitle = title;

  DisplayedTitles shown{r.xAxisTitle, r.yAxisTitle};
  r.drawnTitle = xScaleWord(r.xScalePower);
  // These flags count as on when they are -1, not 1.
  if (r.showXScaleLabel == -1 && !r.drawnTitle.empty())
    shown.x = shown.x.empty() ? r.drawnTitle : shown.x + "\n" + r.drawnTitle;
  if (r.graphType == kHistogram) {
    r.drawnSubtitle = r.yScalePower != 0 ? "Values in 10^ " + LTrim(Str(r.yScalePower)) : "";
    if (r.showYScaleLabel == -1) shown.y += "\n" + r.drawnSubtitle;
  }
  return shown;
}

std::string controlMainTitle(const std::string& title) {
  // The cut keeps the total at 60: 57 characters and three dots.
  return title.size() <= 60 ? title : title.substr(0, 57) + "...";
}

// Text grows by 0.3 of the window's growth, up to 1.4 times: a ratio of 2 gives 1.3, and from
// about 2.33 on the cap holds.
double sizeFactor(double sizeRatio) { return std::min(1.4, 1 + (sizeRatio - 1) * 0.3); }

// Returns the height of an "X" in the loaded font, which DrawXAxisLabels uses as its unit of
// vertical distance.
double LoadScaledGraphFont(vexa::charts::GraphicsServer& gs, double sizeRatio, double size, int32_t background) {
  gs.GSLoadRFont(2, 0, CLng(size * sizeFactor(sizeRatio)), 0);
  gs.GSSetBG(background);
  return gs.GSGetRTextHt(1, 0, "X");
}

double TextWidth(const vexa::charts::GraphicsServer& gs, const std::string& text) {
  return gs.GSGetRTextWid(1, 0, text);
}

void ApplyGraphTitlesAndLabels(ResultGraphRecord& r, vexa::charts::GraphControl& control, const DisplayedTitles& titles,
                               double sizeRatio, bool legendShown, char decimalSeparator) {
  for (auto& kind : control.textKinds) kind.font = "Arial";
  // Only the control gets the shortened text; the record keeps the full title.
  if (!r.mainTitle.empty()) control.mainTitle = controlMainTitle(r.mainTitle);
  control.textKinds[0].sizePercent = 130;
  control.textKinds[0].style = r.mainTitleFontStyle;
  control.textKinds[1].style = r.axisTitleFontStyle;
  control.textKinds[1].sizePercent = 100;
  control.textKinds[2].sizePercent = 90;
  control.textKinds[3].sizePercent = 130;
  control.xAxisTitle = titles.x;
  control.yAxisTitle = titles.y;
  control.legendTitle = legendShown ? "Legends:" + std::string(20, ' ') : "";
  control.colourSlots.fill(r.foregroundColor);
  DrawXAxisLabels(r, control, sizeRatio, decimalSeparator);
}

// Allows 1.3 label widths for each label, then looks for the next step that divides the intervals,
// so that the last tick is labelled too. Labels 40 wide at a spacing of 25 need ceil(2.08) = 3;
// with 10 intervals that becomes 5, giving labels at 0, 5 and 10.
int TickLabelStep(double widest, double spacing, int intervals) {
  if (spacing <= 0 || intervals < 1) return 1;
  const int needed = std::max(1, static_cast<int>(std::ceil(1.3 * widest / spacing)));
  for (int step = needed; step <= intervals; ++step)
    if (intervals % step == 0) return step;
  // Reached when even the whole axis is shorter than one step; the caller's loop then draws just
  // the first label.
  return needed;
}

// Works in two passes, because the step between labels depends on the widest text and so all texts
// must exist before the first is drawn.
void DrawXAxisLabels(ResultGraphRecord& r, vexa::charts::GraphControl& control, double sizeRatio,
                     char decimalSeparator) {
  vexa::charts::GraphicsServer& gs = control.server();
  gs.GSUseView(control.viewId(), 0);
  const double h = LoadScaledGraphFont(gs, sizeRatio, 70, control.backgroundColor);
  const double p = std::pow(10.0, r.xScalePower);
  // At least one interval, as n is a divisor below.
  const int n = std::max(1, static_cast<int>(control.xTickCount));
  const double lo = r.xMin / p, hi = r.xMax / p;
  std::vector<std::string> texts;
  double widest = 0;
  for (int i = 0; i <= n; ++i) {
    // Blanks the control's own label at this tick, since the text is drawn by hand further down.
    control.setPointLabel(i + 1, "  ");
    const double v = (r.xMin + static_cast<double>(i) / n * (r.xMax - r.xMin)) / p;
    std::string text = Str(v);
    if (text.find(decimalSeparator) != std::string::npos || text.find('.') != std::string::npos)
      text = LTrim(Str(Round(v, 4)));
    if (decimalSeparator != '.') std::replace(text.begin(), text.end(), '.', decimalSeparator);
    widest = std::max(widest, TextWidth(gs, text));
    texts.push_back(std::move(text));
  }
  // Where the labels would run together, as on a narrow window, only every step-th is drawn.
  const int step = TickLabelStep(widest, control.plotWidth() / n, n);
  for (int i = 0; i <= n; i += step) {
    const double v = (r.xMin + static_cast<double>(i) / n * (r.xMax - r.xMin)) / p;
    // Maps the value linearly onto the plot: on an axis from 0 to 5, 500 wide and starting at 60,
    // the value 2 lands at 200 + 60 = 260.
    double x = control.plotWidth() / (hi - lo) * (v - lo) + r.plotLeft;
    if (r.graphType == kSensitivityGraph) x += control.plotLeft() - control.plotWidth() / 2;
    const std::string& text = texts[static_cast<std::size_t>(i)];
    // Half the text's width is taken off so that the label is centred on its tick.
    gs.GSRText(x - TextWidth(gs, text) / 2, control.plotBottom() - 1.25 * h, 1, 1, r.foregroundColor, text);
  }
  // When no scale can be found both steps keep their former values.
  if (const auto nice = NiceScale(r.xMin, r.xMax)) {
    r.x1Step = static_cast<float>(Round(nice->step / p / 10, 5));
    r.x2Step = r.x1Step;
  }
}

// Takes the first piece off a list joined by "~" and leaves the rest in text, so repeated calls
// walk through it: "a~b" returns " a" and leaves "b".
std::string ShortenBarLabel(std::string& text) {
  const auto tilde = text.find('~');
  std::string label = " " + text.substr(0, tilde);
  text = tilde == std::string::npos ? std::string() : text.substr(tilde + 1);
  if (label.size() > 30) {
    // The part from the last slash is kept behind the dots, so a long label can end up over 30: 40
    // letters followed by "/B7" become a blank, 26 letters, "..." and "/B7", 33 characters in all.
    const auto slash = label.rfind('/');
    label = label.substr(0, 27) + "..." + (slash == std::string::npos ? std::string() : label.substr(slash));
  }
  return label;
}

}  // namespace vxkrslts::graphs
