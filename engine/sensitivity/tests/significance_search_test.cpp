// Significance search on a constructed case: scenario medians, their percentiles and their distance from
// the overall median in standard deviations.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "export_forms.h"
#include "series_table.h"
#include "significance_search.h"

namespace vxk::sensitivity::testing {
namespace {

constexpr float E = kErrorFloat;
constexpr float F = kFilteredFloat;
constexpr double X = kNotComputed;

// Output value i in iteration i, but an error in iteration 9. Scenarios: [0, 2] (iterations 0 to 2,
// bounds included), [7, 8.5] (iterations 7 and 8), [8.5, 200] (only the error: empty).
SeriesTable scenarioCase() {
  SeriesTable table;
  table.iterations = 10;
  table.outputs = {{0, 1, 2, 3, 4, 5, 6, 7, 8, E}};
  table.inputs = {
      {10, 20, 30, 40, 50, 60, 70, 80, 90, 100},  // no ties
      {E, E, 5, E, E, E, E, E, E, E},             // a single value
      {4, 4, 4, 4, 4, 4, 4, 4, 4, 4},             // constant
      {1, F, 3, 4, 5, 6, 7, 8, E, 10},            // filtered and error values
  };
  return table;
}
const std::vector<double> kLows = {0, 7, 8.5};
const std::vector<double> kHighs = {2, 8.5, 200};

TEST(SignificanceSearch, MeasuresScenarioMediansAgainstTheWholeInput) {
  const SeriesTable table = scenarioCase();
  std::vector<double> significance(12, -9), medians(12, -9), percentiles(12, -9);
  ASSERT_EQ(findSignificance(table, 0, 4, kLows, kHighs, significance, medians, percentiles), 0);

  // Input 0: median 50 (the engine's percentile rule), standard deviation sqrt(8250 / 9). Input 3: values
  // 1 3 4 5 6 7 8 10 (mean 5.5, squares 58), median 5.
  const double deviation0 = std::sqrt(8250.0 / 9);
  const double deviation3 = std::sqrt(58.0 / 7);
  const std::vector<double> expectedMedians = {15, 80, X, 5, X, X, 4, 4, X, 1, 8, X};
  const std::vector<double> expectedPercentiles = {0.15, 0.8, X, 1, X, X, 1, 1, X, 0.125, 0.875, X};
  // clang-format off
  const std::vector<double> expectedSignificance = {(15 - 50) / deviation0, (80 - 50) / deviation0, X,
                                                    X, X, X,  // one value: no spread
                                                    X, X, X,  // constant: spread 0
                                                    (1 - 5) / deviation3, (8 - 5) / deviation3, X};
  // clang-format on
  for (std::size_t at = 0; at < 12; ++at) {
    EXPECT_NEAR(medians[at], expectedMedians[at], 1e-12) << at;
    EXPECT_NEAR(percentiles[at], expectedPercentiles[at], 1e-12) << at;
    EXPECT_NEAR(significance[at], expectedSignificance[at], 1e-12) << at;
  }
}

TEST(SignificanceSearch, FloatFormNarrowsTheSameResults) {
  const SeriesTable table = scenarioCase();
  const std::vector<float> lows = {0, 7, 8.5f}, highs = {2, 8.5f, 200};
  std::vector<float> significance(12), medians(12), percentiles(12);
  ASSERT_EQ(findSignif(table, 4, std::int16_t{0}, std::int16_t{3}, lows.data(), highs.data(), significance.data(),
                       medians.data(), percentiles.data()),
            0);
  std::vector<double> wideSignificance(12), wideMedians(12), widePercentiles(12);
  ASSERT_EQ(findSignif(table, 4, std::int32_t{0}, 3, kLows.data(), kHighs.data(), wideSignificance.data(),
                       wideMedians.data(), widePercentiles.data()),
            0);
  for (std::size_t at = 0; at < 12; ++at) {
    EXPECT_EQ(significance[at], static_cast<float>(wideSignificance[at])) << at;
    EXPECT_EQ(medians[at], static_cast<float>(wideMedians[at])) << at;
    EXPECT_EQ(percentiles[at], static_cast<float>(widePercentiles[at])) << at;
  }
  EXPECT_EQ(medians[2], 3e38f);
}

TEST(SignificanceSearch, AFailedReadKeepsTheResultsWrittenBeforeIt) {
  const SeriesTable table = scenarioCase();
  std::vector<double> significance(15, -9), medians(15, -9), percentiles(15, -9);
  // Five kept inputs asked, four stored.
  EXPECT_EQ(findSignificance(table, 0, 5, kLows, kHighs, significance, medians, percentiles), kReadError);
  EXPECT_EQ(medians[0], 15);
  EXPECT_EQ(medians[12], -9);
  EXPECT_EQ(findSignificance(table, 3, 4, kLows, kHighs, significance, medians, percentiles), kReadError);

  std::vector<float> fs(15, -9), fm(15, -9), fp(15, -9);
  const std::vector<float> lows = {0, 7, 8.5f}, highs = {2, 8.5f, 200};
  EXPECT_EQ(findSignif(table, 5, std::int16_t{0}, std::int16_t{3}, lows.data(), highs.data(), fs.data(), fm.data(),
                       fp.data()),
            kReadError);
  EXPECT_EQ(fm[0], 15);
  EXPECT_EQ(fm[12], -9);
  EXPECT_EQ(findSignif(table, 4, std::int32_t{0}, 3, nullptr, kHighs.data(), nullptr, nullptr, nullptr), 1);
}

}  // namespace
}  // namespace vxk::sensitivity::testing
