// A model-program graph sent to the spreadsheet: its chart data (the chart's settings, one column of series
// settings per curve, the curves' points and the delimiters' values and labels), handed to the chart add-in
// workbook's "createChart", which draws it as a chart of the active workbook.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include <vexa/automation/dispatch.h>
#include <vexa/automation/variant.h>

#include "error_codes.h"

namespace vxkmodel {

class GraphChartData {
 public:
  // Room for `series` curves (at least two columns).
  explicit GraphChartData(int series);

  // Elements from 1, as the chart add-in reads them.
  vexa::automation::Variant& Chart(int element) { return chart_.at(static_cast<std::size_t>(element - 1)); }
  vexa::automation::Variant& Series(int row, int series);
  double& X(int point, int series) { return x_.at(Index(point, series)); }
  double& Y(int point, int series) { return y_.at(Index(point, series)); }
  vexa::automation::Variant& XDelimiterValue(int k) { return xDelValues_.at(static_cast<std::size_t>(k - 1)); }
  vexa::automation::Variant& XDelimiterLabel(int k) { return xDelLabels_.at(static_cast<std::size_t>(k - 1)); }
  vexa::automation::Variant& YDelimiterValue(int k) { return yDelValues_.at(static_cast<std::size_t>(k - 1)); }
  vexa::automation::Variant& YDelimiterLabel(int k) { return yDelLabels_.at(static_cast<std::size_t>(k - 1)); }
  int SeriesColumns() const { return columns_; }

  static constexpr int kChartElements = 33, kSeriesRows = 16, kMaxPoints = 500;

  // The eleven arguments of "createChart": the arrays (from 1), then the chart's place 1, 1.
  std::vector<vexa::automation::Variant> Arguments() const;

 private:
  std::size_t Index(int point, int series) const {
    return static_cast<std::size_t>((series - 1) * kMaxPoints + (point - 1));
  }

  int columns_;
  std::array<vexa::automation::Variant, kChartElements> chart_;
  std::vector<vexa::automation::Variant> series_;
  std::vector<double> x_, y_;
  std::array<vexa::automation::Variant, 2> xDelValues_, xDelLabels_;
  std::array<vexa::automation::Variant, 3> yDelValues_, yDelLabels_;
};

// How long the spreadsheet may take to make the chart before the call fails.
inline constexpr int kChartCallTimeoutMs = 600000;

// Runs the loader's answer's "createChart" on the chart data in the spreadsheet, whose window is brought
// forward first: -4900 without a spreadsheet, -4105 when the chart add-in cannot be loaded, -4803 when the
// chart is not made.
class GraphOwner;
ErrorCode CreateChart(GraphOwner& owner, GraphChartData& chart);

}  // namespace vxkmodel
