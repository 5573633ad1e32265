/*
 * Keeps the curve and the states that decide which call may change it. StartDrawing leads from
 * empty to drawing, FinishDrawing to complete, PickMarker to dragging and FinishDragging back to
 * complete; a call in the wrong state is refused or does nothing. Point numbers start at 1, and
 * at() and Value() shift them to the array's index. Undrawn points hold kNotAvailable, which has
 * to be tested before calculating with a value.
 */
#include "artist.h"

#include <algorithm>
#include <cmath>

#include "catalogue.h"
#include "distribution.h"
#include "number_text.h"

namespace vxkmodel {
namespace {
constexpr int kLast = ArtistCurve::kPoints;
// A marker is picked within this many points and this far from the curve's value.
constexpr int kPickPoints = 2;
constexpr double kPickValue = 0.06;

bool Missing(double v) { return v == kNotAvailable; }
}  // namespace

ArtistCurve::ArtistCurve() { ClearCurve(); }

double ArtistCurve::X(int point) const {
  if (xMin >= xMax || Missing(xMin) || Missing(xMax)) return kNotAvailable;
  // 250 points make 249 steps, so point 1 lies on xMin and point 250 on xMax.
  return xMin + (point - 1) * (xMax - xMin) / (kLast - 1);
}

void ArtistCurve::SetNumMarks(int16_t n) {
  numMarks_ = n;
  SetMarks();
}

void ArtistCurve::SetMarks() {
  marks_.fill(false);
  const int n = numMarks_;
  if (n <= 2 || n >= 100) return;
  for (int k = 1; k <= n; ++k) {
    // Halves round to the even whole number, as the marker places always have.
    const double place = 249.0 / (n - 1) * (k - 1);
    // With 25 markers the step is 249 / 24 = 10.375: the second falls on 10.375, giving point 11,
    // and the thirteenth on 124.5, which rounds to 124 and gives point 125.
    const int point = static_cast<int>(std::nearbyint(place)) + 1;
    marks_[static_cast<std::size_t>(point - 1)] = true;
  }
}

void ArtistCurve::Interpolate(int first, int last) {
  // With no value at the start, the stretch is filled flat with the end's value. The two end
  // points themselves aren't written.
  const double start = Missing(at(first)) ? at(last) : at(first);
  const double end = at(last);
  for (int i = 1; i < last - first; ++i) at(first + i) = start + (end - start) * i / (last - first);
}

bool ArtistCurve::FitsDirection(double value) const {
  // The comparison is strict, so a cumulative curve also refuses a repeat of the last value.
  if (curveType_ == kAscending) return value > lastValue_;
  if (curveType_ == kDescending) return value < lastValue_;
  return true;
}

bool ArtistCurve::StartDrawing(int point, double value) {
  // Points 1 and 250 are left out because their values are fixed by the curve type.
  if (state_ != kEmpty || point < 2 || point > kLast - 1 || value < 0 || value > 1) return false;
  state_ = kDrawing;
  at(1) = curveType_ == kDescending ? 1 : 0;
  at(point) = value;
  Interpolate(1, point);
  lastPoint_ = point;
  lastValue_ = value;
  return true;
}

bool ArtistCurve::ContinueDrawing(int point, double value) {
  if (state_ != kDrawing) return false;
  // A mouse beyond the right edge still draws to point 250; moving back to the left is refused
  // below.
  point = std::min(point, kLast);
  if (point < lastPoint_ || value < 0 || value > 1 || !FitsDirection(value)) return false;
  at(point) = value;
  Interpolate(lastPoint_, point);
  lastPoint_ = point;
  lastValue_ = value;
  return true;
}

void ArtistCurve::FinishDrawing() {
  if (state_ != kDrawing) return;
  state_ = kComplete;
  // Replaces even a value drawn at point 250, then joins the last drawn point to it.
  at(kLast) = curveType_ == kAscending ? 1 : 0;
  Interpolate(lastPoint_, kLast);
}

int ArtistCurve::ClosestMark(int point) const {
  for (int distance = 0; distance < kLast; ++distance) {
    // The search widens one point at a time and the lower point wins a tie; 0 means there are no
    // markers.
    if (point - distance >= 1 && Marked(point - distance)) return point - distance;
    if (point + distance <= kLast && Marked(point + distance)) return point + distance;
  }
  return 0;
}

bool ArtistCurve::PickMarker(int point, double value) {
  if (state_ != kComplete || point < 2 || point > kLast - 1 || value < 0 || value > 1) return false;
  const int mark = ClosestMark(point);
  if (mark < 2 || mark > kLast - 1 || std::abs(mark - point) > kPickPoints) return false;
  if (Missing(Value(point)) || std::abs(Value(point) - value) > kPickValue) return false;
  int before = 1, after = kLast;
  for (int i = mark - 1; i >= 1; --i)
    if (Marked(i)) {
      before = i;
      break;
    }
  for (int i = mark + 1; i <= kLast; ++i)
    if (Marked(i)) {
      after = i;
      break;
    }
  // Blanks the points between the neighbouring markers, so the marker stands alone while it is
  // dragged; FinishDragging fills them again.
  for (int i = before + 1; i < after; ++i)
    if (i != mark) at(i) = kNotAvailable;
  dragMark_ = mark;
  dragBefore_ = before;
  dragAfter_ = after;
  state_ = kDragging;
  at(mark) = value;
  return true;
}

void ArtistCurve::MoveMarker(double value) {
  if (state_ == kDragging) at(dragMark_) = std::clamp(value, 0.0, 1.0);
}

void ArtistCurve::FinishDragging() {
  if (state_ != kDragging) return;
  state_ = kComplete;
  const int x0 = dragBefore_, x1 = dragMark_, x2 = dragAfter_;
  const double y0 = Value(x0), y1 = Value(x1), y2 = Value(x2);
  // Coinciding positions would make the parabola's divisors zero, so they take the straight path
  // too.
  if (MarkerDragStyle == kStraight || x0 == x1 || x1 == x2) {
    Interpolate(x0, x1);
    Interpolate(x1, x2);
  } else if (!Missing(y0) && !Missing(y1) && !Missing(y2)) {
    // Fits y = a*x*x + b*x + c through the marker and its two neighbours. Points (1, 0), (2, 1)
    // and (3, 0) give a = 2 / (6 - 8) = -1, b = 4 and c = -3, which is 1 again at x = 2.
    const double a = ((y1 - y0) * (x2 - x0) - (y2 - y0) * (x1 - x0)) /
                     ((double(x1) * x1 - double(x0) * x0) * (x2 - x0) - (double(x2) * x2 - double(x0) * x0) * (x1 - x0));
    const double b = (y2 - y0 - a * (double(x2) * x2 - double(x0) * x0)) / (x2 - x0);
    const double c = y0 - a * x0 * x0 - b * x0;
    for (int i = x0 + 1; i < x2; ++i)
      if (i != x1) at(i) = std::clamp(a * i * i + b * i + c, 0.0, 1.0);
  }
  // A cumulative curve stays monotone outward from the marker.
  if (curveType_ == kAscending) {
    // With the marker raised to 0.7, following values 0.6 and 0.8 become 0.7 and 0.8. The loop
    // must run away from the marker, because each step relies on the neighbour just corrected.
    for (int i = x1 + 1; i <= kLast; ++i) at(i) = std::max(at(i), at(i - 1));
    for (int i = x1 - 1; i >= 1; --i) at(i) = std::min(at(i), at(i + 1));
  } else if (curveType_ == kDescending) {
    for (int i = x1 + 1; i <= kLast; ++i) at(i) = std::min(at(i), at(i - 1));
    for (int i = x1 - 1; i >= 1; --i) at(i) = std::max(at(i), at(i + 1));
  }
  dragMark_ = 0;
}

bool ArtistCurve::NormalizeCurve() {
  if (state_ != kComplete) return true;
  double divisor = 0;
  if (curveType_ == kDensity)
    divisor = *std::max_element(curve_.begin(), curve_.end());
  else
    divisor = curveType_ == kAscending ? Value(kLast) : Value(1);
  if (divisor == 0 || Missing(divisor)) return true;
  for (double& v : curve_) v /= divisor;
  return true;
}

void ArtistCurve::SmoothCurve() {
  double oldSum = 0;
  for (double v : curve_) oldSum += v;
  for (int pass = 0; pass < 5; ++pass)
    for (int i = 2; i <= kLast - 1; ++i) at(i) = (at(i - 1) + at(i + 1)) / 2;
  double newSum = 0;
  for (double v : curve_) newSum += v;
  // Scales a density back to its former sum, so that smoothing doesn't change its area.
  if (curveType_ == kDensity && newSum != 0)
    for (double& v : curve_) v *= oldSum / newSum;
}

void ArtistCurve::SetCurveType(int32_t type) {
  if (type == curveType_) return;
  if (state_ == kComplete) {
    // Density to cumulative: 0, 2, 3 becomes 0, 2, 5. The scale is put right by NormalizeCurve at
    // the end.
    const auto runningSum = [this] {
      double sum = 0;
      at(1) = 0;
      for (int i = 2; i <= kLast; ++i) {
        sum += Value(i);
        at(i) = sum;
      }
    };
    const auto differences = [this] {
      // Runs from the right because each difference needs its left neighbour unchanged: 0, 2, 5
      // gives back 0, 2, 3.
      for (int i = kLast; i >= 2; --i) at(i) = Value(i) - Value(i - 1);
      at(1) = 0;
    };
    const auto complement = [this] {
      for (double& v : curve_) v = 1 - v;
    };
    if (curveType_ == kDensity) {
      runningSum();
      if (type == kDescending) {
        const double total = Value(kLast);
        for (double& v : curve_) v = total - v;
      }
    } else if (type == kDensity) {
      // Differences of a descending curve would be negative, so it is turned into an ascending one
      // first.
      if (curveType_ == kDescending) complement();
      differences();
    } else {
      complement();
    }
  }
  curveType_ = type;
  // Must follow the change of type, since the type selects the divisor.
  NormalizeCurve();
}

void ArtistCurve::ClearCurve() {
  state_ = kEmpty;
  curve_.fill(kNotAvailable);
  SetMarks();
}

void ArtistCurve::InitFromDistribution(Distribution* dist, int32_t curveType) {
  MarkerDragStyle = kStraight;
  curveType_ = curveType;
  numMarks_ = 25;
  // Comes after the marker count is set, because clearing also places the markers.
  ClearCurve();
  if (!dist || !dist->Valid()) {
    xMin = 0;
    xMax = 1;
    return;
  }
  const DistStatsRecord& stats = dist->Stats();
  const double low = stats.entries[10].value, high = stats.entries[11].value;
  const auto rounded = [&](double v) {
    double parsed = v;
    TextToDouble(FormatNumber(v, 2, high - low, 5), parsed);
    return parsed;
  };
  xMin = rounded(low);
  xMax = rounded(high);
  // The rounded limits are in place before sampling, since X() depends on them. The two ends get
  // fixed values below.
  for (int i = 2; i <= kLast - 1; ++i) {
    const double x = X(i);
    at(i) = curveType == kDensity ? dist->XtoY(x) : curveType == kAscending ? dist->XToP(x) : 1 - dist->XToP(x);
  }
  at(1) = curveType == kDescending ? 1 : 0;
  at(kLast) = curveType == kAscending ? 1 : 0;
  state_ = kComplete;
  NormalizeCurve();
}

std::string ArtistCurve::PointsText(bool onlyMarkedPoints) const {
  std::string text;
  int number = 0;
  for (int i = 1; i <= kLast; ++i) {
    if (onlyMarkedPoints && !Marked(i)) continue;
    text += "\r\n" + std::to_string(++number) + "\t" + DoubleToText(X(i)) + "\t" + DoubleToText(Value(i));
  }
  return text;
}

ErrorCode ArtistCurve::MakeDistribution(Distribution& dist) const {
  if (state_ != kComplete) return errors::InvalidDistribution;
  dist.Default(curveType_ == kDensity ? DistributionId(14) : DistributionId(6));
  dist.SetArgs(1, xMin);
  dist.SetArgs(2, xMax);
  dist.SetArgText(1, DoubleToText(xMin, NumberFormat::GeneralNumber));
  dist.SetArgText(2, DoubleToText(xMax, NumberFormat::GeneralNumber));
  std::vector<double> xs, ps;
  for (int i = 2; i <= kLast - 1; ++i) {
    xs.push_back(X(i));
    // The table needs rising probabilities, so a descending curve is turned over.
    ps.push_back(curveType_ == kDescending ? 1 - Value(i) : Value(i));
  }
  if (const ErrorCode code = dist.SetTable(kXTable, xs); code != 0) return code;
  return dist.SetTable(kPTable, ps);
}

void ArtistCurve::Restore(int32_t state, const std::array<double, kPoints>& values) {
  // A state saved in mid-drawing or mid-drag becomes empty, because the last point and the dragged
  // marker aren't restored.
  state_ = state == kComplete ? kComplete : kEmpty;
  curve_ = values;
  if (state_ == kEmpty) curve_.fill(kNotAvailable);
  SetMarks();
}

}  // namespace vxkmodel
