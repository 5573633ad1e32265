// The chart data set: a graph described in fixed arrays for the spreadsheet's chart add-in, which rebuilds
// it as a native chart (chart and series attributes, category labels, X and Y values by point and series,
// two X and three Y markers with their texts). One filler per graph family; a graph larger than the arrays
// is refused with a message rather than cut short without notice.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "vxkrslts/graphs/graph_data.h"
#include "vxkrslts/graphs/graph_record.h"

namespace vxkrslts::graphs {

// The array sizes: points of distribution and of summary or tornado graphs, series, and series of the
// area layout (which adds a closing point at each end).
inline constexpr int32_t kChartDistributionPoints = 250;
inline constexpr int32_t kChartSummaryPoints = 500;
inline constexpr int32_t kChartSeries = 10;
inline constexpr int32_t kChartAreaSeries = 5;

using ChartValue = std::variant<std::monostate, double, std::string>;

// A 1-based array of rows x columns elements, empty at first (columns 0: one dimension).
class ChartArray {
 public:
  ChartArray() = default;
  ChartArray(int32_t rows, int32_t columns = 0)
      : rows_(rows), columns_(columns), values_(static_cast<std::size_t>(rows) * std::max(1, columns)) {}
  int32_t rows() const { return rows_; }
  int32_t columns() const { return columns_; }
  ChartValue& at(int32_t row, int32_t column = 1) { return values_.at(offset(row, column)); }
  const ChartValue& at(int32_t row, int32_t column = 1) const { return values_.at(offset(row, column)); }

 private:
  std::size_t offset(int32_t row, int32_t column) const;
  int32_t rows_ = 0, columns_ = 0;
  std::vector<ChartValue> values_;
};

struct ChartDataSet {
  ChartArray t_chA, t_seA, t_cC, t_cX, t_cY, t_xD, t_yD, t_xT, t_yT;
  int16_t t_sr = 0, t_sc = 0;
};

// What the window shows of a distribution graph beside its definition: the points of its curves (the
// X values of a histogram's bins are their left edges, with the right end after the last), its X tick
// count and the top of its Y axis.
struct ShownDistributionGraph {
  int32_t points = 0;
  int32_t xTickCount = 0;
  double yAxisMax = 1;
};

// A histogram or cumulative graph with its overlays, from the curve points kept in the definition. Returns
// the message of a refusal (the data set then left as it was), empty when filled.
std::string FillDistributionChartData(const ResultGraphRecord& r, const GraphData& data,
                                      const ShownDistributionGraph& shown, ChartDataSet& set);

// A summary graph's point as its window shows it: its X (the point's number) and the Y of the data sets
// 1 mean, 2 inner upper, 3 inner lower, 4 outer upper and 5 outer lower (divided by 10^yScalePower).
struct SummaryChartPoint {
  double x = 0;
  std::array<double, 5> y{};
};
// The outputs of the graph's range in their order, as labels: each output's cell and name.
struct RangeMember {
  std::string cell, name;
};

std::string FillSummaryChartData(const ResultGraphRecord& r, const std::vector<SummaryChartPoint>& points,
                                 const std::vector<RangeMember>& members, int32_t simulations, ChartDataSet& set);

// A sensitivity (tornado) graph from its bar labels and values (value texts in the locale's decimals).
std::string FillTornadoChartData(const ResultGraphRecord& r, char decimalSeparator, ChartDataSet& set);

// The English name of month 1 to 12; empty for another number.
std::string MonthName(int month);

}  // namespace vxkrslts::graphs
