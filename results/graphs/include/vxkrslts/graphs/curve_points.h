// The point lists that distribution graphs draw: histogram densities and cumulative fractions counted by
// the engine, and the 200-point spline-smoothed curve; each kept per series in the record's curvePoints.
#pragma once

#include <vector>

#include "vxkrslts/graphs/graph_engine.h"
#include "vxkrslts/graphs/graph_record.h"

namespace vxkrslts::graphs {

inline constexpr int kSplinePoints = 200;      // of a fitted curve
inline constexpr int kCumulativePoints = 200;  // of a cumulative graph's curves that are not fitted

// Up to 204 points, 1-based: X of point k at element 2k - 1, Y at 2k (element 0 unused).
class PointList {
 public:
  PointList() : values_(kPointListSize + 1, 0.0) {}
  double& x(int k) { return values_.at(static_cast<std::size_t>(2 * k - 1)); }
  double& y(int k) { return values_.at(static_cast<std::size_t>(2 * k)); }
  double x(int k) const { return values_.at(static_cast<std::size_t>(2 * k - 1)); }
  double y(int k) const { return values_.at(static_cast<std::size_t>(2 * k)); }
  std::vector<double>& values() { return values_; }
  const std::vector<double>& values() const { return values_; }

 private:
  std::vector<double> values_;
};

// How many points a series (1 the graph's own variable) of a distribution graph is drawn with: a fitted curve's,
// a cumulative graph's, else the graph's bins. The graph's control holds its longest series' count for every
// series. A graph of another kind (summary, tornado) has no count of its own: the largest int.
int SeriesPointCount(const ResultGraphRecord& record, int series);

// The cache column of a series (1 the graph's own variable), grown to hold it.
std::vector<double>& curveColumn(ResultGraphRecord& record, int series);

// Points of n bins over [minimum, maximum] (X times s): point k the left edge of bin k and its value, point
// n + 1 the right end. Histograms give densities per unit of the variable divided by 10^yScalePower.
// Without recalculating, the series' cached column.
void CalcGraphPoints(const GraphEngine& engine, ResultGraphRecord& record, PointList& points, bool recalculate,
                     bool isInput, int series, int32_t sim, int32_t index, int16_t graphType, int n, double minimum,
                     double maximum, double s);

// The spline-smoothed curve of a series: 200 points at the centres of 200 equal steps of the X range,
// rising for ascending cumulative graphs, falling for descending ones; point 201 the range's right end. Sets binCount to 200 (the caller
// restores it).
void CalcSplineCurve(const GraphEngine& engine, ResultGraphRecord& record, PointList& points, bool recalculate,
                     bool isInput, int series, int16_t graphType, int n);

}  // namespace vxkrslts::graphs
