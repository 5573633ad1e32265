// A sample taken in piece by piece, as the live updates of a run read a series, answers bit for bit what the
// statistics of the whole sample so far answer: moments, mode and targets, for continuous, discrete and
// constant samples with error markers among them, and zeros of both signs. While the run goes on, the moments
// come from running sums: equal to those of the two passes but for the last bits.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "running_moments_checks.h"
#include "stats/growing_sample.h"
#include "stats/series_statistics.h"
#include "vxk/value_markers.h"

namespace vxk::stats {
namespace {

struct Answers {
  SampleStatistics stats{};
  double mode = 0;
  std::vector<double> probabilities, values;
  std::int16_t status = 0;
};

const std::vector<double> kTargetValues = {-1.0, 0.0, 2.5, 3.0, 1e9};
const std::vector<double> kTargetProbabilities = {0.0, 0.05, 0.3, 0.5, 0.95, 1.0};

template <class Compute>
Answers answer(Compute compute) {
  Answers a;
  a.probabilities.resize(kTargetValues.size());
  a.values.resize(kTargetProbabilities.size());
  StatisticsRequest request{.stats = &a.stats,
                            .mode = &a.mode,
                            .targetValues = kTargetValues,
                            .probabilities = a.probabilities.data(),
                            .targetProbabilities = kTargetProbabilities,
                            .values = a.values.data()};
  a.status = compute(request);
  return a;
}

void ExpectSameBits(double got, double expected, const char* what) {
  EXPECT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(expected))
      << what << ": " << got << " against " << expected;
}

void ExpectSameAnswers(const Answers& got, const Answers& expected, bool running) {
  EXPECT_EQ(got.status, expected.status);
  if (running) {
    ExpectNearlySameStatistics(got.stats, expected.stats);
  } else {
    EXPECT_EQ(got.stats.count, expected.stats.count);
    EXPECT_EQ(got.stats.errorCount, expected.stats.errorCount);
    ExpectSameBits(got.stats.min, expected.stats.min, "min");
    ExpectSameBits(got.stats.max, expected.stats.max, "max");
    ExpectSameBits(got.stats.mean, expected.stats.mean, "mean");
    ExpectSameBits(got.stats.stdDev, expected.stats.stdDev, "stdDev");
    ExpectSameBits(got.stats.variance, expected.stats.variance, "variance");
    ExpectSameBits(got.stats.skewness, expected.stats.skewness, "skewness");
    ExpectSameBits(got.stats.kurtosis, expected.stats.kurtosis, "kurtosis");
  }
  ExpectSameBits(got.mode, expected.mode, "mode");
  for (std::size_t i = 0; i < got.probabilities.size(); ++i)
    ExpectSameBits(got.probabilities[i], expected.probabilities[i], "probability");
  for (std::size_t i = 0; i < got.values.size(); ++i) ExpectSameBits(got.values[i], expected.values[i], "value");
}

struct SampleCase {
  const char* name;
  std::vector<double> values;
};

std::vector<SampleCase> sampleCases() {
  std::mt19937 generator(74);
  std::normal_distribution<float> normal(3.0f, 2.0f);
  std::uniform_int_distribution<int> digit(0, 6);
  constexpr std::size_t n = 3000;
  std::vector<double> continuous(n), discrete(n), lumpy(n), constant(n, 2.5), errorsFirst(n);
  for (std::size_t i = 0; i < n; ++i) {
    continuous[i] = normal(generator);  // floats widened, as the store holds them
    discrete[i] = digit(generator);
    lumpy[i] = i % 2 == 0 ? normal(generator) : digit(generator);  // ties, yet not discrete
    errorsFirst[i] = i < 15 ? kErrorDouble : normal(generator);
    if (i % 97 == 5) continuous[i] = discrete[i] = lumpy[i] = constant[i] = kErrorDouble;
  }
  std::vector<double> growing(n), cycle(n), zeros(n);
  for (std::size_t i = 0; i < n; ++i) {
    growing[i] = static_cast<double>(i) / 7;    // each value a new maximum: the merge appends
    cycle[i] = static_cast<double>(4 - i % 5);  // runs of equal length, the mode the smallest of their values
    // Zeros of both signs compare equal: the mode and the middle percentiles fall among them.
    zeros[i] = i % 2 == 0 ? (generator() % 2 ? 0.0 : -0.0) : digit(generator) - 3;
  }
  return {{"continuous", continuous}, {"discrete", discrete},        {"ties, not discrete", lumpy},
          {"constant", constant},     {"errors first", errorsFirst}, {"ascending", growing},
          {"equal runs", cycle},      {"zeros of both signs", zeros}};
}

TEST(GrowingSample, TakenInPieceByPieceAnswersAsTheWholeSampleSoFar) {
  // The pieces: one value at a time at first, then irregular steps, as live updates every few iterations read;
  // or the whole sample at once, as the end of a run reads it.
  const std::vector<std::vector<std::size_t>> piecings = {
      {1, 2, 3, 4, 5, 11, 12, 20, 21, 22, 40, 137, 138, 500, 1000, 1001, 2995, 3000}, {3000}};
  for (const SampleCase& c : sampleCases())
    for (const std::vector<std::size_t>& ends : piecings)
      for (const bool running : {true, false}) {
        GrowingSample grown;
        std::size_t taken = 0;
        for (const std::size_t end : ends) {
          SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(end) + " values" + (running ? ", running" : ""));
          ASSERT_TRUE(grown.append(std::span<const double>(c.values).subspan(taken, end - taken)));
          taken = end;
          const std::span<const double> given(c.values.data(), end);
          std::vector<double> whole(given.begin(), given.end());  // ordered in place by the computation
          const Answers expected = answer([&](const StatisticsRequest& r) { return calcAllStatistics(whole, r); });
          const Answers got =
              answer([&](const StatisticsRequest& r) { return calcGrowingSampleStatistics(grown, r, running, given); });
          ExpectSameAnswers(got, expected, running);
        }
      }
}

TEST(GrowingSample, AValueThatIsNotANumberLeavesTheSampleAsItWas) {
  GrowingSample grown;
  const std::vector<double> first = {1.0, 2.0, kErrorDouble}, second = {3.0, std::nan(""), 4.0};
  ASSERT_TRUE(grown.append(first));
  EXPECT_FALSE(grown.append(second));
  EXPECT_EQ(grown.ordered().size(), 2u);
  EXPECT_EQ(grown.firstPass().count, 2);
  EXPECT_EQ(grown.firstPass().errorCount, 1);
}

}  // namespace
}  // namespace vxk::stats
