// Stepwise regression against an ordinary least-squares reference, the narrowing and ordering of the
// regression sensitivity, and the number of inputs it uses.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numeric>
#include <vector>

#include <vexa/win/ini.h>
#include <vexa/win/testing.h>

#include "export_forms.h"
#include "regression_ranking.h"
#include "sensitivity/rank_correlation.h"
#include "sensitivity/stepwise_regression.h"
#include "series_table.h"

namespace vxk::sensitivity::testing {
namespace {

// The ordinary least-squares model of the fixture: the inputs that belong in it, their standardised
// and plain coefficients, the intercept and R squared.
struct Reference {
  SeriesTable table;
  std::map<int, double> betas;
  std::map<int, double> coefficients;
  double intercept = 0;
  double rSquared = 0;
};

Reference loadReference() {
  const auto lines = readFixture("regression_reference.csv");
  Reference reference;
  reference.table = seriesOf(lines);
  for (const auto& line : lines) {
    if (line.tag == "beta") reference.betas[std::stoi(line.fields[0])] = std::stod(line.fields[1]);
    if (line.tag == "coefficient") reference.coefficients[std::stoi(line.fields[0])] = std::stod(line.fields[1]);
    if (line.tag == "intercept") reference.intercept = std::stod(line.fields[0]);
    if (line.tag == "rsquared") reference.rSquared = std::stod(line.fields[0]);
  }
  return reference;
}

struct Regression {
  std::int16_t status;
  std::vector<double> standardised;
  std::vector<double> coefficients;  // intercept last
  double rSquared;
};

Regression regress(const SeriesTable& table, std::span<const std::int32_t> inputs) {
  Regression r{0, std::vector<double>(inputs.size(), -9), std::vector<double>(inputs.size() + 1, -9), -9};
  r.status = stepwiseRegression(table, 0, inputs, {r.standardised, r.coefficients, &r.rSquared});
  return r;
}

void expectReferenceModel(const Reference& reference, std::span<const std::int32_t> inputs, const Regression& r) {
  ASSERT_EQ(r.status, 0);
  double intercept = r.coefficients.back();
  for (std::size_t k = 0; k < inputs.size(); ++k) {
    const auto beta = reference.betas.find(inputs[k]);
    if (beta == reference.betas.end()) {
      EXPECT_EQ(r.standardised[k], 0.0) << "input " << inputs[k] << " should stay out";
      EXPECT_EQ(r.coefficients[k], 0.0);
      continue;
    }
    EXPECT_NEAR(r.standardised[k], beta->second, 1e-6) << "input " << inputs[k];
    EXPECT_NEAR(r.coefficients[k], reference.coefficients.at(inputs[k]), 1e-5) << "input " << inputs[k];
  }
  EXPECT_NEAR(intercept, reference.intercept, 1e-5);
  EXPECT_NEAR(r.rSquared, reference.rSquared, 1e-6);
}

TEST(StepwiseRegression, ChoosesTheLeastSquaresModelAndItsCoefficients) {
  const Reference reference = loadReference();
  ASSERT_EQ(reference.table.inputs.size(), 6u);
  const std::vector<std::int32_t> inputs = {5, 4, 3, 2, 1, 0};
  expectReferenceModel(reference, inputs, regress(reference.table, inputs));
}

// An input without any value and filtered output values are left out of the sums; the model of the
// other inputs and iterations is unchanged.
TEST(StepwiseRegression, LeavesErrorAndFilteredValuesOutOfTheSums) {
  Reference reference = loadReference();
  const std::vector<std::int32_t> inputs = {0, 1, 2, 3, 4, 5, 6};
  reference.table.inputs.push_back(std::vector<float>(reference.table.inputs[0].size(), kErrorFloat));
  expectReferenceModel(reference, inputs, regress(reference.table, inputs));

  // Filtered values of the output count as error values (as minus infinity they would spoil every sum).
  SeriesTable withErrors = reference.table, withFiltered = reference.table;
  for (const std::size_t i : {3u, 50u, 51u, 200u}) {
    withErrors.outputs[0][i] = kErrorFloat;
    withFiltered.outputs[0][i] = kFilteredFloat;
  }
  const Regression e = regress(withErrors, inputs), f = regress(withFiltered, inputs);
  ASSERT_EQ(f.status, 0);
  EXPECT_EQ(f.standardised, e.standardised);
  EXPECT_EQ(f.coefficients, e.coefficients);
  EXPECT_EQ(f.rSquared, e.rSquared);
  EXPECT_TRUE(std::isfinite(f.rSquared));
  EXPECT_NEAR(f.standardised[0], reference.betas.at(0), 0.01);
}

TEST(StepwiseRegression, NoInputPassingTheEntryTestGivesAnEmptyModel) {
  SeriesTable table;
  table.iterations = 40;
  table.inputs.resize(2);
  table.outputs.resize(1);
  for (int i = 0; i < 40; ++i) {
    table.inputs[0].push_back(i % 2 ? 1.0f : -1.0f);
    table.inputs[1].push_back(i % 4 < 2 ? 1.0f : -1.0f);
    table.outputs[0].push_back(i % 8 < 4 ? 5.0f : 3.0f);
  }
  const std::vector<std::int32_t> inputs = {0, 1};
  const Regression r = regress(table, inputs);
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.standardised, (std::vector<double>{0, 0}));
  EXPECT_EQ(r.coefficients, (std::vector<double>{0, 0, 4}));
  EXPECT_EQ(r.rSquared, 0.0);
}

// Once the output is explained, every remaining input enters, a constant one too; it has no spread to
// scale its coefficient by and keeps the coefficient 0 (not 0 / 0).
TEST(StepwiseRegression, AnExplainedOutputLetsTheRestEnterWithoutSpoilingTheCoefficients) {
  SeriesTable table;
  table.iterations = 50;
  table.inputs.resize(2);
  table.outputs.resize(1);
  for (int i = 0; i < 50; ++i) {
    const float x = static_cast<float>((i * 7) % 50);
    table.inputs[0].push_back(x);
    table.inputs[1].push_back(3);
    table.outputs[0].push_back(2 * x + 1);
  }
  const std::vector<std::int32_t> inputs = {0, 1};
  const Regression r = regress(table, inputs);
  ASSERT_EQ(r.status, 0);
  EXPECT_NEAR(r.standardised[0], 1.0, 1e-6);
  EXPECT_EQ(r.standardised[1], 0.0);
  EXPECT_NEAR(r.coefficients[0], 2.0, 1e-5);
  EXPECT_EQ(r.coefficients[1], 0.0);
  EXPECT_NEAR(r.coefficients[2], 1.0, 1e-4);
  EXPECT_NEAR(r.rSquared, 1.0, 1e-6);
}

TEST(StepwiseRegression, RefusesMoreInputsThanItsWorkMemoryAllows) {
  // The work block (16 q^2 + 16 (p + 1) + 10 p bytes, q = 2 p + 1) must stay below 2^31 bytes.
  auto blockBytes = [](std::uint64_t p) { return 16 * (2 * p + 1) * (2 * p + 1) + 16 * (p + 1) + 10 * p; };
  EXPECT_LT(blockBytes(kMostRegressionInputs), 1ull << 31);
  EXPECT_GE(blockBytes(kMostRegressionInputs + 1), 1ull << 31);

  SeriesTable table;
  table.iterations = 2;
  table.outputs = {{1, 2}};
  table.inputs = {{1, 2}};
  const std::vector<std::int32_t> inputs(kMostRegressionInputs + 1, 0);
  double rSquared = -9;
  EXPECT_EQ(stepwiseRegression(table, 0, inputs, {{}, {}, &rSquared}), 12);
  EXPECT_EQ(table.reads, 0);
  EXPECT_EQ(rSquared, -9);
}

TEST(StepwiseRegression, ReadFailuresAndBadArgumentsReturnTheirStatus) {
  const Reference reference = loadReference();
  const std::vector<std::int32_t> missing = {0, 9};
  EXPECT_EQ(regress(reference.table, missing).status, kReadError);
  double rSquared = 0;
  EXPECT_EQ(stepwiseRegression(reference.table, std::int32_t{0}, -1, nullptr, nullptr, &rSquared), 1);
  EXPECT_EQ(stepwiseRegression(reference.table, std::int32_t{0}, 2, nullptr, nullptr, &rSquared), 1);
}

// The older 16-bit form widens its arguments; the newer form skips the results it is not given.
TEST(StepwiseRegression, SixteenBitFormGivesTheSameModel) {
  const Reference reference = loadReference();
  const std::vector<std::int16_t> narrow = {2, 1, 0};
  const std::vector<std::int32_t> wide = {2, 1, 0};
  std::vector<double> a(3), b(3);
  double ra = 0, rb = 0;
  ASSERT_EQ(stepwiseRegression(reference.table, std::int16_t{0}, std::int16_t{3}, narrow.data(), a.data(), &ra), 0);
  ASSERT_EQ(stepwiseRegression(reference.table, std::int32_t{0}, 3, wide.data(), b.data(), &rb), 0);
  EXPECT_EQ(a, b);
  EXPECT_EQ(ra, rb);
  EXPECT_NEAR(a[0], reference.betas.at(2), 0.05);
}

class RegressionSensitivity : public ::testing::Test {
 protected:
  vexa::win::testing::TestEnvironment env_;
};

TEST_F(RegressionSensitivity, NarrowsToTheMostRankCorrelatedInputsAndOrdersByStandardisedCoefficient) {
  const Reference reference = loadReference();
  const std::int32_t saved = 6;

  // All six (the default limit of 200 is above the six kept inputs): the model's three first, by size.
  std::vector<std::int32_t> inputs(6, -1);
  std::vector<double> standardised(6), coefficients(7);
  double rSquared = 0;
  ASSERT_EQ(stepwiseRegression2(reference.table, saved, 0, -1, inputs.data(), coefficients.data(), standardised.data(),
                                &rSquared),
            0);
  EXPECT_EQ(inputs, (std::vector<std::int32_t>{0, 2, 4, 1, 3, 5}));
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_NEAR(standardised[k], reference.betas.at(inputs[k]), 1e-6);
    EXPECT_NEAR(coefficients[k], reference.coefficients.at(inputs[k]), 1e-5);
  }
  EXPECT_EQ(standardised[3], 0.0);
  EXPECT_NEAR(coefficients[6], reference.intercept, 1e-5);
  EXPECT_NEAR(rSquared, reference.rSquared, 1e-6);

