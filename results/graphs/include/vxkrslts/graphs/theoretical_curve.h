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

// The number the spreadsheet gives for an argument in the input's own sheet: a cell ("B3", "$B$3") or a
// formula ("B3*2", "Sheet2!B3"); nullopt when it gives none.
using CellValue = std::function<std::optional<double>(const std::string& argument)>;
// The values of a cell range of the input's own sheet ("A1:A3"), in row order; nullopt when it has none.
using RangeValues = std::function<std::optional<std::vector<double>>(const std::string& range)>;

// Reads a function text such as "Normal(10,2)" or "Discrete({1,2,3},{0.2,0.5,0.3})" written with the
// host's separators. With `cellValue`, an argument that is not a number is evaluated by the spreadsheet; with
// `rangeValues`, the cell ranges of "Discrete(A1:A3,B1:B3)" give the arrays. An argument that names another
// book ("[Book.xlsx]...") is refused: the text comes from a file and must not make the spreadsheet open others.
ParsedFunction parseFunctionText(const std::string& text, char decimalSeparator, char listSeparator,
                                 bool foreignReferences = false, const CellValue& cellValue = {},
                                 const RangeValues& rangeValues = {});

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
