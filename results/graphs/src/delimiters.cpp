/*
 * Places, draws and drags the two delimiters that split a distribution graph into shares, along
 * with two markers for the ends of the X axis. entries_ holds the delimiters at 1 and 2 and the
 * markers at 3 and 4, with x in axis units and viewX in view units. DelimiterRedraw fills them
 * from the graph record; a drag, a spinner step or a typed statistic changes an entry and writes
 * the delimiters back. Lines, band and drag label vanish when drawn a second time, so they must be
 * erased before the entry behind them changes.
 */
#include "vxkrslts/graphs/delimiters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>

#include "vxkrslts/graphs/basic_numbers.h"
#include "vxkrslts/graphs/theoretical_curve.h"

namespace vxkrslts::graphs {
namespace {

using vexa::charts::GraphControl;
using vexa::charts::GraphicsServer;
using vexa::charts::kBoxFilledNoBorder;
using vexa::charts::kBoxSolid;
using vexa::charts::kBoxTinted;

constexpr double kCentre = 1.01e300, kBeyondRight = 1e300, kBeyondLeft = -1e300;
constexpr int kDelimiterSymbol = 5, kMarkerSymbol = 4;
constexpr double kSymbolSize = 20;
// The pointer turns into the sizing one over a line only below this view height (above it lie the titles).
constexpr double kPointerCeiling = 900;

double viewWidth(const GraphControl& control) {
  const vexa::charts::View* view = control.server().view(control.viewId());
  return view ? view->width : 0;
}
// Variable units per axis unit. With a power of 3 an xMax of 5000 stands at 5 on the axis:
// dividing by this gives axis units, multiplying gives variable units back.
double scaleOf(const ResultGraphRecord& r) { return std::pow(10.0, r.xScalePower); }
// v rounded to one decimal, then its whole part: the snapping of a dragged value to a step.
double snapped(double v, double step) {
  // Without a positive step there is nothing to snap to, and the division below would fail on
  // zero.
  if (step <= 0) return v;
  // Rounding first lets a value just short of a step reach it: with a step of 1, 7.97 becomes 8.0
  // and gives 8, while 7.94 becomes 7.9 and gives 7.
  return step * Int(Round(v / step, 1));
}

}  // namespace

// Trailing zeros are cut, and so is a lone zero before the separator. With 2 decimals 12.50 gives
// 12.5, 0.25 gives .25 and 3.00 gives 3; a value that is not finite is shown as 0.
std::string DecimalsText(int decimals, double value, char decimalSeparator) {
  if (!std::isfinite(value)) value = 0;
  char buffer[400];
  // The sign is left out here and put back at the end. Even the largest double, with 309 digits
  // before the point and 15 decimals after it, fits the buffer.
  std::snprintf(buffer, sizeof buffer, "%.*f", std::clamp(decimals, 0, 15), std::fabs(value));
  std::string digits = buffer;
  const auto point = digits.find('.');
  std::string whole = digits.substr(0, point);
  std::string fraction = point == std::string::npos ? std::string() : digits.substr(point + 1);
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  if (whole == "0") whole.clear();
  std::string text = fraction.empty() ? whole : whole + decimalSeparator + fraction;
  // Tested before the sign is added, so that -0.001 at 2 decimals gives 0 and not a bare minus.
  if (text.empty()) return "0";
  return value < 0 ? "-" + text : text;
}

bool Delimiters::active(const ResultGraphRecord& r) { return r.graphType < kSummaryGraph && r.delimiterDisplay != 0; }

double Delimiters::calcDelimiterTarget(const ResultGraphRecord& r, double x, int toValue, int32_t overlay,
                                       int32_t sim) const {
  int32_t index = 0;
  // overlay is an output number counted from 1, so 3 becomes index 2. An input is numbered from 0
  // and gets a negative index: input 0 becomes -1, input 1 becomes -2.
  if (overlay > 0)
    index = overlay - 1;
  else
    index = r.variableKind == kInputVariable ? -r.variableNumber - 1 : r.variableNumber - 1;
  // The sim argument counts only together with an overlay; the graph's own variable uses the
  // simulation in the record.
  if (overlay == 0) sim = r.simIndex;
  const double p = scaleOf(r);
  if (overlay == 0 && r.variableKind == kInputFunction) return functionTarget(r, x, toValue);
  if (toValue == 0) return 100 * engine_.probabilityAtOrBelow(1, sim, index, x * p).value_or(0);
  const double value = engine_.valueAtProbability(1, sim, index, x).value_or(0) / p;
  // For a share of 0 the value is put a hair lower. Where the axis begins at that very value,
  // place() then finds the delimiter left of the axis and sends it to the left edge.
  return x == 0 ? value - 1e-8 : value;
}

// Same contract as calcDelimiterTarget, for an input function. A share follows directly from the
// theoretical curve, but a value has to be searched for, since the curve is only asked in that one
// direction here.
double Delimiters::functionTarget(const ResultGraphRecord& r, double x, int toValue) const {
  // The function's cells are read once for the many probabilities below (a read that failed is tried again).
  GraphData data = data_;
  std::map<std::string, double> cells;
  if (data_.cellValue)
    data.cellValue = [&cells, read = data_.cellValue](const std::string& sheet,
                                                      const std::string& cell) -> std::optional<double> {
      const std::string key = sheet + "!" + cell;
      if (const auto found = cells.find(key); found != cells.end()) return found->second;
      const std::optional<double> value = read(sheet, cell);
      if (value) cells[key] = *value;
      return value;
    };
  // Built from the copy whose cell reader was replaced above, so its reads go through the cache.
  // Both the copy and the cache must outlive it, which they do within this call.
  const TheoreticalCurve theory(engine_, data);
  const double p = scaleOf(r);
  const auto share = [&](double value) {
    // Starts at 0, so a probability that is not filled in counts as no share.
    double q = 0;
    theory.probability(r.variableNumber, value, q);
    return q;
  };
  if (toValue == 0) return 100 * share(x * p);
  // The value at a share: the cumulative curve is halved over the graph's range down to a millionth of it.
  double lo = r.xMin, hi = r.xMax;
  // Twenty halvings divide the range by 1,048,576. For a share of 0.25 on an even spread from 0 to
  // 100, the middle 50 is too high and hi drops to 50, then to 25, and lo closes in from below.
  // This relies on a share that never falls as the value grows; a share not reached inside the
  // range ends at one of its ends.
  for (int k = 0; k < 20 && hi > lo; ++k) {
    const double mid = (lo + hi) / 2;
    (share(mid) < x ? lo : hi) = mid;
  }
  return (lo + hi) / 2 / p;
}

// Linear map from axis units to view units. With the plot starting at 100, 500 wide, and an axis
// from 0 to 10, a value of 4 lands at 300. Nothing is clamped, so a value off the axis gets a
// position outside the plot; an empty axis puts everything at the plot's left side.
double Delimiters::valueToViewX(const ResultGraphRecord& r, const GraphControl& control, double x) const {
  const double L = control.plotLeft(), W = control.plotWidth();
  if (x == kCentre) return L + W / 2;
  if (x == kBeyondRight) return L + W + 100;
  if (x == kBeyondLeft) return L - 100;
  const double s = scaleOf(r), aMin = r.xMin / s, aMax = r.xMax / s;
  return aMax > aMin ? W / (aMax - aMin) * (x - aMin) + L : L;
}

// Inverse of the linear part of valueToViewX: position 300 in that example gives 200 / 500 * 10 =
// 4.
double Delimiters::viewXToValue(const ResultGraphRecord& r, const GraphControl& control, double v) const {
  const double s = scaleOf(r), aMin = r.xMin / s, aMax = r.xMax / s;
  return (v - control.plotLeft()) / control.plotWidth() * (aMax - aMin) + aMin;
}

// Derives position, kind and label of a delimiter from its x. The position for the current kind is
// set first and the range tests after it may override it, so their order matters.
void Delimiters::place(const ResultGraphRecord& r, const GraphControl& control, int d) {
  DelimiterEntry& e = entries_[static_cast<std::size_t>(d)];
  const double VW = viewWidth(control);
  if (e.kind == kLeftEdge) e.viewX = kEdgeMargin;
  if (e.kind == kRightEdge) e.viewX = VW - kEdgeMargin;
  if (e.kind == kAtValue) e.viewX = valueToViewX(r, control, e.x);
  const double s = scaleOf(r);
  // A delimiter left of the axis is parked at the view's edge, but e.x keeps its value. The
  // comparison is strict: a value exactly at the axis end stays an ordinary line.
  if (r.xMin / s > e.x) {
    e.viewX = kEdgeMargin;
    e.kind = kLeftEdge;
  }
  if (r.xMax / s < e.x) {
    e.viewX = VW - kEdgeMargin;
    e.kind = kRightEdge;
  }
  // The two infinity texts also serve as flags: statsRows and drawProbabilityBar compare the label
  // with them to count the open side as 0 or 100 percent.
  e.label = e.kind == kLeftEdge    ? "-Infinity"
            : e.kind == kRightEdge ? "+Infinity"
                                   : LTrim(Str(Round(e.x, 2)));
}

// The values go in as axis units and the percentages as 0 to 100, the form in which
// DelimiterRedraw reads them back.
void Delimiters::keepInRecord(ResultGraphRecord& r) const {
  r.delimiter1Percent = entries_[1].percent;
  r.delimiter2Percent = entries_[2].percent;
  r.delimiter1Value = entries_[1].x;
  r.delimiter2Value = entries_[2].x;
}

// Draws the delimiters onto a freshly drawn graph. placedByValue tells which number leads: a
// delimiter set by percentage gets a new value from the current data, one set by value stays where
// it is and gets a new percentage.
void Delimiters::DelimiterRedraw(ResultGraphRecord& r, GraphControl& control) {
  if (!active(r)) return;
  for (int d = 1; d <= 2; ++d) {
    DelimiterEntry& e = entries_[static_cast<std::size_t>(d)];
    double& percent = d == 1 ? r.delimiter1Percent : r.delimiter2Percent;
    double& value = d == 1 ? r.delimiter1Value : r.delimiter2Value;
    e.percent = percent;
    // A share of 0 or 100 percent has no inner value to look up; such an entry keeps the x and
    // kind it already had.
    if (e.placedByValue == 0 && percent > 0 && percent < 100) {
      e.x = value = calcDelimiterTarget(r, percent / 100, 1);
      e.kind = kAtValue;
    } else if (e.placedByValue != 0) {
      e.x = value;
      e.percent = percent = calcDelimiterTarget(r, value, 0);
      e.kind = kAtValue;
    }
  }
  place(r, control, 1);
  place(r, control, 2);
  // The markers stand at the ends of the plot and have no percentage, so they take their places
  // straight from the range.
  const double s = scaleOf(r);
  entries_[3].x = r.xMin / s;
  entries_[3].viewX = control.plotLeft();
  entries_[4].x = r.xMax / s;
  entries_[4].viewX = control.plotLeft() + control.plotWidth();
  // The picture is new: no drag label stands in it, and no redraw is owed any more. The band is shaded
  // once here and again with each of the two lines, so that it ends up shaded.
  dragLabel_.reset();
  redrawPending_ = false;
  control.server().GSUseView(control.viewId(), 0);
  control.server().GSSetROP(2);
  shadeDelimitedBand(r, control);
  control.server().GSSetROP(0);
  for (int d = 1; d <= 4; ++d) drawLine(r, control, d, false);
  drawProbabilityBar(r, control);
  showTexts(r);
  // A picture drawn anew while a line is dragged (a live update, a redraw owed) keeps the line's label.
  if (selected_ != 0) showDragLabel(r, control);
}

// With valType 1, t is a value in axis units, otherwise a percentage, and the missing one of the
// two is calculated. The first drawLine must come before any change: it erases the line and the
// band at the positions still in entries_, and after place() those are gone.
void Delimiters::SetDelimitersUsingToolTargets(ResultGraphRecord& r, GraphControl& control, int d, double t,
                                               int valType) {
  if (!active(r) || (d != 1 && d != 2)) return;
  DelimiterEntry& e = entries_[static_cast<std::size_t>(d)];
  drawLine(r, control, d, false);  // removed from its old place
  if (valType == 1) {
    e.x = t;
    e.percent = calcDelimiterTarget(r, t, 0);
  } else {
    e.x = calcDelimiterTarget(r, t / 100, 1);
    e.percent = t;
  }
  // Freed from an edge it may have been parked at, so that place() takes the position from x;
  // place() parks it again if the new x lies off the axis.
  e.kind = kAtValue;
  place(r, control, 1);
  place(r, control, 2);
  drawLine(r, control, d, false);
  redrawPending_ = true;
  keepInRecord(r);
  drawProbabilityBar(r, control);
  showTexts(r);
}

// The first hit wins, so a delimiter standing on an axis-end marker is grabbed before the marker.
// 0 means that nothing is near.
int Delimiters::entryNear(double viewX) const {
  for (int d = 1; d <= 4; ++d)
    if (std::fabs(viewX - entries_[static_cast<std::size_t>(d)].viewX) < kGrabDistance) return d;
  return 0;
}

bool Delimiters::overLine(const ResultGraphRecord& r, const GraphControl& control, double viewX, double viewY) const {
  return active(r) && viewY > control.plotBottom() && viewY < kPointerCeiling && entryNear(viewX) != 0;
}

// Starts a drag by swapping the solid line for a dashed one. drawLine toggles the band too, and
// the two calls cancel out, so the shading stays as it was. Returns the grabbed entry, 0 for none.
int Delimiters::mouseDown(ResultGraphRecord& r, GraphControl& control, double viewX) {
  selected_ = 0;
  crossing_ = false;
  if (!active(r)) return 0;
  selected_ = entryNear(viewX);
  if (selected_ != 0) {
    drawLine(r, control, selected_, false);
    drawLine(r, control, selected_, true);
    showDragLabel(r, control);
  }
  return selected_;
}

// One step of a drag: erase the dashed line, move the entry, snap it, and draw the line again
// where the snapped value lies, which need not be under the pointer. With ctrl the steps are a
// hundredth as large.
void Delimiters::mouseMove(ResultGraphRecord& r, GraphControl& control, double viewX, bool ctrl) {
  if (!active(r) || selected_ == 0) return;
  const double VW = viewWidth(control);
  if (selected_ <= 2 && (viewX < 0 || viewX > VW)) return;
  const double f = ctrl ? 0.01 : 1;
  const int d = selected_;
  DelimiterEntry* e = &entries_[static_cast<std::size_t>(d)];
  const double oldViewX = e->viewX, oldX = e->x;
  drawLine(r, control, d, true);  // the dashed line leaves its old place
  e->viewX = viewX;

  // A delimiter that reaches the other stops on it for one move; the next move past it swaps the two.
  DelimiterEntry& left = entries_[1];
  DelimiterEntry& right = entries_[2];
  if (d <= 2) {
    // With lines at 200 and 300, delimiter 1 dragged to 310 is first held at 300 and crossing_ is
    // set. A move to 320 then swaps the entries: the dragged one becomes entry 2 and the other
    // entry 1, so that 1 stays the left one. selected_ and e must follow the swap, since the
    // contents moved and not the slots.
    const bool passed = d == 1 ? left.viewX > right.viewX : right.viewX < left.viewX;
    if (passed && crossing_) {
      std::swap(left, right);
      selected_ = d == 1 ? 2 : 1;
      e = &entries_[static_cast<std::size_t>(selected_)];
      crossing_ = false;
    } else if (passed) {
      e->viewX = entries_[static_cast<std::size_t>(d == 1 ? 2 : 1)].viewX;
      crossing_ = true;
    }
  }
  e->kind = kAtValue;
  e->x = viewXToValue(r, control, e->viewX);
  // From now on the value leads, also when the drag was snapped to percentages, so a later redraw
  // leaves the line at its value.
  e->placedByValue = 1;
  if (selected_ > 2) {
    e->x = snapped(e->x, f * r.x2Step);
  } else if (r.stepMode == 1) {
    e->x = snapped(e->x, f * r.x1Step);
    e->percent = calcDelimiterTarget(r, e->x, 0);
  } else {
    // Snaps the percentage and then looks up the value belonging to it. At a step of 5 a place
    // with 37.2 percent below it gives 7.44 steps, rounded to 7.4 and cut to 7, hence 35 percent.
    const double q = CInt(snapped(calcDelimiterTarget(r, e->x, 0), f * r.probabilityStep));
    e->x = calcDelimiterTarget(r, q / 100, 1);
    e->percent = q;
  }
  e->viewX = valueToViewX(r, control, e->x);
  // Only the marker's position is held inside the view; e->x keeps the dragged value, which
  // mouseUp makes the new end of the axis.
  if (selected_ > 2) e->viewX = std::clamp(e->viewX, kEdgeMargin, VW - kEdgeMargin);
  if (selected_ <= 2) {
    place(r, control, selected_);
    // The record follows the drag: a redraw that comes before the drop (a live update, a resize) places the
    // lines from it.
    keepInRecord(r);
    // The bar is painted anew only when the line really moved. After a swap e still holds the
    // dragged delimiter, so comparing with the old numbers stays right.
    if (e->x != oldX || e->viewX != oldViewX) drawProbabilityBar(r, control);
    showTexts(r);
  }
  drawLine(r, control, selected_, true);
  redrawPending_ = true;
  showDragLabel(r, control);
}

// Ends a drag. The label and the dashed line are erased first, while the entry still holds the
// place they were drawn at; only then is it settled and drawn solid.
void Delimiters::mouseUp(ResultGraphRecord& r, GraphControl& control) {
  if (!active(r) || selected_ == 0) return;
  removeDragLabel(control);
  drawLine(r, control, selected_, true);
  if (selected_ <= 2) {
    place(r, control, selected_);
    keepInRecord(r);
    showTexts(r);
  } else {
    // A dropped axis-end marker sets the X range; automatic scaling is off from then on.
    const double s = scaleOf(r);
    (selected_ == 3 ? r.xMin : r.xMax) = static_cast<float>(entries_[static_cast<std::size_t>(selected_)].x * s);
    r.autoScaleX = 0;
  }
  drawLine(r, control, selected_, false);
  selected_ = 0;
}

// Moves a delimiter by one probability step and returns false if that would leave 0 to 100
// percent. The limit is tested with the full step, also under ctrl. Since placedByValue is
// cleared, the percentage leads in later redraws.
bool Delimiters::moveSpinner(ResultGraphRecord& r, GraphControl& control, int d, bool up, bool ctrl) {
  if (!active(r) || (d != 1 && d != 2)) return false;
  DelimiterEntry& e = entries_[static_cast<std::size_t>(d)];
  const double step = r.probabilityStep;
  const double f = ctrl ? 0.01 : 1;
  double p = e.percent;
  e.placedByValue = 0;
  if (!ctrl) {
    // The percentage to as many decimals as the step has.
    const std::string stepText = Str(step);
    // Digits after the point in the step's text: a step of 0.25 gives 2 and a step of 5 gives 0.
    const auto point = stepText.find('.');
    const int decimals = point == std::string::npos ? 0 : static_cast<int>(stepText.size() - point - 1);
    p = Round(p, decimals);
  }
  double moved = 0;
  if (up) {
    if (step + p > 100) return false;
    // Without ctrl the fraction is dropped before the step is added: 38.2 at a step of 1 is first
    // rounded to 38 and then moves to 39.
    moved = ctrl ? p + f * step : Int(p) + step;
  } else {
    if (p - step < 0) return false;
    moved = ctrl ? p - f * step : Int(p) - step;
  }
  SetDelimitersUsingToolTargets(r, control, d, moved, 2);
  return true;
}

// Takes a number typed into rows 10 to 13 of the statistics: 10 and 12 are the values of
// delimiters 1 and 2 in variable units, 11 and 13 their percentages. Returns the row where the
// entry ended up, or 0 if it was refused.
int Delimiters::enterStatsRow(ResultGraphRecord& r, GraphControl& control, int row, double value) {
  if (!active(r) || row < 10 || row > 13 || !std::isfinite(value)) return 0;
  const bool byValue = row == 10 || row == 12;
  if (!byValue && (value < 0 || value > 100)) return 0;
  const double target = byValue ? value / scaleOf(r) : value;
  const auto at = [&](int d) {
    const DelimiterEntry& e = entries_[static_cast<std::size_t>(d)];
    return byValue ? e.x : e.percent;
  };
  int d = row <= 11 ? 1 : 2;
  const int other = 3 - d;
  // Past the other delimiter: the entry goes to that one, and this one takes the other's old place.
  const bool crossed = d == 1 ? target > at(2) : target < at(1);
  const double kept = at(other);
  if (crossed) d = other;
  SetDelimitersUsingToolTargets(r, control, d, target, byValue ? 1 : 2);
  if (crossed) SetDelimitersUsingToolTargets(r, control, 3 - d, kept, byValue ? 1 : 2);
  return crossed ? (row <= 11 ? row + 2 : row - 2) : row;
}

// The six delimiter rows: value and percentage of each delimiter, then the two differences, with
// values in variable units. For an overlay the delimiters keep their places and only the
// percentages are worked out anew from that variable and simulation.
std::array<std::string, 6> Delimiters::statsRows(const ResultGraphRecord& r, int32_t overlay, int32_t sim) const {
  const DelimiterEntry& one = entries_[1];
  const DelimiterEntry& two = entries_[2];
  const double p = scaleOf(r);
  double P1 = overlay > 0 ? calcDelimiterTarget(r, one.x, 0, overlay, sim) : one.percent;
  double P2 = overlay > 0 ? calcDelimiterTarget(r, two.x, 0, overlay, sim) : two.percent;
  const bool leftInfinite = one.label == "-Infinity", rightInfinite = two.label == "+Infinity";
  if (leftInfinite) P1 = 0;
  if (rightInfinite) P2 = 100;
  const auto single = [](double v) { return LTrim(StrSingle(static_cast<float>(v))); };
  const double X1 = one.x * p, X2 = two.x * p;
  return {leftInfinite ? "-Infinity" : single(X1),
          single(P1) + "%",
          rightInfinite ? "+Infinity" : single(X2),
          single(P2) + "%",
          leftInfinite || rightInfinite ? "Infinity" : single(X2 - X1),
          single(P2 - P1) + "%"};
}

// Toggles a line: a second call with the same entry and dash setting takes it off again. A
// delimiter toggles the band with it, so erasing and drawing must come in pairs with entries_
// changed only between them.
void Delimiters::drawLine(const ResultGraphRecord& r, GraphControl& control, int d, bool dashed) {
  GraphicsServer& gs = control.server();
  const DelimiterEntry& e = entries_[static_cast<std::size_t>(d)];
  const double B = control.plotBottom(), T = B + control.plotHeight();
  gs.GSUseView(control.viewId(), 0);
  gs.GSSetROP(2);
  if (d > 2) {
    gs.GSSizeSymbol(20);
    gs.GSSymbol(e.viewX, T + 6, kMarkerSymbol, 15 - r.foregroundColor);
  } else {
    gs.GSLineAbs(e.viewX, B, e.viewX, T, dashed ? 4 : 0, dashed ? 2 : 0, 15 - r.shadingColor);
    gs.GSSizeSymbol(kSymbolSize);
    gs.GSSymbol(e.viewX, T + 5, kDelimiterSymbol, 15 - r.shadingColor);
    shadeDelimitedBand(r, control);
  }
  gs.GSSetROP(0);
}

void Delimiters::shadeDelimitedBand(const ResultGraphRecord& r, GraphControl& control) {
  if (r.delimiterDisplay != 2) return;
  const double L = control.plotLeft(), R = L + control.plotWidth();
  // Clipped to the plot, since a parked delimiter stands outside it. Nothing is shaded if no width
  // is left, as when both delimiters lie beyond the same end.
  const double left = std::max(entries_[1].viewX, L), right = std::min(entries_[2].viewX, R);
  if (right <= left) return;
  control.server().GSBox2D(left, control.plotBottom(), right - left, control.plotHeight(), kBoxTinted,
                           15 - r.shadingColor);
}

void Delimiters::showDragLabel(const ResultGraphRecord& r, GraphControl& control) {
  removeDragLabel(control);
  const DelimiterEntry& e = entries_[static_cast<std::size_t>(selected_)];
  GraphicsServer& gs = control.server();
  gs.GSUseView(control.viewId(), 0);
  gs.GSLoadRFont(2, 0, 65, 0);
  DragLabel label;
  label.text = selected_ <= 2 && !e.label.empty() ? e.label : LTrim(Str(Round(e.x, 2)));
  const double w = gs.GSGetRTextWid(1, 0, label.text), h = gs.GSGetRTextHt(1, 0, label.text);
  // Centred on the line but kept inside the view. The inner maximum keeps the upper bound from
  // falling below 0 when the label is wider than the view, because std::clamp needs its bounds in
  // order.
  label.left = std::clamp(e.viewX - w / 2, 0.0, std::max(0.0, viewWidth(control) - w));
  // Above the line's symbol.
  label.bottom = control.plotBottom() + control.plotHeight() + kSymbolSize + 0.3 * h;
  label.colour = r.foregroundColor;
  label.background = r.backgroundColor;
  gs.GSSetROP(2);
  gs.GSSetBG(label.background);
  gs.GSRText(label.left, label.bottom, 1, 257, label.colour, label.text);
  gs.GSSetROP(0);
  // Text, place and colours are stored because removeDragLabel must repeat exactly this drawing,
  // by which time the entry may have moved on.
  dragLabel_ = std::move(label);
}

void Delimiters::removeDragLabel(GraphControl& control) {
  if (!dragLabel_) return;
  GraphicsServer& gs = control.server();
  gs.GSUseView(control.viewId(), 0);
  // The same font as in showDragLabel has to be loaded again: drawProbabilityBar loads others in
  // between, and a text of another size would not cover the old one.
  gs.GSLoadRFont(2, 0, 65, 0);
  gs.GSSetROP(2);
  gs.GSSetBG(dragLabel_->background);
  gs.GSRText(dragLabel_->left, dragLabel_->bottom, 1, 257, dragLabel_->colour, dragLabel_->text);
  gs.GSSetROP(0);
  dragLabel_.reset();
}

// Paints the strip below the plot: the bar with the three shares, its frame and the delimiters'
// values. Unlike the lines it is drawn in the plain mode and clears its strip first, so it can be
// repeated without erasing.
void Delimiters::drawProbabilityBar(const ResultGraphRecord& r, GraphControl& control) {
  GraphicsServer& gs = control.server();
  gs.GSUseView(control.viewId(), 0);
  const double L = control.plotLeft(), W = control.plotWidth(), R = L + W;
  const double VW = viewWidth(control);
  const DelimiterEntry& one = entries_[1];
  const DelimiterEntry& two = entries_[2];
  gs.GSLoadRFont(2, 0, 70, 0);
  const double h = gs.GSGetRTextHt(1, 0, "X");
  // The delimiters' values stand under the bar.
  const double y = 1.15 * h;
  barBottom_ = y;
  barHeight_ = h;
  gs.GSBox2D(0, 0, VW, y + 1.2 * h, kBoxFilledNoBorder, r.backgroundColor);
  gs.GSBox2D(L, y, W, h, kBoxSolid, r.backgroundColor);
  const double left = std::max(one.viewX, L), right = std::min(two.viewX, R);
  if (left < R && right > L) gs.GSBox2D(left, y, right - left, h, kBoxFilledNoBorder, r.curveColor);

  gs.GSLoadRFont(2, 0, 65, 0);
  const double textY = y + 0.2 * h;
  const auto centred = [&](double from, double to, const std::string& text, int32_t colour, int32_t background) {
    const double w = gs.GSGetRTextWid(1, 0, text);
    const double at = (from + to - w) / 2;
    // A text that would stick out of the bar is left out rather than cut.
    if (at < L || at + w > R) return;
    gs.GSSetBG(background);
    gs.GSRText(at, textY, 1, 257, colour, text);
  };
  double P1 = one.percent, P2 = two.percent;
  if (one.kind != kLeftEdge) centred(L, one.viewX, DecimalsText(2, P1) + "%", r.foregroundColor, r.backgroundColor);
  if (one.label == "-Infinity") P1 = 0;
  if (two.label == "+Infinity") P2 = 100;
  centred(left, right, DecimalsText(2, P2 - P1) + "%", 15, r.curveColor);
  // P2 is rounded before it is subtracted, so the right share matches a percentage shown with two
  // decimals: 95.004 gives 5.
  if (two.kind != kRightEdge)
    centred(two.viewX, R, DecimalsText(2, 100 - Round(P2, 2)) + "%", r.foregroundColor, r.backgroundColor);
  gs.GSSetBG(r.backgroundColor);
  // The frame of the bar; "<" and ">" where values lie beyond the axis.
  gs.GSLineAbs(L, y, R, y, 0, 0, r.foregroundColor);
  gs.GSLineAbs(R, y, R, y + h, 0, 0, r.foregroundColor);
  gs.GSLineAbs(R, y + h, L, y + h, 0, 0, r.foregroundColor);
  gs.GSLineAbs(L, y + h, L, y, 0, 0, r.foregroundColor);
  // A theoretical curve has no values beyond its axis to mark.
  const GraphVariable* v = r.variableKind == kInputVariable    ? data_.input(r.variableNumber + 1)
                           : r.variableKind == kOutputVariable ? data_.output(r.variableNumber)
                                                               : nullptr;
  const auto m = static_cast<std::size_t>(r.simIndex);
  const double markGap = 10;
  markReach_ = markGap + std::max(gs.GSGetRTextWid(1, 0, "<"), gs.GSGetRTextWid(1, 0, ">"));
  // The lists may be shorter than the simulation number while its extremes are not worked out;
  // then no marks are drawn.
  if (v && m < v->simMin.size() && m < v->simMax.size()) {
    const double s = scaleOf(r);
    if (v->simMin[m] / s < entries_[3].x)
      gs.GSRText(L - markGap - gs.GSGetRTextWid(1, 0, "<"), textY, 1, 1, r.foregroundColor, "<");
    if (v->simMax[m] / s > entries_[4].x) gs.GSRText(R + markGap, textY, 1, 1, r.foregroundColor, ">");
  }
  drawDelimiterValueLabels(r, control, y, h);
}

std::optional<Delimiters::ValueLabel> Delimiters::valueLabel(const GraphControl& control, int d) const {
  const DelimiterEntry& e = entries_[static_cast<std::size_t>(d)];
  if (e.kind != kAtValue) return std::nullopt;  // a delimiter at an edge has its infinity in the bar's texts
  const double L = control.plotLeft(), R = L + control.plotWidth();
  if (e.viewX < L) return ValueLabel{"-Infinity", L, false};
  if (e.viewX > R) return ValueLabel{"+Infinity", R, false};
  // The blanks count in the measured width and keep neighbouring labels apart.
  return ValueLabel{" " + DecimalsText(2, e.x, data_.decimalSeparator) + " ", e.viewX, true};
}

void Delimiters::drawDelimiterValueLabels(const ResultGraphRecord& r, GraphControl& control, double y, double h) {
  GraphicsServer& gs = control.server();
  gs.GSLoadRFont(2, 0, 65, 0);
  gs.GSSetBG(r.backgroundColor);
  std::array<std::optional<ValueLabel>, 2> labels{valueLabel(control, 1), valueLabel(control, 2)};
  std::array<double, 2> lefts{}, widths{};
  for (std::size_t k = 0; k < 2; ++k)
    if (labels[k]) {
      widths[k] = gs.GSGetRTextWid(1, 0, labels[k]->text);
      lefts[k] = labels[k]->centre - widths[k] / 2;
    }
  // Two close lines: their labels part evenly about the gap between the lines, so that both stay readable, and
  // are kept in the view, the other one moving on where one meets its edge.
  if (labels[0] && labels[1]) {
    // With labels 60 wide on lines at 200 and 220, the left sides are 170 and 190 and the overlap
    // is 40. Each label moves by 20, to 150 and 210, where they just touch.
    const double overlap = lefts[0] + widths[0] - lefts[1];
    if (overlap > 0) {
      lefts[0] -= overlap / 2;
      lefts[1] += overlap / 2;
      const double VW = viewWidth(control);
      if (lefts[0] < 0) {
        lefts[0] = 0;
        lefts[1] = widths[0];
      } else if (lefts[1] + widths[1] > VW) {
        lefts[1] = VW - widths[1];
        lefts[0] = lefts[1] - widths[0];
      }
    }
  }
  for (std::size_t k = 0; k < 2; ++k) {
    if (!labels[k]) continue;
    // The tick stays on the line itself even when its label was pushed aside.
    if (labels[k]->tick) gs.GSLineAbs(labels[k]->centre, y, labels[k]->centre, y + h, 1, 0, r.foregroundColor);
    gs.GSRText(lefts[k], y - h, 1, 1, r.foregroundColor, labels[k]->text);
  }
}

void Delimiters::showTexts(const ResultGraphRecord& r) {
  const DelimiterEntry& one = entries_[1];
  const DelimiterEntry& two = entries_[2];
  const char separator = data_.decimalSeparator;
  texts_["ID_X1"] = DecimalsText(2, static_cast<float>(one.x), separator);
  texts_["ID_X2"] = DecimalsText(2, static_cast<float>(two.x), separator);
  texts_["ID_P1"] = DecimalsText(2, static_cast<float>(one.percent), separator) + "%";
  texts_["ID_P2"] = DecimalsText(2, static_cast<float>(two.percent), separator) + "%";
  texts_["ID_X2-X1"] = DecimalsText(2, two.x - one.x, separator);
  // Taken from the shares at the two values and not from the stored percentages: where many
  // samples share one value, the share at or below it can be larger than the percentage asked for.
  texts_["ID_P2-P1"] =
      DecimalsText(2, calcDelimiterTarget(r, two.x, 0) - calcDelimiterTarget(r, one.x, 0), separator) + "%";
}

}  // namespace vxkrslts::graphs
