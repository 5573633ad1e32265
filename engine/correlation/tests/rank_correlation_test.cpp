// Rank-order correlation of a group's samples over one block of iterations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <set>
#include <vector>

#include <vexa/win/message_box.h>
#include <vexa/win/testing.h>

#include "correlation/rank_correlation.h"
#include "correlation_test_support.h"
#include "rank_reference.h"

namespace vxk::correlation {
namespace {

using testing::ReadRankReference;
using testing::SeededSources;

// Gives each value its 0-based position in ascending order: {0.7, 0.2, 0.5} sorts to indices {1,
// 2, 0}, so the ranks are {2, 0, 1}. Equal values get distinct ranks in an unspecified order,
// because std::sort is not stable.
std::vector<double> Ranks(const std::vector<float>& values) {
  std::vector<int32_t> order(values.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return values[a] < values[b]; });
  std::vector<double> ranks(values.size());
  for (std::size_t i = 0; i < order.size(); ++i) ranks[order[i]] = static_cast<double>(i);
  return ranks;
}

// Without ties: the correlation of the ranks.
double Spearman(const std::vector<float>& x, const std::vector<float>& y) {
  const std::vector<double> rx = Ranks(x), ry = Ranks(y);
  // Held as a double so that n * (n * n - 1), about 1e15 at 100,000 samples, cannot overflow an
  // integer.
  const double n = static_cast<double>(x.size());
  double sum = 0;
  for (std::size_t i = 0; i < x.size(); ++i) sum += (rx[i] - ry[i]) * (rx[i] - ry[i]);
  // Equal orders give 1 and reversed ones -1: for n = 3 reversed, sum = 4 + 0 + 4 = 8 and 1 - 48 /
  // 24 = -1. One sample would give 0 / 0, so n must be at least 2.
  return 1 - 6 * sum / (n * (n * n - 1));
}

// Every one of the M strata holds exactly one sample.
bool OnePerStratum(const std::vector<float>& samples) {
  const auto m = static_cast<int32_t>(samples.size());
  std::set<int32_t> strata;
  for (float u : samples) {
    // Written as a negation so that a NaN fails too. Excluding 0 and 1 keeps every stratum index
    // within 0 .. m - 1.
    if (!(u > 0 && u < 1)) return false;
    // The product is taken in double because a float product could round up to a whole number and
    // put the sample in the next stratum.
    strata.insert(static_cast<int32_t>(static_cast<double>(u) * m));
  }
  // With m samples and only m possible indices, m distinct indices mean that no stratum is empty
  // or used twice.
  return static_cast<int32_t>(strata.size()) == m;
}

// An aggregate that the tests fill by position: target, strata, then optionally the sampling
// method and the seed. The target is row by row, and strata is also the number of samples drawn
// per member.
struct Group {
  std::vector<double> target;  // n x n
  int32_t strata;
  bool latinHypercube = true;
  uint64_t seed = 20240611;
};

// The members' samples as the members of one matrix group draw them in turn, from one generator.
std::vector<std::vector<float>> CorrelateMatrixGroup(const Group& group, int16_t* status = nullptr) {
  // The group's size comes from the number of cells: 9 cells give 3 members. Rounding guards
  // against a root just below the whole number.
  const auto n = static_cast<int32_t>(std::lround(std::sqrt(group.target.size())));
  const SampleSources sources = SeededSources(group.seed);
  // Shared by all members, so it must outlive the loop: the first member's pass fills it and the
  // later ones follow the same order.
  GroupOrder kept;
  int16_t errorFlag = 0;
  uint8_t cancelled = 0;
  // Starts at zero, so a member whose pass was refused or not reached is recognisable by its
  // zeros.
  std::vector<std::vector<float>> samples(n, std::vector<float>(group.strata));
  for (int32_t c = 0; c < n; ++c) {
    std::vector<double> matrix = group.target;  // each member passes the cells' values again
    MatrixReport report;
    report.askUser = true;
    report.errorFlag = &errorFlag;
    report.cancelled = &cancelled;
    CorrelationPass pass{CorrelationKind::Corrmat, group.strata, group.latinHypercube, n, matrix, c};
    const int16_t result = CorrelateGroupSamples(pass, sources, report, kept, samples[c]);
    // Overwritten by each member. As the loop stops at the first nonzero result, the caller ends
    // up with that result, or with 0 if all members succeeded.
    if (status) *status = result;
    if (result != 0) break;
  }
  return samples;
}

// The simple method leaves the chance correlation of the score columns, about (1 - r^2) / sqrt(M): strong
// targets keep it well inside 0.03 at M = 10,000.
TEST(RankCorrelationTest, ReachesTheTargetRankCorrelationsAndKeepsOneSamplePerStratum) {
  // The weakest target, 0.75, has the largest chance error: (1 - 0.5625) / 100 = 0.0044, nearly
  // seven times smaller than the tolerance.
  const Group group{{1, 0.9, 0.8, 0.9, 1, 0.75, 0.8, 0.75, 1}, 10000};
  const auto samples = CorrelateMatrixGroup(group);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(OnePerStratum(samples[i])) << "member " << i;
    for (int j = i + 1; j < 3; ++j)
      EXPECT_NEAR(Spearman(samples[i], samples[j]), group.target[i * 3 + j], 0.03) << i << "," << j;
  }
}

