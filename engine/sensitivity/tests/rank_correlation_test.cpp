// Rank correlation against SciPy's Spearman coefficient, midranks, pairing of iterations and the older
// array form.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

#include "export_forms.h"
#include "sensitivity/rank_correlation.h"
#include "series_table.h"

namespace vxk::sensitivity::testing {
namespace {

TEST(AveragePositionTransform, TiesShareTheAverageOfTheirRanksInIterationOrder) {
  struct Case {
    std::vector<float> values;
    std::vector<float> ranks;
  };
  const std::vector<Case> cases = {
      {{1, 2, 2, 3}, {0, 1.5f, 1.5f, 3}},
      {{3, 2, 2, 1}, {3, 1.5f, 1.5f, 0}},
      {{5, 5, 5}, {1, 1, 1}},
      {{0.5f, -1, 7, -1, 0.5f, 0.5f}, {3, 0.5f, 5, 0.5f, 3, 3}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    std::vector<float> values = c.values, sorted(values.size());
    std::vector<std::int32_t> order(values.size());
    const double mean = averagePositionTransform(values, order, sorted);
    EXPECT_EQ(values, c.ranks);
    EXPECT_DOUBLE_EQ(mean, c.values.empty() ? 0 : (static_cast<double>(c.values.size()) - 1) / 2);
  }
}

// An input's ranks are kept between calls; a series of the same input with other values (another run, another
// simulation, a filter) is ranked anew, whatever the calls before kept.
TEST(RankCorrelation, AnInputWhoseValuesChangedIsRankedAgain) {
  SeriesTable table;
  table.iterations = 6;
  table.outputs = {{1, 2, 3, 4, 5, 6}};
  const std::vector<std::int32_t> inputs = {0};
  struct Case {
    std::vector<float> input;
    double coefficient;
  };
  const std::vector<Case> cases = {
      {{10, 20, 30, 40, 50, 60}, 1},
      {{60, 50, 40, 30, 20, 10}, -1},  // the same input reversed: the ranks kept for the order above are stale
      {{60, 50, 40, 30, 20, 10}, -1},  // and asked again: the kept ranks serve
      {{1, 2, 3, 4, 6, 5}, 1 - 6.0 * 2 / (6 * 35)},
  };
  for (const Case& c : cases) {
    table.inputs = {c.input};
    std::vector<double> coefficients(1, -9);
    ASSERT_EQ(calcCorrelationCoefficients(table, SeriesKind::output, 0, inputs, coefficients), 0);
    EXPECT_NEAR(coefficients[0], c.coefficient, 1e-12) << ::testing::PrintToString(c.input);
  }
}

// The fixture's data have ties, a constant input, error and filtered values in an output and an input.
TEST(RankCorrelation, EqualsSciPyOnDataWithTiesAndMissingValues) {
  const auto lines = readFixture("rank_correlation_reference.csv");
  const SeriesTable table = seriesOf(lines);
  ASSERT_EQ(table.inputs.size(), 4u);
  ASSERT_EQ(table.outputs.size(), 2u);
  const std::vector<std::int32_t> inputs = {0, 1, 2, 3};
  int compared = 0;
  for (std::int32_t output = 0; output < 2; ++output) {
    std::vector<double> coefficients(4, -9);
    ASSERT_EQ(calcCorrelationCoefficients(table, SeriesKind::output, output, inputs, coefficients), 0);
    for (const auto& line : lines) {
      if (line.tag != "spearman" || std::stoi(line.fields[0]) != output) continue;
      const int input = std::stoi(line.fields[1]);
      EXPECT_NEAR(coefficients[static_cast<std::size_t>(input)], std::stod(line.fields[2]), 1e-12)
          << "output " << output << " input " << input;
      ++compared;
    }
  }
  // Kept input 3 against the others, values used as they are (Pearson's coefficient).
  std::vector<double> coefficients(4, -9);
  ASSERT_EQ(calcCorrelationCoefficients(table, SeriesKind::input, 3, inputs, coefficients), 0);
  for (const auto& line : lines) {
    if (line.tag != "pearson") continue;
    const int input = std::stoi(line.fields[1]);
    EXPECT_NEAR(coefficients[static_cast<std::size_t>(input)], std::stod(line.fields[2]), 1e-12) << "input " << input;
    ++compared;
  }
  EXPECT_EQ(compared, 12);
}

// An error in the output drops that iteration from both sides: the remaining values stay paired with the
// input values of their own iterations. (Dropping it from the output only would shift every later pair.)
TEST(RankCorrelation, AnIterationWithoutOutputValueIsDroppedFromBothSides) {
  SeriesTable table;
  table.iterations = 6;
  table.outputs = {{1, 2, kErrorFloat, 4, kFilteredFloat, 6}};
  table.inputs = {{10, 20, -1000, 40, 1000, 60}, {6, 5, 4, 3, 2, 1}};
  std::vector<double> coefficients(2);
  ASSERT_EQ(calcCorrelationCoefficients(table, SeriesKind::output, 0, std::vector<std::int32_t>{0, 1}, coefficients),
            0);
  EXPECT_DOUBLE_EQ(coefficients[0], 1.0);
  EXPECT_DOUBLE_EQ(coefficients[1], -1.0);

  // The input lacks a value where the output has one: the output is ranked anew over the common iterations.
  table.inputs = {{10, kErrorFloat, 30, 40, 50, 5}};
  table.outputs = {{1, 2, 3, 4, 5, 6}};
  ASSERT_EQ(calcCorrelationCoefficients(table, SeriesKind::output, 0, std::vector<std::int32_t>{0}, coefficients), 0);
  // Pairs (0,1) (2,2) (3,3) (4,4) (0,5) in ranks: x = 1,2,3,4,0 against y = 0,1,2,3,4.
  EXPECT_NEAR(coefficients[0], 0.0, 1e-15);
}

TEST(RankCorrelation, SpreadlessSidesGiveZero) {
  SeriesTable table;
  table.iterations = 4;
  table.outputs = {{1, 2, 3, 4}, {7, 7, 7, 7}, {kErrorFloat, kErrorFloat, kErrorFloat, kErrorFloat}};
  table.inputs = {{3, 3, 3, 3}, {1, 3, 2, 4}};
  for (std::int32_t output = 0; output < 3; ++output) {
    std::vector<double> coefficients(2, -9);
    ASSERT_EQ(
        calcCorrelationCoefficients(table, SeriesKind::output, output, std::vector<std::int32_t>{0, 1}, coefficients),
        0);
    EXPECT_EQ(coefficients[0], 0.0) << output;
    EXPECT_EQ(coefficients[1], output == 0 ? 0.8 : 0.0) << output;
  }
}

TEST(RankCorrelation, AFailedReadEndsWithItsStatusKeepingEarlierCoefficients) {
  SeriesTable table;
  table.iterations = 3;
  table.outputs = {{1, 2, 3}};
  table.inputs = {{1, 2, 3}};
  std::vector<double> coefficients(3, -9);
  EXPECT_EQ(calcCorrelationCoefficients(table, SeriesKind::output, 0, std::vector<std::int32_t>{0, 5, 0}, coefficients),
            kReadError);
  EXPECT_EQ(coefficients, (std::vector<double>{1, -9, -9}));
  EXPECT_EQ(calcCorrelationCoefficients(table, SeriesKind::output, 4, std::vector<std::int32_t>{0}, coefficients),
            kReadError);
  EXPECT_EQ(
      calcInputOrOutputToInputsCorrCoeffs(table, 2, 0, 1, std::vector<std::int32_t>{0}.data(), coefficients.data()), 1);
  EXPECT_EQ(calcInputOrOutputToInputsCorrCoeffs(table, 1, 0, 1, nullptr, coefficients.data()), 1);
}

struct ArrayResult {
  std::vector<double> elements;
  std::uint16_t rows;
};

ArrayResult sampleOutputCorr(const SeriesTable& table, std::int16_t target, std::int16_t first, std::int16_t last) {
  SampleResultArray out;
  calcSampleOutputCorr(table, target, first, last, out);
  ArrayResult result{std::vector<double>(out.rows), out.rows};
  std::memcpy(result.elements.data(), reinterpret_cast<const unsigned char*>(&out) + 4, out.rows * sizeof(double));
  return result;
}

TEST(SampleOutputCorr, ReturnsStatusCountAndAtMost1000Coefficients) {
  SeriesTable table;
  table.iterations = 5;
  table.outputs = {{1, 2, 3, 4, 5}};
  for (int j = 0; j < 1200; ++j) table.inputs.push_back({5, 4, 3, 2, static_cast<float>(j % 2 ? 1 : 9)});

  ArrayResult all = sampleOutputCorr(table, 0, 0, 1199);
  ASSERT_EQ(all.rows, 1002);
  EXPECT_EQ(all.elements[0], 0);
  EXPECT_EQ(all.elements[1], 1000);
  EXPECT_NEAR(all.elements[2], 0.0, 1e-15);  // input 0: ranks 3 2 1 0 4 against 0 1 2 3 4
  EXPECT_DOUBLE_EQ(all.elements[3], -1.0);   // input 1

  // A negative target is kept input -(t + 1), correlated by value.
  ArrayResult byValue = sampleOutputCorr(table, -2, 1, 2);
  ASSERT_EQ(byValue.rows, 4);
  EXPECT_EQ(byValue.elements[1], 2);
  EXPECT_DOUBLE_EQ(byValue.elements[2], 1.0);
  EXPECT_LT(byValue.elements[3], 0.0);

  ArrayResult none = sampleOutputCorr(table, 0, 5, 3);
  EXPECT_EQ(none.rows, 2);
  EXPECT_EQ(none.elements[1], 0);

  ArrayResult failed = sampleOutputCorr(table, 3, 0, 1);
  EXPECT_EQ(failed.elements[0], kReadError);
}

}  // namespace
}  // namespace vxk::sensitivity::testing
