// The correlation worksheet functions in runs through the run lifecycle and the sampling dispatcher:
// matrix groups, pair groups and Indep/Dep pairs, their statuses and their reproducibility.
#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "correlation_functions.h"
#include "engine_run_fixture.h"
#include "functionlist/correlation_registration.h"
#include "lifecycle/input_uniforms.h"
#include "vxk/correlation.h"
#include "vxk/distributions.h"
#include "vxk/lifecycle.h"

namespace vxk::testing {
namespace {

// Corrmat is passed no group name, so registering the inputs under this one text is what makes
// them members of the same group.
constexpr const char* kMatrixName = "[Book1]Sheet1!$A$1:$C$3";

// Drives whole runs through the lifecycle calls. The order matters: startRun, then registration of
// the members, then VXK4_StartSim, and in each iteration the group function directly before the
// sample of the same input.
class CorrelationFunctions : public EngineRunTest {
 protected:
  // The substitution's registration of `input` as a member of the group `name`.
  int16_t registerMember(const char* name, int32_t input) {
    // Receives the group's index, which the tests do not need; only the status is passed on.
    int32_t index = -1;
    return functionlist::FindOrAddCorrelationGroup(state(), name, functionlist::kRegisterMember, input, index);
  }

  // One simulation in which every input i is a standard normal behind Corrmat(matrix, i + 1);
  // samples[i][iteration].
  std::vector<std::vector<double>> runMatrixGroup(const std::vector<double>& target, int32_t iterations, int16_t mode,
                                                  int32_t seed, int32_t strata = 0) {
    // The target is the flattened square matrix, so its order is the root of its size: 9 entries
    // give n = 3.
    const auto n = static_cast<int32_t>(std::lround(std::sqrt(target.size())));
    // EXPECT rather than ASSERT in this helper, because a failing ASSERT returns without a value
    // and compiles only in void functions.
    EXPECT_EQ(startRun(1, iterations, n, mode, seed, strata), 0);
    for (int32_t i = 0; i < n; ++i) EXPECT_EQ(registerMember(kMatrixName, i), 0);
    const MatrixArgument matrix(static_cast<uint16_t>(n), static_cast<uint16_t>(n), target);
    std::vector<std::vector<double>> samples(n, std::vector<double>(iterations));
    VXK4_StartSim(0);
    for (int32_t t = 0; t < iterations; ++t) {
      EXPECT_EQ(VXK4_StartIter(0), 0);
      for (int32_t i = 0; i < n; ++i) {
        // Corrmat leaves a uniform that the next sample takes, so the Normal of the same input has
        // to follow before the next input's Corrmat. Inputs count from 0 but matrix positions from
        // 1, hence i + 1.
        EXPECT_EQ(Status(Corrmat(handle(), static_cast<int16_t>(i), matrix.get(), static_cast<int16_t>(i + 1))), 0);
        const SampleResultArray* sample = Normal(handle(), static_cast<int16_t>(i), 0, 1);
        EXPECT_EQ(Status(sample), 0);
        samples[i][t] = Value(sample);
      }
      EXPECT_EQ(VXK4_EndIter(0), 0);
    }
    VXK4_EndSim(0);
    // Ends the run and with it the group, so that a test can call this helper again under the same
    // matrix name.
    endRun();
    return samples;
  }
};

// Takes standard normals back to the uniforms behind them, 0 becoming 0.5, so that strata can be
// checked as equal parts of (0, 1).
std::vector<double> Uniforms(const std::vector<double>& normals) {
  std::vector<double> u;
  for (double x : normals) u.push_back(NormalCdf(x));
  return u;
}

TEST_F(CorrelationFunctions, MatrixGroupOfThreeNormalsFollowsTheTargetRankCorrelations) {
  const std::vector<double> target = {1, 0.8, 0.6, 0.8, 1, 0.7, 0.6, 0.7, 1};
  const auto samples = runMatrixGroup(target, 10000, kLatinHypercube, 4711);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(OnePerStratum(Uniforms(samples[i]))) << "input " << i;
    // The matrix is symmetric, so the pairs above the diagonal suffice: (0, 1), (0, 2) and (1, 2)
    // read entries 1, 2 and 5, which are 0.8, 0.6 and 0.7.
    for (int j = i + 1; j < 3; ++j)
      EXPECT_NEAR(Spearman(samples[i], samples[j]), target[i * 3 + j], 0.03) << i << "," << j;
  }
  // The group is forgotten at run end.
  EXPECT_EQ(state().correlationGroupCount, 0);
}

TEST_F(CorrelationFunctions, FixedSeedGivesTheSameCorrelatedSamplesTwice) {
  const std::vector<double> target = {1, -0.5, -0.5, 1};
  const auto first = runMatrixGroup(target, 500, kLatinHypercube, 99);
  const auto second = runMatrixGroup(target, 500, kLatinHypercube, 99);
  // Compares every double exactly; a repeated seed has to reproduce the samples without any
  // tolerance.
  EXPECT_EQ(first, second);
  // Another seed must change the samples, otherwise the equality above would also hold for a
  // generator that ignores its seed.
  EXPECT_NE(first, runMatrixGroup(target, 500, kLatinHypercube, 100));
}

TEST_F(CorrelationFunctions, BlocksShorterThanTheSimulationAreEachCorrelatedAndStratified) {
  const std::vector<double> target = {1, 0.9, 0.9, 1};
  // 900 iterations with 300 strata make three blocks, iterations 0 to 299, 300 to 599 and 600 to
  // 899.
  const auto samples = runMatrixGroup(target, 900, kLatinHypercube, 7, 300);
  for (int block = 0; block < 3; ++block) {
    std::vector<double> a(samples[0].begin() + block * 300, samples[0].begin() + (block + 1) * 300);
    std::vector<double> b(samples[1].begin() + block * 300, samples[1].begin() + (block + 1) * 300);
    EXPECT_TRUE(OnePerStratum(Uniforms(a))) << "block " << block;
    EXPECT_TRUE(OnePerStratum(Uniforms(b))) << "block " << block;
    // The tolerance is wider than for 10000 iterations because a rank correlation from only 300
    // pairs scatters more.
    EXPECT_NEAR(Spearman(a, b), 0.9, 0.05) << "block " << block;
  }
  // Later blocks are new draws, not a copy of the first.
  EXPECT_NE(std::vector<double>(samples[0].begin(), samples[0].begin() + 300),
            std::vector<double>(samples[0].begin() + 300, samples[0].begin() + 600));
}

TEST_F(CorrelationFunctions, CorrmatStatuses) {
  ASSERT_EQ(startRun(1, 10, 3, kMonteCarlo, 5), 0);
  // Only input 0 is registered, which leaves input 2 for the refusal at the end.
  ASSERT_EQ(registerMember(kMatrixName, 0), 0);
  VXK4_StartSim(0);
  ASSERT_EQ(VXK4_StartIter(0), 0);
  const MatrixArgument square(2, 2, {1, 0.5, 0.5, 1});
  const MatrixArgument notSquare(3, 2, {1, 0, 0, 1, 0, 0});
  // Holds the matrix by reference, so the arguments above must outlive the loop over the cases.
  struct Case {
    const char* what;
    const MatrixArgument& matrix;
    int16_t position;
    double status;
  };
  // Each refused case breaks one rule only: the matrix that is not square comes with the valid
  // position 1, and positions 0 and 3 lie just outside 1 to 2 for a valid matrix of order 2.
  for (const Case& c : {Case{"not square", notSquare, 1, 34}, Case{"position 0", square, 0, 35},
                        Case{"position n + 1", square, 3, 35}, Case{"registered", square, 1, 0}})
    EXPECT_EQ(Status(Corrmat(handle(), 0, c.matrix.get(), c.position)), c.status) << c.what;

  // An input no substitution registered: a box, and the run stops after this iteration.
  EXPECT_EQ(Status(Corrmat(handle(), 2, square.get(), 1)), 49);
  const auto shown = boxes_.shown();
  // ASSERT, because the lines below read shown[0]. The text names the input index as it was
  // passed, 2, not a position counted from 1.
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Corrmat function call 2 not previously registered");
  EXPECT_EQ(shown[0].caption, "Error");
  // The stop shows up here: ending the iteration returns 37 where an undisturbed one returns 0.
  EXPECT_EQ(VXK4_EndIter(0), 37);
}

// Without startRun the three functions still report 0, so only the uniform drawn afterwards can
// show whether they left one behind.
TEST_F(CorrelationFunctions, OutsideARunTheGroupFunctionsLeaveNothingForTheSample) {
  const MatrixArgument square(2, 2, {1, 0.5, 0.5, 1});
  EXPECT_EQ(Status(Corrmat(handle(), 0, square.get(), 1)), 0);
  EXPECT_EQ(Status(Indepc(handle(), 0, "G")), 0);
  EXPECT_EQ(Status(Depc(handle(), 1, "G", 0.5)), 0);
  SetForcedUniform(0.25);  // a forced uniform of a group would come first and be taken by this one
  EXPECT_EQ(NextInputUniform(0), 0.25);
  // The forced uniform serves a single draw; the second call must go on to another value.
  EXPECT_NE(NextInputUniform(0), 0.25);
}

TEST_F(CorrelationFunctions, PairGroupFollowsItsCoefficient) {
  constexpr int32_t kIterations = 3000;
  ASSERT_EQ(startRun(1, kIterations, 2, kLatinHypercube, 31), 0);
  ASSERT_EQ(registerMember("G", 0), 0);
  ASSERT_EQ(registerMember("G", 1), 0);
  std::vector<double> x(kIterations), y(kIterations);
  VXK4_StartSim(0);
  for (int32_t t = 0; t < kIterations; ++t) {
    ASSERT_EQ(VXK4_StartIter(0), 0);
    // The independent member passes no coefficient. It arrives with Depc, and the shared name "G"
    // links the two calls.
    ASSERT_EQ(Status(Indepc(handle(), 0, "G")), 0);
    x[t] = Value(Normal(handle(), 0, 0, 1));
    ASSERT_EQ(Status(Depc(handle(), 1, "G", -0.7)), 0);
    y[t] = Value(Normal(handle(), 1, 0, 1));
    ASSERT_EQ(VXK4_EndIter(0), 0);
  }
  EXPECT_NEAR(Spearman(x, y), -0.7, 0.04);
  EXPECT_TRUE(OnePerStratum(Uniforms(x)));
  EXPECT_TRUE(OnePerStratum(Uniforms(y)));
  // The run is still open here, so the refusals come from the arguments: first an unknown group
  // with a valid coefficient, then a known group with one above 1. Both give 18.
  EXPECT_EQ(Status(Depc(handle(), 1, "unknown", 0.5)), 18);
  EXPECT_EQ(Status(Depc(handle(), 1, "G", 1.5)), 18);
}

// The rank correlation that the weighted sum a u1 + (1 - a) u2 has with u1 (the remapping to a uniform is
// monotone and keeps it), by a large sample of the construction.
double ConstructionRankCorrelation(double a) {
  // The fixed seed makes the expected value the same on every test run. With 200000 pairs its own
  // scatter is about 1 / sqrt(200000) = 0.002, small against the 0.035 allowed where it is used.
  std::mt19937_64 generator(12345);
  std::uniform_real_distribution<double> uniform(0, 1);
  std::vector<double> u1(200000), sum(200000);
  for (std::size_t i = 0; i < u1.size(); ++i) {
    u1[i] = uniform(generator);
    // At a = 1 the sum is u1 itself and the correlation is 1; at a = 0 it is independent of u1 and
    // the correlation is near 0.
    sum[i] = a * u1[i] + (1 - a) * uniform(generator);
  }
  return Spearman(u1, sum);
}

// Runs one pair without registerMember: Indep and Dep find each other by the name "P" alone,
// whichever of them is evaluated first in the iteration.
class PairFunctions : public CorrelationFunctions {
 protected:
  // Input 0 is Uniform(0, 1) behind Indep("P"), input 1 Uniform(0, 1) behind Dep("P", c); the dependent
  // cell first when asked. Pairs (independent, dependent) per iteration.
  std::pair<std::vector<double>, std::vector<double>> runPair(double c, int32_t iterations, bool dependentFirst) {
    EXPECT_EQ(startRun(1, iterations, 2, kMonteCarlo, 555), 0);
    std::vector<double> x(iterations), y(iterations);
    VXK4_StartSim(0);
    for (int32_t t = 0; t < iterations; ++t) {
      EXPECT_EQ(VXK4_StartIter(0), 0);
      for (int k = 0; k < 2; ++k) {
        // With dependentFirst false, k = 0 takes the Indep branch and k = 1 the Dep branch; with
        // true the two swap.
        if ((k == 0) != dependentFirst) {
          EXPECT_EQ(Status(Indep(handle(), 0, "P")), 0);
          x[t] = Value(Uniform(handle(), 0, 0, 1));
        } else {
          EXPECT_EQ(Status(Dep(handle(), 1, "P", c)), 0);
          y[t] = Value(Uniform(handle(), 1, 0, 1));
        }
      }
      EXPECT_EQ(VXK4_EndIter(0), 0);
    }
    VXK4_EndSim(0);
    endRun();
    return {x, y};
  }
};

TEST_F(PairFunctions, CoefficientsOneAndMinusOneCopyOrMirrorTheIndependentUniform) {
  // Both orders are run because the copy or mirror must hold even when the dependent cell is
  // sampled before the independent one exists.
  for (bool dependentFirst : {false, true}) {
    const auto [x, y] = runPair(1, 50, dependentFirst);
    EXPECT_EQ(x, y) << "dependent first: " << dependentFirst;
    const auto [a, b] = runPair(-1, 50, dependentFirst);
    for (std::size_t t = 0; t < a.size(); ++t) EXPECT_NEAR(b[t], 1 - a[t], 1e-6);
  }
}

TEST_F(PairFunctions, DependentUniformsStayUniformAndFollowTheWeighting) {
  for (double c : {0.0, 0.3, 0.8, -0.6}) {
    auto [x, y] = runPair(c, 4000, false);
    // A negative coefficient is expected to mirror the weighting of its absolute value: for -0.6
    // the construction is measured at 0.6 and the result negated.
    const double expected = (c < 0 ? -1 : 1) * ConstructionRankCorrelation(std::fabs(c));
    EXPECT_NEAR(Spearman(x, y), expected, 0.035) << "c = " << c;
    // Kolmogorov-Smirnov against the uniform at the 1 % level.
    std::sort(y.begin(), y.end());
    // The empirical distribution jumps from i / n to (i + 1) / n at the sorted value y[i], so the
    // largest gap to the diagonal is found by looking at both ends of each jump.
    double distance = 0;
    for (std::size_t i = 0; i < y.size(); ++i)
      distance = std::max({distance, std::fabs(y[i] - static_cast<double>(i) / y.size()),
                           std::fabs(y[i] - static_cast<double>(i + 1) / y.size())});
    // For 4000 values the bound is 1.63 / 63.2, about 0.0258.
    EXPECT_LT(distance, 1.63 / std::sqrt(static_cast<double>(y.size()))) << "c = " << c;
  }
}

// NaN has its own case because it compares false with both bounds, so a plain test for being below
// -1 or above 1 would let it through. The bound -1 itself is accepted.
TEST_F(PairFunctions, CoefficientsOutsideMinusOneToOneAreRefused) {
  EXPECT_EQ(Status(Dep(handle(), 1, "P", 1.5)), 18);
  EXPECT_EQ(Status(Dep(handle(), 1, "P", -1.01)), 18);
  EXPECT_EQ(Status(Dep(handle(), 1, "P", std::nan(""))), 18);
  EXPECT_EQ(Status(Dep(handle(), 1, "P", -1)), 0);
}

// The distribution is quadratic up to p, linear between p and q, and quadratic again above q. The
// case v = 0.25 sits on the first joint, where both pieces give 1/6: 0.0625 / 0.375 and (0.25 -
// 0.125) / 0.75. With a = 0 or 1 the sum is a single uniform and v comes back unchanged; there 2pq
// is 0 and could not be a divisor.
TEST(RemapWeightedUniform, IsTheDistributionFunctionOfTheWeightedSum) {
  struct Case {
    double v, a, expected;
  };
  // a = 0.25: p = 0.25, q = 0.75, 2pq = 0.375.
  for (const Case& c : {Case{0.1, 0.25, 0.01 / 0.375}, Case{0.25, 0.25, 0.0625 / 0.375}, Case{0.5, 0.25, 0.5},
                        Case{0.9, 0.75, 1 - 0.01 / 0.375}, Case{0.3, 0.0, 0.3}, Case{0.3, 1.0, 0.3}})
    EXPECT_NEAR(correlation::RemapWeightedUniform(c.v, c.a), c.expected, 1e-12) << c.v << " " << c.a;
}

}  // namespace
}  // namespace vxk::testing
