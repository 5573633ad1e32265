// The sampling words that describe a distribution (curve, summary, percentiles, points) and the what-if
// stepping.
#include <cmath>
#include <vector>

#include "sampling_fixture.h"

namespace vxk::testing {
namespace {

constexpr double kZ95 = 1.6448536269514722;  // standard normal value at 0.95

class SamplingModesTest : public SamplingTest {
 protected:
  const SampleResultArray* normal(int16_t input = 0) { return ENGINE_EXPORT(Normal)(handle_, input, 10, 2); }
  void setPdf(double a, double b = 0, int16_t points = 0, int16_t curveKind = 1) {
    state().pdfValue1 = a;
    state().pdfValue2 = b;
    state().pdfPointCount = points;
    state().pdfCurveKind = curveKind;
  }
};

TEST_F(SamplingModesTest, PointsOfTheDistribution) {
  struct Case {
    int16_t word;
    double at;
    std::vector<double> elements;  // status, value, x, y
  };
  const double density = 1 / (2 * std::sqrt(2 * M_PI));
  const Case cases[] = {
      {7, 10, {0, 0.5, 10, 0.5}},
      {8, 0.95, {0, 10 + 2 * kZ95, 10 + 2 * kZ95, 0.95}},
      {10, 10, {0, density, 10, density}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    setSamplingMode(c.word);
    setPdf(c.at);
    const SampleResultArray* result = normal();
    EXPECT_EQ(result->rows, 2);
    EXPECT_EQ(result->columns, 2);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(Element(result, i), c.elements[i], 1e-9);
  }
}

TEST_F(SamplingModesTest, SummaryAndPercentiles) {
  setSamplingMode(5);
  const SampleResultArray* summary = normal();
  ASSERT_EQ(summary->rows, 8);
  EXPECT_EQ(Element(summary, 0), 0);
  EXPECT_LT(Element(summary, 1), 10 - 2 * 6);  // the value at 1e-10
  EXPECT_GT(Element(summary, 2), 10 + 2 * 6);
  const double expected[] = {10, 2, 4, 0, 3};
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(Element(summary, 3 + i), expected[i], 1e-9);

  setSamplingMode(6);
  const SampleResultArray* percentiles = normal();
  ASSERT_EQ(percentiles->rows, 20);
  EXPECT_EQ(Element(percentiles, 0), 0);
  EXPECT_NEAR(Element(percentiles, 1), 10 - 2 * kZ95, 1e-9);
  EXPECT_NEAR(Element(percentiles, 10), 10, 1e-9);
  EXPECT_NEAR(Element(percentiles, 19), 10 + 2 * kZ95, 1e-9);

  // A distribution whose values fail from some probability on: the percentiles before stay.
  const SampleResultArray* broken = ENGINE_EXPORT(Normal)(handle_, 0, 10, -1);
  EXPECT_NE(Element(broken, 0), 0);
}

TEST_F(SamplingModesTest, CurvesBetweenTwoBounds) {
  setSamplingMode(4);
  // Cumulative curve (kind 1) of Uniform(0, 1) over [0, 1] with n = 1: two intervals.
  setPdf(0, 1, 1, 1);
  const SampleResultArray* curve = ENGINE_EXPORT(Uniform)(handle_, 0, 0, 1);
  ASSERT_EQ(curve->rows, 4);
  EXPECT_EQ(curve->columns, 2);
  const double cumulative[] = {0, 2, 0, 0, 0.5, 0.5, 1, 1};
  for (int i = 0; i < 8; ++i) EXPECT_NEAR(Element(curve, i), cumulative[i], 1e-12) << i;

  // Density form (kind 0): the probability of each interval; descending form (kind 2): 1 - P.
  setPdf(0, 1, 4, 0);
  curve = ENGINE_EXPORT(Uniform)(handle_, 0, 0, 1);
  ASSERT_EQ(curve->rows, 6);
  EXPECT_EQ(Element(curve, 3), 0);
  for (int i = 1; i <= 4; ++i) EXPECT_NEAR(Element(curve, 3 + 2 * i), 0.25, 1e-12);
  setPdf(0, 1, 4, 2);
  curve = ENGINE_EXPORT(Uniform)(handle_, 0, 0, 1);
  for (int i = 0; i <= 4; ++i) EXPECT_NEAR(Element(curve, 3 + 2 * i), 1 - 0.25 * i, 1e-12);

  // n is kept to 200 points; low above high spans the computable range.
  setPdf(1, 0, 500, 1);
  curve = normal();
  ASSERT_EQ(curve->rows, 202);
  EXPECT_EQ(Element(curve, 0), 0);
  EXPECT_EQ(Element(curve, 1), 200);
  EXPECT_LT(Element(curve, 2), 0);
  EXPECT_NEAR(Element(curve, 3), 1e-10, 1e-11);
  EXPECT_GT(Element(curve, 2 + 2 * 200), 20);
  EXPECT_NEAR(Element(curve, 3 + 2 * 200), 1, 1e-9);
}

class WhatIfTest : public SamplingModesTest {
 public:
  WhatIfTest() {
    setSamplingMode(9);
    ENGINE_EXPORT(VXK4_SetSimRunning)(handle_, 1);
  }
  double at(int32_t iteration, const SampleResultArray* (WhatIfTest::*call)(int16_t), int16_t input) {
    state().currentIteration = iteration;
    const SampleResultArray* result = (this->*call)(input);
    EXPECT_EQ(Element(result, 0), 0);
    return Element(result, 1);
  }
  const SampleResultArray* uniform(int16_t input) { return ENGINE_EXPORT(Uniform)(handle_, input, 0, 1); }
  const SampleResultArray* multiUniform(int16_t input) {
    ENGINE_EXPORT(VXK4_IsMultiFunc)(handle_, 1);
    return uniform(input);
  }
  const SampleResultArray* standardNormal(int16_t input) { return ENGINE_EXPORT(Normal)(handle_, input, 0, 1); }
};

TEST_F(WhatIfTest, OneWayStepsSpreadOverTheRangeOfTheDistribution) {
  ASSERT_EQ(ENGINE_EXPORT(VXK4_MakeVaryCountList)(handle_, 2), 1);
  const int32_t entries[] = {0, 5, 10};
  for (int i = 0; i < 3; ++i) ENGINE_EXPORT(VXK4_SetVaryCountListEntry)(handle_, i, entries[i]);
  // Input 0 steps in recalculations 0-4, input 1 in 5-9; Normal keeps to probabilities 0.05 to 0.95.
  const double normalSteps[] = {-kZ95, -0.59776012, 0, 0.59776012, kZ95};
  for (int s = 0; s < 5; ++s) {
    SCOPED_TRACE(s);
    EXPECT_NEAR(at(s, &WhatIfTest::uniform, 0), 0.25 * s, 1e-12);
    EXPECT_NEAR(at(5 + s, &WhatIfTest::standardNormal, 1), normalSteps[s], 1e-7);
    // An input outside its own steps gives its expected value.
    EXPECT_NEAR(at(5 + s, &WhatIfTest::uniform, 0), 0.5, 1e-12);
  }
  // Outside a simulation: the expected value.
  ENGINE_EXPORT(VXK4_SetSimRunning)(handle_, 0);
  EXPECT_NEAR(at(1, &WhatIfTest::uniform, 0), 0.5, 1e-12);
}

TEST_F(WhatIfTest, MultiWayStepsRunThroughEachCombinationInMixedRadix) {
  ASSERT_EQ(ENGINE_EXPORT(VXK4_MakeVaryCountList)(handle_, 0), 1);
  // Inputs 0 (3 steps), 1 (2 steps) and 2 (2 steps) varied two at a time from recalculation 0.
  const VaryMultiPair table[] = {{0, 3}, {1, 2}, {2, 2}};
  ASSERT_EQ(ENGINE_EXPORT(VXK4_SetVaryMultis)(handle_, table, 3, 0, 0), 0);
  ENGINE_EXPORT(VXK4_VaryMultiGroupSize)(handle_, 2);
  state().varyMultiResetPending = 1;
  struct Step {
    double input0, input1, input2;  // 0.5: not stepped in this recalculation
  };
  // clang-format off
  const Step steps[] = {
      // {0, 1}: input 0 fastest
      {0, 0, 0.5}, {0.5, 0, 0.5}, {1, 0, 0.5}, {0, 1, 0.5}, {0.5, 1, 0.5}, {1, 1, 0.5},
      // {0, 2}
      {0, 0.5, 0}, {0.5, 0.5, 0}, {1, 0.5, 0}, {0, 0.5, 1}, {0.5, 0.5, 1}, {1, 0.5, 1},
      // {1, 2}
      {0.5, 0, 0}, {0.5, 1, 0}, {0.5, 0, 1}, {0.5, 1, 1},
      // none left
      {0.5, 0.5, 0.5}};
  // clang-format on
  for (int32_t r = 0; r < static_cast<int32_t>(std::size(steps)); ++r) {
    SCOPED_TRACE(r);
    EXPECT_NEAR(at(r, &WhatIfTest::multiUniform, 0), steps[r].input0, 1e-12);
    EXPECT_NEAR(at(r, &WhatIfTest::multiUniform, 1), steps[r].input1, 1e-12);
    EXPECT_NEAR(at(r, &WhatIfTest::multiUniform, 2), steps[r].input2, 1e-12);
  }
  // The dispatcher clears the multi-function flag after each call; without it nothing is stepped.
  EXPECT_EQ(state().multiFunctionFlag, 0);
  state().varyMultiResetPending = 1;
  EXPECT_NEAR(at(1, &WhatIfTest::uniform, 0), 0.5, 1e-12);
}

}  // namespace
}  // namespace vxk::testing
