#include <gtest/gtest.h>

#include "function_figures.h"

namespace vxkrslts {
namespace {

InputFunctionRecord Demand() {
  InputFunctionRecord f;
  f.functionText = "Normal(100,10)";
  f.inputName = "Demand";
  f.inputCell = "B4";
  f.workbookFile = "[Plan.xlsx]Model";
  return f;
}

// The pane's rows of a function: its figures where the statistics of values stand, a moment the
// distribution lacks as the error marker reads, and nothing where a theoretical distribution has no figure.
TEST(FunctionFigures, ThePaneShowsTheTheoreticalFiguresInTheStatisticsRows) {
  graphs::TheoreticalStatistics s;
  s.minimum = 36.25;
  s.mean = 100;
  s.maximum = 163.75;
  s.standardDeviation = 10;
  s.variance = 1.01e300;  // none: a heavy tail
  s.skewness = 0;
  s.kurtosis = 3;
  s.percentiles.front() = 83.5;
  s.percentiles.back() = 116.5;
  const NumberTexts texts;
  const auto rows = FunctionPaneColumn(Demand(), &s, texts);
  const std::pair<int, const char*> expected[] = {
      {0, "Demand"}, {1, "B4"},    {2, "36.25"}, {3, "100"}, {4, "163.75"}, {5, "10"}, {6, "Error!"},
      {7, "0"},      {8, "3"},     {9, ""},      {10, ""},   {15, ""},      {16, "83.5"}, {17, "116.5"},
      {18, ""},      {21, ""}};
  for (const auto& [row, text] : expected) EXPECT_EQ(rows[static_cast<std::size_t>(row)], text) << row;

  // A function that cannot be evaluated keeps only its name and cell.
  const auto bare = FunctionPaneColumn(Demand(), nullptr, texts);
  EXPECT_EQ(bare[1], "B4");
  EXPECT_EQ(bare[3], "");
}

TEST(FunctionFigures, TheListRowTellsTheFunctionAndItsKeptRangeAndMean) {
  const NumberTexts texts(",");
  InputFunctionRecord f = Demand();
  auto row = FunctionSummaryRow(12345, f, texts);
  EXPECT_EQ(row[0], "Fn. 12345");
  EXPECT_EQ(row[1], "Demand Normal(100,10)");
  EXPECT_EQ(row[2], "Plan.xlsx");
  EXPECT_EQ(row[3], "Model");
  EXPECT_EQ(row[4], "B4");
  EXPECT_EQ(row[7], "") << "not worked out yet";
  f.theoMin = 36.5F;
  f.theoMean = 100;
  f.theoMax = 163.5F;
  f.inputName.clear();
  row = FunctionSummaryRow(2, f, texts);
  EXPECT_EQ(row[0], "Function 2");
  EXPECT_EQ(row[1], "Normal(100,10)");
  EXPECT_EQ(row[6], "36,5");
  EXPECT_EQ(row[7], "100");
  EXPECT_EQ(row[8], "163,5");
  EXPECT_EQ(row[5], "");
  EXPECT_EQ(row[9], "");
}

}  // namespace
}  // namespace vxkrslts
