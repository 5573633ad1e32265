// A workbook with a tree simulated through the host, the add-in and the engine: each iteration the tree follows
// a sampled scenario, so that its value's distribution is the tree's own outcome distribution.
#include <algorithm>
#include <cmath>
#include <vector>

#include "tree_fixture.h"

namespace trees_test {
namespace {

constexpr int32_t kOutputKind = 1;

TEST_F(TreeTest, TheSimulatedValueOfATreeFollowsItsOutcomeDistribution) {
  // The oil-drilling decision with an uncertain revenue from oil, uniform between 700 and 900.
  TreeSheet tree = OilDrillingTree(1);
  for (int oil : {6, 12, 16}) tree.nodes[size_t(oil - 1)].value = "=VexaUniform(700,900)";
  WriteTree(tree);
  vexa::host::Sheet& report = *Book("Decisions.xlsx").sheet("Report");
  report.setFormula(0, 1, "=VexaOutput(\"Survey payoff\")+treeValue(treeCalc_1!A1,1)");
  report.setFormula(1, 1, "=IF(ISNA(treeValue(treeCalc_1!A1,13)),0,1)");
  report.setFormula(1, 2, "=VexaOutput(\"Dry after a favourable survey\")+B2");
  host_.calculateFull();
  ASSERT_DOUBLE_EQ(report.value(0, 1).number(), 123);  // outside a run the revenue is its mean, 800

  // The tree add-in workbook hears of the run: 1 at set-up, 3 and 4 around each recalculation, 2 at clean-up.
  std::vector<int> messages;
  application_.defineMacro(*host_.workbook("DEND.XLA"), "LinkedModel!DendMessage",
                           [&](vexa::xll::Application&, std::span<vexa::host::Value> args) {
                             messages.push_back(args.empty() ? -1 : int(args[0].number()));
                             return vexa::host::Value(true);
                           });

  constexpr int32_t n = 4000;
  vexa::cli::SimulationSettings settings;
  settings.iterations = n;
  settings.seed = 2024;
  settings.sampling = vexa::cli::kSamplingMonteCarlo;
  const vexa::cli::SimulationOutcome outcome = session_->simulate(settings);
  ASSERT_EQ(outcome.status, 0);
  ASSERT_EQ(outcome.outputs, 2);
  std::vector<int> expected{1};
  for (int32_t i = 0; i < n; ++i) expected.insert(expected.end(), {3, 4});
  expected.push_back(2);
  EXPECT_EQ(messages, expected);

  // The strategy stays the one the last evaluation before the run chose (survey; drill only after a favourable
  // result); the survey result, the well and the revenue are drawn. So the payoff is -130 with 0.15, 60 with
  // 0.7, and uniform on 570..770 with 0.15.
  const std::vector<float> values = engine_->storedValues(kOutputKind, 0, 0, n);
  std::vector<double> oil;
  int dry = 0, sold = 0;
  for (float v : values) {
    if (v == -130.0f)
      ++dry;
    else if (v == 60.0f)
      ++sold;
    else
      oil.push_back(v);
  }
  double chiSquare = 0;
  for (const auto& [count, p] : {std::pair{dry, 0.15}, std::pair{sold, 0.7}, std::pair{int(oil.size()), 0.15}})
    chiSquare += (count - p * n) * (count - p * n) / (p * n);
  EXPECT_LT(chiSquare, 13.8);  // chi-square with 2 degrees of freedom, 0.1 %
  // Kolmogorov-Smirnov of the oil outcomes against Uniform(570, 770), 1 % critical value.
  std::sort(oil.begin(), oil.end());
  double d = 0;
  const double m = double(oil.size());
  for (size_t i = 0; i < oil.size(); ++i) {
    const double f = (oil[i] - 570) / 200;
    ASSERT_GE(f, 0) << oil[i];
    ASSERT_LE(f, 1) << oil[i];
    d = std::max({d, f - double(i) / m, double(i + 1) / m - f});
  }
  EXPECT_LT(d, 1.63 / std::sqrt(m));
  ASSERT_EQ(outcome.statistics.size(), 2u);
  EXPECT_NEAR(outcome.statistics[0].mean, 123, 4 * std::sqrt(57261.0 / n));

  // A node off the sampled scenario answers #N/A: the dry well after a favourable survey is on it exactly when
  // the payoff is -130.
  const std::vector<float> onPath = engine_->storedValues(kOutputKind, 0, 1, n);
  for (int32_t i = 0; i < n; ++i) ASSERT_EQ(onPath[size_t(i)] == 1.0f, values[size_t(i)] == -130.0f) << i;

  // After the run the tree is evaluated whole again.
  host_.calculateFull();
  EXPECT_DOUBLE_EQ(report.value(0, 1).number(), 123);
  EXPECT_TRUE(boxes_.shown().empty());
}

// A book whose tree was never evaluated before the run (a book opened and run at once): the run still holds
// each decision to the roll-back's (survey; drill only after a favourable result), not to each first branch
// (no survey, drill: the revenue less 100, or -100).
TEST_F(TreeTest, ATreeNotEvaluatedBeforeTheRunFollowsTheRollBacksDecisions) {
  TreeSheet tree = OilDrillingTree(1);
  for (int oil : {6, 12, 16}) tree.nodes[size_t(oil - 1)].value = "=VexaUniform(700,900)";
  vexa::addins::writeTreeSheet(Book("Decisions.xlsx"), tree);
  Book("Decisions.xlsx").sheet("Report")->setFormula(0, 1, "=VexaOutput(\"Payoff\")+treeValue(treeCalc_1!A1,1)");
  constexpr int32_t n = 1000;
  vexa::cli::SimulationSettings settings;
  settings.iterations = n;
  settings.seed = 7;
  settings.sampling = vexa::cli::kSamplingMonteCarlo;
  const vexa::cli::SimulationOutcome outcome = session_->simulate(settings);
  ASSERT_EQ(outcome.status, 0);
  ASSERT_EQ(outcome.outputs, 1);
  // -130 with 0.15, 60 with 0.7, uniform on 570..770 with 0.15.
  int counts[3] = {};
  for (float v : engine_->storedValues(kOutputKind, 0, 0, n)) {
    ASSERT_TRUE(v == -130.0f || v == 60.0f || (v >= 570.0f && v <= 770.0f)) << v;
    ++counts[v == -130.0f ? 0 : v == 60.0f ? 1 : 2];
  }
  double chiSquare = 0;
  for (const auto& [count, p] : {std::pair{counts[0], 0.15}, std::pair{counts[1], 0.7}, std::pair{counts[2], 0.15}})
    chiSquare += (count - p * n) * (count - p * n) / (p * n);
  EXPECT_LT(chiSquare, 13.8);  // chi-square with 2 degrees of freedom, 0.1 %
}

// The tree add-in workbook is told of a run only when an open workbook holds a tree or a diagram; a book
// without either runs without the two messages an iteration.
TEST_F(TreeTest, TheTreeAddinHearsOfARunOnlyWhenAWorkbookHoldsATreeOrADiagram) {
  vexa::host::Sheet& report = *Book("Decisions.xlsx").sheet("Report");
  report.setFormula(0, 1, "=VexaOutput(\"Sampled\")+VexaUniform(0,1)");
  // Each case puts its tree or diagram into a workbook of its own, closed after the case.
  enum class Holds { Nothing, Tree, Diagram };
  struct Case {
    Holds holds;
    const char* book;  // where the tree or diagram goes
  };
  for (const Case& c :
       {Case{Holds::Nothing, nullptr}, Case{Holds::Tree, "Tree.xlsx"}, Case{Holds::Diagram, "Diagram.xlsx"}}) {
    SCOPED_TRACE(int(c.holds));
    if (c.holds == Holds::Tree) WriteTree(OilDrillingTree(2), c.book);
    if (c.holds == Holds::Diagram) WriteDiagram(MedicalDiagram(1), c.book);
    std::vector<int> messages;
    application_.defineMacro(*host_.workbook("DEND.XLA"), "LinkedModel!DendMessage",
                             [&](vexa::xll::Application&, std::span<vexa::host::Value> args) {
                               messages.push_back(args.empty() ? -1 : int(args[0].number()));
                               return vexa::host::Value(true);
                             });
    vexa::cli::SimulationSettings settings;
    settings.iterations = 2;
    settings.seed = 7;
    settings.sampling = vexa::cli::kSamplingLatinHypercube;
    const vexa::cli::SimulationOutcome outcome = session_->simulate(settings);
    ASSERT_EQ(outcome.status, 0);
    ASSERT_EQ(outcome.outputs, 1);
    const std::vector<int> expected =
        c.holds == Holds::Nothing ? std::vector<int>{} : std::vector<int>{1, 3, 4, 3, 4, 2};
    EXPECT_EQ(messages, expected);
    if (c.book) host_.closeWorkbook(*host_.workbook(c.book));
  }
}

}  // namespace
}  // namespace trees_test