  // Two inputs: the two largest absolute rank correlations, ordered by their standardised coefficients.
  std::vector<double> correlations(6);
  ASSERT_EQ(calcCorrelationCoefficients(reference.table, SeriesKind::output, 0,
                                        std::vector<std::int32_t>{0, 1, 2, 3, 4, 5}, correlations),
            0);
  std::vector<std::int32_t> byCorrelation = {0, 1, 2, 3, 4, 5};
  std::stable_sort(byCorrelation.begin(), byCorrelation.end(),
                   [&](int a, int b) { return std::abs(correlations[a]) > std::abs(correlations[b]); });
  std::vector<std::int32_t> two(2);
  std::vector<double> twoStandardised(2);
  ASSERT_EQ(stepwiseRegression2(reference.table, saved, 0, 2, two.data(), nullptr, twoStandardised.data(), nullptr), 0);
  std::sort(byCorrelation.begin(), byCorrelation.begin() + 2);
  std::vector<std::int32_t> chosen = two;
  std::sort(chosen.begin(), chosen.end());
  EXPECT_EQ(chosen, std::vector<std::int32_t>(byCorrelation.begin(), byCorrelation.begin() + 2));
  EXPECT_GE(std::abs(twoStandardised[0]), std::abs(twoStandardised[1]));
}