// Matrix groups (Monte Carlo and Latin Hypercube) and pair groups at 100,000 iterations: the achieved rank
// correlation lies within four standard errors of a Gaussian copula's of the target (SciPy). Correlating
// the normal scores by the target itself falls short by up to 12 standard errors (0.8 gives 0.786).
TEST(RankCorrelationTest, AchievesTheTargetRankCorrelationWithinSamplingError) {
  const auto references = ReadRankReference();
  // A file that cannot be opened reads as no rows, and the loop below would then pass without
  // testing anything.
  ASSERT_EQ(references.size(), 9u) << RANK_REFERENCE_FILE;
  const int32_t m = testing::kReferenceIterations;
  for (const auto& reference : references) {
    const double t = reference.target;
    for (const bool latinHypercube : {false, true}) {
      const auto samples = CorrelateMatrixGroup({{1, t, t, 1}, m, latinHypercube, 7});
      EXPECT_NEAR(Spearman(samples[0], samples[1]), reference.spearman, 4 * reference.se)
          << "matrix group, target " << t << (latinHypercube ? ", Latin Hypercube" : ", Monte Carlo");
    }
    const SampleSources sources = SeededSources(11);
    // New for each target, and shared by the two calls below: the independent input goes first and
    // leaves the score column that the dependent one is correlated with.
    GroupOrder kept;
    MatrixReport report;
    std::vector<float> independent(m), dependent(m);
    std::vector<double> indepMatrix = {1, 0, 0, 1}, depMatrix = {1, t, 0, 1};
    ASSERT_EQ(CorrelateGroupSamples({CorrelationKind::IndepC, m, true, 2, indepMatrix, 0}, sources, report, kept,
                                    independent),
              0);
    ASSERT_EQ(
        CorrelateGroupSamples({CorrelationKind::DepC, m, true, 2, depMatrix, 1}, sources, report, kept, dependent), 0);
    EXPECT_NEAR(Spearman(independent, dependent), reference.spearman, 4 * reference.se) << "pair group, target " << t;
  }
}

TEST(RankCorrelationTest, AFixedSeedGivesTheSameSamples) {
  const Group group{{1, 0.5, 0.3, 0.5, 1, 0.6, 0.3, 0.6, 1}, 2000};
  // Each call builds its own sources and group order, so equality shows that the samples depend on
  // nothing but the group's fields.
  EXPECT_EQ(CorrelateMatrixGroup(group), CorrelateMatrixGroup(group));
  Group other = group;
  other.seed += 1;
  EXPECT_NE(CorrelateMatrixGroup(group), CorrelateMatrixGroup(other));
}

