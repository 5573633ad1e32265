/*
 * Works out axis ranges, tick counts and tick labels, and wraps the charting library's calls for
 * symbols, text and pictures. Much of the arithmetic reads printed digits: a value is printed with
 * a point, its decimals are searched, and finished labels get the user's decimal separator last.
 * AutoTickCount asks NiceAxisRange whether a fixed range is already nice, and SetAxisLabels turns
 * the output of BuildAxisLabels into settings of the chart control. Only the clipboard copy
 * changes the server's current view, and it puts the previous one back.
 */
#include "graph_util.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>

#include <vexa/charts/graph_control.h>
#include <vexa/charts/graphics_server.h>
#include <vexa/ui/clipboard.h>
#include <vexa/win/temp_files.h>

#include "internationalization.h"
#include "number_text.h"

namespace vxkmodel {
namespace {

// The logarithm rounded to 15 significant digits, so that log10(1000) is exactly 3.
double RoundedLog10(double d) {
  char text[40];
  std::snprintf(text, sizeof text, "%.14e", std::log10(d));
  return std::strtod(text, nullptr);
}

// Banker's rounding of a Double to a whole number, as a conversion to Integer does.
int WholeNumber(double value) { return static_cast<int>(std::nearbyint(value)); }

// The position (0 to `digits`) of the last non-zero digit after the point of the value printed with `format`.
int LastNonZeroDecimal(const char* format, int digits, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, digits, value);
  const std::string printed = text;
  const auto point = printed.find('.');
  if (point == std::string::npos) return 0;
  int last = 0;
  // The limit of `digits` keeps the search off the exponent: 2.5E+05 printed with 15 decimals
  // gives 1, and its final 5 is not seen.
  for (int k = 1; k <= digits && point + k < printed.size(); ++k)
    if (printed[point + k] >= '1' && printed[point + k] <= '9') last = k;
  return last;
}

std::string InUsersSyntax(std::string text) {
  const std::string& decimal = Separators().DecimalSeparator;
  if (const auto point = text.find('.'); point != std::string::npos) text.replace(point, 1, decimal);
  return text;
}

}  // namespace

bool NiceAxisRange(double lo, double hi, double& axisMin, double& axisMax, double& step, bool extendLow,
                   bool extendHigh) {
  // Written as a negation so that a NaN at either end is refused too.
  if (!(hi - lo >= 0)) return false;
  const double c = (hi - lo) / 25;
  if (extendLow) {
    lo -= c;
    // An end that lands exactly on zero is moved just below it, so that the floor further down
    // goes to the step under zero.
    if (lo == 0) lo = -1e-15;
  }
  if (extendHigh) {
    hi += c;
    if (hi == 0) hi = 1e-15;
  }
  double d = hi - lo;
  // A single value gets a range one unit wide: 7 becomes 6.5 to 7.5, which yields a step of 0.2
  // and an axis from 6.4 to 7.6.
  if (d == 0) {
    hi += 0.5;
    lo -= 0.5;
    d = 1;
  }
  const double logarithm = RoundedLog10(d);
  if (!std::isfinite(logarithm)) return false;
  // The floor needs the rounded logarithm: for a range of 1000 a result a hair under 3 would give
  // the power 100 and a step of 100 instead of 200.
  const double power = std::pow(10.0, std::floor(logarithm));
  d /= power;
  step = power * (d <= 2 ? 0.2 : d <= 5 ? 0.5 : 1);
  if (!std::isfinite(step) || step <= 0) return false;
  axisMin = std::floor(lo / step) * step;
  // The floor plus one goes a full step too far when hi is itself on a step. For 0 to 10 the step
  // is 2 and this gives 12, which the next line brings back to 10.
  axisMax = (std::floor(hi / step) + 1) * step;
  if (axisMax - hi == step) axisMax = hi;  // hi already on a step: exactly, no tolerance
  return axisMin != axisMax;
}

int LastDigitExponent(double value) {
  if (value == 0) return 0;
  if (!std::isfinite(value)) return 15;
  char text[64];
  std::snprintf(text, sizeof text, "%.14e", value);
  const std::string printed = text;
  const auto exponentAt = printed.find('e');
  int lastDigit = 0;  // decimals of the mantissa that count
  for (std::size_t k = 2; k < exponentAt; ++k)
    if (printed[k] >= '1' && printed[k] <= '9') lastDigit = static_cast<int>(k) - 1;
  // The exponent less the decimals in use: 2500 prints as 2.5e+03, so 3 - 1 = 2, the hundreds.
  return std::atoi(printed.c_str() + exponentAt + 1) - lastDigit;
}

int AutoTickCount(double min, double max) {
  double niceMin = 0, niceMax = 0, step = 0;
  if (!NiceAxisRange(min, max, niceMin, niceMax, step, false, false)) return 0;
  // From 0 to 10 the nice step is 2, hence 1 + 10 / 2 = 6 ticks, both ends counted.
  if (niceMin == min && niceMax == max) return WholeNumber(1 + (max - min) / step);
  int best = 5, bestScore = 0;
  for (int count = 5; count <= 12; ++count) {
    const double tickStep = (max - min) / (count - 1);
    double sum = 0;
    for (int j = 2; j <= count - 1; ++j) sum += LastDigitExponent(min + j * tickStep);
    // The average exponent of the tick values: the higher it is, the rounder they are. For 0 to
    // 11, twelve ticks fall on whole numbers and score 0, while five ticks give values such as
    // 8.25 and score -1.
    const int score = WholeNumber(sum / (count - 2));
    // Scores can be negative, so the first count is taken whatever it scores. A tie keeps the
    // smaller count.
    if (count == 5 || score > bestScore) {
      best = count;
      bestScore = score;
    }
  }
  return best;
}

