// Every family's estimate on seeded samples against reference values made with R, and the paths the
// estimators take on bad or awkward data.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "families.h"
#include "fit_test_support.h"

namespace tailrix {
namespace {

using testing::FitTest;
using testing::ReadFixture;
using testing::RelativelyNear;
using testing::SplitNumbers;

class FitEstimateTest : public FitTest {};

TEST_F(FitEstimateTest, EstimatesAgreeWithTheReferenceFits) {
  for (const auto& row : ReadFixture("fit_estimates.tsv")) {
    SCOPED_TRACE(row[0]);
    const int32_t id = std::stoi(row[1]);
    std::vector<double> values = SplitNumbers(row[4], ',');
    int32_t input = row[3] == "1" ? Counted(values) : Sample(values);
    if (row[2] != "-") {
      std::vector<double> bounds = SplitNumbers(row[2], ';');
      ASSERT_EQ(InputSetBounds(input, Fixed, bounds[0], bounds.size() > 1 ? Fixed : Unsure, bounds.back()), 0);
    }
    int16_t code = -1;
    int32_t result = Fit(input, id, &code);
    ASSERT_EQ(code, 0);
    EXPECT_EQ(ResultIsValid(result), 1);
    std::vector<double> expected = SplitNumbers(row[6], ';');
    std::vector<double> actual = Arguments(result);
    const double tolerance = std::stod(row[8]);
    for (std::size_t i = 0; i < expected.size(); ++i)
      EXPECT_TRUE(RelativelyNear(actual[i], expected[i], tolerance)) << i;
    EXPECT_TRUE(RelativelyNear(DistGetShiftFactor(result), std::stod(row[7]), tolerance));
  }
}

// Seeded samples of 200 and 2,000 points (lognormal, gamma, Weibull, exponential, normal and a gamma of
// shape below 1): each fit reaches the largest proper log-likelihood of its family with the same bounds,
// found by SciPy (a lower bound of 0 fixed where the case gives one, else estimated), or is refused where
// SciPy finds the likelihood rising to the beta shapes' limit. A beta with both ends free on normal samples
// reaches SciPy's largest maximum within that limit, or is refused where every maximum lies on it.
std::map<std::string, std::vector<double>> SeededSamples() {
  std::map<std::string, std::vector<double>> samples;
  for (const auto& row : ReadFixture("fit_maxima_samples.tsv")) samples[row[0]] = SplitNumbers(row[1], ',');
  return samples;
}

TEST_F(FitEstimateTest, FitsReachTheLargestLikelihood) {
  auto samples = SeededSamples();
  for (const auto& row : ReadFixture("fit_maxima.tsv")) {
    SCOPED_TRACE(row[0]);
    ASSERT_EQ(samples.count(row[1]), 1u);
    int32_t input = Sample(samples[row[1]]);
    if (row[3] != "-") {
      ASSERT_EQ(InputSetBounds(input, Fixed, std::stod(row[3]), Unsure, 0), 0);
    }
    int16_t code = -1;
    int32_t result = Fit(input, std::stoi(row[2]), &code);
    // Where the likelihood rises to the beta shapes' limit there is no maximum to reach: the fit is refused.
    if (row[4] == "refused") {
      EXPECT_EQ(code, TAILRIX_CONVERGENCE_FAILED);
      continue;
    }
    EXPECT_EQ(code, 0);
    if (code != 0) continue;
    const double reference = std::stod(row[4]), logL = FitCalcLogL(input, result);
    EXPECT_TRUE(std::isfinite(logL) && logL != PlusInfinityValue && logL >= reference - 0.01)
        << "log-likelihood " << logL << ", the family's largest " << reference;
  }
}

// On exponential samples a beta with both ends estimated has no proper maximum: its likelihood grows
// without bound as the minimum nears the data minimum with a first shape below 1. Such a fit, of infinite
// likelihood, would stand above every proper one; the estimate fails instead.
TEST_F(FitEstimateTest, BetaWithoutAProperMaximumFails) {
  auto samples = SeededSamples();
  for (const char* name : {"expon200", "expon2000"}) {
    SCOPED_TRACE(name);
    int32_t input = Sample(samples[name]);
    int16_t code = 0;
    int32_t result = Fit(input, 2, &code);
    EXPECT_EQ(code, TAILRIX_CONVERGENCE_FAILED);
    EXPECT_EQ(ResultIsValid(result), 0);
  }
}

// Samples of 500 from a shifted Gamma(2, 3) + 5 with low skewness: the search from the moment shift ran
// off on many of them; every one must fit, below the data minimum, at least as well as the true values.
TEST_F(FitEstimateTest, ShiftedGammaFitsOrdinarySamples) {
  int32_t truth = Distribution(13, {2, 3}, 5);
  std::vector<double> values(500);
  for (int32_t seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE(seed);
    int32_t count = 0;
    ASSERT_EQ(DistGenerate(truth, 0, 0, 500, seed, values.data(), &count), 0);
    int32_t input = Sample(values);
    int16_t code = -1;
    int32_t result = Fit(input, 13, &code);
    ASSERT_EQ(code, 0);
    double minimum = 0, maximum = 0;
    InputGetDataRange(input, &minimum, &maximum);
    EXPECT_LT(DistGetShiftFactor(result), minimum);
    EXPECT_LT(Arguments(result)[0], 50);
    EXPECT_GE(FitCalcLogL(input, result), FitCalcLogL(input, truth));
  }
}

TEST_F(FitEstimateTest, ShiftedExponentialKeepsTheLikelihoodScale) {
  // The scale is mean - min (the whole-number quotient N div (N - 1) is 1), the shift min - scale/N.
  int32_t input = Sample({1, 2, 3, 4, 5, 5, 6, 7, 8, 9});
  int32_t result = Fit(input, 11);
  EXPECT_DOUBLE_EQ(Arguments(result)[0], 4.0);
  EXPECT_DOUBLE_EQ(DistGetShiftFactor(result), 0.6);
  EXPECT_EQ(Record(result).estimationKind, 3);
}

TEST_F(FitEstimateTest, BinomialSearchEndsWhenTheMeanIsBelowOne) {
  // Mean 0.3, variance 0.21: the formula's upper start lies at the data maximum, and the likelihood
  // still rises there.
  std::vector<double> observations(70, 0.0);
  observations.resize(100, 1.0);
  int32_t input = Counted(observations);
  int16_t code = -1;
  int32_t result = Fit(input, 4, &code);
  ASSERT_EQ(code, 0);
  EXPECT_EQ(Arguments(result)[0], 1.0);
  EXPECT_DOUBLE_EQ(Arguments(result)[1], 0.3);
}

TEST_F(FitEstimateTest, BinomialSearchEndsWhereItsUpperStartIsBelowTheMaximum) {
  // Statistics whose formula puts the upper start (2) below the data maximum (3): the search must still
  // close instead of chasing a lower end that has passed the upper one.
  InputDataSet set;
  InitInputDataSet(set);
  set.discrete = 1;
  set.values = {0, 1, 3};
  set.counts = {6, 3, 1};
  set.numPoints = 3;
  set.numSamples = 10;
  set.dataMin = 0;
  set.dataMax = 3;
  set.mean = 0.5;
  set.variance = 0.1;
  FitResultRecord result;
  result.Init(4, 1.0);
  ASSERT_EQ(BinomialFitSample(set, result), 0);
  EXPECT_GE(result.distribution.arguments[0], 3);
}

TEST_F(FitEstimateTest, WeibullWithLowShapeAndFixedShift) {
  // Shapes of 0.6 and less: a first Newton step from near 1/shape went below zero.
  int32_t truth = Distribution(37, {0.4, 2});
  std::vector<double> values(300);
  int32_t count = 0;
  ASSERT_EQ(DistGenerate(truth, 0, 0, 300, 11, values.data(), &count), 0);
  int32_t input = Sample(values);
  ASSERT_EQ(InputSetBounds(input, Fixed, 0, Unsure, 0), 0);
  int16_t code = -1;
  int32_t result = Fit(input, 37, &code);
  ASSERT_EQ(code, 0);
  EXPECT_NEAR(Arguments(result)[0], 0.4, 0.06);
}

TEST_F(FitEstimateTest, BadDataGivesTheEstimatorsCodes) {
  struct Case {
    const char* name;
    std::vector<double> values;
    bool discrete;
    int16_t lowerType;
    double lower;
    int32_t id;
    int16_t code;
  };
  const std::vector<Case> cases = {
      {"binomial without under-dispersion", {0, 1, 2, 3, 6, 8, 1, 5}, true, Unsure, 0, 4, TAILRIX_DEGENERATE_MLE},
      {"negbin without over-dispersion", {2, 2, 2, 3, 3, 3, 1, 1, 2, 2}, true, Unsure, 0, 24, TAILRIX_DEGENERATE_MLE},
      {"invgauss with the bound at the minimum", {1, 2, 3, 4, 5}, false, Fixed, 1, 19, TAILRIX_DEGENERATE_MLE},
      {"weibull with the bound at the minimum", {1, 2, 3, 4, 5}, false, Fixed, 1, 37, TAILRIX_DEGENERATE_MLE},
      {"lognorm with the bound at the minimum", {1, 2, 3, 4, 5}, false, Fixed, 1, 22, TAILRIX_DEGENERATE_MLE},
      {"symmetric data for a shifted gamma", {1, 2, 3, 4, 5, 6, 7}, false, Unsure, 0, 13, TAILRIX_CONVERGENCE_FAILED},
      {"symmetric data for a shifted lognorm", {1, 2, 3, 4, 5, 6, 7}, false, Unsure, 0, 22, TAILRIX_CONVERGENCE_FAILED},
      {"pearson6 without a fixed shift", {1, 2, 3, 4, 9}, false, Unsure, 0, 29, TAILRIX_CONVERGENCE_FAILED},
      {"betageneral bound on the minimum", {1, 2, 3, 4, 5}, false, Fixed, 1, 2, TAILRIX_CONVERGENCE_FAILED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t input = c.discrete ? Counted(c.values) : Sample(c.values);
    if (c.lowerType != Unsure) {
      ASSERT_EQ(InputSetBounds(input, c.lowerType, c.lower, c.id == 2 ? Fixed : Unsure, 10), 0);
    }
    int16_t code = 0;
    int32_t result = Fit(input, c.id, &code);
    EXPECT_EQ(code, c.code);
    EXPECT_NE(result, 0);
    EXPECT_EQ(ResultIsValid(result), 0);
  }
}

TEST_F(FitEstimateTest, ClosedFormsOfTheSmallCases) {
  int32_t uniform = Sample({0, 1, 2, 3, 4});
  int32_t result = Fit(uniform, 36);
  EXPECT_EQ(Arguments(result)[0], -1);
  EXPECT_EQ(Arguments(result)[1], 5);
  EXPECT_EQ(Record(result).estimationKind, 3);
  ASSERT_EQ(InputSetBounds(uniform, Fixed, -2, Fixed, 6), 0);
  result = Fit(uniform, 36);
  EXPECT_EQ(Arguments(result)[0], -2);
  EXPECT_EQ(Arguments(result)[1], 6);
  EXPECT_EQ(Record(result).estimationKind, 1);

  result = Fit(Sample({1, 1, 2, 4, 8}), 26);
  EXPECT_DOUBLE_EQ(Arguments(result)[0], 5 / (6 * std::log(2.0)));
  EXPECT_EQ(Arguments(result)[1], 1);

  result = Fit(Counted({2, 5, 5, 7, 9}), 18);
  EXPECT_EQ(Arguments(result)[0], 2);
  EXPECT_EQ(Arguments(result)[1], 9);
}

TEST_F(FitEstimateTest, TriangleFromATriangularSample) {
  int32_t truth = Distribution(34, {0, 2, 10});
  std::vector<double> values(400);
  int32_t count = 0;
  ASSERT_EQ(DistGenerate(truth, 0, 0, 400, 5, values.data(), &count), 0);
  int32_t input = Sample(values);
  int16_t code = -1;
  int32_t result = Fit(input, 34, &code);
  ASSERT_EQ(code, 0);
  double minimum = 0, maximum = 0;
  InputGetDataRange(input, &minimum, &maximum);
  std::vector<double> fitted = Arguments(result);
  EXPECT_LT(fitted[0], minimum);
  EXPECT_GT(fitted[2], maximum);
  EXPECT_NEAR(fitted[1], 2, 1.0);
  EXPECT_GE(FitCalcLogL(input, result), FitCalcLogL(input, truth));
}

TEST_F(FitEstimateTest, HypergeometricSearchKeepsItsOrder) {
  int32_t input = Counted({0, 1, 1, 2, 2, 2, 3, 1, 0, 2, 1, 2});
  int16_t code = -1;
  int32_t result = Fit(input, 17, &code);
  ASSERT_EQ(code, 0);
  std::vector<double> fitted = Arguments(result);
  EXPECT_LE(fitted[0], fitted[1]);
  EXPECT_GE(fitted[1], 3);
  EXPECT_GE(fitted[2], fitted[0] + fitted[1]);
}

}  // namespace
}  // namespace tailrix