TEST(RankCorrelationTest, MonteCarloSamplesAreFreshUniforms) {
  const Group group{{1, 0.9, 0.9, 1}, 5000, false};
  const auto samples = CorrelateMatrixGroup(group);
  EXPECT_FALSE(OnePerStratum(samples[0]));  // 5,000 free draws all in distinct strata: practically never
  EXPECT_NEAR(Spearman(samples[0], samples[1]), 0.9, 0.03);
}

TEST(RankCorrelationTest, OnlyTheUpperTriangleCountsAndTheDiagonalIsOne) {
  const Group upper{{1, -0.6, 0, 1}, 3000};
  // Differs from the other group in both diagonal cells and in the lower one, whose 0.9
  // contradicts the -0.6 above. With the same seed, reading any of them would change the samples.
  const Group messy{{7, -0.6, 0.9, -3}, 3000};
  EXPECT_EQ(CorrelateMatrixGroup(upper), CorrelateMatrixGroup(messy));
}

TEST(RankCorrelationTest, PairGroupsFollowTheIndependentColumn) {
  const int32_t m = 4000;
  const SampleSources sources = SeededSources(5);
  GroupOrder kept;
  MatrixReport report;
  std::vector<float> independent(m), dependent(m);
  std::vector<double> indepMatrix = {1, 0, 0, 1};
  ASSERT_EQ(
      CorrelateGroupSamples({CorrelationKind::IndepC, m, true, 2, indepMatrix, 0}, sources, report, kept, independent),
      0);
  ASSERT_EQ(kept.scores.size(), static_cast<std::size_t>(m));
  // The independent input's samples take the order of its score column.
  EXPECT_EQ(Ranks(independent), Ranks(kept.scores));

  std::vector<double> depMatrix = {1, -0.8, 0, 1};
  ASSERT_EQ(CorrelateGroupSamples({CorrelationKind::DepC, m, true, 2, depMatrix, 1}, sources, report, kept, dependent),
            0);
  EXPECT_NEAR(Spearman(independent, dependent), -0.8, 0.03);
  EXPECT_TRUE(OnePerStratum(independent));
  EXPECT_TRUE(OnePerStratum(dependent));
}

// A single sample has no order to rearrange, so only its range is checked; a rank correlation is
// undefined here.
TEST(RankCorrelationTest, ABlockOfOneIterationTakesOneUniform) {
  const auto samples = CorrelateMatrixGroup({{1, 0.5, 0.5, 1}, 1});
  for (const auto& member : samples) {
    ASSERT_EQ(member.size(), 1u);
    EXPECT_GT(member[0], 0);
    EXPECT_LT(member[0], 1);
  }
}

// No three variables can have these correlations: the determinant is 1 - 1.458 - 2.43 = -2.888.
// The pass therefore asks about a repair, and the answer has to be queued before it runs.
TEST(RankCorrelationTest, ARefusedRepairEndsThePassWithItsFlagsSet) {
  vexa::win::testing::ScriptedMessageBoxes boxes;
  boxes.queueAnswer(vexa::win::IDCANCEL);
  int16_t status = 0;
  const auto samples = CorrelateMatrixGroup({{1, 0.9, -0.9, 0.9, 1, 0.9, -0.9, 0.9, 1}, 100}, &status);
  EXPECT_EQ(status, 12);
  EXPECT_EQ(samples[0], std::vector<float>(100, 0));
  // The helper stops at the first member's refusal, so no later member asks again.
  EXPECT_EQ(boxes.shown().size(), 1u);
}

