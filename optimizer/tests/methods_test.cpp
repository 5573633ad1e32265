// The built-in solving methods and operators: the invariants each method keeps under every operator and
// under backtracking, over many seeds; small problems whose optima are known; the rules at their edges.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <numeric>
#include <random>
#include <set>
#include <vector>

#include "gx_fixture.h"

namespace gx::testing {
namespace {

using Genes = std::vector<double>;
using Check = std::function<bool(const Genes&)>;
// Fills the unused cells of a precedence table, whose rows all have the same width although tasks
// differ in their number of predecessors.
constexpr double kEmpty = -1e300;

// Most tests here build a one-chromosome population, set its ranges or constraints, and let
// drive() run the construct and return cycle while a predicate watches every set of genes handed
// out.
class MethodsTest : public GxTest {
 protected:
  // N organisms of one chromosome of the method, from the starting genes.
  GxPopulationHandle population(const char* method, const Genes& start, int32_t seed, int32_t n = 12,
                                int16_t goal = GX_MAXIMIZE) {
    GxPopulationHandle pop = 0;
    EXPECT_EQ(0, gx().GxPopCreate(n, 1, goal, 0, seed, &pop));
    EXPECT_EQ(0, gx().GxPopDefineChromosome(pop, 0, method, static_cast<int32_t>(start.size()), start.data()));
    return pop;
  }
  // Gives every gene of chromosome 0 the same range. A failed ASSERT leaves only this helper, so
  // the calling test goes on, with the failure recorded.
  void ranges(GxPopulationHandle pop, double min, double max, bool integer) {
    for (int32_t g = 0; g < gx().GxChrGetGeneCount(pop, 0); ++g)
      ASSERT_EQ(0, gx().GxGeneSetRange(pop, 0, g, min, max, integer));
  }
  // Steps the population; every organism to evaluate must pass `check`. A share of the trials fails its
  // constraints, so that the methods also step back. Answers the best result seen.
  double drive(GxPopulationHandle pop, int trials, const std::function<double(const Genes&)>& objective,
               const Check& check, double failShare = 0.15, uint32_t seed = 1) {
    // The coin has its own generator, apart from the population's seed, so a failing run repeats
    // exactly from the two seeds.
    std::mt19937 coin(seed);
    Genes genes(gx().GxPopGetGenesPerOrganismCount(pop));
    // This is also the answer when no trial succeeds, so it has to lie below any objective value
    // used here.
    double best = -1e300;
    for (int t = 0; t < trials; ++t) {
      int32_t code = gx().GxPopConstructEvalOrg(pop, genes.data(), static_cast<int32_t>(genes.size()));
      EXPECT_EQ(0, code) << "trial " << t;
      // EXPECT does not stop the function, and after a refused step the genes are not a new
      // organism worth checking.
      if (code != 0) return best;
      // The check comes before the result is decided, so organisms that are about to be reported
      // as failed must keep the invariant too.
      if (!check(genes)) {
        ADD_FAILURE() << "trial " << t << " broke the invariant: " << ::testing::PrintToString(genes);
        return best;
      }
      // The draw lies in [0, 1), so a share of 0 never fails a trial; the tests with known optima
      // rely on that.
      bool fail = std::uniform_real_distribution<>(0, 1)(coin) < failShare;
      double value = objective(genes);
      // Failed trials do not count towards the best, since the population is told GX_RESULT_FAILED
      // instead of their value.
      if (!fail) best = std::max(best, value);
      EXPECT_EQ(0, gx().GxPopReturnResult(pop, fail ? GX_RESULT_FAILED : value, nullptr, nullptr));
    }
    return best;
  }
};

double Sum(const Genes& g) { return std::accumulate(g.begin(), g.end(), 0.0); }

// Takes copies, so sorting leaves the caller's order alone. Duplicates count: {1, 1, 2} and {1, 2,
// 2} differ. The comparison is exact, which suits genes that are moved but not computed.
bool SameValues(Genes a, Genes b) {
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  return a == b;
}

// A varied objective so that the population moves.
double Scatter(const Genes& g) {
  // The factor i + 1.3 gives each position its own frequency, so moving the same values to other
  // places generally changes the result, which the ordering methods need.
  double v = 0;
  for (std::size_t i = 0; i < g.size(); ++i) v += std::sin(g[i] * (i + 1.3));
  return v;
}

// ---- invariants ----

// Whole units in one budget, amounts in another, both in a third.
TEST_F(MethodsTest, BudgetsKeepTheirSumsWithinRanges) {
  initialised();
  struct Case {
    Genes start;
    double min, max;
    int wholeGenes;  // the first ones count whole units
  };
  // The three totals are 20, 20.5 and 21. In the last case genes 0 to 2 must stay whole while
  // genes 3 to 5 may take fractions, so the method has to balance the two kinds against each
  // other.
  for (const Case& c : {Case{{4, 0, 7, 1, 3, 5}, 0, 9, 6}, Case{{4, 0.5, 7, 1.5, 2.5, 5}, 0.5, 8, 0},
                        Case{{4, 1, 7, 1.5, 2.5, 5}, 1, 8, 3}}) {
    double total = Sum(c.start);
    for (int32_t seed = 1; seed <= 10; ++seed) {
      GxPopulationHandle pop = population("budget", c.start, seed);
      for (int32_t g = 0; g < 6; ++g) ASSERT_EQ(0, gx().GxGeneSetRange(pop, 0, g, c.min, c.max, g < c.wholeGenes));
      drive(
          pop, 150, Scatter,
          [&](const Genes& g) {
            for (int i = 0; i < 6; ++i)
              if ((i < c.wholeGenes && g[i] != std::floor(g[i])) || g[i] < c.min || g[i] > c.max) return false;
            // Fractional amounts gather rounding errors as units move between genes, so the sum is
            // compared with a tolerance; the ranges and the whole units above are compared
            // exactly.
            return std::fabs(Sum(g) - total) < 1e-9;
          },
          0.15, seed);
      gx().GxPopDestroy(pop);
    }
  }
}

TEST_F(MethodsTest, GroupingKeepsEveryGroup) {
  initialised();
  // Label 7 occurs five times, 9 twice and 4 only once, so redrawing the single gene labelled 4
  // would lose that group unless the method prevents it.
  Genes start = {7, 7, 9, 4, 7, 7, 7, 9};
  for (int32_t seed = 1; seed <= 12; ++seed) {
    GxPopulationHandle pop = population("grouping", start, seed);
    ASSERT_EQ(0, gx().GxChrSetMutationMode(pop, 0, 0, 0.6));  // labels are redrawn often
    drive(
        pop, 150, Scatter,
        [](const Genes& g) {
          // Two conditions are needed: each of the three labels is still in use, and no label
          // outside them has appeared.
          for (double label : {7.0, 9.0, 4.0})
            if (std::find(g.begin(), g.end(), label) == g.end()) return false;
          return std::all_of(g.begin(), g.end(), [](double x) { return x == 7 || x == 9 || x == 4; });
        },
        0.15, seed);
    gx().GxPopDestroy(pop);
  }
}

TEST_F(MethodsTest, OrdersStayPermutationsAndProjectsKeepTheirPrecedences) {
  initialised();
  // The starting order breaks all four precedences set below, so the project method cannot pass by
  // merely keeping its start; it must put even the first organisms right.
  Genes start = {6, 5, 4, 3, 2, 1};
  // 3 comes after 1; 5 after 2 and 4; 6 after 5.
  std::vector<double> table = {3, 1, kEmpty, 5, 2, 4, 6, 5, kEmpty};
  // Three rows of three cells: the first cell is a task and the rest its predecessors, so {5, 2,
  // 4} puts 5 after both 2 and 4.
  int32_t dimensions[] = {3, 3};
  // A missing value would answer the position past the end; SameValues is tested first so that
  // every value looked up is present.
  auto position = [](const Genes& g, double v) { return std::find(g.begin(), g.end(), v) - g.begin(); };
  for (int32_t seed = 1; seed <= 12; ++seed) {
    GxPopulationHandle order = population("order", start, seed);
    drive(
        order, 150, Scatter, [&](const Genes& g) { return SameValues(g, start); }, 0.15, seed);
    GxPopulationHandle project = population("project", start, seed);
    ASSERT_EQ(0, gx().GxChrSetConstraints(project, 0, dimensions, table.data()));
    // The plain order population above has the same start and seed but no table: it has to stay a
    // permutation, while this one must keep the precedences as well.
    drive(
        project, 150, Scatter,
        [&](const Genes& g) {
          return SameValues(g, start) && position(g, 1) < position(g, 3) && position(g, 2) < position(g, 5) &&
                 position(g, 4) < position(g, 5) && position(g, 5) < position(g, 6);
        },
        0.15, seed);
    gx().GxPopDestroy(order);
    gx().GxPopDestroy(project);
  }
}

// Blocks 0 .. 3: gene 0 before gene 1, genes 2 and 3 together, gene 4 in block 2, genes 1 and 3 apart,
// gene 0 not in block 3, gene 2 at or after gene 0.
struct ScheduleCase {
  static constexpr int32_t kBlocks = 4;
  // Six triples of a gene, a second gene or a block, and the kind of rule, in the order of the
  // comment above. {0, 1, 3} puts gene 0 before gene 1, while in {4, 2, 4} the middle number is
  // block 2.
  std::vector<double> triples = {0, 1, 3, 2, 3, 1, 4, 2, 4, 1, 3, 2, 0, 3, 7, 2, 0, 6};
  int32_t dimensions[2] = {6, kBlocks};
  static bool Met(const Genes& g) {
    // Every gene must be a whole block number from 0 to 3 before the rules between genes are
    // looked at.
    for (double x : g)
      if (x < 0 || x >= kBlocks || x != std::floor(x)) return false;
    return g[0] < g[1] && g[2] == g[3] && g[4] == 2 && g[1] != g[3] && g[0] != 3 && g[2] >= g[0];
  }
};

TEST_F(MethodsTest, SchedulesAreRepairedAfterEveryChange) {
  initialised();
  ScheduleCase schedule;
  Genes start = {0, 1, 2, 2, 2};
  // Guards the test itself: the start has to meet the rules, or a failure in the first organisms
  // would say nothing about repair.
  ASSERT_TRUE(ScheduleCase::Met(start));
  for (int32_t seed = 1; seed <= 12; ++seed) {
    GxPopulationHandle pop = population("schedule", start, seed);
    ASSERT_EQ(0, gx().GxChrSetConstraints(pop, 0, schedule.dimensions, schedule.triples.data()));
    // Half the genes are open to mutation, so rules are broken often and the repair has work in
    // most generations.
    ASSERT_EQ(0, gx().GxChrSetMutationMode(pop, 0, 0, 0.5));
    drive(pop, 150, Scatter, ScheduleCase::Met, 0.15, seed);
    gx().GxPopDestroy(pop);
  }
}

// Every operator alone and all of them together (then the chromosome switches between operator sets).
TEST_F(MethodsTest, RecipeGenesStayInTheirRangesUnderEveryOperator) {
  initialised();
  int32_t first = gx().GxOperGetIndexFromName("Arithmetic crossover");
  // The four operators before this one are the defaults, at 0 to 3; the recipe operators follow at
  // 4 to 10, and the loop below depends on those numbers.
  ASSERT_EQ(4, first);
  // Starts with one empty list, the run in which no operator is added; seven single ones and the
  // full set make nine configurations, each run with six seeds.
  std::vector<std::vector<int32_t>> configurations = {{}};
  for (int32_t op = first; op < first + 7; ++op) configurations.push_back({op});
  configurations.push_back({4, 5, 6, 7, 8, 9, 10});
  // Every starting gene lies inside the range set for it below, and the first two are whole, so
  // any breach comes from an operator or from stepping back.
  Genes start = {0, 5, 2.5, -3};
  for (const auto& operators : configurations) {
    for (int32_t seed = 1; seed <= 6; ++seed) {
      GxPopulationHandle pop = population("recipe", start, seed);
      ASSERT_EQ(0, gx().GxGeneSetRange(pop, 0, 0, -4, 4, 1));
      ASSERT_EQ(0, gx().GxGeneSetRange(pop, 0, 1, 0, 10, 1));
      ASSERT_EQ(0, gx().GxGeneSetRange(pop, 0, 2, -1, 3.5, 0));
      ASSERT_EQ(0, gx().GxGeneSetRange(pop, 0, 3, -7.25, 0, 0));
      for (int32_t op : operators) ASSERT_EQ(0, gx().GxChrOperAdd(pop, 0, op));
      drive(
          pop, 120, Scatter,
          [](const Genes& g) {
            return g[0] == std::floor(g[0]) && g[0] >= -4 && g[0] <= 4 && g[1] == std::floor(g[1]) && g[1] >= 0 &&
                   g[1] <= 10 && g[2] >= -1 && g[2] <= 3.5 && g[3] >= -7.25 && g[3] <= 0;
          },
          0.15, seed);
      EXPECT_EQ(0, gx().GxPopDestroy(pop));
    }
  }
}

// ---- known optima ----

TEST_F(MethodsTest, ABudgetReachesItsBestSplit) {
  initialised();
  for (int32_t seed : {3, 11, 29}) {
    GxPopulationHandle pop = population("budget", BudgetProblem::StartingSplit(), seed, 20);
    ranges(pop, 0, BudgetProblem::kBudget, true);
    // No trial fails here, so the best seen is the best the method built. The sum can be compared
    // exactly because all genes are whole.
    double best = drive(
        pop, 600, [](const Genes& g) { return BudgetProblem::Return(g.data()); },
        [](const Genes& g) { return Sum(g) == BudgetProblem::kBudget; }, 0);
    // Both sides come from BudgetProblem::Return, yet the comparison allows a few units in the
    // last place for the square roots and sums.
    EXPECT_DOUBLE_EQ(BudgetProblem::BestReturn(), best) << "seed " << seed;
  }
}

TEST_F(MethodsTest, AnOrderingReachesItsBestSequence) {
  initialised();
  // Jobs with processing times and weights: the least weighted completion time, known by enumeration.
  const std::vector<double> time = {4, 1, 3, 2, 6, 5, 2}, weight = {1, 4, 2, 5, 3, 1, 2};
  auto cost = [&](const Genes& order) {
    double clock = 0, total = 0;
    for (double job : order) {
      // The clock moves on before the weight is applied, so each job is charged for its completion
      // time. Jobs 1 and 3 first: 4 * 1, then 5 * 3, together 19.
      clock += time[static_cast<int>(job)];
      total += weight[static_cast<int>(job)] * clock;
    }
    return total;
  };
  Genes jobs = {0, 1, 2, 3, 4, 5, 6};
  double optimum = 1e300;
  // next_permutation reaches all 5040 orders only from the ascending one, which is how the jobs
  // are listed. The do loop scores that first order before moving on.
  Genes permutation = jobs;
  do optimum = std::min(optimum, cost(permutation));
  while (std::next_permutation(permutation.begin(), permutation.end()));
  for (int32_t seed : {5, 17, 23}) {
    GxPopulationHandle pop = population("order", jobs, seed, 20);
    // The population maximizes, so the cost is handed over negated. Times and weights are whole
    // numbers, which lets the result be compared exactly with the enumerated optimum.
    double best = drive(
        pop, 1500, [&](const Genes& g) { return -cost(g); }, [&](const Genes& g) { return SameValues(g, jobs); }, 0);
    EXPECT_EQ(-optimum, best) << "seed " << seed;
  }
}

TEST_F(MethodsTest, ARecipeReachesItsOptimumWithAndWithoutOperators) {
  initialised();
  // The peak is 0 at genes 3, -1 and 7. All three are whole and inside -10 to 10, so the exact
  // optimum can be reached.
  auto objective = [](const Genes& g) {
    return -std::pow(g[0] - 3, 2) - std::pow(g[1] + 1, 2) - std::pow(g[2] - 7, 2);
  };
  // "Linear" alone only reaches the bounds, so it comes with others.
  for (std::vector<int32_t> operators : {std::vector<int32_t>{}, std::vector<int32_t>{4, 6}, std::vector<int32_t>{5, 8},
                                         std::vector<int32_t>{10}, std::vector<int32_t>{4, 6, 7, 9, 10}}) {
    GxPopulationHandle pop = population("recipe", {-10, 10, 0}, 7, 20);
    ranges(pop, -10, 10, true);
    for (int32_t op : operators) ASSERT_EQ(0, gx().GxChrOperAdd(pop, 0, op));
    // The predicate accepts everything, since the range tests cover the invariants; only the best
    // value matters here.
    double best = drive(
        pop, 1500, objective, [](const Genes&) { return true; }, 0);
    EXPECT_EQ(0, best) << ::testing::PrintToString(operators);
  }
}

// ---- edges ----

TEST_F(MethodsTest, TheBuiltInsComeFirstInTheRegistries) {
  env_.write("Directories", "SolvingMethods32", "");
  env_.write("Directories", "Operators32", "");
  // With base 1 all method and operator numbers in this test count from one: "schedule" is the
  // fourth entry and answers 4. The upper-case spelling shows that the lookup ignores case.
  GxApi& api = initialised(1);
  EXPECT_EQ(6, api.GxSmGetCount());
  EXPECT_EQ(11, api.GxOperGetCount());
  EXPECT_EQ(4, api.GxSmGetIndexFromName("SCHEDULE"));
  struct Method {
    const char* name;
    int32_t id, parent;
    uint32_t handled;
  };
  // Ids are not positions: "schedule" is fourth but has id 6, and "budget" is sixth with id 4.
  // Parents are given by id, so "schedule" derives from "grouping" (3); 0 marks a method without a
  // parent.
  const Method methods[] = {{"recipe", 1, 0, 360},   {"order", 2, 0, 360},   {"grouping", 3, 0, 363},
                            {"schedule", 6, 3, 364}, {"project", 5, 2, 364}, {"budget", 4, 1, 361}};
  for (int32_t m = 0; m < 6; ++m) {
    char name[32], version[16];
    uint32_t handled = 0;
    ASSERT_GT(api.GxSmGetName(m + 1, name, sizeof name), 0);
    EXPECT_STREQ(methods[m].name, name);
    EXPECT_EQ(methods[m].id, api.GxSmGetId(m + 1));
    EXPECT_EQ(methods[m].parent, api.GxSmGetParentId(m + 1));
    EXPECT_EQ(0, api.GxSmGetHandledMessages(m + 1, &handled));
    EXPECT_EQ(methods[m].handled, handled) << name;
    api.GxSmGetVersion(m + 1, version, sizeof version);
    EXPECT_STREQ("4.0.2", version);
  }
  // Six methods counted from one end at 6, so 7 is the first number out of range.
  EXPECT_EQ(GX_ERR_BAD_SOLVING_METHOD_NUMBER, api.GxSmGetId(7));
  char name[32];
  api.GxOperGetName(11, name, sizeof name);
  EXPECT_STREQ("Local search", name);
  // Operator 5 is the one that the tests with base 0 call 4; methods 1 and 6 are "recipe" and
  // "budget".
  EXPECT_EQ(1, api.GxOperIsCompatibleWithSolvingMethod(5, 1)) << "arithmetic crossover with recipe";
  EXPECT_EQ(0, api.GxOperIsCompatibleWithSolvingMethod(5, 6)) << "not with budget";
  // Needs one element for each registered operator, eleven here, because the list holds a flag for
  // every operator and not just the fitting ones.
  int16_t selectable[11];
  ASSERT_EQ(0, api.GxOperGetSelectableList(2, selectable));  // order: only the defaults fit
  EXPECT_EQ((std::vector<int16_t>{1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0}), std::vector<int16_t>(selectable, selectable + 11));
  intptr_t result = 0;
  // The parent can be called only while a solving method is being invoked; a call from a test
  // comes from outside any invocation.
  EXPECT_EQ(GX_ERR_NOT_IN_SOLVING_METHOD, api.GxCallParentSolvingMethod(GX_QUERY_NAME, 0, 0, 0, &result));
}

TEST_F(MethodsTest, CompetingOperatorsTakeTurnsAsOperatorSets) {
  initialised();
  GxPopulationHandle pop = population("recipe", {1, 2}, 4, 4);
  ranges(pop, 0, 10, false);
  // The refusal needs a population of another method, made just for this call; the same operator
  // is accepted by the recipe population on the next line.
  EXPECT_EQ(GX_ERR_OPERATOR_NOT_COMPATIBLE, gx().GxChrOperAdd(population("order", {1, 2}, 4, 4), 0, 4));
  ASSERT_EQ(0, gx().GxChrOperAdd(pop, 0, 4));
  ASSERT_EQ(0, gx().GxChrOperAdd(pop, 0, 5));
  std::vector<int> arithmeticInUse;
  Genes genes(2);
  for (int t = 0; t < 12; ++t) {
    ASSERT_EQ(0, gx().GxPopConstructEvalOrg(pop, genes.data(), 2));
    // Asked between constructing and returning, while the set chosen for this organism is in use.
    // Exactly one of the two must answer 1, hence the sum.
    int16_t arithmetic = gx().GxChrOperIsUsed(pop, 0, 4), heuristic = gx().GxChrOperIsUsed(pop, 0, 5);
    EXPECT_EQ(1, arithmetic + heuristic) << "a set never holds both crossovers";
    arithmeticInUse.push_back(arithmetic);
    ASSERT_EQ(0, gx().GxPopReturnResult(pop, Scatter(genes), nullptr, nullptr));
  }
  // During the warm-up the set changes at every step.
  for (std::size_t t = 1; t < arithmeticInUse.size(); ++t) EXPECT_NE(arithmeticInUse[t], arithmeticInUse[t - 1]) << t;
}

TEST_F(MethodsTest, PluginVariablesAreKeptPerOwnerAndSlot) {
  initialised();
  GxPopulationHandle pop = population("recipe", {1, 2}, 4, 4);
  int32_t value = 0;
  double number = 0;
  // The arguments after the population are the chromosome, the kind of owner (0 a method, 1 an
  // operator), the owner's number and the slot.
  EXPECT_EQ(GX_ERR_VARIABLE_NOT_ASSIGNED, gx().GxVarGetLong(pop, 0, 1, 9, 0, &value));
  // Slots run from 0 to 19: 20 is refused here, and 19 is accepted further down.
  EXPECT_EQ(GX_ERR_BAD_VARIABLE_NUMBER, gx().GxVarSetLong(pop, 0, 1, 9, 20, 1));
  EXPECT_EQ(GX_ERR_BAD_OPERATOR_NUMBER, gx().GxVarSetLong(pop, 0, 1, -1, 0, 1)) << "no operator is being called";
  EXPECT_EQ(GX_ERR_BAD_SOLVING_METHOD_NUMBER, gx().GxVarSetLong(pop, 0, 0, gx().GxSmGetCount(), 0, 1));
  EXPECT_EQ(GX_ERR_BAD_CHROMOSOME_NUMBER, gx().GxVarSetLong(pop, 1, 1, 9, 0, 1));
  ASSERT_EQ(0, gx().GxVarSetDouble(pop, 0, 0, 5, 19, 2.5));
  ASSERT_EQ(0, gx().GxVarGetDouble(pop, 0, 0, 5, 19, &number));
  EXPECT_EQ(2.5, number);
  // The same owner number and slot are read as an operator's variable, so the value stored for
  // method 5 must not show through.
  EXPECT_EQ(GX_ERR_VARIABLE_NOT_ASSIGNED, gx().GxVarGetDouble(pop, 0, 1, 5, 19, &number)) << "operators apart";
  ASSERT_EQ(0, gx().GxVarClearDouble(pop, 0, 0, 5, 19));
  EXPECT_EQ(GX_ERR_VARIABLE_NOT_ASSIGNED, gx().GxVarGetDouble(pop, 0, 0, 5, 19, &number));
  const char first[] = "first", second[] = "second";
  ASSERT_EQ(0, gx().GxVarCopyDataToLong(pop, 0, 1, 9, 3, sizeof first, first));
  // Writing the same slot twice must replace the first copy; the lengths differ (6 and 7 bytes
  // with the terminator), so the second does not simply fit over the first.
  ASSERT_EQ(0, gx().GxVarCopyDataToLong(pop, 0, 1, 9, 3, sizeof second, second));
  // The slot's long now stands for the copied data, so it only has to be other than zero; its
  // actual value is not fixed.
  ASSERT_EQ(0, gx().GxVarGetLong(pop, 0, 1, 9, 3, &value));
  EXPECT_NE(0, value);
  EXPECT_EQ(0, gx().GxPopDestroy(pop)) << "the owned block goes with the population";
}

TEST_F(MethodsTest, TheMethodsRefuseWhatTheyCannotWorkWith) {
  initialised();
  GxPopulationHandle pop = 0;
  ASSERT_EQ(0, gx().GxPopCreate(4, 1, GX_MAXIMIZE, 0, 1, &pop));
  double one = 5;
  EXPECT_EQ(GX_ERR_TOO_FEW_GENES_IN_CHROMOSOME, gx().GxPopDefineChromosome(pop, 0, "budget", 1, &one));
  GxPopulationHandle schedule = population("schedule", {0, 1}, 1, 4);
  std::vector<double> triples = {0, 1, 3};
  // The first number counts the rules and the second the blocks. The single block is what gets the
  // first table refused; the second array, with three blocks, is sound and is used again below.
  int32_t oneBlock[] = {1, 1}, badKind[] = {1, 3};
  EXPECT_EQ(GX_ERR_BAD_CONSTRAINTS, gx().GxChrSetConstraints(schedule, 0, oneBlock, triples.data()));
  std::vector<double> kindNine = {0, 1, 9};
  EXPECT_EQ(GX_ERR_BAD_CONSTRAINTS, gx().GxChrSetConstraints(schedule, 0, badKind, kindNine.data()));
  std::vector<double> outsideBlock = {0, 1, 2};
  GxPopulationHandle late = population("schedule", {0, 5}, 1, 4);
  // The rule itself is valid, so the table is accepted although gene 1 starts in block 5; genes
  // are measured against blocks 0 to 2 only when an organism is constructed.
  EXPECT_EQ(0, gx().GxChrSetConstraints(late, 0, badKind, outsideBlock.data()));
  EXPECT_EQ(GX_ERR_BAD_SCHEDULE_GENE, gx().GxPopConstructEvalOrg(late, nullptr, 0)) << "block 5 of 3";

  // Gene 0 before gene 1 and gene 1 before gene 0: the repair gives up, and the generation step with it.
  GxPopulationHandle contradiction = population("schedule", {0, 1}, 1, 3);
  std::vector<double> bothWays = {0, 1, 3, 1, 0, 3};
  int32_t twoOfFour[] = {2, 4};
  ASSERT_EQ(0, gx().GxChrSetConstraints(contradiction, 0, twoOfFour, bothWays.data()));
  double genes[2];
  // The first three steps evaluate the population's three starting organisms and still succeed.
  // The fourth is the first to breed, and only there does the repair meet the contradiction.
  for (int t = 0; t < 3; ++t) {
    ASSERT_EQ(0, gx().GxPopConstructEvalOrg(contradiction, genes, 2));
    ASSERT_EQ(0, gx().GxPopReturnResult(contradiction, t, nullptr, nullptr));
  }
  EXPECT_EQ(GX_ERR_CONSTRAINTS_NOT_MET, gx().GxPopConstructEvalOrg(contradiction, genes, 2));
}

TEST_F(MethodsTest, AProjectPutsEveryTaskAfterItsPredecessors) {
  initialised();
  GxPopulationHandle pop = population("project", {3, 1, 2}, 1, 4);
  std::vector<double> row = {3, 1};
  int32_t dimensions[] = {1, 2};
  ASSERT_EQ(0, gx().GxChrSetConstraints(pop, 0, dimensions, row.data()));
  Genes genes(3);
  ASSERT_EQ(0, gx().GxPopConstructEvalOrg(pop, genes.data(), 3));
  // Task 1 moves ahead of task 3, and 2 keeps its place at the end. This is the very first
  // organism, so the starting order is put right before anything is bred.
  EXPECT_EQ((Genes{1, 3, 2}), genes);
}

// A rejected table is not attached: an earlier one stays in force and the run goes on. (Attached, the
// circular one would make the precedence pass go round for ever, so the run goes in a child process.)
TEST_F(MethodsTest, ARejectedPrecedenceOrScheduleTableLeavesTheEarlierOneInForce) {
  // The child loads a library of its own instead of using the fixture's, so a run that never ends
  // can be killed without taking the test program with it.
  vexa::win::testing::ChildProcess child([&](vexa::win::testing::ChildProcess::Channel& channel) {
    // The inner lambda gathers all early returns, so the parent is notified whichever step fails.
    // The codes 1 to 12 tell which one it was.
    int code = [&]() -> int {
      GxApi api(env_.binDirectory());
      if (api.GxInit(0, 0) != 0) return 1;
      GxPopulationHandle pop = 0;
      const double start[] = {3, 1, 2, 4};
      if (api.GxPopCreate(6, 1, GX_MAXIMIZE, 0, 2, &pop) || api.GxPopDefineChromosome(pop, 0, "project", 4, start))
        return 2;
      int32_t dimensions[] = {2, 2};
      const double valid[] = {3, 1, 4, 2};
      // Row {1, 2} wants 1 after 2 and row {2, 1} wants 2 after 1. In the next table 9 is not
      // among the genes 1 to 4.
      const double circular[] = {1, 2, 2, 1};
      const double unknown[] = {1, 9, 4, 2};
      if (api.GxChrSetConstraints(pop, 0, dimensions, valid) != 0) return 3;
      if (api.GxChrSetConstraints(pop, 0, dimensions, circular) != GX_ERR_BAD_CONSTRAINTS) return 4;
      if (api.GxChrSetConstraints(pop, 0, dimensions, unknown) != GX_ERR_BAD_CONSTRAINTS) return 5;
      // These steps run after both refusals and still demand the order of the valid table: 1
      // before 3 and 2 before 4.
      for (int t = 0; t < 60; ++t) {
        double g[4];
        if (api.GxPopConstructEvalOrg(pop, g, 4) != 0) return 6;
        auto at = [&](double v) { return std::find(g, g + 4, v) - g; };
        if (at(1) > at(3) || at(2) > at(4)) return 7;
        api.GxPopReturnResult(pop, g[0] + 2 * g[1], nullptr, nullptr);
      }
      GxPopulationHandle schedule = 0;
      const double blocks[] = {0, 1, 1};
      if (api.GxPopCreate(6, 1, GX_MAXIMIZE, 0, 2, &schedule) ||
          api.GxPopDefineChromosome(schedule, 0, "schedule", 3, blocks))
        return 8;
      int32_t sizes[] = {1, 3};
      const double before[] = {0, 1, 3};
      // With three genes the last index is 2, so gene 3 does not exist. Blocks do run up to 2 as
      // well, but this rule names two genes.
      const double pastTheGenes[] = {0, 3, 3};
      if (api.GxChrSetConstraints(schedule, 0, sizes, before) != 0) return 9;
      if (api.GxChrSetConstraints(schedule, 0, sizes, pastTheGenes) != GX_ERR_BAD_CONSTRAINTS) return 10;
      for (int t = 0; t < 60; ++t) {
        double g[3];
        if (api.GxPopConstructEvalOrg(schedule, g, 3) != 0) return 11;
        if (!(g[0] < g[1])) return 12;
        api.GxPopReturnResult(schedule, g[2], nullptr, nullptr);
      }
      return 0;
    }();
    channel.notifyParent();
    return code;
  });
  // Without a notice within a minute the child counts as hung and is killed, so that the wait
  // below can return.
  if (!child.awaitChild(std::chrono::seconds(60))) child.kill(SIGKILL);
  EXPECT_EQ(0, child.wait());
}

// Places rise with quality, so in a population of two the better organism is at place 1.
TEST_F(MethodsTest, DefaultParentSelectionFavoursTheBetterPlace) {
  initialised();
  GxPopulationHandle pop = population("recipe", {1, 2}, 8, 2);
  ranges(pop, 0, 10, false);
  Genes genes(2);
  int better = 0;
  constexpr int kSteps = 800;
  // The first two steps evaluate the starting organisms and have no parents worth counting, so two
  // steps are added to keep 800 counted ones.
  for (int t = 0; t < kSteps + 2; ++t) {
    ASSERT_EQ(0, gx().GxPopConstructEvalOrg(pop, genes.data(), 2));
    int32_t first = -1, second = -1;
    gx().GxPopGetParents(pop, &first, &second);
    if (t >= 2) {
      EXPECT_EQ(1, first + second) << "the second parent is the other place";
      better += first == 1;
    }
    ASSERT_EQ(0, gx().GxPopReturnResult(pop, Scatter(genes), nullptr, nullptr));
  }
  // Accepts 600 of 800 give or take 40. The standard deviation of such a share is about 0.015, so
  // chance alone rarely leaves the band.
  EXPECT_NEAR(0.75, double(better) / kSteps, 0.05);
}

// "Linear" walks the genes of the best organism one at a time towards a bound.
TEST_F(MethodsTest, LinearMovesOneGeneAtATimeFromTheBest) {
  initialised();
  GxPopulationHandle pop = population("recipe", {5, 5}, 8, 3);
  ranges(pop, 0, 10, false);
  ASSERT_EQ(0, gx().GxChrOperAdd(pop, 0, 9));
  Genes genes(2);
  // The three starting organisms get 100, 101 and 102, which puts the best at place 2 and the next
  // at place 1.
  for (int t = 0; t < 3; ++t) {
    ASSERT_EQ(0, gx().GxPopConstructEvalOrg(pop, genes.data(), 2));
    ASSERT_EQ(0, gx().GxPopReturnResult(pop, 100 + t, nullptr, nullptr));
  }
  // The gene to move goes round in turn: 0, then 1, then 0 again. The other one must equal the
  // best parent's gene exactly.
  for (int gene : {0, 1, 0}) {
    ASSERT_EQ(0, gx().GxPopConstructEvalOrg(pop, genes.data(), 2));
    int32_t first = -1, second = -1;
    gx().GxPopGetParents(pop, &first, &second);
    EXPECT_EQ(2, first);
    EXPECT_EQ(1, second);
    Genes parent(2);
    ASSERT_EQ(0, gx().GxChrGetGenes(pop, 0, first, parent.data(), 2));
    EXPECT_TRUE(genes[gene] == 0 || genes[gene] == 10) << "gene " << gene;
    EXPECT_EQ(parent[1 - gene], genes[1 - gene]);
    // Any result below 100 would do: the child does not displace a parent, so each round starts
    // from the same best organism.
    ASSERT_EQ(0, gx().GxPopReturnResult(pop, 0, nullptr, nullptr));  // no better: the best stays
  }
}

TEST_F(MethodsTest, RecipeCrossoversComputeBetweenAndBeyondTheParents) {
  initialised();
  struct Case {
    int32_t op;
    bool integer;
    double low, high;
  };
  // Parents 2 and 5 at rate 0.5: the arithmetic child is 3.5, or 3 or 4 for whole numbers; the heuristic
  // child lies beyond the second parent (either of them), clamped into the range 0 to 7.
  for (const Case& c : {Case{4, false, 3.5, 3.5}, Case{4, true, 3, 4}, Case{5, false, 0, 7}}) {
    GxPopulationHandle pop = population("recipe", {2}, 8, 2);
    ranges(pop, 0, 7, c.integer);
    ASSERT_EQ(0, gx().GxChrSetCrossoverRate(pop, 0, 0.5));
    // With mutation off the child comes from the crossover alone, which the exact bounds above
    // depend on.
    ASSERT_EQ(0, gx().GxChrSetMutationMode(pop, 0, 0, 0));
    ASSERT_EQ(0, gx().GxChrOperAdd(pop, 0, c.op));
    double gene = 0;
    for (double value : {2.0, 5.0}) {
      ASSERT_EQ(0, gx().GxPopConstructEvalOrg(pop, &gene, 1));
      // Overwrites the organism under evaluation before its result is returned, so the population
      // holds exactly 2 and 5 whatever was constructed.
      ASSERT_EQ(0, gx().GxChrSetGenes(pop, 0, GX_ORG_EVAL, &value));
      ASSERT_EQ(0, gx().GxPopReturnResult(pop, value, nullptr, nullptr));
    }
    std::set<double> seen;
    for (int t = 0; t < 40; ++t) {
      ASSERT_EQ(0, gx().GxPopConstructEvalOrg(pop, &gene, 1));
      seen.insert(gene);
      EXPECT_GE(gene, c.low);
      EXPECT_LE(gene, c.high);
      // The range 0 to 7 alone would let a child between the parents pass, so the gap between 2
      // and 5 is excluded separately.
      if (c.op == 5) {
        EXPECT_TRUE(gene <= 2 || gene >= 5) << gene;
      }
      ASSERT_EQ(0, gx().GxPopReturnResult(pop, -1, nullptr, nullptr));  // the parents stay 2 and 5
    }
    if (c.integer) {
      // Forty children must show both neighbours of 3.5; rounding always the same way would leave
      // only one of them in the set.
      EXPECT_EQ((std::set<double>{3, 4}), seen);
    }
  }
}

// A plug-in method that derives from "recipe" crosses over and mutates through it, on its own chromosome;
// within one invocation only the first parent call reaches the parent.
TEST_F(MethodsTest, APluginMethodReachesItsParentOnceAnInvocation) {
  initialised();
  GxPopulationHandle pop = population("childrecipe", {1, 9}, 6, 4);
  ranges(pop, 0, 10, true);
  drive(pop, 30, Scatter,
        [](const Genes& g) { return g[0] >= 0 && g[0] <= 10 && g[1] >= 0 && g[1] <= 10 && g[0] == std::floor(g[0]); });
  int16_t method = gx().GxSmGetIndexFromName("childrecipe");
  // Plug-ins are numbered after the six built-ins, so with base 0 the first possible index is 6.
  ASSERT_GE(method, 6);
  // The starting values differ from the expected answers, so a variable left untouched cannot
  // pass. The plug-in keeps the answer to its first parent call in slot 0 and to its second in
  // slot 1.
  int32_t parentAnswer = -1, secondCall = 0;
  ASSERT_EQ(0, gx().GxVarGetLong(pop, 0, 0, method, 0, &parentAnswer));
  ASSERT_EQ(0, gx().GxVarGetLong(pop, 0, 0, method, 1, &secondCall));
  EXPECT_EQ(0, parentAnswer);
  EXPECT_EQ(GX_ERR_NOT_IN_SOLVING_METHOD, secondCall);
}

}  // namespace
}  // namespace gx::testing
