// The Distribution Artist's curve: 250 points drawn by hand between xMin and xMax as a density or a
// cumulative curve (ascending or descending), values 0..1 after normalising, markers that can be dragged to
// reshape the curve (straight or curved), smoothing and conversion between the curve types. The window
// (artist_window.h) maps the mouse to points and values; this class holds the curve and its rules.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "error_codes.h"

namespace vxkmodel {

class Distribution;

class ArtistCurve {
 public:
  static constexpr int kPoints = 250;
  enum State : int32_t { kEmpty = 0, kDrawing = 1, kDragging = 2, kComplete = 3 };
  enum Type : int32_t { kDensity = 0, kAscending = 1, kDescending = 2 };
  enum DragStyle : int32_t { kStraight = 0, kCurved = 1 };

  ArtistCurve();

  double xMin = 0, xMax = 1;
  int32_t MarkerDragStyle = kStraight;

  int32_t state() const { return state_; }
  int32_t CurveType() const { return curveType_; }
  // Converts a complete curve to the new type and normalises it.
  void SetCurveType(int32_t type);
  int16_t NumMarks() const { return numMarks_; }
  // Markers on points 1 and 250 and evenly between, for 2 < n < 100; none otherwise.
  void SetNumMarks(int16_t n);
  // Points 1..250; 1.01E+300 for a point not drawn.
  double Value(int point) const { return curve_[static_cast<std::size_t>(point - 1)]; }
  bool Marked(int point) const { return marks_[static_cast<std::size_t>(point - 1)]; }
  // x of point i; 1.01E+300 for a bad range.
  double X(int point) const;

  // The mouse: false when the point or value is refused.
  bool StartDrawing(int point, double value);
  bool ContinueDrawing(int point, double value);
  void FinishDrawing();
  bool PickMarker(int point, double value);
  void MoveMarker(double value);
  void FinishDragging();
  int draggedMarker() const { return dragMark_; }

  // Divides by the maximum (density), the last point (ascending) or the first (descending); a zero divisor
  // leaves the curve as it is. Complete curves only.
  bool NormalizeCurve();
  void SmoothCurve();
  void ClearCurve();
  // The curve of a distribution over its display range (no distribution: empty, 0..1).
  void InitFromDistribution(Distribution* dist, int32_t curveType);
  // A line per point (or per marker): running number, x and value, tab-separated.
  std::string PointsText(bool onlyMarkedPoints) const;
  // A General (density) or Cumul (cumulative) distribution over xMin..xMax through points 2..249.
  ErrorCode MakeDistribution(Distribution& dist) const;
  // Restores a saved curve (state and 250 values).
  void Restore(int32_t state, const std::array<double, kPoints>& values);
  const std::array<double, kPoints>& values() const { return curve_; }

 private:
  double& at(int point) { return curve_[static_cast<std::size_t>(point - 1)]; }
  void Interpolate(int first, int last);
  void SetMarks();
  int ClosestMark(int point) const;
  bool FitsDirection(double value) const;

  std::array<double, kPoints> curve_{};
  std::array<bool, kPoints> marks_{};
  int32_t state_ = kEmpty;
  int32_t curveType_ = kDensity;
  int16_t numMarks_ = 25;
  int lastPoint_ = 0;
  double lastValue_ = 0;
  int dragMark_ = 0, dragBefore_ = 0, dragAfter_ = 0;
};

}  // namespace vxkmodel