// In normal-score terms the smallest eigenvalue is 1 - 2 * 0.9080 = -0.8160. The expected values
// match adding 0.8160 to the diagonal and dividing by 1.8160, which keeps the signs of the pairs.
TEST(RankCorrelationTest, AnInvalidMatrixIsRepairedAndCorrelatesAsRepaired) {
  vexa::win::testing::ScriptedMessageBoxes boxes;
  boxes.queueAnswer(vexa::win::IDOK);
  const auto samples = CorrelateMatrixGroup({{1, 0.9, -0.9, 0.9, 1, 0.9, -0.9, 0.9, 1}, 10000});
  // Repaired in normal-score terms: 2 sin(0.15 pi) = 0.9080 scaled by 1 / 1.8160 is 0.5, the rank-order
  // correlation (6/pi) asin(0.25) = 0.4826; chance error 0.0075 per standard deviation.
  EXPECT_NEAR(Spearman(samples[0], samples[1]), 0.4826, 0.03);
  EXPECT_NEAR(Spearman(samples[0], samples[2]), -0.4826, 0.03);
  EXPECT_EQ(boxes.shown().size(), 1u);  // asked once: later members reuse the group's order
}

// Keeps every caption and percentage in call order, and answers caption() with the latest text so
// that the pass can read the caption it has to restore.
class RecordingProgress : public CorrelationProgress {
 public:
  std::string caption() const override { return caption_; }
  void setCaption(std::string_view text) override {
    caption_ = text;
    captions.emplace_back(text);
  }
  void setPercent(int percent) override { percents.push_back(percent); }

  std::vector<std::string> captions;
  std::vector<int> percents;

 private:
  std::string caption_ = "Simulating...";
};

TEST(RankCorrelationTest, ShowsProgressAndRestoresTheCaption) {
  RecordingProgress progress;
  const SampleSources sources = SeededSources(1);
  GroupOrder kept;
  MatrixReport report;
  std::vector<double> matrix = {1, 0.3, 0.3, 1};
  std::vector<float> samples(50);
  CorrelationPass pass{CorrelationKind::Corrmat, 50, true, 2, matrix, 0, &progress};
  ASSERT_EQ(CorrelateGroupSamples(pass, sources, report, kept, samples), 0);
  EXPECT_EQ(progress.captions, (std::vector<std::string>{"Correlating...", "Simulating..."}));
  // The exact list fixes the order and number of the reports, including the final return to 0.
  EXPECT_EQ(progress.percents, (std::vector<int>{20, 40, 60, 80, 100, 0}));
}

TEST(CholeskyFactorTest, FactorsAndReportsTheFirstNonPositivePivot) {
  // Row by row, upper triangle only. The pivots are sqrt(4) = 2, sqrt(5 - 1) = 2 and sqrt(6 - 1 -
  // 4) = 1, and the factor replaces the matrix in place.
  std::vector<double> matrix = {4, 2, -2, 0, 5, 3, 0, 0, 6};
  std::vector<double> work(3);
  EXPECT_EQ(CholeskyFactor(matrix, 3, work), 3);
  // U^T U = C for U upper triangular.
  const std::vector<double> expected = {2, 1, -1, 0, 2, 2, 0, 0, 1};
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(matrix[i], expected[i], 1e-12) << i;

  // The second pivot is 1 - 1 * 1 = 0, so the result is 1, the columns factored before it; a full
  // factorization returns the matrix's order.
  std::vector<double> singular = {1, 1, 0, 1};
  EXPECT_EQ(CholeskyFactor(singular, 2, work), 1);
}

// The block is the iteration divided by the strata and the row is the remainder: 250 with 100
// strata gives block 2, row 50.
TEST(SampleBlockTest, IterationsPastTheBlockReadWithinIt) {
  struct Case {
    int32_t iteration, strata, block, row;
  };
  for (const Case& c :
       {Case{0, 100, 0, 0}, Case{99, 100, 0, 99}, Case{100, 100, 1, 0}, Case{250, 100, 2, 50}, Case{7, 1, 7, 0}}) {
    const auto position = SampleBlockOf(c.iteration, c.strata);
    ASSERT_TRUE(position);
    EXPECT_EQ(position->block, c.block);
    EXPECT_EQ(position->row, c.row);
  }
  // A negative iteration or a count of zero strata has no position, so the result is empty.
  EXPECT_FALSE(SampleBlockOf(-1, 100));
  EXPECT_FALSE(SampleBlockOf(5, 0));
}

}  // namespace
}  // namespace vxk::correlation
