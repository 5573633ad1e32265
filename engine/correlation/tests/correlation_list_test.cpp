// The correlation-matrix list: registration, correlated uniforms of named instances in runs, their seeds,
// blocks of iterations, pair matrices, and the correlated random numbers of the model program.
#include <algorithm>
#include <string>
#include <vector>

#include "correlation_list.h"
#include "engine_run_fixture.h"
#include "rank_reference.h"
#include "vxk/correlation.h"
#include "vxk/distributions.h"
#include "vxk/lifecycle.h"

namespace vxk::testing {
namespace {

using correlation::CorrelatedListSample;
using correlation::PairMatrixSample;


TEST(CorrelatedRandomNumbers, AreStratifiedCorrelatedAndRepeatable) {
  // The normal scores come from the density library of the build.
  vexa::win::testing::TestEnvironment env;
  // A plain TEST has no fixture, so one is built by hand. The empty TestBody is needed because the
  // base class leaves it pure virtual. Declared after env, the engine is destroyed before it.
  struct Bound : EngineRunTest {
    void TestBody() override {}
  } engine;
  std::vector<double> x(200), y(200), x2(200), y2(200);
  ASSERT_EQ(VXK4_GetCorrelatedRandomNumbers(0.8, 200, x.data(), y.data()), 0);
  // No seed is passed, so equal arguments alone have to give equal numbers.
  ASSERT_EQ(VXK4_GetCorrelatedRandomNumbers(0.8, 200, x2.data(), y2.data()), 0);
  EXPECT_EQ(x, x2);
  EXPECT_EQ(y, y2);
  EXPECT_TRUE(OnePerStratum(x));
  EXPECT_TRUE(OnePerStratum(y));
  EXPECT_NEAR(Spearman(x, y), 0.8, 0.08);
  // Status 1 answers both a coefficient above 1 and a call whose first output array is null.
  EXPECT_EQ(VXK4_GetCorrelatedRandomNumbers(1.5, 200, x.data(), y.data()), 1);
  EXPECT_EQ(VXK4_GetCorrelatedRandomNumbers(0.5, 2, nullptr, y.data()), 1);
}

// The scatter's numbers at 100,000 pairs: the rank-order correlation asked for, within four standard errors
// of a Gaussian copula's (SciPy).
TEST(CorrelatedRandomNumbers, AchieveTheTargetRankCorrelation) {
  vexa::win::testing::TestEnvironment env;
  struct Bound : EngineRunTest {
    void TestBody() override {}
  } engine;
  const auto references = correlation::testing::ReadRankReference();
  // Stops the test if the reference was not read in full; with an empty list the loop below would
  // pass without checking anything.
  ASSERT_EQ(references.size(), 9u) << RANK_REFERENCE_FILE;
  std::vector<double> x(correlation::testing::kReferenceIterations), y(x.size());
  for (const auto& reference : references) {
    ASSERT_EQ(VXK4_GetCorrelatedRandomNumbers(reference.target, static_cast<int32_t>(x.size()), x.data(), y.data()), 0);
    // The tolerance follows each target's own standard error instead of one fixed width for all of
    // them.
    EXPECT_NEAR(Spearman(x, y), reference.spearman, 4 * reference.se) << "target " << reference.target;
  }
}

// Registers matrices in the list and samples through the indices this returns. Matrix "M" and an
// instance name identify the correlated set; run carries out complete runs and hands back the
// samples of both inputs.
class CorrelationList : public EngineRunTest {
 protected:
  // Every test starts from a fresh list, which the tests that expect indices from 0 rely on.
  CorrelationList() { VXK4_InitializeCorrelations(0); }

  // Registers the 2 x 2 matrix of coefficient c as "M" with both columns of `instance`.
  void registerPair(double c, const char* instance, int32_t* m, int32_t* i) {
    // A failing ASSERT below leaves only this helper; the caller then goes on with whatever m and
    // i hold.
    const double matrix[4] = {1, c, c, 1};
    for (int32_t column = 0; column < 2; ++column)
      ASSERT_EQ(VXK4_AddCorrelationMatrix(0, 2, matrix, "M", instance, column, m, i), 0);
  }

