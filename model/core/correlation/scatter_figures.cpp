/*
 * Ranks both coordinates of the sample pairs, turns the rank differences into Spearman's
 * coefficient and prints it beside the target.
 */
#include "scatter_figures.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

namespace vxkmodel {
namespace {

// Sorts indices instead of the points, so each place is written back at its point's own position:
// values 0.7, 0.2, 0.5 give ranks 2, 0, 1.
std::vector<double> Ranks(const std::vector<std::pair<double, double>>& points, double std::pair<double, double>::*value) {
  std::vector<std::size_t> order(points.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return points[a].*value < points[b].*value; });
  std::vector<double> ranks(points.size());
  for (std::size_t place = 0; place < order.size(); ++place) ranks[order[place]] = static_cast<double>(place);
  return ranks;
}

}  // namespace

double SampleRankCorrelation(const std::vector<std::pair<double, double>>& points) {
  if (points.size() < 2) return 0;
  const std::vector<double> x = Ranks(points, &std::pair<double, double>::first);
  const std::vector<double> y = Ranks(points, &std::pair<double, double>::second);
  const double n = static_cast<double>(points.size());
  double squares = 0;
  for (std::size_t i = 0; i < points.size(); ++i) squares += (x[i] - y[i]) * (x[i] - y[i]);
  // Ranks 0, 1, 2 against 0, 2, 1 give squares = 2 and 1 - 12 / 24 = 0.5. With one point the
  // divisor would be 0, hence the size check above.
  return 1 - 6 * squares / (n * (n * n - 1));
}

std::string ScatterCaption(double target, const std::vector<std::pair<double, double>>& points) {
  char text[64];
  std::snprintf(text, sizeof text, "Target %.3f  Achieved %.3f", target, SampleRankCorrelation(points));
  return text;
}

}  // namespace vxkmodel
