// Textbook decisions evaluated in a workbook: the oil-drilling decision with a seismic survey (expected
// values, the survey decision, path probabilities, the outcome profile) and a two-stage investment rolled back
// on exponential utility, where risk aversion changes the decision (certainty equivalents).
#include <cmath>
#include <cstring>

#include "tree_fixture.h"

namespace trees_test {
namespace {

std::string Cell(const char* function, int tree, int node) {
  return std::string("=") + function + "(treeCalc_" + std::to_string(tree) + "!A1," + std::to_string(node) + ")";
}

TEST_F(TreeTest, TheOilDrillingDecisionTakesTheSurveyAndDrillsOnlyAfterAFavourableResult) {
  WriteTree(OilDrillingTree(1));
  // Without the survey: drilling 0.25 x 700 - 0.75 x 100 = 100 beats selling (90). With it: after a favourable
  // result drilling gives 0.5 x 670 - 0.5 x 130 = 270, after an unfavourable one selling gives 60; the survey
  // is worth 0.3 x 270 + 0.7 x 60 = 123.
  const struct {
    int node;
    double value;
    bool taken;
    double probability;
  } nodes[] = {
      {1, 123, true, 1},      {2, 100, false, 0},
      {3, 123, true, 1},      {8, 270, true, 0.3},
      {9, 60, true, 0.7},     {10, 270, true, 0.3},
      {11, 60, false, 0},     {12, 670, true, 0.15},
      {13, -130, true, 0.15}, {14, -130 + 800.0 / 7, false, 0},
      {15, 60, true, 0.7},    {6, 700, true, 0},
  };
  for (const auto& n : nodes) {
    SCOPED_TRACE(n.node);
    EXPECT_NEAR(Number(Cell("treeValue", 1, n.node)), n.value, 1e-9);
    EXPECT_NEAR(Number(Cell("treeProbability", 1, n.node)), n.probability, 1e-12);
    if (n.node != 6) {
      EXPECT_EQ(Evaluate(Cell("treeDecision", 1, n.node)).boolean(), n.taken);
    }
  }
  EXPECT_TRUE(boxes_.shown().empty());

  // The survey (branch 2) at the root, drilling (branch 1) after a favourable result.
  auto branchTaken = Export<int16_t(const char*, int16_t, int16_t, int32_t)>("DendBranchTaken");
  EXPECT_EQ(branchTaken("Decisions.xlsx", 1, 1, 0), 2);
  EXPECT_EQ(branchTaken("Decisions.xlsx", 1, 1, 8), 1);
  EXPECT_EQ(branchTaken("Decisions.xlsx", 1, 1, 9), 2);
  EXPECT_EQ(branchTaken("Decisions.xlsx", 1, 1, 4), 0);  // a chance node

  // Nine paths, the longest of five nodes; the strategy reaches three of them.
  auto maxLength = Export<int32_t(const char*, uint8_t, int16_t)>("DendGetMaxPathLength");
  auto pathProbabilities = Export<int32_t(const char*, uint8_t, int16_t, double*, int32_t)>("DendGetPathProbabilities");
  EXPECT_EQ(maxLength("Decisions.xlsx", 1, 0), 5);
  double probabilities[9];
  ASSERT_EQ(pathProbabilities("Decisions.xlsx", 1, 0, probabilities, 9), 0);
  const double expected[9] = {0, 0, 0, 0.15, 0.15, 0, 0, 0, 0.7};
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(probabilities[i], expected[i], 1e-12) << i;

  // The outcome profile: -130 and 670 with 0.15 each, 60 with 0.7.
  auto calcProfile = Export<int32_t(const char*, int16_t, int32_t, int16_t, uint8_t, int32_t*)>("DendCalcProfile");
  auto getProfile = Export<int32_t(double*, double*, int32_t)>("DendGetProfile");
  auto profileStats = Export<int16_t(uint8_t*)>("DendCalcProfileStats");
  int32_t leftOut = -1;
  ASSERT_EQ(calcProfile("Decisions.xlsx", 1, 1, 0, 0, &leftOut), 3);
  EXPECT_EQ(leftOut, 0);
  double values[3], weights[3];
  ASSERT_EQ(getProfile(values, weights, 3), 3);
  EXPECT_EQ(values[0], -130);
  EXPECT_EQ(values[1], 60);
  EXPECT_EQ(values[2], 670);
  EXPECT_NEAR(weights[0], 0.15, 1e-12);
  EXPECT_NEAR(weights[1], 0.7, 1e-12);
  EXPECT_NEAR(weights[2], 0.15, 1e-12);
  uint8_t stats[58];
  ASSERT_EQ(profileStats(stats), 1);
  double fields[7];
  std::memcpy(fields, stats, sizeof fields);
  int16_t unique;
  std::memcpy(&unique, stats + 56, 2);
  EXPECT_EQ(fields[0], -130);
  EXPECT_EQ(fields[1], 670);
  EXPECT_NEAR(fields[2], 123, 1e-9);
  EXPECT_NEAR(fields[3], std::sqrt(72390.0 - 123.0 * 123.0), 1e-9);  // E[x^2] = 72390
  EXPECT_EQ(fields[6], 60);
  EXPECT_EQ(unique, 1);

  // Seen from the favourable survey result (reached with 0.3), the profile's probabilities sum to 1.
  ASSERT_EQ(calcProfile("Decisions.xlsx", 1, 1, 8, 0, nullptr), 2);
  ASSERT_EQ(getProfile(values, weights, 3), 2);
  EXPECT_NEAR(weights[0] + weights[1], 1.0, 1e-12);
  EXPECT_NEAR(weights[0], 0.5, 1e-12);
}

TEST_F(TreeTest, RiskAversionTakesThePilotWhereExpectedValueInvestsAtOnce) {
  const double r = 100;
  auto u = [&](double x) { return 1 - std::exp(-x / r); };
  auto ce = [&](double utility) { return -r * std::log(1 - utility); };
  // Expected utilities by hand: after a successful pilot invest (0.7 U(90) + 0.3 U(-60) > U(-10)), after a
  // failed one stop; investing at once gives 0.5 U(100) + 0.5 U(-50), doing nothing U(0) = 0.
  const double afterSuccess = 0.7 * u(90) + 0.3 * u(-60);
  const double afterFailure = std::max(0.2 * u(90) + 0.8 * u(-60), u(-10));
  ASSERT_GT(afterSuccess, u(-10));
  ASSERT_EQ(afterFailure, u(-10));
  const double pilot = 0.6 * afterSuccess + 0.4 * afterFailure;
  const double atOnce = 0.5 * u(100) + 0.5 * u(-50);
  ASSERT_GT(pilot, atOnce);
  ASSERT_GT(pilot, 0);

  WriteTree(TwoStageInvestmentTree(2));
  // Certainty equivalents (display mode 2); an end node shows its value.
  EXPECT_NEAR(Number(Cell("treeValue", 2, 1)), ce(pilot), 1e-9);
  EXPECT_NEAR(Number(Cell("treeValue", 2, 2)), ce(pilot), 1e-9);
  EXPECT_NEAR(Number(Cell("treeValue", 2, 3)), ce(atOnce), 1e-9);
  EXPECT_NEAR(Number(Cell("treeValue", 2, 5)), ce(afterSuccess), 1e-9);
  EXPECT_NEAR(Number(Cell("treeValue", 2, 6)), -10, 1e-9);
  EXPECT_NEAR(Number(Cell("treeValue", 2, 9)), 90, 1e-12);
  EXPECT_TRUE(Evaluate(Cell("treeDecision", 2, 2)).boolean());
  EXPECT_FALSE(Evaluate(Cell("treeDecision", 2, 3)).boolean());
  EXPECT_TRUE(Evaluate(Cell("treeDecision", 2, 7)).boolean());
  EXPECT_TRUE(Evaluate(Cell("treeDecision", 2, 12)).boolean());
  EXPECT_NEAR(Number(Cell("treeProbability", 2, 9)), 0.6 * 0.7, 1e-12);
  EXPECT_NEAR(Number(Cell("treeProbability", 2, 13)), 0, 1e-12);

  // Expected utilities (display mode 1), and without utility the expected value invests at once: 25 > 23.
  TreeSheet utilities = TwoStageInvestmentTree(2);
  utilities.settings = "0,2,1,0,1,Exponential,100,1,1";
  WriteTree(utilities);
  EXPECT_NEAR(Number(Cell("treeValue", 2, 1)), pilot, 1e-12);
  TreeSheet neutral = TwoStageInvestmentTree(2);
  neutral.settings = "0,2,1,0,0,Exponential,100,2,1";
  WriteTree(neutral);
  EXPECT_NEAR(Number(Cell("treeValue", 2, 1)), 25, 1e-9);
  EXPECT_NEAR(Number(Cell("treeValue", 2, 2)), 23, 1e-9);
  EXPECT_TRUE(Evaluate(Cell("treeDecision", 2, 3)).boolean());
}

TEST_F(TreeTest, AWorkbookUtilityFunctionIsCalledByItsName) {
  // Utility_Safety(x, R) = x - x^2 / R and its inverse on the increasing branch.
  host_.registerFunction({"Utility_Safety",
                          [](vexa::host::CallContext&, std::span<const vexa::host::Value> a) {
                            return vexa::host::Value(a[0].number() - a[0].number() * a[0].number() / a[1].number());
                          },
                          2, 2});
  host_.registerFunction({"Inverse_Safety",
                          [](vexa::host::CallContext&, std::span<const vexa::host::Value> a) {
                            const double r = a[1].number();
                            return vexa::host::Value(r / 2 * (1 - std::sqrt(1 - 4 * a[0].number() / r)));
                          },
                          2, 2});
  TreeSheet tree = OilDrillingTree(4);
  tree.settings = "0,4,1,0,1,Safety,10000,2,1";
  WriteTree(tree);
  auto u = [](double x) { return x - x * x / 10000; };
  // At the unfavourable result: drilling 1/7 U(670) + 6/7 U(-130) against selling U(60).
  const double drill = u(670) / 7 + 6 * u(-130) / 7;
  const double favourable = std::max(0.5 * u(670) + 0.5 * u(-130), u(60));
  const double unfavourable = std::max(drill, u(60));
  const double survey = 0.3 * favourable + 0.7 * unfavourable;
  const double noSurvey = std::max(0.25 * u(700) + 0.75 * u(-100), u(90));
  const double best = std::max(survey, noSurvey);
  EXPECT_NEAR(Number(Cell("treeValue", 4, 1)), 5000 * (1 - std::sqrt(1 - 4 * best / 10000)), 1e-6);
}

}  // namespace
}  // namespace trees_test
