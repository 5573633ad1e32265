// The statistics column of a distribution as the Define Distribution, Fit Results and Fit Summary windows
// show it: a moment that is infinite reads "+Infinity", one that does not exist "N/A", never the largest
// double.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <vexa/ui/grid.h>

#include "distribution.h"
#include "fitting_fixture.h"
#include "statistics_display.h"

namespace vxkmodel {
namespace {

class StatisticsDisplayTest : public testing::FittingTest {};

TEST_F(StatisticsDisplayTest, InfiniteAndUndefinedMomentsReadAsTheirTexts) {
  struct Case {
    DistributionId id;
    std::vector<double> args;
    // Mean, Std. Deviation, Variance, Skewness, Kurtosis: the expected text, or "" for a number.
    std::vector<std::string> texts;
  };
  const Case cases[] = {
      {26, {0.8, 1}, {"+Infinity", "+Infinity", "+Infinity", "N/A", "N/A"}},  // Pareto without a mean
      {26, {1.5, 1}, {"", "+Infinity", "+Infinity", "N/A", "N/A"}},
      {21, {0, 1, 3.2}, {"", "", "", "", "+Infinity"}},  // LogLogistic: a third moment, no fourth
      {21, {0, 1, 2.5}, {"", "", "", "+Infinity", "+Infinity"}},
      {25, {10, 2}, {"", "", "", "", ""}},
  };
  constexpr int kRow = 1, kMean = 2, kStdDev = 5, kVariance = 6, kSkewness = 7, kKurtosis = 8;
  for (const Case& c : cases) {
    SCOPED_TRACE(DistNameFromID(c.id));
    Distribution d;
    d.Default(c.id);
    for (std::size_t i = 0; i < c.args.size(); ++i) d.SetArgs(static_cast<int>(i + 1), c.args[i]);
    vexa::ui::Grid grid;
    grid.setMaxRows(DisplayStats::kStatRows);
    grid.setMaxCols(1);
    DisplayStats::WriteStatColumn(d.Stats(), CharacteristicScale(d), grid, kRow, 1);
    const int rows[] = {kMean, kStdDev, kVariance, kSkewness, kKurtosis};
    for (int i = 0; i < 5; ++i) {
      const std::string text = grid.text(1, kRow + rows[i]);
      SCOPED_TRACE("row " + std::to_string(rows[i]) + ": " + text);
      if (!c.texts[static_cast<std::size_t>(i)].empty()) {
        EXPECT_EQ(text, c.texts[static_cast<std::size_t>(i)]);
      } else {
        EXPECT_NE(text, "N/A");
        EXPECT_EQ(text.find("Infinity"), std::string::npos);
        EXPECT_EQ(text.find("E+30"), std::string::npos);
      }
    }
  }
}

}  // namespace
}  // namespace vxkmodel
