/*
 * Holds and draws the delimiters of a graph: handles 1 and 2 are the user's delimiters, 3 and 4
 * the ends of the x axis. Init comes first, since the other methods work through the graph
 * definition it stores. A handle keeps a type and a value, from which XValueOf, YValueOf and
 * ProbabilityAt derive what the drawing, the grid and the chart export show. Dragging, nudging and
 * typing in the grid rewrite that record, then ask for a repaint and refresh the grid texts. While
 * a handle is selected, its view position comes from the mouse instead of its value.
 */
#include "graph_delimiters.h"

#include <QApplication>

#include <algorithm>
#include <cmath>

#include <vexa/charts/graphics_server.h>
#include <vexa/ui/grid.h>

#include "binary_record.h"
#include "fit_results.h"
#include "graph_definition.h"
#include "graph_in_excel.h"
#include "graph_util.h"
#include "number_text.h"
#include "spread_util.h"
#include "vb_util.h"

namespace vxkmodel {
namespace {

constexpr double kTwipsPerPixel = 15;
// The probability bar under the plot: its lower edge and the margin where a delimiter off the axis waits.
constexpr double kBarBottom = 55;
constexpr double kMarginX = 25;
// The size of the bar's font.
constexpr double kBarFontSize = 90;
// A stand-in's hatched box, for the bar's shading and the plot's shading between the delimiters.
constexpr int kHatchedBar = 3, kHatchedPlot = 4;

// An infinite position passes this test, as just the one marker is excluded; use IsSpecialValue
// where infinities must be kept out too.
bool Available(double v) { return v != kNotAvailable; }

// A whole number of steps (rounded half to even).
double RoundToMultiple(double value, double step) { return step > 0 ? std::nearbyint(value / step) * step : value; }

std::string Percent(double p, int decimals) { return FormatNumber(p, 4, decimals, 0); }

}  // namespace

// Both results are set in any case: 0.05 and 0.95 stand when the file cannot be opened or is too
// short.
void ReadDelimiterDefaults(double& left, double& right) {
  left = 0.05;
  right = 0.95;
  RecordReader file = RecordReader::Open(DefaultsPath("Delimiters.def"));
  if (!file.opened()) return;
  const double l = file.F64(), r = file.F64();
  // The pair is taken over together after both reads, so a failed second read cannot mix a stored
  // left value with the default right one.
  if (!file.failed()) left = l, right = r;
}

// The order, left then right, must stay that of ReadDelimiterDefaults, as the file holds two bare
// numbers with nothing to tell them apart.
ErrorCode WriteDelimiterDefaults(double left, double right) {
  RecordWriter file;
  file.F64(left);
  file.F64(right);
  return file.Save(DefaultsPath("Delimiters.def")) ? 0 : errors::WriteError;
}

// A given file takes precedence over the stored defaults. The axis handles are not part of the
// file, so they are set up here in both cases; after a read error they are not reached.
ErrorCode Delimiters::Init(GraphDefinition& definition, vexa::ui::Grid* statsGrid, int firstDelimiterRow,
                           RecordReader* file) {
  definition_ = &definition;
  grid_ = statsGrid;
  firstRow_ = firstDelimiterRow;
  selected_ = 0;
  const int32_t type = definition.GraphType();
  if (file) {
    if (const ErrorCode code = ReadFromFile(*file); code != 0) return code;
  } else if (type == kComparisonGraph || type == kDistributionGraph) {
    double left = 0, right = 0;
    ReadDelimiterDefaults(left, right);
    // The same curve that ReferenceCurve gives for these two graph types, so the default
    // probabilities are those shown in the bar.
    const int16_t curve = type == kDistributionGraph ? 1 : 2;
    Handle(1) = {kAtProbability, left, curve, kNotAvailable};
    Handle(2) = {kAtProbability, right, curve, kNotAvailable};
  } else {
    // The other graph types work with a single delimiter, which waits at the left edge until it is
    // moved.
    Handle(1) = {kAtLeftEdge, kNotAvailable, 1, kNotAvailable};
    Handle(2) = {kHandleUnused, kNotAvailable, 0, kNotAvailable};
  }
  Handle(3) = {kAxisMinimum, kNotAvailable, 0, kNotAvailable};
  Handle(4) = {kAxisMaximum, kNotAvailable, 0, kNotAvailable};
  return 0;
}

// Reads type, value, curve and view position for the two user delimiters, in the order SaveToFile
// writes them. Failure is tested once after the loop, so on an error the handles have already been
// overwritten.
ErrorCode Delimiters::ReadFromFile(RecordReader& file) {
  for (int i = 1; i <= 2; ++i) {
    DelimiterRecord& h = Handle(i);
    h.type = file.I16();
    h.value = file.FiniteF64();
    h.curve = file.I16();
    h.viewX = file.FiniteF64();
  }
  if (file.failed()) return errors::ReadError;
  // A curve that the graph does not have falls back to its first; an unused handle keeps its none, so that the
  // graph is written back as it was read.
  for (int i = 1; i <= 2; ++i)
    if (Handle(i).type != kHandleUnused && (Handle(i).curve < 1 || Handle(i).curve > definition_->NumCurves()))
      Handle(i).curve = 1;
  return 0;
}

// Just the two user delimiters are written, since Init creates the axis handles anew. Any change
// to the fields or their order must be made in ReadFromFile as well.
ErrorCode Delimiters::SaveToFile(RecordWriter& file) const {
  for (std::size_t i = 0; i < 2; ++i) {
    file.I16(handles_[i].type);
    file.F64(handles_[i].value);
    file.I16(handles_[i].curve);
    file.F64(handles_[i].viewX);
  }
  return 0;
}

// The index is clamped, so the curve number 0 of an unused or axis handle leads to curve 1. The
// graph must have at least one curve for the clamp to be valid.
GraphCurve& Delimiters::Curve(int index) const {
  return definition_->Curves(std::clamp(index, 1, definition_->NumCurves()));
}

// The curve whose probabilities stand in the bar and whose colour fills it.
int Delimiters::ReferenceCurve() const { return definition_->GraphType() == kComparisonGraph ? 2 : 1; }

// A comparison graph shows its curves in reverse: curve 2 in column 1 and curve 1 in column 2.
// SetFromGridText undoes this mapping when a cell is edited.
int Delimiters::GridColumn(int curve) const {
  return definition_->GraphType() == kComparisonGraph ? 3 - curve : curve;
}

double Delimiters::XToGSX(double x) const { return definition_->DataXToGSX(x); }
double Delimiters::YToGSY(double y) const { return definition_->DataYToGSY(y); }
double Delimiters::GSXToX(double viewX) const { return definition_->GSXToDataX(viewX); }

// Derives the x position from whatever the record holds. A delimiter kept as a probability is
// looked up on its curve again at each call, so it moves when the curve changes, while one kept as
// x stays put. The fitted types hold a y value and go back through the curve to the input side. A
// handle number outside the table makes at() throw.
double Delimiters::XValueOf(int handle) const {
  const DelimiterRecord& h = handles_.at(static_cast<std::size_t>(handle - 1));
  switch (h.type) {
    case kAtLeftEdge: return kMinusInfinity;
    case kAtRightEdge: return kPlusInfinity;
    case kAtX: case kDifferenceX: case kInputP: case kInputQ: case kAxisMinimum: case kAxisMaximum: return h.value;
    case kAtProbability: return Curve(h.curve).PToX(h.value);
    case kFittedP: return Curve(h.curve).PFitToPInput(h.value);
    case kFittedQ: return Curve(h.curve).QFitToQInput(h.value);
    default: return kNotAvailable;
  }
}

// The y level that belongs to a delimiter, for the horizontal line in Draw. Graph types without
// such a level give not available, which leaves the line out.
double Delimiters::YValueOf(int handle) const {
  const DelimiterRecord& h = handles_.at(static_cast<std::size_t>(handle - 1));
  switch (h.type) {
    case kDifferenceX: {
      if (IsSpecialValue(h.value)) return kNotAvailable;
      double input = 0, fit = 0;
      // A difference that cannot be evaluated counts as 0 here, so the horizontal line then stands
      // at zero.
      if (!Curve(h.curve).DifferenceAt(h.value, input, fit) || !Available(input) || !Available(fit)) return 0;
      return fit - input;
    }
    case kFittedP: case kFittedQ: return h.value;
    case kInputP: return Curve(h.curve).PInputToPFit(h.value);
    case kInputQ: return Curve(h.curve).QInputToQFit(h.value);
    default: return kNotAvailable;
  }
}

// The probability to the left of the handle on the given curve. On its own curve a stored
// probability is returned unchanged, without a round trip through x; on another curve it is first
// turned into x and then looked up there. The left edge falls to the default, 0.
double Delimiters::ProbabilityAt(int handle, int curve) const {
  const DelimiterRecord& h = handles_.at(static_cast<std::size_t>(handle - 1));
  switch (h.type) {
    case kAtRightEdge: return 1;
    case kAtProbability: return h.curve == curve ? h.value : Curve(curve).XToP(XValueOf(handle));
    case kAtX: return Curve(curve).XToP(h.value);
    default: return 0;
  }
}

// Decides on the probability bar, its labels and its spin buttons. The vertical lines do not
// depend on it: Draw goes on to them when this is false.
bool Delimiters::AreShown() const {
  if (definition_->DelimitersDisplayMode == kDelimitersOff) return false;
  if (definition_->GraphType() == kComparisonGraph) {
    const GraphCurveInfo& info = Curve(2).GetCurveInfo();
    return info.Status == 0 && info.FitResult && info.FitResult->Valid();
  }
  if (definition_->GraphType() == kDistributionGraph) {
    const GraphCurveInfo& info = Curve(1).GetCurveInfo();
    return info.SourceType != kSourceNone && info.Status == 0;
  }
  return false;
}

void Delimiters::ComputePositions() {
  const double left = definition_->PlotLeft(), right = definition_->PlotRight();
  for (int i = 1; i <= 2; ++i) {
    DelimiterRecord& h = Handle(i);
    // A handle being dragged keeps the position that MouseEvent gave it.
    if (h.type == kHandleUnused || selected_ == i) continue;
    const double v = XValueOf(i);
    h.viewX = IsSpecialValue(v) ? v : XToGSX(v);
    // Delimiters beyond the axis, infinite ones included, are parked in the margin, where they
    // stay visible and can be picked up again. The tolerance of 1 keeps one that sits on the axis
    // end from being parked through rounding.
    if (h.viewX < left - 1) h.viewX = kMarginX;
    else if (h.viewX > right + 1) h.viewX = definition_->ViewXExtent() - kMarginX;
  }
  Handle(3).viewX = left;
  Handle(4).viewX = right;
}

// The lowest number within 10 view units wins. A user delimiter lying on an axis end is therefore
// picked before the end itself.
int Delimiters::DelimiterNearX(double viewX) const {
  for (int i = 1; i <= 4; ++i)
    if (std::fabs(viewX - handles_[static_cast<std::size_t>(i - 1)].viewX) < 10) return i;
  return 0;
}

// The width of the wider outer label of the bar. The right tail is what remains above the second
// delimiter: with 0.95 there, the label shows 0.05. The font is loaded first because the widths
// are measured with it.
double Delimiters::TailTextWidth(vexa::charts::GraphicsServer& gs) const {
  const int curve = ReferenceCurve();
  const double p1 = ProbabilityAt(1, curve), p2 = ProbabilityAt(2, curve);
  gs.GSLoadRFont(2, 0, kBarFontSize, 0);
  return std::max(TextWidth(gs, Percent(p1, 1)), TextWidth(gs, Percent(Available(p2) ? 1 - p2 : kNotAvailable, 1)));
}

// Tells whether the middle label would fit a plot of the given width. It works from axis values
// instead of view positions, so it does not need ComputePositions. With an axis from 0 to 10,
// delimiters at 2 and 7 and a width of 1000, the room is 500. The condition matches fitsWhole in
// Draw.
bool Delimiters::MiddleFits(vexa::charts::GraphicsServer& gs, double plotWidth) const {
  const GraphDefinition& g = *definition_;
  const double span = g.XAxisMax - g.XAxisMin;
  const auto share = [&](int handle) {
    const double x = XValueOf(handle);
    // Positions beyond the axis count as its ends, as in the bar, where the delimiters are clamped
    // to the plot.
    return Available(x) && span > 0 ? std::clamp((x - g.XAxisMin) / span, 0.0, 1.0) : 0.0;
  };
  const int curve = ReferenceCurve();
  const double p1 = ProbabilityAt(1, curve), p2 = ProbabilityAt(2, curve);
  gs.GSLoadRFont(2, 0, kBarFontSize, 0);
  const double width = TextWidth(gs, Percent(Available(p1) && Available(p2) ? p2 - p1 : kNotAvailable, 1));
  return width + TextWidth(gs, " ") / 2 <= std::fabs(share(2) - share(1)) * plotWidth;
}

void Delimiters::Draw() {
  GraphDefinition& g = *definition_;
  GraphOwner& owner = g.Parent();
  int mode = g.DelimitersDisplayMode;
  const int32_t type = g.GraphType();
  // Shading fills the room between two delimiters, so graphs with a single one get plain lines.
  if (type != kComparisonGraph && type != kDistributionGraph && mode == kDelimitersShaded) mode = kDelimitersLines;
  GraphCurve& reference = Curve(ReferenceCurve());
  if (reference.Status != 0) mode = kDelimitersOff;
  if (mode == kDelimitersOff) {
    owner.SetDelimiterSpinButtonPositions(false, 0, 0, 0, 0);
    return;
  }
  const double pl = g.PlotLeft(), pr = g.PlotRight(), lower = g.PlotLower(), upper = g.PlotUpper();
  // A plot without width has nothing to draw in.
  if (pr == pl) return;
  vexa::charts::GraphicsServer& gs = g.GraphControl().server();
  const int16_t fg = g.ForegroundColor, bg = g.BackgroundColor, shading = g.DelimiterShadingColor;
  // The size goes down as the control gets taller in pixels: at 800 pixels it is 120000 / (800 *
  // 15) = 10.
  SetSymbolSize(gs, 120000 / (g.GraphControl().pixelHeight() * kTwipsPerPixel));
  gs.GSLoadRFont(2, 0, kBarFontSize, 0);
  const double H = TextHeight(gs, "X");
  // During a drag the positions are left alone, so the dragged line stays where MouseEvent put it.
  if (selected_ == 0) ComputePositions();
  double x1 = std::clamp(Handle(1).viewX, pl, pr), x2 = std::clamp(Handle(2).viewX, pl, pr);
  // The boxes below take a start and a width, so the edges must be in rising order even if the
  // handles are not.
  if (x2 < x1) std::swap(x1, x2);

  if (AreShown()) {
    // The bar is a quarter taller than the text: a text height of 40 gives a bar of 50, from 55 up
    // to 105.
    const double L = 1.25 * H, top = kBarBottom + L;
    // The strip is blanked first; the coloured middle, the hatching and the edge lines are then
    // laid over it in that order.
    gs.GSBox2D(0, 0, pr, kBarBottom + L + L / 3, vexa::charts::kBoxFilledNoBorder, bg);
    gs.GSBox2D(x1, kBarBottom, x2 - x1, L, 0, reference.Color);
    if (mode == kDelimitersShaded) gs.GSBox2D(x1, kBarBottom, x2 - x1, L, kHatchedBar, shading);
    gs.GSLineAbs(pl, kBarBottom, pr, kBarBottom, 0, 0, fg);
    gs.GSLineAbs(pl, top, pr, top, 0, 0, fg);
    const double t = (kBarBottom + top) / 2 - TextHeight(gs, ">") / 2;
    const double p1 = ProbabilityAt(1, ReferenceCurve()), p2 = ProbabilityAt(2, ReferenceCurve());
    // Keeps a missing probability missing instead of calculating with the marker. Delimiters at
    // 0.05 and 0.95 give 0.05, 0.90 and 0.05 for the three parts.
    const auto difference = [](double a, double b) { return Available(a) && Available(b) ? a - b : kNotAvailable; };
    const std::string left = Percent(p1, 1), right = Percent(difference(1, p2), 1);
    const double gap = TextWidth(gs, " "), textY = kBarBottom + 0.1 * L;
    const double wl = TextWidth(gs, "<"), wr = TextWidth(gs, ">"), wLeft = TextWidth(gs, left),
                 wRight = TextWidth(gs, right);
    const std::string middle = Percent(difference(p2, p1), 1);
    const double wMiddle = TextWidth(gs, middle);
    // The comfortable fit leaves 15% of the room free. In a room of 100 with a gap of 16, a text
    // of 90 fails here (90 is not below 85) but passes fitsWhole, as 90 + 8 is at most 100.
    const auto fits = [](double width, double from, double to) { return width < 0.85 * (to - from); };
    // Short of that room, a probability still stands whole within its part of the bar, clear of its lines.
    const auto fitsWhole = [gap](double width, double from, double to) { return width + gap / 2 <= to - from; };
    // The probabilities stand between the bar's ends, or the marks of a curve running on past the axis. An outer
    // probability without room there (a narrow graph, a delimiter near the end) stands beyond the bar's end in the
    // strip's margin, or, without room there either, in its part of the bar up to the end, in place of the end's
    // mark; the middle one likewise stands between the delimiters in place of a mark it would run into.
    const bool leftMark = reference.PToX(0) < g.XAxisMin, rightMark = reference.PToX(1) > g.XAxisMax;
    // A mark starts a third of its width inside the end and is followed by another third: with a
    // width of 30 it runs from pl + 10 to pl + 40, and labels may begin at pl + 50.
    double leftEnd = leftMark ? pl + wl * 5 / 3 : pl + 10, rightEnd = rightMark ? pr - wr * 5 / 3 : pr - 10;
    // The spin buttons stand right beside the bar's ends: a probability beyond an end stands beyond its button.
    const double spin = (kSpinButtonWidth + kSpinButtonGap) / g.PixelsPerGSUnit();
    // The three places are tried in turn and exclude one another: inside the bar, beyond its end,
    // then up to its end. A label for which none works is not drawn.
    const bool leftInBox = fits(wLeft, leftEnd, x1), rightInBox = fits(wRight, x2, rightEnd);
    const bool leftOutside = !leftInBox && pl - spin - gap - wLeft >= 10;
    const bool rightOutside = !rightInBox && pr + spin + gap + wRight <= g.ViewXExtent() - 10;
    const bool leftToEnd = !leftInBox && !leftOutside && fitsWhole(wLeft, pl, x1);
    const bool rightToEnd = !rightInBox && !rightOutside && fitsWhole(wRight, x2, pr);
    // These moves must come before the middle label is tested, since that test uses the final
    // ends.
    if (leftToEnd) leftEnd = pl;
    if (rightToEnd) rightEnd = pr;
    const bool middleInBox = fits(wMiddle, std::max(x1, leftEnd), std::min(x2, rightEnd));
    const bool middleWhole = !middleInBox && fitsWhole(wMiddle, x1, x2);
    const double middleFrom = (x1 + x2 - wMiddle) / 2, middleTo = middleFrom + wMiddle;
    // A mark gives way where an outer label takes its place or the middle label would come closer
    // than a quarter gap.
    const bool leftMarkShown = leftMark && !leftToEnd && !(middleWhole && middleFrom < pl + wl * 4 / 3 + gap / 4);
    bool rightMarkShown = rightMark && !rightToEnd && !(middleWhole && middleTo > pr - wr * 4 / 3 - gap / 4);
    if (leftMarkShown && rightMarkShown && pr - wr * 4 / 3 <= leftEnd - wr / 3)  // a bar too short for both
      rightMarkShown = false;                                                    // shows the left
    // Without a curve running past the axis, a vertical line closes the bar at this end.
    if (!leftMark)
      gs.GSLineAbs(pl, kBarBottom, pl, top, 0, 0, fg);
    else if (leftMarkShown)
      DrawText(gs, pl + wl / 3, t, kTextAtPoint, fg, "<");
    if (!rightMark)
      gs.GSLineAbs(pr, kBarBottom, pr, top, 0, 0, fg);
    else if (rightMarkShown)
      DrawText(gs, pr - wr * 4 / 3, t, kTextAtPoint, fg, ">");
    owner.SetDelimiterSpinButtonPositions(true, pl, kBarBottom, pr, top);
    if (leftInBox)
      DrawCenteredLabel(gs, left, leftEnd, kBarBottom, x1, top, fg);
    else if (leftOutside)
      DrawText(gs, pl - spin - gap - wLeft, textY, kTextAtPoint, fg, left);
    else if (leftToEnd)
      DrawText(gs, (pl + x1) / 2, textY, kTextCentred, fg, left);
    if (rightInBox)
      DrawCenteredLabel(gs, right, x2, kBarBottom, rightEnd, top, fg);
    else if (rightOutside)
      DrawText(gs, pr + spin + gap, textY, kTextAtPoint, fg, right);
    else if (rightToEnd)
      DrawText(gs, (x2 + pr) / 2, textY, kTextCentred, fg, right);
    // The middle label lies on the curve's own colour, so it needs a contrasting one; the outer
    // labels lie on the background.
    const int32_t contrast = ContrastColor(reference.Color);
    if (middleInBox)
      DrawCenteredLabel(gs, middle, std::max(x1, leftEnd), kBarBottom, std::min(x2, rightEnd), top, contrast);
    else if (middleWhole)
      DrawText(gs, (x1 + x2) / 2, textY, kTextCentred, contrast, middle);
    // The axis scale factor is applied so that these numbers are in the same units as the axis.
    const std::string s1 = DoubleToText(g.ApplyAxisScaleFactor(0, XValueOf(1)));
    const std::string s2 = DoubleToText(g.ApplyAxisScaleFactor(0, XValueOf(2)));
    // The values under their delimiters, kept inside the view. Two close ones part by half the missing room each,
    // a space apart, so that they never read as one number; the right one is left out where the view has no room.
    const double labelY = kBarBottom - 1.1 * H, w1 = TextWidth(gs, s1), w2 = TextWidth(gs, s2);
    // Half a text width plus 10 units is kept to the border of the view. In a very narrow view the
    // upper limit would drop below the lower one, which std::clamp does not allow; the inner max
    // prevents that for both labels.
    const double least1 = 10 + w1 / 2, most2 = std::max(10 + w2 / 2, g.ViewXExtent() - 10 - w2 / 2);
    double at1 = std::clamp(x1, least1, std::max(least1, g.ViewXExtent() - 10 - w1 / 2));
    double at2 = std::clamp(x2, 10 + w2 / 2, most2);
    const double apart = (w1 + w2) / 2 + gap;
    // With widths of 60, a gap of 10 and positions 500 and 540, the texts need 70 and lack 30, so
    // they move to 485 and 555.
    if (const double missing = apart - (at2 - at1); missing > 0) {
      at1 = std::max(least1, at1 - missing / 2);
      at2 = std::min(most2, at1 + apart);
    }
    DrawText(gs, at1, labelY, kTextCentred, fg, s1);
    // The small tolerance keeps rounding in the sums above from hiding a label that just fits.
    if (at2 - at1 >= apart - 1e-9) DrawText(gs, at2, labelY, kTextCentred, fg, s2);
    if (mode == kDelimitersShaded) gs.GSBox2D(x1, lower, x2 - x1, upper - lower, kHatchedPlot, shading);
  } else {
    owner.SetDelimiterSpinButtonPositions(false, 0, 0, 0, 0);
  }

  // The lines are drawn after the bar and the shading so that they stay on top. Handles 3 and 4
  // get a line just while they are dragged.
  for (int i = 1; i <= 4; ++i) {
    const DelimiterRecord& h = Handle(i);
    if (h.type == kHandleUnused || !Available(h.viewX)) continue;
    const bool selected = selected_ == i;
    // Selected: heavy lines; the others thin.
    const int lineKind = selected ? 4 : 0;
    if (selected) {
      const std::string label = DoubleToText(g.ApplyAxisScaleFactor(0, XValueOf(i)));
      const double w = TextWidth(gs, label);
      // The label is held inside the view even when its delimiter is dragged into the margin.
      const double at = std::clamp(h.viewX, 10 + w / 2, g.ViewXExtent() - 10 - w / 2);
      DrawText(gs, at, upper + H / 4, kTextCentred, fg, label);
    }
    // An unselected delimiter that is parked outside the plot or exactly on its edge has no line,
    // but still gets the symbol below to be grabbed by.
    if (selected || (i <= 2 && pl < h.viewX && h.viewX < pr)) {
      gs.GSLineAbs(h.viewX, lower, h.viewX, upper, lineKind, 0, i <= 2 ? shading : fg);
      const double y = YValueOf(i);
      // The horizontal line needs a y value strictly inside the axis, so it cannot run along or
      // outside the plot's border.
      if (Available(y) && g.YAxisMin < y && y < g.YAxisMax) {
        const double viewY = YToGSY(y);
        gs.GSLineAbs(pl, viewY, pr, viewY, 0, 2, shading);
        if (selected) DrawText(gs, pr + 10, viewY, kTextMiddleLeft, fg, DoubleToText(g.ApplyAxisScaleFactor(1, y)));
      }
    }
    gs.GSSymbol(h.viewX, upper, 5, i <= 2 ? shading : bg);
  }
}

void Delimiters::RedrawControl() {
  definition_->Repaint();
}

// Kind 0 picks up a handle, kind 1 moves it and kind 2 moves it a last time and ends the drag. The
// result is false when nothing was done: delimiters off, no handle picked, or a move that leaves
// the value unchanged.
bool Delimiters::MouseEvent(int kind, double viewX, double) {
  GraphDefinition& g = *definition_;
  if (g.DelimitersDisplayMode == kDelimitersOff) return false;
  if (kind == 0) {
    selected_ = DelimiterNearX(viewX);
    if (selected_ == 0) return false;
    SelectGridRows(selected_);
    double niceMin = 0, niceMax = 0, step = 0;
    NiceAxisRange(g.XAxisMin, g.XAxisMax, niceMin, niceMax, step, true, true);
    // Dragging goes in tenths of a neat axis step, or hundredths with the Control key: a step of
    // 10 gives moves of 1 or 0.1.
    dragStep_ = step / 10;
    RedrawControl();
    return true;
  }
  if (selected_ == 0) return false;
  const double old = XValueOf(selected_);
  const double step = g.Parent().ControlKeyDown() ? dragStep_ / 10 : dragStep_;
  double x = RoundToMultiple(GSXToX(viewX), step);
  // An axis end stops one drag step short of the other, so the axis cannot collapse or turn round.
  // With a maximum of 10 and a drag step of 1, the minimum stops at 9.
  if (selected_ == 3 && x + dragStep_ > g.XAxisMax) x = g.XAxisMax - dragStep_;
  if (selected_ == 4 && x - dragStep_ < g.XAxisMin) x = g.XAxisMin + dragStep_;
  DelimiterRecord& h = Handle(selected_);
  // The position is taken from the rounded x, so the line snaps to the steps instead of following
  // the pointer exactly.
  h.viewX = XToGSX(x);
  if (selected_ <= 2) {
    // A user delimiter pulled off the plot becomes infinite. This is tested before the clamp
    // below, which holds the symbol within the view's margins.
    if (h.viewX < g.PlotLeft() - 1) x = kMinusInfinity;
    else if (h.viewX > g.PlotRight() + 1) x = kPlusInfinity;
  }
  h.viewX = std::clamp(h.viewX, kMarginX, g.ViewXExtent() - kMarginX);
  // Moves within the same step need no redraw. Infinite values go on, since the symbol still
  // shifts in the margin, and so does the release, which has to finish the drag.
  if (kind == 1 && !IsSpecialValue(x) && x == old) return false;
  SetValue(selected_, x);
  if (selected_ <= 2) {
    // May change selected_ to the other number, so the drag continues with the same line after the
    // two have crossed.
    SwapIfCrossed();
    UpdateGridTexts();
  }
  if (kind == 2) {
    // The axis itself changes on release, not during the move, and automatic scaling is switched
    // off so that the chosen limit holds.
    if (selected_ == 3 && g.XAxisMin != Handle(3).value) {
      g.XAxisIsAuto = false;
      g.XAxisMin = Handle(3).value;
      g.UpdateGraph(false);
    } else if (selected_ == 4 && g.XAxisMax != Handle(4).value) {
      g.XAxisIsAuto = false;
      g.XAxisMax = Handle(4).value;
      g.UpdateGraph(false);
    }
    // Cleared before the repaint, so that Draw computes the positions from the values again.
    selected_ = 0;
    SelectGridRows(0);
    g.Parent().SetDirt();
  }
  RedrawControl();
  return true;
}

// Stores a dragged position. The axis handles keep their type; a user delimiter takes the type
// that fits the value and the graph. One that was tied to a probability is thereby tied to x from
// then on.
void Delimiters::SetValue(int handle, double x) {
  DelimiterRecord& h = Handle(handle);
  h.value = x;
  if (handle > 2) return;
  if (x == kMinusInfinity) {
    h.type = kAtLeftEdge;
  } else if (x == kPlusInfinity) {
    h.type = kAtRightEdge;
  } else {
    switch (definition_->GraphType()) {
      case kDifferenceGraph: h.type = kDifferenceX; break;
      case kPPGraph: h.type = kInputP; break;
      case kQQGraph: h.type = kInputQ; break;
      default: h.type = kAtX;
    }
  }
}

// Keeps the left delimiter at or below the right one on graphs that have a pair. The whole records
// change places, so each keeps its type, curve and value. Equal positions are not swapped. True
// tells the caller that the numbers have changed hands.
bool Delimiters::SwapIfCrossed() {
  const int32_t type = definition_->GraphType();
  if (type != kComparisonGraph && type != kDistributionGraph) return false;
  const double a = XValueOf(1), b = XValueOf(2);
  if (!Available(a) || !Available(b) || !(a > b)) return false;
  std::swap(handles_[0], handles_[1]);
  // Turns 1 into 2 and 2 into 1, so the selection stays on the same record.
  if (selected_ == 1 || selected_ == 2) selected_ = 3 - selected_;
  SelectGridRows(0);
  SelectGridRows(selected_);
  return true;
}

// Direction 1 lowers the probability and 0 raises it, on the reference curve. The delimiter is
// turned into one held by probability, whatever it was before.
void Delimiters::Nudge(int handle, int direction) {
  const int c = definition_->GraphType() == kComparisonGraph ? 2 : 1;
  const double p = ProbabilityAt(handle, c);
  if (!Available(p) || (p >= 1 && direction == 0) || (p <= 0 && direction == 1)) return;
  DelimiterRecord& h = Handle(handle);
  h.type = kAtProbability;
  h.curve = static_cast<int16_t>(c);
  const double d = definition_->Parent().ControlKeyDown() ? 0.001 : 0.01;
  double q = RoundToMultiple(p, d);
  // A probability already on a step (as near as the steps' binary values come) moves a whole step.
  const double onStep = d * 1e-9;
  // A value between steps goes to the neighbouring step first: 0.053 lowers to 0.05 and raises to
  // 0.06, while 0.05 lowers to 0.04.
  if (direction == 1 && p <= q + onStep) q -= d;
  if (direction == 0 && p >= q - onStep) q += d;
  h.value = q;
  SwapIfCrossed();
  RedrawControl();
  UpdateGridTexts();
  definition_->Parent().SetDirt();
}

// Labels and shows the rows this graph type uses out of the six reserved from firstRow_, and hides
// the rest. Redrawing is held back until the end, so the half-changed rows do not show.
void Delimiters::SetUpGrid() {
  if (!grid_) return;
  grid_->setRedraw(false);
  const int r = firstRow_;
  // Editing is locked for the whole block first, so cells left editable by an earlier graph type
  // do not stay so.
  for (int row = r; row <= r + 5; ++row)
    for (int col = 1; col <= grid_->maxCols(); ++col) grid_->setCellEditable(col, row, false);
  int inUse = 0;
  if (definition_->DelimitersDisplayMode != kDelimitersOff) {
    static const char* const kPair[] = {"Left X", "Left P", "Right X", "Right P", "Diff. X", "Diff. P"};
    static const char* const kDifference[] = {"X", "Y", "Difference"};
    const int32_t type = definition_->GraphType();
    int editable = 1;
    if (type == kComparisonGraph || type == kDistributionGraph) {
      inUse = 6;
      // The two difference rows are calculated from the four above them and stay locked.
      editable = 4;
      for (int k = 0; k < 6; ++k) grid_->setText(0, r + k, kPair[k]);
    } else if (type == kDifferenceGraph) {
      inUse = 3;
      for (int k = 0; k < 3; ++k) grid_->setText(0, r + k, kDifference[k]);
    } else {
      inUse = 1;
      grid_->setText(0, r, "Delimiter");
    }
    for (int row = r; row < r + editable; ++row)
      for (int col = 1; col <= grid_->maxCols(); ++col) grid_->setCellEditable(col, row, true);
  }
  // With the delimiters off, inUse is 0: this range is empty, and the next call hides the six
  // rows.
  SpreadUtil::ShowRows(*grid_, r, r + inUse - 1, true);
  SpreadUtil::ShowRows(*grid_, r + inUse, r + 5, false);
  SpreadUtil::DrawRowRangeBorders(*grid_, r, r + 5);
  grid_->setRedraw(true);
}

// Rewrites the texts from the records, so it has to follow any change to them.
void Delimiters::UpdateGridTexts() {
  if (!grid_) return;
  const int r = firstRow_;
  const int32_t type = definition_->GraphType();
  const auto subtract = [](double a, double b) {
    if (!Available(a) || !Available(b)) return kNotAvailable;
    // An infinite end makes the difference infinite with the matching sign, and two equal special
    // values give not available: right at plus infinity minus left at 3 is plus infinity.
    if (IsSpecialValue(a) || IsSpecialValue(b)) return a == b ? kNotAvailable : (a > b ? kPlusInfinity : kMinusInfinity);
    return a - b;
  };
  if (type == kComparisonGraph || type == kDistributionGraph) {
    const double x1 = XValueOf(1), x2 = XValueOf(2);
    for (int i = 1; i <= definition_->NumCurves(); ++i) {
      // Cells of a curve that is not in order keep the text they had.
      if (Curve(i).Status != 0) continue;
      const int col = GridColumn(i);
      const double p1 = ProbabilityAt(1, i), p2 = ProbabilityAt(2, i);
      grid_->setText(col, r, DoubleToText(x1));
      grid_->setText(col, r + 1, Percent(p1, 2));
      grid_->setText(col, r + 2, DoubleToText(x2));
      grid_->setText(col, r + 3, Percent(p2, 2));
      grid_->setText(col, r + 4, DoubleToText(subtract(x2, x1)));
      grid_->setText(col, r + 5, Percent(subtract(p2, p1), 2));
    }
  } else if (type == kDifferenceGraph) {
    const double x = XValueOf(1);
    double input = kNotAvailable, fit = kNotAvailable;
    Curve(1).DifferenceAt(x, input, fit);
    grid_->setText(1, r, DoubleToText(x));
    grid_->setText(2, r, DoubleToText(x));
    grid_->setText(1, r + 1, DoubleToText(fit));
    grid_->setText(2, r + 1, DoubleToText(input));
    grid_->setText(1, r + 2, DoubleToText(subtract(fit, input)));
    grid_->setText(2, r + 2, " ");
  } else {
    const DelimiterRecord& h = Handle(1);
    const double x = XValueOf(1);
    double y = kNotAvailable;
    // A value given on the fitted side is shown as it is, without a way through the curve and back
    // that could alter it.
    if (h.type == kFittedP || h.type == kFittedQ) y = h.value;
    else if (h.type == kInputP) y = Curve(1).PInputToPFit(x);
    else if (h.type == kInputQ) y = Curve(1).QInputToQFit(x);
    grid_->setText(1, r, DoubleToText(y));
    grid_->setText(2, r, DoubleToText(x));
  }
}

// Turns an edited cell into a record. The column gives the curve and the row gives the handle and
// whether x or probability was meant. Text that is not a number is stored as not available instead
// of being refused.
void Delimiters::SetFromGridText(int row, int column, const std::string& text) {
  const int r = firstRow_;
  const int32_t type = definition_->GraphType();
  std::string trimmed = Trim(text);
  if (trimmed.size() > 1 && trimmed.back() == '%') trimmed.pop_back();
  double v = kNotAvailable;
  if (!TextToDouble(trimmed, v)) v = kNotAvailable;
  const bool pairGraph = type == kComparisonGraph || type == kDistributionGraph;
  // The reverse of GridColumn: in a comparison graph, column 1 stands for curve 2.
  const int curve = type == kComparisonGraph ? (column == 1 ? 2 : 1) : type == kDistributionGraph ? column : 1;
  const int handle = !pairGraph || row == r || row == r + 1 ? 1 : 2;
  DelimiterRecord& h = Handle(handle);
  h.value = v;
  h.curve = static_cast<int16_t>(std::clamp(curve, 1, definition_->NumCurves()));
  if (pairGraph) {
    if (row == r || row == r + 2) {
      h.type = kAtX;
    } else {
      h.type = kAtProbability;
      // Probabilities are typed in percent, with or without the sign: 5 and 5% both give 0.05, and
      // 150 is held at 1.
      if (!IsSpecialValue(v)) h.value = std::clamp(v / 100, 0.0, 1.0);
    }
    // After a swap the typed value is in the other delimiter's rows, two further down or up, and
    // the active cell follows it there. The swap stands first in the condition so that it also
    // happens without a grid.
    if (SwapIfCrossed() && grid_) grid_->setActiveCell(column, handle == 1 ? row + 2 : row - 2);
  } else if (type == kDifferenceGraph) {
    h.type = kDifferenceX;
  } else if (type == kPPGraph) {
    h.type = column == 1 ? kFittedP : kInputP;
  } else {
    h.type = column == 1 ? kFittedQ : kInputQ;
    QApplication::beep();
  }
  RedrawControl();
  UpdateGridTexts();
  definition_->Parent().SetDirt();
}

// Marks the rows of a delimiter, two for a graph with a pair and the whole block otherwise. Other
// handle numbers, such as 0, shrink the selection to the active cell.
void Delimiters::SelectGridRows(int handle) {
  if (!grid_) return;
  const int r = firstRow_;
  const int32_t type = definition_->GraphType();
  int first = r, last = r + 5;
  if (type == kComparisonGraph || type == kDistributionGraph) {
    if (handle == 1) last = r + 1;
    else if (handle == 2) first = r + 2, last = r + 3;
  }
  if (handle == 1 || handle == 2) grid_->selectBlock(0, first, grid_->maxCols(), last);
  else grid_->selectBlock(grid_->activeCol(), grid_->activeRow(), grid_->activeCol(), grid_->activeRow());
}

// Passes the delimiters to the chart as values with labels and leaves the number of filled places
// in slots 28 and 29.
ErrorCode Delimiters::GraphInExcel(GraphChartData& chart) {
  using vexa::automation::Variant;
  GraphDefinition& g = *definition_;
  // The values are scaled like the axes, while the labels keep the full number: with a factor of
  // 3, x = 2500 is placed at 2.5.
  const double xScale = std::pow(10.0, -g.XAxisNumericScaleFactor), yScale = std::pow(10.0, -g.YAxisNumericScaleFactor);
  const double range = g.XAxisMax - g.XAxisMin;
  int xCount = 0, yCount = 0;
  const int32_t type = g.GraphType();
  if (g.DelimitersDisplayMode != kDelimitersOff) {
    if (type == kComparisonGraph || type == kDistributionGraph) {
      for (int i = 1; i <= 2; ++i) {
        const DelimiterRecord& h = Handle(i);
        // Delimiters at an edge have no finite position to place. Counting the others as they come
        // leaves no hole: if the left one is skipped, the right one takes place 1.
        if (h.type != kAtX && h.type != kAtProbability) continue;
        const double x = XValueOf(i);
        ++xCount;
        chart.XDelimiterValue(xCount) = Variant(x * xScale);
        chart.XDelimiterLabel(xCount) = Variant("X <= " + FormatNumber(x, 2, range, 5) + "\n" +
                                                FormatNumber(ProbabilityAt(i, h.curve), 4, 1, 0));
      }
    } else if (type == kDifferenceGraph) {
      if (Handle(1).type == kDifferenceX) {
        const double x = XValueOf(1);
        xCount = 1;
        chart.XDelimiterValue(1) = Variant(x * xScale);
        chart.XDelimiterLabel(1) = Variant("X = " + FormatNumber(x, 2, range, 5));
        double input = 0, fit = 0;
        if (Curve(1).DifferenceAt(x, input, fit) && Available(input) && Available(fit)) {
          const double d = fit - input;
          yCount = 1;
          chart.YDelimiterValue(1) = Variant(d * yScale);
          chart.YDelimiterLabel(1) = Variant("Dif = " + FormatNumber(d, 1, 0, 5));
        }
      }
    } else if (type == kPPGraph || type == kQQGraph) {
      const DelimiterRecord& h = Handle(1);
      // The record must be of a type that belongs to this graph; a delimiter still waiting at the
      // left edge is not exported.
      const bool pp = type == kPPGraph && (h.type == kFittedP || h.type == kInputP);
      const bool qq = type == kQQGraph && (h.type == kFittedQ || h.type == kInputQ);
      if (pp || qq) {
        const double x = XValueOf(1);
        xCount = 1;
        chart.XDelimiterValue(1) = Variant(x * xScale);
        chart.XDelimiterLabel(1) = Variant(FormatNumber(x, 3, 4, 0));
        const double y = pp ? Curve(1).PInputToPFit(x) : Curve(1).QInputToQFit(x);
        if (Available(y)) {
          yCount = 1;
          chart.YDelimiterValue(1) = Variant(y * yScale);
          chart.YDelimiterLabel(1) = Variant(FormatNumber(y, 3, 4, 0));
        }
      }
    } else {
      return errors::InvalidGraphType;
    }
  }
  chart.Chart(20) = chart.Chart(21) = Variant(g.DelimiterShadingColor);
  chart.Chart(22) = Variant(int16_t(0));
  chart.Chart(23) = Variant(int16_t(2));
  chart.Chart(28) = Variant(int16_t(xCount));
  chart.Chart(29) = Variant(int16_t(yCount));
  return 0;
}

}  // namespace vxkmodel
