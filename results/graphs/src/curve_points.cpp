/*
 * Calculates the points of a distribution curve and keeps them per series in the record's
 * curvePoints. CalcGraphPoints takes bin values from the engine; CalcSplineCurve starts from
 * those, fits a spline through them and replaces the cached bin points with the smoothed ones.
 * Called without recalculation, both just hand back the cached list, so a first call for a series
 * has to recalculate or the curve is all zeros.
 */
#include "vxkrslts/graphs/curve_points.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace vxkrslts::graphs {
namespace {

double element(const SampleResultArray& block, int i) {
  double value;
  // The doubles start 4 bytes into the block and so may be misaligned for direct access, hence
  // memcpy. The index isn't checked.
  std::memcpy(&value, reinterpret_cast<const unsigned char*>(&block) + 4 + 8 * i, sizeof value);
  return value;
}

}  // namespace

int SeriesPointCount(const ResultGraphRecord& record, int series) {
  // Other graph types set no limit of their own, so a caller taking the smaller count keeps its
  // own.
  if (record.graphType > kCumulativeDescending) return std::numeric_limits<int>::max();
  const int16_t line = series == 1 ? record.histogramLine : record.overlays[series - 1].histogramLine;
  // A spline on the graph's own curve counts for every series, not just the first.
  if (record.histogramLine == kSplineFit || line == kSplineFit) return kSplinePoints;
  const bool cumulative = record.graphType == kCumulativeAscending || record.graphType == kCumulativeDescending;
  return cumulative ? kCumulativePoints : record.binCount;
}

std::vector<double>& curveColumn(ResultGraphRecord& record, int series) {
  // Growing the outer list can move its columns, so a reference obtained for one series must not
  // be held while another is added.
  if (record.curvePoints.size() <= static_cast<std::size_t>(series))
    record.curvePoints.resize(static_cast<std::size_t>(series) + 1);
  auto& column = record.curvePoints[static_cast<std::size_t>(series)];
  column.resize(kPointListSize + 1, 0.0);
  return column;
}

void CalcGraphPoints(const GraphEngine& engine, ResultGraphRecord& record, PointList& points, bool recalculate,
                     bool isInput, int series, int32_t sim, int32_t index, int16_t graphType, int n, double minimum,
                     double maximum, double s) {
  auto& column = curveColumn(record, series);
  if (!recalculate) {
    points.values() = column;
    return;
  }
  n = std::clamp(n, 1, 200);
  const SampleResultArray block =
      engine.graphPoints(isInput, sim, index, graphType, static_cast<int16_t>(n), minimum, maximum, s);
  // Reads n + 1 pairs of x and y: three bins give the four bin edges in eight values.
  for (int i = 0; i < 2 * n + 2; ++i) points.values()[static_cast<std::size_t>(i + 1)] = element(block, i + 2);
  // The value of bin k arrives with its right edge, point k + 1. Moving it down one place pairs it
  // with the left edge, as the readers of the list expect.
  for (int k = 1; k <= n; ++k) points.y(k) = points.y(k + 1);
  if (graphType == kHistogram) {
    // Heights are divided by the bin width to give a density: 0.2 in a bin 0.5 wide becomes 0.4
    // before Y scaling.
    const double width = (maximum - minimum) / n;
    for (int k = 1; k <= n; ++k) points.y(k) = points.y(k) / width / std::pow(10.0, record.yScalePower);
  }
  column = points.values();
}

void CalcSplineCurve(const GraphEngine& engine, ResultGraphRecord& record, PointList& points, bool recalculate,
                     bool isInput, int series, int16_t graphType, int n) {
  if (!recalculate) {
    points.values() = curveColumn(record, series);
    return;
  }
  int32_t index = 0, sim = record.simIndex;
  if (series == 1) {
    // The engine's index counts from 0. An input's variableNumber already does; an output's counts
    // from 1.
    index = isInput ? record.variableNumber : record.variableNumber - 1;
  } else {
    const OverlayEntry& overlay = record.overlays[series - 1];
    index = overlay.variableIndex - 1;
    sim = overlay.simIndex;
  }
  const double s = std::pow(10.0, -record.xScalePower);
  // At least two bins are needed to give one centre.
  n = std::clamp(n, 2, 200);
  CalcGraphPoints(engine, record, points, true, isInput, series, sim, index, graphType, n, record.xMin, record.xMax, s);
  std::vector<float> centres, knots;
  for (int i = 1; i <= n - 1; ++i)
    centres.push_back(static_cast<float>(points.x(i + 1) - (points.x(i + 1) - points.x(i)) / 2));
  if (graphType == kCumulativeAscending || graphType == kCumulativeDescending) {
    const int32_t kind = isInput ? 0 : 1;
    const int32_t target = isInput ? -(index + 1) : index;
    for (int i = 2; i <= n; ++i) {
      // The centres are in the axis' scaled units; dividing by s turns them back into data units.
      // A missing probability counts as 0.
      const double p =
          engine.probabilityAtOrBelow(kind, sim, target, centres[static_cast<std::size_t>(i - 2)] / s).value_or(0);
      points.y(i) = graphType == kCumulativeDescending ? 1 - p : p;
    }
  }
  // The leading 0 brings the knots to n - 1, the same number as the centres.
  knots.push_back(0);
  for (int i = 2; i <= n - 1; ++i) knots.push_back(static_cast<float>(points.y(i)));
  engine.fitSpline(centres, knots);
  // Changes the record: its bin count now tells how many points the smoothed curve has.
  record.binCount = kSplinePoints;

  const double p = std::pow(10.0, record.xScalePower);
  auto at = [&](int i) {
    // Point i lies in the middle of the i-th of kSplinePoints equal slices of the range.
    return static_cast<float>((record.xMin + (i - 0.5) * (record.xMax - record.xMin) / kSplinePoints) / p);
  };
  int start = 0;
  if (graphType == kCumulativeDescending) {
    // The curve is 1 until the first run of ten points without a rise.
    int counter = 0;
    double previous = 0;
    for (int i = 1; i <= kSplinePoints; ++i) {
      const double current = engine.evalSpline(at(i));
      if (previous >= current) {
        if (counter == 0) start = i;
        // The break comes at the tenth point in a row without a rise, with start still at the
        // first of them. Any rise before that discards the run.
        if (counter == 9) break;
        ++counter;
      } else {
        start = 0;
        counter = 0;
      }
      previous = current;
    }
  }
  for (int i = 1; i <= kSplinePoints; ++i) {
    points.x(i) = at(i);
    points.y(i) = std::max(0.0, static_cast<double>(engine.evalSpline(at(i))));
    if (i >= 2 && graphType == kCumulativeAscending && points.y(i) < points.y(i - 1)) points.y(i) = points.y(i - 1);
    // A previous point of 0 is exempt, or one value cut off at 0 would hold the rest of the curve
    // there.
    if (i >= 2 && graphType == kCumulativeDescending && points.y(i) > points.y(i - 1) && points.y(i - 1) > 0)
      points.y(i) = points.y(i - 1);
  }
  // Has to follow the loop above, which would otherwise overwrite these ones with spline values.
  for (int i = 1; i < start; ++i) points.y(i) = 1;
  // The right end of the range after the last point, as the graph's points have it: a curve ends there, where
  // it ran back to whatever X the bins' points had left.
  points.x(kSplinePoints + 1) = static_cast<float>(record.xMax / p);
  // The last height is repeated at xMax, so the curve ends level.
  points.y(kSplinePoints + 1) = points.y(kSplinePoints);
  curveColumn(record, series) = points.values();
}

}  // namespace vxkrslts::graphs
