// The generation and result cycle: keys and penalties, the initial evaluations, the best so far, the
// known optimum of the budget problem and an exact replay from a seed.
#include <cmath>
#include <vector>

#include "gx_fixture.h"

namespace gx::testing {
namespace {

using CycleTest = GxTest;

// A population of 5 spends its first five trials on its initial organisms, for which the first
// parent is reported as -1. The sixth child is the first one bred, so it must have two different
// parents and still spend the whole budget.
TEST_F(CycleTest, TheInitialOrganismsAreEvaluatedFirstWithoutParents) {
  initialised();
  GxPopulationHandle pop = budgetPopulation(5);
  for (int trial = 0; trial < 5; ++trial) {
    step(pop);
    int32_t p1 = 0, p2 = 0;
    gx().GxPopGetParents(pop, &p1, &p2);
    EXPECT_EQ(-1, p1);
  }
  double genes[3];
  ASSERT_EQ(0, gx().GxPopConstructEvalOrg(pop, genes, 3));
  int32_t p1 = -1, p2 = -1;
  gx().GxPopGetParents(pop, &p1, &p2);
  EXPECT_GE(p1, 0);
  EXPECT_GE(p2, 0);
  EXPECT_NE(p1, p2);
  EXPECT_DOUBLE_EQ(BudgetProblem::kBudget, genes[0] + genes[1] + genes[2]);
}

// Penalties move the objective away from the goal; the key orders results, greater is better.
TEST_F(CycleTest, PenaltiesAndKeysFollowTheGoal) {
  initialised();
  struct Case {
    int16_t goal;
    double target, objective, key;
  };
  // Each case returns the value 10 with a penalty of 2. Minimising gives 10 + 2 = 12 and
  // maximising gives 10 - 2 = 8. For the target 20 the value lies below it, so the penalty moves
  // it further down to 8.
  for (const Case& c : {Case{GX_MINIMIZE, 0, 12, -12}, Case{GX_MAXIMIZE, 0, 8, 8}, Case{GX_CLOSEST, 20, 8, -12}}) {
    GxPopulationHandle pop = 0;
    ASSERT_EQ(0, gx().GxPopCreate(3, 1, c.goal, c.target, 1, &pop));
    double start[] = {12, 0, 0};
    ASSERT_EQ(0, gx().GxPopDefineChromosome(pop, 0, "budgettest", 3, start));
    ASSERT_EQ(0, gx().GxConstraintAdd(pop, "penalty", 1));
    double penalty = 2;
    ASSERT_EQ(0, gx().GxOrgSetResult(pop, 0, 10, &penalty, GX_RESULT_VALID));
    double objective = 0, value = 0;
    ASSERT_EQ(0, gx().GxOrgGetResult(pop, 0, &objective, &value, nullptr, nullptr));
    EXPECT_EQ(c.objective, objective) << c.goal;
    // The value as returned stays readable beside the penalised objective.
    EXPECT_EQ(10, value);
    gx().GxPopConstructEvalOrg(pop, nullptr, 0);  // sorts: organism 0 is now the best
    // With three organisms the best one is in the last place, 2, after sorting.
    ASSERT_EQ(0, gx().GxOrgGetResult(pop, 2, &objective, nullptr, nullptr, nullptr));
    EXPECT_EQ(c.objective, objective) << c.goal;
  }
}

// Three trials in a row: a condition given as 0, a failed result without condition values, and a
// condition given as 1. The counts at the end depend on this order and on no other trial having
// run.
TEST_F(CycleTest, UnmetConditionsMakeTheResultInvalid) {
  initialised();
  GxPopulationHandle pop = budgetPopulation(3, GX_MINIMIZE);
  ASSERT_EQ(0, gx().GxConstraintAdd(pop, "condition", 0));
  double unmet = 0;
  int32_t status = 0;
  gx().GxPopConstructEvalOrg(pop, nullptr, 0);
  ASSERT_EQ(0, gx().GxPopReturnResult(pop, 5, &unmet, &status));
  EXPECT_EQ(GX_STATUS_CONSTRAINTS_NOT_MET, status & GX_STATUS_CONSTRAINTS_NOT_MET);
  // The unmet trial counts towards the total but not as valid.
  EXPECT_EQ(0.0, gx().GxPopGetValidTrialCount(pop));
  EXPECT_EQ(1.0, gx().GxPopGetTotalTrialCount(pop));
  gx().GxPopConstructEvalOrg(pop, nullptr, 0);
  ASSERT_EQ(0, gx().GxPopReturnResult(pop, GX_RESULT_FAILED, nullptr, &status));
  int16_t flag = -1;
  ASSERT_EQ(0, gx().GxOrgGetResult(pop, GX_ORG_EVAL, nullptr, nullptr, nullptr, &flag));
  // GX_RESULT_FAILED was passed as the value, and the organism reports it through its flag.
  EXPECT_EQ(GX_RESULT_CONSTRAINTS_NOT_MET, flag);
  double met = 1;
  gx().GxPopConstructEvalOrg(pop, nullptr, 0);
  ASSERT_EQ(0, gx().GxPopReturnResult(pop, 5, &met, &status));
  // The second and third trials count as met, which makes 2, while the third alone is also valid,
  // which makes 1.
  EXPECT_EQ(2.0, gx().GxConstraintGetTotalTrialsMetCount(pop, 0)) << "a result without values meets it";
  EXPECT_EQ(1.0, gx().GxConstraintGetValidTrialsMetCount(pop, 0));
}

TEST_F(CycleTest, AClosestTargetHitExactlyIsReported) {
  initialised();
  GxPopulationHandle pop = 0;
  ASSERT_EQ(0, gx().GxPopCreate(3, 1, GX_CLOSEST, 7, 1, &pop));
  double start[] = {12, 0, 0};
  ASSERT_EQ(0, gx().GxPopDefineChromosome(pop, 0, "budgettest", 3, start));
  gx().GxPopConstructEvalOrg(pop, nullptr, 0);
  int32_t status = 0;
  ASSERT_EQ(0, gx().GxPopReturnResult(pop, 7, nullptr, &status));
  // The whole status is compared, so no other bit may be set. As the first result, the hit is a
  // new best too.
  EXPECT_EQ(GX_STATUS_NEW_BEST | GX_STATUS_TARGET_HIT, status);
}

// Runs 600 trials and expects the known optimum, then checks that the progress record agrees with
// the best organism.
TEST_F(CycleTest, TheCycleFindsTheBestBudgetSplit) {
  initialised();
  GxPopulationHandle pop = budgetPopulation(10);
  double best = BudgetProblem::BestReturn();
  for (int trial = 0; trial < 600; ++trial) step(pop);
  double found = 0;
  ASSERT_EQ(0, gx().GxOrgGetResult(pop, GX_ORG_BEST, &found, nullptr, nullptr, nullptr));
  EXPECT_DOUBLE_EQ(best, found);
  double genes[3];
  ASSERT_EQ(0, gx().GxOrgGetGenes(pop, GX_ORG_BEST, genes, 3));
  // Recomputing the return from the stored genes shows that genes and result belong together.
  EXPECT_DOUBLE_EQ(best, BudgetProblem::Return(genes));
  EXPECT_GT(gx().GxPopGetProgressStepCount(pop), 1);
  double trial = -1, stepBest = 0;
  // Progress steps are numbered from 0, so the last is one less than the count, and asking for the
  // number after it must give an error.
  int32_t last = gx().GxPopGetProgressStepCount(pop) - 1;
  ASSERT_EQ(0, gx().GxPopGetProgressStep(pop, last, &trial, nullptr, &stepBest, nullptr));
  EXPECT_DOUBLE_EQ(best, stepBest);
  EXPECT_EQ(GX_ERR_BAD_PROGRESS_STEP, gx().GxPopGetProgressStep(pop, last + 1, &trial, nullptr, nullptr, nullptr));
  // If the last progress came at valid trial 400 of 600, the answer would be 200.
  EXPECT_EQ(gx().GxPopGetValidTrialCount(pop) - trial, gx().GxPopGetValidTrialsSinceProgress(pop));
}

// A method that counts from 1 gets parents and answers in its own numbering, and its calls back into the
// library are read in it: the run is the same as with the method that counts from 0.
TEST_F(CycleTest, AMethodCountingFromOneRunsAsOneCountingFromZero) {
  initialised(1);
  auto run = [&](const char* method) {
    GxPopulationHandle pop = 0;
    std::vector<double> start = BudgetProblem::StartingSplit();
    EXPECT_EQ(0, gx().GxPopCreate(8, 1, GX_MAXIMIZE, 0, 31, &pop));
    // The first chromosome is number 1 here, unlike in the tests that call initialised() without
    // an argument. Both runs share the seed 31, so their best genes can be compared for exact
    // equality.
    EXPECT_EQ(0, gx().GxPopDefineChromosome(pop, 1, method, 3, start.data()));
    for (int trial = 0; trial < 300; ++trial) step(pop);
    double genes[3];
    EXPECT_EQ(0, gx().GxOrgGetGenes(pop, GX_ORG_BEST, genes, 3));
    return std::vector<double>(genes, genes + 3);
  };
  std::vector<double> fromZero = run("budgettest");
  EXPECT_EQ(fromZero, run("budgetone"));
  // Equal runs could both be wrong, so the shared result is also held against the known optimum.
  EXPECT_DOUBLE_EQ(BudgetProblem::BestReturn(), BudgetProblem::Return(fromZero.data()));
}

// Collects the genes of every child, 150 trials of 3 genes, so that a difference at any trial
// shows and not just one in the final best. The seed 778 must give another sequence, which proves
// that the seed has an effect.
TEST_F(CycleTest, AFixedSeedRepeatsTheRunExactly) {
  initialised();
  auto run = [&](int32_t seed) {
    GxPopulationHandle pop = budgetPopulation(6, GX_MAXIMIZE, seed);
    std::vector<double> seen;
    for (int trial = 0; trial < 150; ++trial) {
      double genes[3];
      gx().GxPopConstructEvalOrg(pop, genes, 3);
      seen.insert(seen.end(), genes, genes + 3);
      gx().GxPopReturnResult(pop, BudgetProblem::Return(genes), nullptr, nullptr);
    }
    gx().GxPopDestroy(pop);
    return seen;
  };
  std::vector<double> first = run(777);
  EXPECT_EQ(first, run(777));
  EXPECT_NE(first, run(778));
}

// The best so far changes only for a better result: a client that makes the population's organisms
// worse must not have its worse organism recorded as the best.
TEST_F(CycleTest, OnlyABetterResultReplacesTheBest) {
  initialised();
  GxPopulationHandle pop = budgetPopulation(4);
  for (int trial = 0; trial < 40; ++trial) step(pop);
  double best = 0;
  ASSERT_EQ(0, gx().GxOrgGetResult(pop, GX_ORG_BEST, &best, nullptr, nullptr, nullptr));
  int32_t steps = gx().GxPopGetProgressStepCount(pop);
  // Every organism is made worse by 100, so none in the population still holds the best result.
  // The best must therefore come from a record kept apart from them.
  for (int32_t organism = 0; organism < 4; ++organism)
    ASSERT_EQ(0, gx().GxOrgSetResult(pop, organism, best - 100, nullptr, GX_RESULT_VALID));
  // Constructing the next child sorts the population, which is the moment a worse organism could
  // wrongly be taken for the best.
  ASSERT_EQ(0, gx().GxPopConstructEvalOrg(pop, nullptr, 0));
  double after = 0;
  ASSERT_EQ(0, gx().GxOrgGetResult(pop, GX_ORG_BEST, &after, nullptr, nullptr, nullptr));
  EXPECT_EQ(best, after);
  // An unchanged number of progress steps shows that no new best was recorded on the way.
  EXPECT_EQ(steps, gx().GxPopGetProgressStepCount(pop));
}

// A result that fails its conditions makes the next step start again from the same parents, until a
// valid result or the maximum level ends the backtracking.
TEST_F(CycleTest, UnmetConditionsBacktrackFromTheSameParents) {
  initialised();
  GxPopulationHandle pop = budgetPopulation(4);
  ASSERT_EQ(0, gx().GxConstraintAdd(pop, "condition", 0));
  ASSERT_EQ(0, gx().GxPopSetMaxBacktrackLevel(pop, 2));
  // Does one whole trial whose condition is met for 1 and unmet for 0.
  auto returnResult = [&](double met) {
    double genes[3];
    EXPECT_EQ(0, gx().GxPopConstructEvalOrg(pop, genes, 3));
    EXPECT_EQ(0, gx().GxPopReturnResult(pop, BudgetProblem::Return(genes), &met, nullptr));
  };
  auto parents = [&] {
    int32_t p1 = 0, p2 = 0;
    gx().GxPopGetParents(pop, &p1, &p2);
    return std::pair{p1, p2};
  };
  // Four trials cover the initial organisms and two more breed children, so that the next result
  // has parents to backtrack to.
  for (int trial = 0; trial < 6; ++trial) returnResult(1);
  ASSERT_EQ(0, gx().GxPopGetBacktrackLevel(pop));

  // With a maximum of 2, three failures take the level through 1, 2 and back to 0. One more
  // failure raises it to 1 again, and a valid result then ends it.
  returnResult(0);
  EXPECT_EQ(1, gx().GxPopGetBacktrackLevel(pop));
  // Remembered so that the second failure can be shown to reuse exactly this pair.
  auto kept = parents();
  EXPECT_GE(kept.first, 0);
  returnResult(0);
  EXPECT_EQ(2, gx().GxPopGetBacktrackLevel(pop));
  EXPECT_EQ(kept, parents());
  double genes[3];
  ASSERT_EQ(0, gx().GxOrgGetGenes(pop, GX_ORG_EVAL, genes, 3));
  // A child built by backtracking must still spend exactly the whole budget.
  EXPECT_DOUBLE_EQ(BudgetProblem::kBudget, genes[0] + genes[1] + genes[2]) << "the backtracked child";

  returnResult(0);
  EXPECT_EQ(0, gx().GxPopGetBacktrackLevel(pop)) << "the maximum level ends it";
  // Once backtracking has ended, the first parent reads as -1.
  EXPECT_EQ(-1, parents().first);
  returnResult(0);
  EXPECT_EQ(1, gx().GxPopGetBacktrackLevel(pop));
  returnResult(1);
  EXPECT_EQ(0, gx().GxPopGetBacktrackLevel(pop)) << "a valid result ends it";
  EXPECT_EQ(-1, parents().first);
}

// Without duplicates the step retries with the same parents until the child is new (or its attempts run out).
TEST_F(CycleTest, WithoutDuplicatesTheChildIsNewAlmostAlways) {
  initialised();
  // Plays the same seeded run with duplicates allowed or refused and counts the matches between
  // children and organisms. One child can equal several of the 6 organisms, so 100 trials can give
  // up to 600 matches.
  auto duplicates = [&](int16_t mode) {
    GxPopulationHandle pop = budgetPopulation(6, GX_MAXIMIZE, 99);
    EXPECT_EQ(0, gx().GxPopSetDuplicateOrganismsMode(pop, mode));
    EXPECT_EQ(mode == 1 ? 1 : 0, gx().GxPopGetDuplicateOrganismsMode(pop));
    // Uses up the initial organisms, so that the counting starts with bred children.
    for (int trial = 0; trial < 6; ++trial) step(pop);
    int found = 0;
    for (int trial = 0; trial < 100; ++trial) {
      double genes[3];
      gx().GxPopConstructEvalOrg(pop, genes, 3);
      // The child is compared before its result is returned, while it is not yet a candidate for a
      // place in the population.
      for (int32_t organism = 0; organism < 6; ++organism)
        found += gx().GxOrgEqualGenes(pop, GX_ORG_EVAL, organism, 0) == 1;
      gx().GxPopReturnResult(pop, BudgetProblem::Return(genes), nullptr, nullptr);
    }
    return found;
  };
  int allowed = duplicates(1);
  int refused = duplicates(0);
  EXPECT_GT(allowed, 100);
  // If 300 matches were found with duplicates allowed, at most 5 could remain when they are
  // refused.
  EXPECT_LT(refused * 50, allowed) << "only a child that stays a duplicate through every attempt is used";
}

TEST_F(CycleTest, AdaptiveMutationRatesFollowTheirModes) {
  // Written before initialised() so that the library starts with this default, which differs from
  // the 0.7 set further down.
  env_.write("Genivo Defaults", "MutationRate", "0.2");
  initialised();
  GxPopulationHandle pop = budgetPopulation(10);
  ASSERT_EQ(0, gx().GxChrSetMutationMode(pop, 0, 1, 5));
  EXPECT_EQ(0.2, gx().GxChrGetCurrentMutationRate(pop, 0)) << "no parents yet: the default";
  ASSERT_EQ(0, gx().GxChrSetMutationMode(pop, 0, 3, 0.7));
  // Mode 3 answers its own parameter even though no parents exist yet.
  EXPECT_EQ(0.7, gx().GxChrGetCurrentMutationRate(pop, 0));
  // The population has the single chromosome 0, so 1 is out of range, and the error code comes
  // back in place of a rate.
  EXPECT_EQ(GX_ERR_BAD_CHROMOSOME_NUMBER, gx().GxChrGetCurrentMutationRate(pop, 1));
}

}  // namespace
}  // namespace gx::testing
