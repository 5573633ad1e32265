// Populations, chromosomes, genes, organisms and constraints through the exports, in one process.
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "gx_fixture.h"

namespace gx::testing {
namespace {

using PopulationTest = GxTest;

TEST_F(PopulationTest, CreationChecksItsArgumentsInOrder) {
  initialised();
  struct Case {
    int32_t organisms, chromosomes;
    int16_t goal;
    int16_t expected;
  };
  // Each case spoils one argument and leaves the others acceptable, so the code returned must name
  // that argument. Both ends of a range are tried: 1 organism or 0 chromosomes is too few,
  // 76695844 or 1597831 too many.
  for (const Case& c : {Case{1, 1, 0, GX_ERR_BAD_ORGANISM_COUNT}, Case{76695844, 1, 0, GX_ERR_TOO_MANY_ORGANISMS},
                        Case{5, 0, 0, GX_ERR_TOO_FEW_CHROMOSOMES}, Case{5, 1597831, 0, GX_ERR_TOO_MANY_CHROMOSOMES},
                        Case{5, 1, 3, GX_ERR_BAD_GOAL}}) {
    GxPopulationHandle pop = 0;
    EXPECT_EQ(c.expected, gx().GxPopCreate(c.organisms, c.chromosomes, c.goal, 0, 1, &pop));
    EXPECT_EQ(0u, pop);
  }
  EXPECT_EQ(0, gx().GxGetPopCount());
}

// No organism can be read until the last chromosome has its definition, because an organism spans
// all of them: here 3 genes plus 2 make 5. The refused definitions in between must leave
// chromosome 1 open for the one that succeeds.
TEST_F(PopulationTest, OrganismsExistOnceEveryChromosomeIsDefined) {
  initialised();
  GxPopulationHandle pop = 0;
  ASSERT_EQ(0, gx().GxPopCreate(4, 2, GX_MAXIMIZE, 0, 3, &pop));
  double genes[8];
  EXPECT_EQ(GX_ERR_ORGANISM_DOES_NOT_EXIST, gx().GxChrGetGenes(pop, 0, 0, genes, 8));
  double first[] = {1, 2, 3};
  double second[] = {4, 5};
  // The plug-in calls itself "budgettest", so this must succeed without regard to case.
  ASSERT_EQ(0, gx().GxPopDefineChromosome(pop, 0, "BUDGETTEST", 3, first));
  EXPECT_EQ(GX_ERR_ORGANISM_DOES_NOT_EXIST, gx().GxChrGetGenes(pop, 0, 0, genes, 8));
  EXPECT_EQ(GX_ERR_BAD_SOLVING_METHOD_NAME, gx().GxPopDefineChromosome(pop, 1, "nothing", 2, second));
  EXPECT_EQ(GX_ERR_TOO_FEW_GENES, gx().GxPopDefineChromosome(pop, 1, "budgettest", 0, second));
  EXPECT_EQ(GX_ERR_BAD_CHROMOSOME_NUMBER, gx().GxPopDefineChromosome(pop, 2, "budgettest", 2, second));
  ASSERT_EQ(0, gx().GxPopDefineChromosome(pop, 1, "budgettest", 2, second));
  EXPECT_EQ(5, gx().GxPopGetGenesPerOrganismCount(pop));
  // Organism 3 is the last of four and starts out with the defined genes, laid end to end in
  // chromosome order: 1, 2, 3 and then 4, 5.
  EXPECT_EQ(0, gx().GxOrgGetGenes(pop, 3, genes, 8));
  EXPECT_EQ((std::vector<double>{1, 2, 3, 4, 5}), std::vector<double>(genes, genes + 5));
  EXPECT_EQ(GX_ERR_BAD_ORGANISM_NUMBER, gx().GxOrgGetGenes(pop, 8, genes, 8));
  EXPECT_EQ(GX_ERR_ORGANISM_DOES_NOT_EXIST, gx().GxOrgGetResult(pop, GX_ORG_EVAL, nullptr, nullptr, nullptr, nullptr));
  char name[32];
  EXPECT_EQ(10, gx().GxChrGetSolvingMethodName(pop, 1, name, sizeof name));
  EXPECT_STREQ("budgettest", name);
}

// Arrays the library fills answer 0 when filled; a short one is refused and left untouched, even when another
// process redefined the chromosome meanwhile, and a null one only skips the copy.
TEST_F(PopulationTest, GeneArraysAreFilledOnlyWhenTheyAreLargeEnough) {
  initialised();
  GxPopulationHandle pop = budgetPopulation(4);
  std::vector<double> genes(4, -7.0);
  EXPECT_EQ(GX_ERR_TOO_MANY_GENES_PER_CHROMOSOME, gx().GxChrGetGenes(pop, 0, 0, genes.data(), 2));
  EXPECT_EQ(GX_ERR_TOO_MANY_GENES_PER_ORGANISM, gx().GxOrgGetGenes(pop, 0, genes.data(), 2));
  EXPECT_EQ(GX_ERR_TOO_MANY_GENES_PER_ORGANISM, gx().GxPopConstructEvalOrg(pop, genes.data(), 2));
  // A count of 0 with a real array is refused as too short, unlike the null array with count 0
  // further down. A refused construction may neither count as a trial nor leave an evaluation
  // organism behind.
  EXPECT_EQ(GX_ERR_TOO_MANY_GENES_PER_ORGANISM, gx().GxPopConstructEvalOrg(pop, genes.data(), 0));
  EXPECT_EQ(-7.0, genes[0]);
  EXPECT_EQ(0.0, gx().GxPopGetTotalTrialCount(pop));
  EXPECT_EQ(GX_ERR_ORGANISM_DOES_NOT_EXIST, gx().GxOrgGetGenes(pop, GX_ORG_EVAL, nullptr, 0)) << "nothing was built";
  std::vector<double> chromosome(3, -7.0), organism(3, -7.0);
  EXPECT_EQ(0, gx().GxChrGetGenes(pop, 0, 0, chromosome.data(), 3));
  EXPECT_EQ(0, gx().GxOrgGetGenes(pop, 0, organism.data(), 3));
  EXPECT_EQ(chromosome, organism);
  EXPECT_NE(-7.0, organism[2]);

  // Widening the chromosome to 6 genes makes the 4-slot array, which was large enough a moment
  // ago, too short. The refusal must follow the current definition.
  std::vector<double> wider(6, 1.0);
  ASSERT_EQ(0, gx().GxPopDefineChromosome(pop, 0, "budgettest", 6, wider.data()));
  EXPECT_EQ(GX_ERR_TOO_MANY_GENES_PER_CHROMOSOME, gx().GxChrGetGenes(pop, 0, 0, genes.data(), 4));
  EXPECT_EQ(-7.0, genes[3]);
  EXPECT_EQ(0, gx().GxChrGetGenes(pop, 0, 0, nullptr, 0));
  EXPECT_EQ(0, gx().GxPopConstructEvalOrg(pop, nullptr, 0)) << "a null array only skips the copy";
  EXPECT_EQ(0, gx().GxOrgGetGenes(pop, GX_ORG_EVAL, nullptr, 0)) << "the organism was built";
}

TEST_F(PopulationTest, ChangedGenesForgetTheResult) {
  initialised();
  GxPopulationHandle pop = budgetPopulation(3);
  ASSERT_EQ(0, gx().GxOrgSetResult(pop, 1, 8.5, nullptr, GX_RESULT_VALID));
  double result = 0;
  int16_t flag = -1;
  // Gene 0 of organism 1 already holds 12, so writing 12 is no change and the result 8.5 stays
  // valid. Writing 11 afterwards is a change, and the flag falls back to never calculated.
  ASSERT_EQ(0, gx().GxGeneSetValue(pop, 0, 1, 0, 12));
  ASSERT_EQ(0, gx().GxOrgGetResult(pop, 1, &result, nullptr, nullptr, &flag));
  EXPECT_EQ(GX_RESULT_VALID, flag) << "the same value keeps the result";
  EXPECT_EQ(8.5, result);
  ASSERT_EQ(0, gx().GxGeneSetValue(pop, 0, 1, 0, 11));
  ASSERT_EQ(0, gx().GxOrgGetResult(pop, 1, &result, nullptr, nullptr, &flag));
  EXPECT_EQ(GX_RESULT_NEVER_CALCULATED, flag);
  EXPECT_EQ(GX_ERR_BAD_GENE_NUMBER, gx().GxGeneSetValue(pop, 0, 1, 3, 1));
  EXPECT_EQ(GX_ERR_BAD_RESULT_FLAG, gx().GxOrgSetResult(pop, 1, 1, nullptr, 3));
}

TEST_F(PopulationTest, RatesAreCheckedPerMutationMode) {
  initialised();
  GxPopulationHandle pop = budgetPopulation(3);
  struct Case {
    int16_t mode;
    double rate;
    int16_t expected;
  };
  // Whether a rate is acceptable depends on the mode: 0 is refused in mode 3 but passes in mode 7,
  // and 1.5 is refused in mode 0 while mode 1 takes 5. Modes -1 and 8 are refused even with a rate
  // of 0.1.
  for (const Case& c : {Case{3, 0, GX_ERR_BAD_MUTATION_RATE}, Case{7, 0, 0}, Case{8, 0.1, GX_ERR_BAD_MUTATION_MODE},
                        Case{0, 1.5, GX_ERR_BAD_MUTATION_RATE}, Case{1, 5, 0}, Case{-1, 0.1, GX_ERR_BAD_MUTATION_MODE}})
    EXPECT_EQ(c.expected, gx().GxChrSetMutationMode(pop, 0, c.mode, c.rate)) << c.mode << " " << c.rate;
  EXPECT_EQ(GX_ERR_BAD_CROSSOVER_RATE, gx().GxChrSetCrossoverRate(pop, 0, 1.01));
  EXPECT_EQ(GX_ERR_BAD_BACKTRACK_RATE, gx().GxChrSetBacktrackRate(pop, 0, -0.1));
  EXPECT_EQ(0, gx().GxChrSetCrossoverRate(pop, 0, 1));
  EXPECT_EQ(1.0, gx().GxChrGetCrossoverRate(pop, 0));
}

TEST_F(PopulationTest, IntegerRangesAreRoundedInward) {
  initialised();
  GxPopulationHandle pop = budgetPopulation(3);
  // Rounded inward, 0.5 goes up to 1 and 0.7 down to 0, which leaves no whole number for an
  // integer gene. The range 0.2 to 3.9 still contains 1, 2 and 3 and is accepted.
  EXPECT_EQ(GX_ERR_BAD_GENE_RANGE, gx().GxGeneSetRange(pop, 0, 0, 0.5, 0.7, 1));
  ASSERT_EQ(0, gx().GxGeneSetRange(pop, 0, 0, 0.2, 3.9, 1));
  double min = 0, max = 0;
  int16_t integer = 0;
  // The limits read back exactly as given, not in rounded form.
  ASSERT_EQ(0, gx().GxGeneGetRange(pop, 0, 0, &min, &max, &integer));
  EXPECT_EQ(0.2, min);
  EXPECT_EQ(3.9, max);
  EXPECT_EQ(1, integer);
  EXPECT_EQ(GX_ERR_BAD_GENE_NUMBER, gx().GxGeneSetRange(pop, 0, 3, 0, 1, 0));
}

TEST_F(PopulationTest, ConstraintsAreNumberedFromTheBase) {
  initialised(1);
  GxPopulationHandle pop = 0;
  ASSERT_EQ(0, gx().GxPopCreate(3, 1, 0, 0, 1, &pop));
  // With base 1 the answers are the new constraints' numbers, 1 and then 2, so a nonzero return
  // here is not an error.
  EXPECT_EQ(1, gx().GxConstraintAdd(pop, nullptr, 5));
  EXPECT_EQ(2, gx().GxConstraintAdd(pop, "budget kept", 0));
  int16_t parameter = -1;
  // The 5 passed on adding comes back as 1, so the parameter reads as a yes-or-no flag rather than
  // as the number given.
  EXPECT_EQ(0, gx().GxConstraintGetParams(pop, 1, &parameter));
  EXPECT_EQ(1, parameter);
  char name[32];
  EXPECT_EQ(11, gx().GxConstraintGetName(pop, 2, name, sizeof name));
  EXPECT_STREQ("budget kept", name);
  EXPECT_EQ(GX_ERR_BAD_CONSTRAINT_NUMBER, gx().GxConstraintGetParams(pop, 3, &parameter));
  EXPECT_EQ(2, gx().GxPopGetConstraintCount(pop));
}

// A result keeps the constraint values it was given: a constraint added later reads as having no value,
// never as the bytes beyond them.
TEST_F(PopulationTest, ConstraintsAddedLaterHaveNoValueInEarlierResults) {
  initialised();
  GxPopulationHandle pop = budgetPopulation(3, GX_MINIMIZE);
  ASSERT_EQ(0, gx().GxConstraintAdd(pop, "first", 1));
  double penalty = 0;
  ASSERT_EQ(0, gx().GxOrgSetResult(pop, 0, 0, &penalty, GX_RESULT_VALID));
  ASSERT_EQ(1, gx().GxConstraintAdd(pop, "second", 1));
  double objective = -1;
  // Two slots are needed, as two constraints exist by the time of reading. They start at -1 so
  // that a 0 must have come from the library.
  double values[2] = {-1, -1};
  ASSERT_EQ(0, gx().GxOrgGetResult(pop, 0, &objective, nullptr, values, nullptr));
  EXPECT_EQ(0, objective);
  EXPECT_EQ(0, values[0]);
  EXPECT_EQ(0, values[1]);
}

TEST_F(PopulationTest, TheTimerRunsOnlyInStateOneAndChangesAreCounted) {
  initialised();
  GxPopulationHandle pop = budgetPopulation(3);
  EXPECT_EQ(0, gx().GxPopGetTimerState(pop));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(0u, gx().GxPopGetTimerValue(pop)) << "a new population's timer is stopped";
  // Setting the value does not start the timer. From 1000, a run of at least 20 ms must give 1020
  // or more; there is no upper bound because a sleep may last longer than asked.
  ASSERT_EQ(0, gx().GxPopSetTimerValue(pop, 1000));
  ASSERT_EQ(0, gx().GxPopSetTimerState(pop, 1));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(0, gx().GxPopSetTimerState(pop, 0));
  uint32_t stopped = gx().GxPopGetTimerValue(pop);
  EXPECT_GE(stopped, 1020u);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(stopped, gx().GxPopGetTimerValue(pop));

  double population = gx().GxPopGetChangeCount(pop);
  double global = gx().GxGetGlobalChangeCount();
  step(pop);
  EXPECT_EQ(population + 2, gx().GxPopGetChangeCount(pop)) << "the start of the run and the result";
  EXPECT_EQ(global + 2, gx().GxGetGlobalChangeCount());
}

// KESTRA.INI names default operators per method and message; one whose messages are taken already is left out.
TEST_F(PopulationTest, NewChromosomesGetTheDefaultOperatorsOfTheirMethod) {
  // The entries are written before initialised(), so the library finds them however early it reads
  // the file. The odd capitals show that case does not matter in operator names.
  env_.write("Genivo Defaults", "budgettest_Backtrack", "default BACKTRACK");
  env_.write("Genivo Defaults", "budgettest_Mutate", "Default mutation");
  env_.write("Genivo Defaults", "budgettest_NewBestFound", "Default mutation");
  env_.write("Genivo Defaults", "budgettest_Crossover", "no such operator");
  initialised();
  GxPopulationHandle pop = budgetPopulation(3);
  // Operator 3 comes from the Backtrack entry and operator 1 from the Mutate entry. The
  // NewBestFound entry names the mutation operator again and adds nothing, and the unknown name
  // for Crossover is skipped without failing the definition.
  std::vector<int16_t> added;
  for (int32_t op = 0; op < 4; ++op) added.push_back(gx().GxChrOperIsAdded(pop, 0, op));
  EXPECT_EQ((std::vector<int16_t>{0, 1, 0, 1}), added);
  EXPECT_EQ(1, gx().GxChrOperIsCompatible(pop, 0, 3)) << "the method steps back";
  EXPECT_EQ(GX_ERR_BAD_OPERATOR_NUMBER, gx().GxChrOperIsAdded(pop, 0, gx().GxOperGetCount()));
  EXPECT_EQ(0, gx().GxChrOperRemove(pop, 0, 1));
  EXPECT_EQ(0, gx().GxChrOperIsAdded(pop, 0, 1));
}

TEST_F(PopulationTest, BadHandlesAreReportedOnlyWhenAsked) {
  initialised(0, GX_DEBUG_MESSAGES);
  GxPopulationHandle pop = budgetPopulation(3);
  ASSERT_EQ(0, gx().GxPopDestroy(pop));
  // Asking whether a handle is valid is a plain question, so the dead handle brings no message
  // box. The two calls further down use the same handle as if it were alive, and those are
  // reported.
  EXPECT_EQ(0, gx().GxPopIsValid(pop));
  EXPECT_TRUE(boxes_.shown().empty());
  EXPECT_EQ(GX_ERR_BAD_POPULATION_HANDLE, gx().GxPopGetOrganismCount(pop));
  EXPECT_EQ(GX_ERR_BAD_POPULATION_HANDLE, gx().GxPopDestroy(pop));
  auto shown = boxes_.shown();
  ASSERT_GE(shown.size(), 2u);
  EXPECT_EQ("Genivo", shown[0].caption);
  EXPECT_EQ("Genivo Error", shown.back().caption);
}

// A definition that fails destroys the new population: the handle handed back names nothing.
TEST_F(PopulationTest, SingleChromosomeCreationThatFailsHandsOutNoHandle) {
  initialised();
  double genes[] = {1, 2};
  // Starts at a nonzero value so that the 0 checked below must have been written by the failing
  // call.
  GxPopulationHandle pop = 99;
  EXPECT_EQ(GX_ERR_BAD_SOLVING_METHOD_NAME,
            gx().GxPopCreateWithSingleChromosome(5, GX_MAXIMIZE, 0, 1, "nothing", 2, genes, &pop));
  EXPECT_EQ(0u, pop);
  EXPECT_EQ(0, gx().GxGetPopCount());
  ASSERT_EQ(0, gx().GxPopCreateWithSingleChromosome(5, GX_MAXIMIZE, 0, 1, "budgettest", 2, genes, &pop));
  EXPECT_EQ(1, gx().GxPopIsValid(pop));
}

TEST_F(PopulationTest, TheSameSeedGivesTheSameStream) {
  initialised(1);
  GxPopulationHandle a = 0, b = 0;
  ASSERT_EQ(0, gx().GxPopCreate(3, 1, 0, 0, 4242, &a));
  ASSERT_EQ(0, gx().GxPopCreate(3, 1, 0, 0, 4242, &b));
  // Both populations draw doubles and integers in the same alternating order. If a call used up
  // more of one stream than of the other, the following comparisons would drift apart. With base
  // 1, an integer draw from 10 gives 1 to 10.
  for (int draw = 0; draw < 200; ++draw) {
    double x = gx().GxPopRandomDouble(a);
    ASSERT_EQ(x, gx().GxPopRandomDouble(b));
    ASSERT_GE(x, 0.0);
    ASSERT_LT(x, 1.0);
    // Draws are whole multiples of 1e-9, so scaling up, rounding and scaling back must reproduce
    // the same double exactly.
    ASSERT_EQ(x, std::round(x * 1e9) * 1e-9);
    int32_t k = gx().GxPopRandomInteger(a, 10);
    ASSERT_EQ(k, gx().GxPopRandomInteger(b, 10));
    ASSERT_GE(k, 1);
    ASSERT_LE(k, 10);
  }
  EXPECT_EQ(4242, gx().GxPopGetSeed(a));
}

// Seed 0 is replaced by the clock, and the replacement, which repeats the run, is reported; a negative seed
// also draws from the clock but is reported as given.
TEST_F(PopulationTest, ReplacedSeedsAreReportedAsUsed) {
  initialised();
  GxPopulationHandle first = 0, again = 0, negative = 0;
  ASSERT_EQ(0, gx().GxPopCreate(3, 1, 0, 0, 0, &first));
  int32_t used = gx().GxPopGetSeed(first);
  EXPECT_GT(used, 0);
  ASSERT_EQ(0, gx().GxPopCreate(3, 1, 0, 0, used, &again));
  for (int draw = 0; draw < 20; ++draw) ASSERT_EQ(gx().GxPopRandomDouble(first), gx().GxPopRandomDouble(again));
  ASSERT_EQ(0, gx().GxPopCreate(3, 1, 0, 0, -5, &negative));
  EXPECT_EQ(-5, gx().GxPopGetSeed(negative));
}

}  // namespace
}  // namespace gx::testing
