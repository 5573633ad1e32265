// The delimiters of a model-program graph. Distribution and comparison graphs have two movable vertical
// delimiters that cut the X axis into three intervals, with a bar under the plot that shows each interval's
// probability; difference, P-P and Q-Q graphs have one, with a horizontal line at the curve's value there.
// Two invisible handles at the plot box's left and right edges drag the X axis' minimum and maximum.
// Delimiters move by dragging, by the owning window's spin buttons, or by a value typed into its statistics
// grid, whose delimiter rows they keep up to date.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "error_codes.h"

namespace vexa::charts {
class GraphicsServer;
}
namespace vexa::ui {
class Grid;
}

namespace vxkmodel {

class GraphChartData;
class GraphCurve;
class GraphDefinition;
class RecordReader;
class RecordWriter;

// Handle types.
enum DelimiterType : int16_t {
  kHandleUnused = 0, kAtLeftEdge = 1, kAtRightEdge = 2, kAtX = 3, kAtProbability = 4, kDifferenceX = 5,
  kFittedP = 6, kInputP = 7, kFittedQ = 8, kInputQ = 9, kAxisMinimum = 10, kAxisMaximum = 11
};

struct DelimiterRecord {
  int16_t type = kHandleUnused;
  double value = 1.01e300;
  int16_t curve = 0;
  double viewX = 1.01e300;
};

// The starting cumulative probabilities of the two delimiters of new graphs ("Delimiters.def"; 0.05 and 0.95
// without the file), and their change: -4206 when the file cannot be written.
void ReadDelimiterDefaults(double& left, double& right);
ErrorCode WriteDelimiterDefaults(double left, double right);

class Delimiters {
 public:
  // Handles 1 and 2 from the file's records, or for a new graph from the defaults; handles 3 and 4 at the
  // axis' ends.
  ErrorCode Init(GraphDefinition& definition, vexa::ui::Grid* statsGrid, int firstDelimiterRow, RecordReader* file);
  ErrorCode ReadFromFile(RecordReader& file);
  ErrorCode SaveToFile(RecordWriter& file) const;

  // 1-based: 1, 2 the delimiters, 3 the X axis minimum, 4 the maximum.
  DelimiterRecord& Handle(int i) { return handles_.at(static_cast<std::size_t>(i - 1)); }
  int SelectedDelimiter() const { return selected_; }
  double DragStep() const { return dragStep_; }

  void Draw();
  int DelimiterNearX(double viewX) const;
  bool AreShown() const;
  // The width in view units of the wider of the bar's two outer probabilities (the tails beyond the delimiters).
  double TailTextWidth(vexa::charts::GraphicsServer& gs) const;
  // Whether the middle probability stands whole between the delimiters in a plot that wide (view units).
  bool MiddleFits(vexa::charts::GraphicsServer& gs, double plotWidth) const;
  // Kind 0 press, 1 move, 2 release of the left button at a view position; true when it moved something.
  bool MouseEvent(int kind, double viewX, double viewY);
  // Direction 0 raises, 1 lowers the handle's probability by a hundredth (a thousandth with Ctrl).
  void Nudge(int handle, int direction);
  void SetFromGridText(int row, int column, const std::string& text);
  void SetUpGrid();
  void UpdateGridTexts();
  double XValueOf(int handle) const;
  double YValueOf(int handle) const;
  double ProbabilityAt(int handle, int curve) const;
  void SetValue(int handle, double x);
  bool SwapIfCrossed();
  void SelectGridRows(int handle);
  void ComputePositions();
  ErrorCode GraphInExcel(GraphChartData& chart);

 private:
  GraphCurve& Curve(int index) const;
  // The curve whose probabilities the bar shows.
  int ReferenceCurve() const;
  int GridColumn(int curve) const;
  double XToGSX(double x) const;
  double YToGSY(double y) const;
  double GSXToX(double viewX) const;
  void RedrawControl();

  GraphDefinition* definition_ = nullptr;
  vexa::ui::Grid* grid_ = nullptr;
  int firstRow_ = 1;
  std::array<DelimiterRecord, 4> handles_{};
  int selected_ = 0;
  double dragStep_ = 0;
};

}  // namespace vxkmodel