std::vector<std::string> BuildAxisLabels(double min, double max, int count) {
  if (count <= 1) return {};
  std::vector<std::string> labels(static_cast<std::size_t>(count));
  // An unusable range still returns `count` entries, all empty, whereas a count below 2 returns
  // none.
  if (max == kNotAvailable || min == kNotAvailable || !(max > min)) return labels;
  const bool scientific = std::abs(DecimalExponent(std::max(std::fabs(min), std::fabs(max)))) > 5;
  const double step = (max - min) / (count - 1);
  int decimals = 0;
  for (int i = 1; i <= count; ++i) {
    double v = min + step * (i - 1);
    // Rounding residue at the zero tick would otherwise print as a tiny number with many digits
    // and drive up the decimals of all labels.
    if (std::fabs(v / step) < 1e-13) v = 0;
    decimals = std::max(decimals, scientific ? LastNonZeroDecimal("%.*E", 15, v) : LastNonZeroDecimal("%.*f", 12, v));
  }
  // Steps such as a third never end: 0 to 1 with four ticks finds 12 decimals and is cut to 10.
  decimals = std::min(decimals, 10);
  for (int i = 1; i <= count; ++i) {
    char text[64];
    std::snprintf(text, sizeof text, scientific ? "%.*E" : "%.*f", decimals, min + step * (i - 1));
    std::string label = text;
    if (label.find_first_not_of("-0.E+") == std::string::npos && label[0] == '-') label.erase(0, 1);  // no "-0.0"
    labels[static_cast<std::size_t>(i - 1)] = InUsersSyntax(label);
  }
  return labels;
}

void SetAxisLabels(vexa::charts::GraphControl& control, int axis, double min, double max, int ticks) {
  const std::vector<std::string> labels = BuildAxisLabels(min, max, ticks);
  if (axis == 0) {
    control.pointLabels.clear();
    control.pointCount = ticks;
    control.xTickCount = std::max(1, ticks - 1);
    // An empty label is passed on as a blank, and label numbers start at 1.
    for (int i = 1; i <= static_cast<int>(labels.size()); ++i) control.setPointLabel(i, labels[i - 1].empty() ? " " : labels[i - 1]);
    return;
  }
  // The control writes the Y labels itself from the range and a pattern of as many decimals as the labels.
  control.yMin = min;
  control.yMax = max;
  control.yTickCount = std::max(1, ticks - 1);
  std::size_t decimals = 0;
  const std::string& separator = Separators().DecimalSeparator;
  for (const std::string& label : labels)
    if (const auto at = label.find(separator); at != std::string::npos)
      decimals = std::max(decimals, label.find('E') == std::string::npos ? label.size() - at - separator.size() : 6);
  control.yLabelFormat = decimals == 0 ? "0" : "0." + std::string(decimals, '0');
}

void SetSymbolSize(vexa::charts::GraphicsServer& gs, double size) { gs.GSSizeSymbol(std::max(size, 12.5)); }

int32_t ContrastColor(int32_t colour) {
  switch (colour) {
    case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 8: case 9: case 10: case 12: return 15;
    default: return 0;
  }
}

double TextWidth(vexa::charts::GraphicsServer& gs, const std::string& text) { return gs.GSGetRTextWid(3, 0, text); }
double TextHeight(vexa::charts::GraphicsServer& gs, const std::string& text) { return gs.GSGetRTextHt(3, 0, text); }

void DrawText(vexa::charts::GraphicsServer& gs, double x, double y, int placement, int32_t colour,
              const std::string& text) {
  // The library gets the same placement arguments each time, so the shift is made here from the
  // measured size. Any other placement draws at the point itself.
  if (placement == kTextCentred) x -= TextWidth(gs, text) / 2;
  if (placement == kTextMiddleLeft) y -= TextHeight(gs, text) / 3;
  gs.GSRText(x, y, 1, 1, colour, text);
}

bool DrawCenteredLabel(vexa::charts::GraphicsServer& gs, const std::string& text, double x1, double y1, double x2,
                       double y2, int32_t colour) {
  // A box 100 wide takes text narrower than 85. Text that does not fit is left out, not shortened,
  // and the caller learns it from the result.
  if (TextWidth(gs, text) >= 0.85 * (x2 - x1)) return false;
  DrawText(gs, x1 + (x2 - x1) / 2, y1 + 0.1 * (y2 - y1), kTextCentred, colour, text);
  return true;
}

bool CopyGraphToClipboard(const vexa::charts::GraphControl& control) {
  std::filesystem::path file;
  try {
    file = vexa::win::createTempFile(vexa::win::privateTempDirectory(), "corvgraph", ".svg");
  } catch (const std::system_error&) {
    return false;
  }
  vexa::charts::GraphicsServer& gs = control.server();
  const int previous = gs.currentView();
  // The picture is written from the current view, so the graph's view is selected for the write
  // and the earlier one restored before anything else happens.
  gs.GSUseView(control.viewId(), 0);
  const bool written = gs.GSPicWrite(vexa::charts::kPictureMetafile, file);
  gs.GSUseView(previous, 0);
  std::string picture;
  if (written) {
    std::ifstream in(file, std::ios::binary);
    picture.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::error_code ignored;
  std::filesystem::remove(file, ignored);
  // The clipboard is cleared only once a picture has been read, so a failed copy leaves its
  // earlier content in place.
  if (picture.empty()) return false;
  vexa::ui::clearClipboard();
  vexa::ui::setClipboardPicture(picture);
  return true;
}

}  // namespace vxkmodel
