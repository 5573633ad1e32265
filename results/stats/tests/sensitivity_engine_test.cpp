// Sensitivity and scenario analysis over a stored run of the engine whose structure the test chose: an output
// that is a weighted sum of independent inputs (one with weight 0) plus noise, and an output that passes its
// 90th percentile only when one input is high. The ranking must follow the weights with coefficients and
// rank correlations near their analytic values, and the scenario must name the input that drives it.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "stored_run.h"
#include "vxk/sensitivity.h"
#include "vxk/series_statistics.h"
#include "vxkrslts/stats/scenario_analysis.h"
#include "vxkrslts/stats/sensitivity_analysis.h"

namespace vxkrslts {
namespace {

constexpr int32_t kSensitivityIterations = 4000;
constexpr int32_t kInputs = 4;
constexpr double kWeights[kInputs] = {5, -3, 1, 0};  // input 4 does not matter
constexpr double kNoise = 2;

class AnalysisOverStoredRunTest : public vxk::testing::StoredRunTest,
                                  public SensitivityEngine,
                                  public ScenarioEngine {
 protected:
  AnalysisOverStoredRunTest() {
    std::mt19937 generator(4711);
    std::normal_distribution<float> normal(0, 1);
    std::uniform_real_distribution<float> uniform(0, 1);
    vxk::testing::StoredSeries outputs(1), inputs(1);
    inputs[0].assign(kInputs, std::vector<float>(kSensitivityIterations));
    outputs[0].assign(2, std::vector<float>(kSensitivityIterations));
    for (int32_t t = 0; t < kSensitivityIterations; ++t) {
      double sum = kNoise * normal(generator);
      for (int i = 0; i < kInputs; ++i) {
        // Inputs 1 to 3 normal (the weighted sum), input 4 uniform (the scenario's driver).
        const float x = i < 3 ? normal(generator) : uniform(generator);
        inputs[0][i][t] = x;
        sum += kWeights[i] * x;
      }
      outputs[0][0][t] = static_cast<float>(sum);
      // Output 2 is in its top tenth only when input 4 is high.
      outputs[0][1][t] = (inputs[0][3][t] > 0.88F ? 10.0F : 0.0F) + 0.1F * inputs[0][3][t];
    }
    runSimulations(outputs, inputs);
    stored_ = {outputs[0], inputs[0]};
    lists_.OutputCount = 2;
    lists_.InputCount = kInputs;
    lists_.outputs.resize(3);
    lists_.inputs.resize(kInputs + 1);
    for (int o = 1; o <= 2; ++o) {
      lists_.outputs[o].Name = "Out" + std::to_string(o);
      lists_.outputs[o].Cell = "C" + std::to_string(o);
      lists_.outputs[o].ScenarioText = {"", ">75%", "<25%", ">90%"};
    }
    for (int i = 1; i <= kInputs; ++i) {
      lists_.inputs[i].Name = "In" + std::to_string(i);
      lists_.inputs[i].Cell = "A" + std::to_string(i);
      lists_.inputs[i].FunctionText = "VexaNormal(0,1)";
    }
  }

  int32_t inputsUsed() override { return ENGINE_EXPORT(VXK4_SensitivitiesGetNumInputsUsed)(handle_, -1); }
  int16_t stepwiseRegression(int32_t simulation, int32_t output, int32_t count, int32_t* order, double* coefficients,
                             double* rSquared) override {
    return ENGINE_EXPORT(VXK4_StepwiseRegression2)(handle_, simulation, output, count, order, nullptr, coefficients,
                                                   rSquared);
  }
  int16_t rankCorrelations(int32_t simulation, int32_t output, int32_t count, const int32_t* inputs,
                           double* coefficients) override {
    return ENGINE_EXPORT(VXK4_CalcInputOrOutputToInputsCorrCoeffs)(handle_, 1, static_cast<int16_t>(simulation),
                                                                   static_cast<int16_t>(output), count, inputs,
                                                                   coefficients);
  }
  bool outputValueAt(int32_t simulation, int32_t output, double probability, double& value) override {
    return ENGINE_EXPORT(VXK4_CalcInputOrOutputTarget)(handle_, 1, simulation, output, 1, probability, &value) == 0;
  }
  int16_t findSignificance(int32_t simulation, int32_t output, int32_t k, const double* lows, const double* highs,
                           double* distances, double* medians, double* percentiles) override {
    return ENGINE_EXPORT(VXK4_FindSignif)(handle_, simulation, output, k, lows, highs, distances, medians,
                                          percentiles);
  }

  // Spearman's coefficient of two of the stored series (no ties among these continuous values).
  static double RankCorrelation(const std::vector<float>& a, const std::vector<float>& b) {
    const auto ranks = [](const std::vector<float>& x) {
      std::vector<std::size_t> order(x.size());
      for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
      std::sort(order.begin(), order.end(), [&](std::size_t i, std::size_t j) { return x[i] < x[j]; });
      std::vector<double> rank(x.size());
      for (std::size_t k = 0; k < order.size(); ++k) rank[order[k]] = static_cast<double>(k);
      return rank;
    };
    const std::vector<double> ra = ranks(a), rb = ranks(b);
    const double n = static_cast<double>(a.size()), mean = (n - 1) / 2;
    double sab = 0, saa = 0;
    for (std::size_t i = 0; i < ra.size(); ++i) {
      sab += (ra[i] - mean) * (rb[i] - mean);
      saa += (ra[i] - mean) * (ra[i] - mean);
    }
    return sab / saa;
  }

  NumberTexts texts_;
  ResultLists lists_;
  std::pair<std::vector<std::vector<float>>, std::vector<std::vector<float>>> stored_;  // outputs, inputs
};

TEST_F(AnalysisOverStoredRunTest, TheRankingFollowsTheWeightsWithTheAnalyticCoefficients) {
  SensitivityAnalysis analysis(texts_);
  analysis.CalcSensitivities(lists_, *this, AnalysisShape{}, false);
  ASSERT_TRUE(analysis.ShowSensitivityRanking(lists_, 0, AnalysisShape{}, false));
  const TextGrid& grid = analysis.grid;
  ASSERT_EQ(grid.maxRows(), kInputs + 1);
  ASSERT_EQ(grid.maxCols(), 2 * 2 + 4);
  // Standardised coefficient of a unit-variance input: its weight over the output's standard deviation;
  // rank correlation of a bivariate normal pair with correlation r: (6 / pi) asin(r / 2).
  double variance = kNoise * kNoise;
  for (double w : kWeights) variance += w * w;
  const int expectedOrder[kInputs] = {1, 2, 3, 4};
  for (int row = 1; row <= kInputs; ++row) {
    const int input = expectedOrder[row - 1];
    SCOPED_TRACE("row " + std::to_string(row));
    EXPECT_EQ(grid.text(grid.maxCols(), row), std::to_string(input));
    EXPECT_EQ(grid.text(2, row), "In" + std::to_string(input));
    const double b = kWeights[input - 1] / std::sqrt(variance);
    const double rank = 6 / std::numbers::pi * std::asin(b / 2);
    // Within sampling error of the analytic values (4 standard errors), and the sample's own coefficient
    // to the grid's 3 decimals.
    EXPECT_NEAR(analysis.cellValue(grid.text(4, row)), b, 0.03);
    EXPECT_NEAR(analysis.cellValue(grid.text(5, row)), rank, 4 / std::sqrt(double(kSensitivityIterations)));
    EXPECT_NEAR(analysis.cellValue(grid.text(5, row)),
                RankCorrelation(stored_.first[0], stored_.second[static_cast<std::size_t>(input - 1)]), 0.0005);
  }
  EXPECT_EQ(grid.text(2, kInputs + 1), "R-Squared=");
  EXPECT_NEAR(analysis.cellValue(grid.text(4, kInputs + 1)), 1 - kNoise * kNoise / variance, 0.02);
  // The tornado data: the first rank last, signed parts.
  EXPECT_TRUE(analysis.sensSignificant);
  ASSERT_EQ(analysis.tornadoBars.size(), std::size_t{kInputs + 1});
  EXPECT_EQ(analysis.tornadoBars[kInputs].inputIndex, 1);
  EXPECT_GT(analysis.tornadoBars[kInputs].positivePart, 0.7F);
  EXPECT_EQ(analysis.tornadoBars[kInputs - 1].inputIndex, 2);
  EXPECT_LT(analysis.tornadoBars[kInputs - 1].negativePart, -0.4F);
  EXPECT_EQ(analysis.tornadoBars[kInputs - 1].positivePart, 0.0F);
  EXPECT_EQ(analysis.rankedInputs[kInputs], 1);
}

TEST_F(AnalysisOverStoredRunTest, TheTopTenthScenarioNamesTheInputThatDrivesIt) {
  ScenarioAnalysis analysis(texts_);
  analysis.CalcScenarios(lists_, *this, AnalysisShape{});
  const TextGrid& grid = analysis.grid;
  ASSERT_EQ(grid.maxCols(), 9 * 2 + 2);
  ASSERT_EQ(grid.maxRows(), kInputs + 1);
  // Output 2's third scenario (">90%"): columns 9 + 9, 10 + 9, 11 + 9.
  const int32_t actual = 9 + 3 * 3, percentile = actual + 1, ratio = actual + 2;
  EXPECT_EQ(grid.text(actual, 1), ">90%");
  EXPECT_EQ(grid.text(percentile, 0), "C2 / Out2\nPercentile");
  for (int input = 1; input <= 3; ++input)
    EXPECT_EQ(grid.text(percentile, input + 1), kNotSignificant) << "input " << input;
  const std::string& driver = grid.text(percentile, kInputs + 1);
  ASSERT_NE(driver, kNotSignificant);
  EXPECT_NEAR(texts_.textToDouble(driver.substr(0, driver.size() - 1)), 95, 1.5);
  EXPECT_EQ(grid.text(ratio, kInputs + 1).front(), '+');
  EXPECT_NEAR(texts_.textToDouble(grid.text(actual, kInputs + 1)), 0.95, 0.015);
}

}  // namespace
}  // namespace vxkrslts
