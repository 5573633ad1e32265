// The two delimiters of a distribution graph: movable vertical lines that mark an X range, with the shares of
// the values left of, between and right of it in a probability bar under the plot. They are placed from
// percentages or values, dragged with snapping, spun by a percentage step or typed; the axis-end markers
// (entries 3 and 4) follow the X axis. Lines are drawn in the inverting mode, so drawing one again erases it.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>

#include <vexa/charts/graph_control.h>

#include "vxkrslts/graphs/graph_data.h"
#include "vxkrslts/graphs/graph_engine.h"
#include "vxkrslts/graphs/graph_record.h"

namespace vxkrslts::graphs {

// Entry kinds: at the left edge, at the right edge, at the value x; 0 before the first placement.
enum DelimiterKind : int16_t { kUnplaced = 0, kLeftEdge = 1, kRightEdge = 2, kAtValue = 3 };

struct DelimiterEntry {
  int16_t kind = kUnplaced;
  double x = 0;        // axis units (value / 10^xScalePower)
  double percent = 0;  // share of the values at or below the value, in percent
  double viewX = 0;
  int16_t placedByValue = 0;  // 1: last placed by dragging (a redraw keeps the value)
  std::string label;          // "-Infinity", "+Infinity" or the value last drawn
};

// The texts the delimiters show outside the graph: toolbar fields by id ("ID_X1", "ID_P1", "ID_X2", "ID_P2",
// "ID_X2-X1", "ID_P2-P1").
using DelimiterTexts = std::map<std::string, std::string>;

class Delimiters {
 public:
  static constexpr double kEdgeMargin = 33;
  static constexpr double kGrabDistance = 25;

  Delimiters(const GraphEngine& engine, const GraphData& data) : engine_(engine), data_(data) {}

  // True for a histogram or cumulative graph whose delimiters are shown.
  static bool active(const ResultGraphRecord& record);

  // toValue 0: the share in percent of the values at or below x (axis units); 1: the value (axis units) at
  // the share x (0 to 1). Of the graph's own variable, or of output `overlay` (from 1) in simulation `sim`.
  double calcDelimiterTarget(const ResultGraphRecord& record, double x, int toValue, int32_t overlay = 0,
                             int32_t sim = 0) const;
  double valueToViewX(const ResultGraphRecord& record, const vexa::charts::GraphControl& control, double x) const;
  double viewXToValue(const ResultGraphRecord& record, const vexa::charts::GraphControl& control, double v) const;

  // Places both delimiters after a draw of the graph (from the record's percentages, or its values for an
  // entry placed by dragging), draws them with the probability bar and fills the texts.
  void DelimiterRedraw(ResultGraphRecord& record, vexa::charts::GraphControl& control);
  // Moves delimiter d (1, 2) to t: an X value in axis units (valType 1) or a percentage (any other).
  void SetDelimitersUsingToolTargets(ResultGraphRecord& record, vexa::charts::GraphControl& control, int d, double t,
                                     int valType);

  // A drag with the mouse, positions in view units. mouseDown selects the entry within reach (0 none) and
  // draws it dashed until the mouse is released.
  int mouseDown(ResultGraphRecord& record, vexa::charts::GraphControl& control, double viewX);
  void mouseMove(ResultGraphRecord& record, vexa::charts::GraphControl& control, double viewX, bool ctrl);
  void mouseUp(ResultGraphRecord& record, vexa::charts::GraphControl& control);
  int selected() const { return selected_; }
  // Whether the mouse at a view position is where a press would grab a line (the sizing pointer shows there).
  bool overLine(const ResultGraphRecord& record, const vexa::charts::GraphControl& control, double viewX,
                double viewY) const;

  // One click of a spin button of delimiter d; false when the step would pass 0 or 100 %.
  bool moveSpinner(ResultGraphRecord& record, vexa::charts::GraphControl& control, int d, bool up, bool ctrl);
  // Set while lines were moved by inversion and the graph still owes its full redraw; a redraw clears it.
  bool redrawPending() const { return redrawPending_; }

  // A number typed into the statistics pane's row 10 to 13 ("Left X", "Left P", "Right X", "Right P"): the
  // variable's value (not in axis units) or a percentage. A value past the other delimiter goes to that one,
  // which gives up its place to this one. The row that then shows the entry (the other delimiter's after a
  // swap); 0, nothing moved, for a percentage outside 0 to 100.
  int enterStatsRow(ResultGraphRecord& record, vexa::charts::GraphControl& control, int row, double value);

  // The probability bar's lower edge and height in view units, as last drawn.
  double barBottom() const { return barBottom_; }
  double barHeight() const { return barHeight_; }
  // How far the "<" and ">" of values beyond the axis reach out from the bar's ends; what stands beside the
  // bar (the spin buttons) keeps clear of that.
  double markReach() const { return markReach_; }

  // The texts of the statistics pane's rows 10 to 15 ("Left X" to "Diff. P") for column 1, or for an
  // overlay's output and simulation.
  std::array<std::string, 6> statsRows(const ResultGraphRecord& record, int32_t overlay = 0, int32_t sim = 0) const;

  const DelimiterEntry& entry(int d) const { return entries_.at(static_cast<std::size_t>(d)); }
  const DelimiterTexts& texts() const { return texts_; }

 private:
  // calcDelimiterTarget for an input function's theoretical distribution.
  double functionTarget(const ResultGraphRecord& record, double x, int toValue) const;
  int entryNear(double viewX) const;
  void place(const ResultGraphRecord& record, const vexa::charts::GraphControl& control, int d);
  void keepInRecord(ResultGraphRecord& record) const;
  void drawLine(const ResultGraphRecord& record, vexa::charts::GraphControl& control, int d, bool dashed);
  void shadeDelimitedBand(const ResultGraphRecord& record, vexa::charts::GraphControl& control);
  // The value (or infinity) over the dragged line; removed by drawing it again.
  void showDragLabel(const ResultGraphRecord& record, vexa::charts::GraphControl& control);
  void removeDragLabel(vexa::charts::GraphControl& control);
  void drawProbabilityBar(const ResultGraphRecord& record, vexa::charts::GraphControl& control);
  // The values of the two delimiters under the bar (its lower edge at y, h high), each under its line.
  struct ValueLabel {
    std::string text;
    double centre = 0;
    bool tick = false;  // a tick on the bar marks the line; an infinity stands at the axis's end without one
  };
  std::optional<ValueLabel> valueLabel(const vexa::charts::GraphControl& control, int d) const;
  void drawDelimiterValueLabels(const ResultGraphRecord& record, vexa::charts::GraphControl& control, double y,
                                double h);
  void showTexts(const ResultGraphRecord& record);

  const GraphEngine& engine_;
  const GraphData& data_;
  std::array<DelimiterEntry, 5> entries_{};  // 1 and 2 the delimiters, 3 and 4 the axis-end markers
  int selected_ = 0;
  bool crossing_ = false;
  bool redrawPending_ = false;
  struct DragLabel {
    double left = 0, bottom = 0;
    int32_t colour = 0, background = 15;
    std::string text;
  };
  std::optional<DragLabel> dragLabel_;
  double barBottom_ = 0, barHeight_ = 0, markReach_ = 0;
  DelimiterTexts texts_;
};

// A number with at most n decimals, no trailing zeros and no zero before the point ("0" for zero), as the
// toolbar and the probability bar write it.
std::string DecimalsText(int decimals, double value, char decimalSeparator = '.');

}  // namespace vxkrslts::graphs
