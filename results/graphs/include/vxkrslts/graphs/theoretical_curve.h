// The theoretical distribution of an input function: its text read into the distribution's name and
// arguments, and the engine's entry point of that name called under one of its evaluation words for the
// curve over a graph's X range, the theoretical statistics, or the cumulative probability at one value.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "vxkrslts/graphs/curve_points.h"
#include "vxkrslts/graphs/graph_data.h"
#include "vxkrslts/graphs/graph_engine.h"
#include "vxkrslts/graphs/graph_record.h"

namespace vxkrslts::graphs {

// Room of an array argument's block.
inline constexpr int kMaxArrayValues = 203;

struct ParsedFunction {
  std::string name;
  std::vector<std::string> arguments;       // the plain arguments' texts
  std::vector<double> values;               // their values
  std::vector<std::vector<double>> arrays;  // at most two
  // Why the function cannot be evaluated here (empty when it can).
  std::string refusal;
};

// The number a cell of the input's own sheet holds ("B3", "$B$3"); nullopt when it holds none.
using CellValue = std::function<std::optional<double>(const std::string& cell)>;

// Reads a function text such as "Normal(10,2)" or "Discrete({1,2,3},{0.2,0.5,0.3})" written with the
// host's separators. With `cellValue`, an argument that is a plain cell reference takes that cell's number;
// any other argument that is not a number (a formula, a reference to another sheet or book, a name) is
// refused, so that nothing of the text is ever evaluated as a formula.
ParsedFunction parseFunctionText(const std::string& text, char decimalSeparator, char listSeparator,
                                 bool foreignReferences = false, const CellValue& cellValue = {});

// Whether an argument is a plain cell reference of its own sheet: "B3", "$AB$12".
bool isPlainCellReference(const std::string& argument);

// The figures of a distribution as the engine gives them under its statistics and percentile words: the
// range it reports (its 1e-10 and 1 - 1e-10 points), the moments, and the values at 5 %, 10 %, ... 95 %.
// A moment the distribution does not have reads 1e300 or more.
struct TheoreticalStatistics {
  double minimum = 0, maximum = 0, mean = 0, standardDeviation = 0, variance = 0, skewness = 0, kurtosis = 0;
  std::array<double, 19> percentiles{};
};

class TheoreticalCurve {
 public:
  TheoreticalCurve(const GraphEngine& engine, const GraphData& data) : engine_(engine), data_(data) {}

  // Each gives the reason when the function cannot be evaluated, nullopt otherwise. A distribution name
  // that the engine does not offer calls nothing and leaves the results as they were.
  // The curve over the graph's X range (binCount points; X divided by 10^xScalePower).
  std::optional<std::string> curve(int32_t function, const ResultGraphRecord& graph, PointList& points) const;
  std::optional<std::string> statistics(int32_t function, TheoreticalStatistics& statistics) const;
  std::optional<std::string> probability(int32_t function, double x, double& p) const;

 private:
  std::optional<std::string> evaluate(int32_t function, int16_t word, double a, double b, int16_t n, int16_t t,
                                      std::vector<double>& result, int elements) const;

  const GraphEngine& engine_;
  const GraphData& data_;
};

}  // namespace vxkrslts::graphs