  // Runs `simulations` of two standard normals correlated through instance `instance` of "M";
  // samples[input][overall iteration].
  std::vector<std::vector<double>> run(double c, const char* instance, int32_t simulations, int32_t iterations,
                                       int16_t mode, int32_t seed, bool fixedSeed = true, int32_t strata = 0) {
    EXPECT_EQ(startRun(simulations, iterations, 2, mode, seed, strata, fixedSeed), 0);
    // Both columns are registered under the same matrix and instance, so a single pair of indices
    // serves the two inputs.
    int32_t m = -1, i = -1;
    registerPair(c, instance, &m, &i);
    std::vector<std::vector<double>> samples(2);
    for (int32_t s = 0; s < simulations; ++s) {
      VXK4_StartSim(0);
      for (int32_t t = 0; t < iterations; ++t) {
        EXPECT_EQ(VXK4_StartIter(0), 0);
        for (int16_t input = 0; input < 2; ++input) {
          // Has to precede the Normal of the same input, which takes the uniform provided here.
          // Columns count from 0, so the input number serves as the column too.
          EXPECT_EQ(CorrelatedListSample(m, i, input, input), 0);
          // Simulations are appended one after the other: iteration t of simulation s lands at s *
          // iterations + t, so with 300 iterations the second simulation starts at 300.
          samples[input].push_back(Value(Normal(handle(), input, 0, 1)));
        }
        EXPECT_EQ(VXK4_EndIter(0), 0);
      }
      VXK4_EndSim(0);
    }
    endRun();
    // One test may call run several times with "M" and different coefficients, so the list is
    // started over for the next call.
    VXK4_InitializeCorrelations(0);
    return samples;
  }
};

// Converts only the window of count values beginning at from, so that one block can be checked
// alone. The window must lie inside the samples, as the indexing is unchecked.
std::vector<double> Uniforms(const std::vector<double>& normals, std::size_t from, std::size_t count) {
  std::vector<double> u;
  for (std::size_t k = from; k < from + count; ++k) u.push_back(NormalCdf(normals[k]));
  return u;
}

TEST_F(CorrelationList, RegistrationReportsIndicesAndChecksTheColumn) {
  const double matrix[4] = {1, 0.5, 0.5, 1};
  int32_t m = -1, i = -1;
  EXPECT_EQ(VXK4_AddCorrelationMatrix(0, 2, matrix, "Sheet1!A1:B2", "one", 0, &m, &i), 0);
  EXPECT_EQ(std::pair(m, i), std::pair(0, 0));
  // The matrix name matches regardless of case, so this is matrix 0 again, and the new instance
  // name gets index 1 within it.
  EXPECT_EQ(VXK4_AddCorrelationMatrix(0, 2, matrix, "SHEET1!a1:b2", "two", 1, &m, &i), 0);
  EXPECT_EQ(std::pair(m, i), std::pair(0, 1));
  // Column 2 is outside 0 to 1 and gives 35, yet both indices are still reported: the new matrix
  // is 1, and its instances count from 0 again.
  EXPECT_EQ(VXK4_AddCorrelationMatrix(0, 2, matrix, "Other", "ONE", 2, &m, &i), 35);
  EXPECT_EQ(std::pair(m, i), std::pair(1, 0));
  EXPECT_EQ(VXK4_AddCorrelationMatrix(0, 3, matrix, "Other", "one", 0, &m, &i), 1);  // another order
  // The refused calls do not clear the active flag; only freeing the list does.
  EXPECT_EQ(state().correlationListActive, 1);
  VXK4_FreeCorrelations(0);
  EXPECT_EQ(state().correlationListActive, 0);
}

TEST_F(CorrelationList, InstancesGiveCorrelatedStratifiedSamplesThatRepeatWithTheSeed) {
  const auto a = run(0.9, "A", 1, 2000, kLatinHypercube, 17);
  EXPECT_NEAR(Spearman(a[0], a[1]), 0.9, 0.03);
  EXPECT_TRUE(OnePerStratum(Uniforms(a[0], 0, 2000)));
  EXPECT_TRUE(OnePerStratum(Uniforms(a[1], 0, 2000)));
  EXPECT_EQ(run(0.9, "A", 1, 2000, kLatinHypercube, 17), a);
  // run starts with a fresh list each time, so "B" gets the same indices as "A" did. The samples
  // differ because the instance name itself enters the seeding.
  EXPECT_NE(run(0.9, "B", 1, 2000, kLatinHypercube, 17), a);
  EXPECT_NE(run(0.9, "A", 1, 2000, kLatinHypercube, 18), a);
}

// The list in a run, as the rewritten formulas sample it, at 100,000 iterations.
TEST_F(CorrelationList, RunsAchieveTheTargetRankCorrelation) {
  const auto references = correlation::testing::ReadRankReference();
  ASSERT_EQ(references.size(), 9u) << RANK_REFERENCE_FILE;
  for (const auto& reference : references) {
    // Two targets, one of each sign, are enough for the full runs. The comparison is exact, so the
    // reference has to keep 0.8 and -0.5 among its targets.
    if (reference.target != 0.8 && reference.target != -0.5) continue;
    for (const int16_t mode : {kMonteCarlo, kLatinHypercube}) {
      const auto samples = run(reference.target, "A", 1, correlation::testing::kReferenceIterations, mode, 29);
      EXPECT_NEAR(Spearman(samples[0], samples[1]), reference.spearman, 4 * reference.se)
          << "target " << reference.target << ", sampling " << mode;
    }
  }
}

TEST_F(CorrelationList, FixedSeedRepeatsTheFirstSimulation) {
  // With a fixed seed the second simulation, samples 300 to 599, must equal the first value for
  // value.
  const auto fixed = run(-0.6, "A", 2, 300, kMonteCarlo, 5, true);
  EXPECT_TRUE(std::equal(fixed[0].begin(), fixed[0].begin() + 300, fixed[0].begin() + 300));
  const auto fresh = run(-0.6, "A", 2, 300, kMonteCarlo, 5, false);
  EXPECT_FALSE(std::equal(fresh[0].begin(), fresh[0].begin() + 300, fresh[0].begin() + 300));
  // New draws in the second simulation must still be correlated, so its half is measured on its
  // own.
  EXPECT_NEAR(Spearman(std::vector<double>(fresh[0].begin() + 300, fresh[0].end()),
                       std::vector<double>(fresh[1].begin() + 300, fresh[1].end())),
              -0.6, 0.1);
}

TEST_F(CorrelationList, IterationsPastTheStrataCountTakeTheirBlocksOwnSamples) {
  // 250 iterations over 100 strata give two full blocks and a last one of 50, iterations 200 to
  // 249.
  const auto samples = run(0.8, "A", 1, 250, kLatinHypercube, 3, true, 100);
  for (int block = 0; block < 2; ++block) {
    for (int input = 0; input < 2; ++input)
      EXPECT_TRUE(OnePerStratum(Uniforms(samples[input], block * 100, 100))) << block << " " << input;
  }
  // The last, partial block: distinct strata of 100, values inside (0, 1).
  const std::vector<double> tail = Uniforms(samples[0], 200, 50);
  std::vector<int> strata;
  // Numbers the stratum of each value: 0.237 falls into stratum 23.
  for (double u : tail) strata.push_back(static_cast<int>(u * 100));
  std::sort(strata.begin(), strata.end());
  // After sorting, equal strata would be neighbours; finding none means that the 50 values occupy
  // 50 different strata.
  EXPECT_EQ(std::adjacent_find(strata.begin(), strata.end()), strata.end());
  EXPECT_NE(std::vector<double>(samples[0].begin(), samples[0].begin() + 50),
            std::vector<double>(samples[0].begin() + 100, samples[0].begin() + 150));
}

TEST_F(CorrelationList, PairMatricesTakeCoefficientsFromMinusOneToOne) {
  ASSERT_EQ(startRun(1, 20, 2, kLatinHypercube, 8), 0);
  VXK4_StartSim(0);
  ASSERT_EQ(VXK4_StartIter(0), 0);
  // At 1 and -1 the 2 x 2 matrix is singular, since its determinant 1 - c * c is 0, and these
  // bounds must still be accepted. The first call of each pair passes 0 whatever c is; the
  // coefficient comes with the second.
  for (double c : {1.0, -1.0, 0.3}) {
    EXPECT_EQ(PairMatrixSample(0, "P", 0, 0), 0) << c;
    EXPECT_EQ(Status(Normal(handle(), 0, 0, 1)), 0);
    EXPECT_EQ(PairMatrixSample(1, "P", c, 1), 0) << c;
    EXPECT_EQ(Status(Normal(handle(), 1, 0, 1)), 0);
  }
  EXPECT_EQ(PairMatrixSample(1, "P", 1.5, 1), 18);
  // After the refused coefficient compareListMatrix must read -1.
  EXPECT_EQ(state().compareListMatrix, -1);
}

}  // namespace
}  // namespace vxk::testing
