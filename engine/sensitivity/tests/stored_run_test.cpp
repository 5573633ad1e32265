// The sensitivity exports on a run through the loaded engine whose output depends on its inputs as
// output = input 0 + 0.5 input 1 (with two error values), against the computations on the same values.
#include <cmath>

#include "export_forms.h"
#include "series_table.h"
#include "stats/result_filters.h"
#include "stored_run.h"
#include "vxk/sensitivity.h"
#include "vxk/series_statistics.h"

namespace vxk::testing {
namespace {

using sensitivity::testing::SeriesTable;

constexpr int32_t kIterations = 60;
// Used both as the exports' simulation argument and as the index into known_'s per-simulation
// values, so the two sides of each comparison mean the same simulation.
constexpr int32_t kSim = 1;

// The constructor runs the known values through the engine and points table_ at one simulation of
// the same values. Each test then calls an export on handle_ and the matching computation on
// table_, and compares the two.
class SensitivityOnARunTest : public StoredRunTest {
 protected:
  SensitivityOnARunTest() : known_(knownValues(2, kIterations)) {
    runSimulations(known_.outputs, known_.inputs);
    table_.inputs = known_.inputs[kSim];
    table_.outputs = known_.outputs[kSim];
    table_.iterations = kIterations;
  }

  KnownValues known_;
  SeriesTable table_;
};

TEST_F(SensitivityOnARunTest, RankCorrelationFindsTheInputTheOutputFollows) {
  const int32_t inputs[] = {0, 1};
  double coefficients[2], expected[2];
  ASSERT_EQ(sensitivity::calcInputOrOutputToInputsCorrCoeffs(table_, 1, 0, 2, inputs, expected), 0);
  ASSERT_EQ(ENGINE_EXPORT(VXK4_CalcInputOrOutputToInputsCorrCoeffs)(handle_, 1, kSim, 0, 2, inputs, coefficients), 0);
  // Exact equality on doubles is meant: the export has to feed the same stored values through the
  // same arithmetic, so even a rounding on the way through the results store would show here.
  EXPECT_EQ(coefficients[0], expected[0]);
  EXPECT_EQ(coefficients[1], expected[1]);
  EXPECT_GT(coefficients[0], 0.8);
  EXPECT_GT(coefficients[0], coefficients[1]);

  SampleResultArray expectedRecord;
  sensitivity::calcSampleOutputCorr(table_, 0, 0, 1, expectedRecord);
  ExpectSameResult(ENGINE_EXPORT(VXK_CalcSampleOutputCorr)(handle_, kSim, 0, 0, 1), expectedRecord);
  // A negative index names an input as -1 - index: -1 is input 0 here, and -2 is input 1 in the
  // filter test below.
  sensitivity::calcSampleOutputCorr(table_, -1, 0, 1, expectedRecord);  // input 0 against the inputs
  ExpectSameResult(ENGINE_EXPORT(VXK_CalcSampleOutputCorr)(handle_, kSim, -1, 0, 1), expectedRecord);
  EXPECT_EQ(Element(ENGINE_EXPORT(VXK_CalcSampleOutputCorr)(handle_, kSim, 0, 0, 2), 0), 9);  // no input 2
}

TEST_F(SensitivityOnARunTest, StepwiseRegressionRecoversTheCoefficients) {
  int32_t inputs[2];
  double coefficients[3], standardised[2], rSquared = 0;
  // With -1 where a count of inputs would go, no list is given: the call itself fills `inputs`,
  // which is uninitialised until then. `coefficients` needs one slot more than the inputs, because
  // the intercept comes last.
  ASSERT_EQ(
      ENGINE_EXPORT(VXK4_StepwiseRegression2)(handle_, kSim, 0, -1, inputs, coefficients, standardised, &rSquared), 0);
  int32_t expectedInputs[2];
  double expectedCoefficients[3], expectedStandardised[2], expectedRSquared = 0;
  ASSERT_EQ(sensitivity::stepwiseRegression2(table_, 2, 0, -1, expectedInputs, expectedCoefficients,
                                             expectedStandardised, &expectedRSquared),
            0);
  EXPECT_EQ(inputs[0], 0);
  EXPECT_EQ(inputs[1], 1);
  // Near, not exact: the two error iterations leave the output's sums only (pairwise).
  EXPECT_NEAR(coefficients[0], 1.0, 0.01);
  EXPECT_NEAR(coefficients[1], 0.5, 0.01);
  EXPECT_NEAR(coefficients[2], 0.0, 0.1);  // intercept
  EXPECT_GT(rSquared, 0.99);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(coefficients[i], expectedCoefficients[i]);
  EXPECT_EQ(rSquared, expectedRSquared);

  double given[2], givenRSquared = 0;
  const int32_t reversed[] = {1, 0};
  ASSERT_EQ(ENGINE_EXPORT(VXK4_StepwiseRegression)(handle_, kSim, 0, 2, reversed, given, &givenRSquared), 0);
  // This form returns the standardised coefficients in the order of the list passed in. The list
  // is {1, 0}, so given[0] belongs to input 1 and must equal standardised[1].
  EXPECT_EQ(given[0], standardised[1]);
  EXPECT_EQ(given[1], standardised[0]);
  const int16_t narrow[] = {1, 0};
  double narrowGiven[2], narrowRSquared = 0;
  // The older export takes 16-bit input numbers but still returns doubles, so its results are
  // compared without a tolerance.
  ASSERT_EQ(ENGINE_EXPORT(VXK_StepwiseRegression)(handle_, kSim, 0, 2, narrow, narrowGiven, &narrowRSquared), 0);
  EXPECT_EQ(narrowGiven[0], given[0]);
  EXPECT_EQ(narrowRSquared, givenRSquared);
}

TEST_F(SensitivityOnARunTest, SignificanceOfTheInputsInTheHighScenario) {
  const double lows[] = {-100, 15}, highs[] = {100, 100};
  // Two inputs times two ranges make four results, laid out input by input: input 0 with ranges 0
  // and 1, then input 1 with the same two. Index 1 is therefore input 0 in the range 15 to 100.
  double significance[4], medians[4], percentiles[4];
  double expectedSignificance[4], expectedMedians[4], expectedPercentiles[4];
  ASSERT_EQ(ENGINE_EXPORT(VXK4_FindSignif)(handle_, kSim, 0, 2, lows, highs, significance, medians, percentiles), 0);
  ASSERT_EQ(sensitivity::findSignif(table_, 2, int32_t{0}, 2, lows, highs, expectedSignificance, expectedMedians,
                                    expectedPercentiles),
            0);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(significance[i], expectedSignificance[i]);
    EXPECT_EQ(medians[i], expectedMedians[i]);
    EXPECT_EQ(percentiles[i], expectedPercentiles[i]);
  }
  EXPECT_GT(significance[1], 0.5);  // input 0 runs high when the output does