TEST_F(RegressionSensitivity, EqualCorrelationsKeepTheLowerInputFirst) {
  SeriesTable table;
  table.iterations = 5;
  table.outputs = {{1, 2, 3, 4, 5}};
  table.inputs = {{1, 1, 1, 1, 1}, {5, 4, 3, 2, 1}, {1, 2, 3, 4, 5}, {2, 1, 3, 5, 4}};
  std::vector<std::int32_t> inputs(4);
  ASSERT_EQ(stepwiseRegression2(table, 4, 0, -1, inputs.data(), nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(inputs, (std::vector<std::int32_t>{1, 2, 3, 0}));
  // Nothing asked beyond the list: the output and each input are read once, no regression runs.
  EXPECT_EQ(table.reads, 5);
  table.reads = 0;
  EXPECT_EQ(stepwiseRegression2(table, 4, 0, -1, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(table.reads, 0);
}

TEST_F(RegressionSensitivity, InputsUsedFollowMaxOrTheIniLimit) {
  struct Case {
    const char* setting;  // null: no MaxRegressionVars
    std::int32_t max;
    std::int32_t saved;
    std::int32_t used;
  };
  const std::vector<Case> cases = {
      {nullptr, -1, 500, 200}, {nullptr, -1, 7, 7}, {nullptr, 5, 3, 3},  {nullptr, 4, 300, 4},
      {"12", -1, 300, 12},     {"-3", -1, 10, 0},   {"12", 20, 300, 20},
  };
  for (const auto& c : cases) {
    if (c.setting) vexa::win::writeProfileString("VEXA DEFAULTS", "maxregressionvars", c.setting, env_.kestraIni());
    EXPECT_EQ(sensitivitiesGetNumInputsUsed(c.max, c.saved), c.used)
        << (c.setting ? c.setting : "none") << " " << c.max;
  }
}

}  // namespace
}  // namespace vxk::sensitivity::testing