  const float narrowLows[] = {-100, 15}, narrowHighs[] = {100, 100};
  float narrowSignificance[4], narrowMedians[4], narrowPercentiles[4];
  ASSERT_EQ(ENGINE_EXPORT(VXK_FindSignif)(handle_, kSim, 0, 2, narrowLows, narrowHighs, narrowSignificance,
                                          narrowMedians, narrowPercentiles),
            0);
  // The bounds -100, 15 and 100 are exact in float, so both exports work on the same ranges, and
  // the narrow result must be the double one rounded once to float.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(narrowSignificance[i], static_cast<float>(significance[i]));
}

TEST_F(SensitivityOnARunTest, OnlyTheIterationFilterReachesTheSensitivities) {
  const int32_t inputs[] = {0, 1};
  double unfiltered[2], coefficients[2];
  ASSERT_EQ(ENGINE_EXPORT(VXK4_CalcInputOrOutputToInputsCorrCoeffs)(handle_, 1, kSim, 0, 2, inputs, unfiltered), 0);
  ASSERT_EQ(ENGINE_EXPORT(VXK4_SetFilter)(handle_, kSim, 0, 0, 9.0, 13.0, 1), 0);
  ENGINE_EXPORT(VXK4_EnableFilters)(handle_, 1);
  ASSERT_EQ(ENGINE_EXPORT(VXK4_CalcInputOrOutputToInputsCorrCoeffs)(handle_, 1, kSim, 0, 2, inputs, coefficients), 0);
  EXPECT_EQ(coefficients[0], unfiltered[0]);  // range filters are not applied here

  // The iterations where input 1 lies within [8, 12].
  ASSERT_EQ(ENGINE_EXPORT(VXK4_SetFilter)(handle_, kSim, -2, 2, 8.0, 12.0, 1), 0);
  ENGINE_EXPORT(VXK4_EnableFilters)(handle_, 2);
  std::vector<uint8_t> bitmap(stats::iterationFilterBytes(kIterations));
  // The bitmap has to be built before the loops below, because they filter the series in place and
  // inputs[1], its source, is among them. Both inputs and outputs get the same bitmap, so an
  // iteration is dropped from all series together.
  stats::buildIterationFilter(table_.inputs[1], 2, 8.0, 12.0, bitmap);
  for (auto& series : table_.inputs) stats::applyFilters(2, {}, bitmap, kSim, 0, 0, 0, series);
  for (auto& series : table_.outputs) stats::applyFilters(2, {}, bitmap, kSim, 1, 0, 0, series);
  double expected[2];
  ASSERT_EQ(sensitivity::calcInputOrOutputToInputsCorrCoeffs(table_, 1, 0, 2, inputs, expected), 0);
  ASSERT_EQ(ENGINE_EXPORT(VXK4_CalcInputOrOutputToInputsCorrCoeffs)(handle_, 1, kSim, 0, 2, inputs, coefficients), 0);
  EXPECT_EQ(coefficients[0], expected[0]);
  EXPECT_EQ(coefficients[1], expected[1]);
  // Guards the two comparisons above: without a changed coefficient they would also hold if the
  // filter had no effect on either side.
  EXPECT_NE(coefficients[0], unfiltered[0]);
}

}  // namespace
}  // namespace vxk::testing
