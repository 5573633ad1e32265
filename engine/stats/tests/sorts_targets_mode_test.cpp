#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "sample_mode.h"
#include "stats/percentiles.h"
#include "stats/sample_arrays.h"
#include "stats/series_statistics.h"
#include "stats/sorts.h"
#include "vxk/sample_statistics.h"
#include "vxk/value_markers.h"

namespace vxk::stats {
namespace {

// Arrays that stress a quicksort: random, few distinct values, sorted, reversed, organ pipe, all equal.
std::vector<std::vector<double>> sortCases() {
  std::mt19937 generator(11);
  std::vector<std::vector<double>> cases;
  for (const int n : {0, 1, 2, 19, 20, 21, 22, 57, 1000, 100000}) {
    std::vector<double> random(n), few(n), sorted(n), reversed(n), pipe(n), equal(n, 3.0);
    std::uniform_real_distribution<double> uniform(-1e3, 1e3);
    std::uniform_int_distribution<int> digit(0, 4);
    for (int i = 0; i < n; ++i) {
      random[i] = uniform(generator);
      few[i] = digit(generator);
      sorted[i] = i;
      reversed[i] = n - i;
      pipe[i] = std::min(i, n - i);
    }
    for (auto* c : {&random, &few, &sorted, &reversed, &pipe, &equal}) cases.push_back(*c);
  }
  return cases;
}

TEST(Sorts, DoubleFloatAndLongSortsAgreeWithTheStandardSort) {
  for (const auto& original : sortCases()) {
    std::vector<double> doubles = original, expected = original;
    std::sort(expected.begin(), expected.end());
    sortDoubleArray(doubles);
    ASSERT_EQ(doubles, expected) << "n = " << original.size();

    std::vector<float> floats(original.begin(), original.end());
    std::vector<std::int32_t> order(original.size());
    std::iota(order.begin(), order.end(), 0);
    sortFloatArray(floats, order);
    ASSERT_TRUE(std::is_sorted(floats.begin(), floats.end()));
    for (std::size_t i = 0; i < floats.size(); ++i)
      ASSERT_EQ(floats[i], static_cast<float>(original[order[i]])) << "companion moved apart at " << i;

    std::vector<std::int32_t> longs(original.begin(), original.end());
    std::vector<std::int32_t> longOrder(original.size());
    std::iota(longOrder.begin(), longOrder.end(), 0);
    sortLongArray(longs, longOrder);
    ASSERT_TRUE(std::is_sorted(longs.begin(), longs.end()));
    for (std::size_t i = 0; i < longs.size(); ++i)
      ASSERT_EQ(longs[i], static_cast<std::int32_t>(original[longOrder[i]]));
  }
}

// A few values merged into many land where a stable merge puts them, bit for bit: among equal values the values
// already ordered come first, but zeros go in sign order.
TEST(Sorts, MergingSortedValuesIsAStableMerge) {
  std::mt19937 generator(74);
  std::uniform_int_distribution<int> small(-3, 3);
  for (const std::size_t kept : {0, 1, 7, 300}) {
    for (const std::size_t added : {0, 1, 2, 10, 400}) {
      std::vector<double> ordered(kept), more(added);
      const auto value = [&] {
        const int k = small(generator);
        return k == 0 ? (generator() % 2 ? 0.0 : -0.0) : k * 0.5;
      };
      std::generate(ordered.begin(), ordered.end(), value);
      std::generate(more.begin(), more.end(), value);
      std::stable_sort(ordered.begin(), ordered.end());
      std::stable_sort(more.begin(), more.end());
      std::vector<double> expected;
      std::merge(ordered.begin(), ordered.end(), more.begin(), more.end(), std::back_inserter(expected));
      std::stable_partition(std::lower_bound(expected.begin(), expected.end(), 0.0),
                            std::upper_bound(expected.begin(), expected.end(), 0.0),
                            [](double x) { return std::signbit(x); });
      mergeSortedValues(ordered, more);
      ASSERT_EQ(ordered.size(), expected.size());
      for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(std::signbit(ordered[i]), std::signbit(expected[i])) << kept << " + " << added << " at " << i;
      EXPECT_EQ(ordered, expected);
    }
  }
}

TEST(Sorts, NotANumberStaysInsideTheArray) {
  std::vector<double> values(200);
  std::iota(values.rbegin(), values.rend(), 0.0);
  values[0] = values[57] = values[199] = kErrorDouble;
  sortDoubleArray(values);  // no order is promised, only that the sort stays within bounds
  EXPECT_EQ(std::count_if(values.begin(), values.end(), [](double x) { return isErrorValue(x); }), 3);
}

// Series with the values that order by sign, exponent and magnitude apart: each sorts to the standard sort's
// array bit for bit, zeros in sign order (a NaN is left to the in-place scheme: sorted all the same, every item
// kept).
TEST(Sorts, LongDoubleSeriesSortBitForBit) {
  const double inf = std::numeric_limits<double>::infinity(), tiny = std::numeric_limits<double>::denorm_min();
  const struct {
    std::string name;
    std::vector<double> mixed;  // repeated over the series in a shuffled order
    bool exact;
    double (*shape)(double) = nullptr;  // applied to each value after scaling
  } cases[] = {
      {"signs and magnitudes", {-1e300, -2.5, -1e-300, 1e-300, 3.25, 1e300, 7.0, -7.0}, true},
      {"infinities and denormals", {-inf, inf, tiny, -tiny, 5e-324 * 3, 1.0, -1.0}, true},
      {"negative zero alone", {-0.0, -1.0, 2.0, -tiny}, true},
      {"positive zero alone", {0.0, -1.0, 2.0, tiny}, true},
      {"both zeros", {0.0, -0.0, 1.0, -1.0}, true},
      {"error markers", {kErrorDouble, 1.0, -2.0}, false},
      // The key bits the values share are passed over: the low zeros of widened floats, a common sign and top;
      // so from one pass to six, odd and even in number (the passes go back and forth between two arrays).
      {"widened floats", {1.1, -3.7, 250.3, 0.01}, true, [](double x) { return double(float(x)); }},
      {"positive widened floats", {1.1, 3.7, 250.3, 0.01}, true, [](double x) { return double(float(x)); }},
      {"widened floats of one binade",
       {1.0, 1.5, 1.25, 1.75},
       true,
       [](double x) { return double(float(std::clamp(x, 1.0, 1.9999))); }},
      {"eighths of one binade",
       {1.0, 1.5, 1.25, 1.75},
       true,
       [](double x) { return 1 + std::floor((std::clamp(x, 1.0, 1.9999) - 1) * 256) / 256; }},
      {"one binade, low bits clear",
       {1.0, 1.5, 1.25, 1.75},
       true,
       [](double x) {
         return std::bit_cast<double>(std::bit_cast<std::uint64_t>(std::clamp(x, 1.0, 1.9999)) & ~0xFFFull);
       }},
      {"one binade", {1.0, 1.5, 1.25, 1.75}, true, [](double x) { return std::clamp(x, 1.0, 1.9999); }},
      {"one value", {3.0}, true, [](double) { return 3.0; }},
  };
  std::mt19937 generator(5);
  for (const auto& c : cases)
    for (const std::size_t n : {20u, 1023u, 1024u, 5000u}) {
      std::vector<double> values(n);
      std::uniform_real_distribution<double> scale(0.5, 2.0);
      for (std::size_t i = 0; i < n; ++i) {
        const double x = c.mixed[i % c.mixed.size()];
        values[i] = std::isnormal(x) && i >= c.mixed.size() ? x * scale(generator) : x;  // denormals stay apart from 0
        if (c.shape) values[i] = c.shape(values[i]);
      }
      std::shuffle(values.begin(), values.end(), generator);
      std::vector<double> sorted = values;
      sortDoubleArray(sorted);
      auto bits = [](const std::vector<double>& v) {
        std::vector<std::uint64_t> b(v.size());
        std::memcpy(b.data(), v.data(), v.size() * sizeof(double));
        return b;
      };
      std::vector<double> expected = values;
      std::sort(expected.begin(), expected.end(),
                [](double a, double b) { return a < b || (a == b && std::signbit(a) && !std::signbit(b)); });
      if (c.exact) {
        EXPECT_EQ(bits(sorted), bits(expected)) << c.name << ", n = " << n;
        continue;
      }
      std::vector<std::uint64_t> kept = bits(sorted), given = bits(values);
      std::sort(kept.begin(), kept.end());
      std::sort(given.begin(), given.end());
      EXPECT_EQ(kept, given) << c.name << ", n = " << n;
    }
}

struct TargetCase {
  std::string name;
  std::vector<double> sorted;
  std::int16_t direction;
  double target;
  std::int16_t status;
  double result;
};

TEST(Targets, ProbabilityOfAValueAndValueAtAProbability) {
  const std::vector<double> distinct = {1, 2, 4, 8};
  const std::vector<double> tied = {1, 2, 2, 3, 3, 3, 4, 5, 6, 7};
  std::vector<double> hundred(100);
  for (int i = 0; i < 100; ++i) hundred[i] = i / 2;  // ties
  std::vector<double> twenty(20);
  for (int i = 0; i < 20; ++i) twenty[i] = i / 2;  // 5 % of 30 is 1.5: the whole-percent rule truncates
  std::vector<double> thirty(30);
  for (int i = 0; i < 30; ++i) thirty[i] = std::min(i, 28);
  const TargetCase cases[] = {
      {"below the first value", distinct, 0, 0.5, 0, 0},
      {"at the first value", distinct, 0, 1, 0, 0.25},
      {"interpolated", distinct, 0, 3, 0, (2 + 0.5) / 4},
      {"at the last value", distinct, 0, 8, 0, 1},
      {"tied: share up to the value", tied, 0, 3.5, 0, 0.6},
      {"probability 0", distinct, 1, 0, 0, 1},
      {"probability 1", distinct, 1, 1, 0, 8},
      {"probability just above 1", distinct, 1, 1.0000001, 1, -7},
      {"negative probability", distinct, 1, -0.1, 1, -7},
      {"not a number", distinct, 1, std::nan(""), 1, -7},
      {"type 4 interpolation", distinct, 1, 0.6, 0, 2 + 0.4 * 2},
      {"tied 5 % of 100", hundred, 1, 0.05, 0, 2},  // the 5th smallest
      {"tied 15 % of 100 despite rounding", hundred, 1, 3 * 0.05, 0, 7},
      {"tied 5 % of 30 truncates to the 1st", thirty, 1, 0.05, 0, 0},
      {"tied 12.5 % of 20", twenty, 1, 0.125, 0, 1},  // floor(2.5) = 2: the 3rd smallest
      {"tied 10 % of 20 is the 2nd", twenty, 1, 0.1, 0, 0},
  };
  for (const auto& c : cases) {
    double result = -7;
    EXPECT_EQ(calcArrayTarget(c.sorted, c.direction, c.target, result), c.status) << c.name;
    EXPECT_DOUBLE_EQ(result, c.result) << c.name;
  }
}

TEST(Targets, EmptySampleGivesTheErrorMarkerAndTheFloatExportWidens) {
  double result = 0;
  EXPECT_EQ(VXK4_CalcDoubleArrayTarget(0, nullptr, 1, 0.5, &result), 0);
  EXPECT_TRUE(isErrorValue(result));
  const float values[] = {1, 2, 4, 8};
  EXPECT_EQ(VXK4_CalcFloatArrayTarget(4, values, 0, 3, &result), 0);
  EXPECT_DOUBLE_EQ(result, 2.5 / 4);
}

TEST(Targets, OlderFloatRuleHasNoWholePercentCorrection) {
  std::vector<float> hundred(100);
  for (int i = 0; i < 100; ++i) hundred[i] = static_cast<float>(std::min(i, 98));
  double whole = 0, plain = 0;
  // 3 x 0.05 x 100 is a little above 15: the plain rule takes the 16th smallest, the other the 15th.
  ASSERT_EQ(calcArrayTarget(hundred, 1, 3 * 0.05, whole), 0);
  ASSERT_EQ(calcFloatArrayTargetValue(hundred, true, 1, 3 * 0.05, plain), 0);
  EXPECT_EQ(whole, 14);
  EXPECT_EQ(plain, 15);
}

struct ModeCase {
  std::string name;
  std::vector<double> sorted;
  double mode;
};

TEST(Mode, LongestRunDensestWindowOrFullestBin) {
  std::vector<double> eleven = {0, 1, 2, 3, 3.1, 3.2, 3.3, 7, 8, 9, 10};
  const ModeCase cases[] = {
      {"first of the longest runs", {1, 2, 2, 3, 3}, 2},
      {"longest run", {1, 1, 2, 2, 2, 5}, 2},
      // 11 distinct values: 3 windows of positions 0-2, 3-6, 7-10; the middle one is densest.
      {"densest window", eleven, (3 + 3.1 + 3.2 + 3.3) / 4},
      // 5 distinct values over [0, 10]: bins of 0.5; bin 0 holds 0 and 0.2.
      {"fullest bin", {0, 0.2, 4, 7, 10}, 0.25},
      {"one value", {6.5}, 6.5},
  };
  for (const auto& c : cases) {
    double mode = 0;
    const bool ties = std::adjacent_find(c.sorted.begin(), c.sorted.end()) != c.sorted.end();
    EXPECT_EQ(calcSampleMode(std::span<const double>(c.sorted), ties, mode), 0) << c.name;
    EXPECT_DOUBLE_EQ(mode, c.mode) << c.name;
  }
  double mode = 0;
  EXPECT_EQ(VXK4_CalcDoubleArrayMode(0, nullptr, &mode), 13);
  EXPECT_TRUE(isErrorValue(mode));
  const float floats[] = {1, 2, 2, 3, 3};
  EXPECT_EQ(VXK4_CalcFloatArrayMode(5, floats, &mode), 0);
  EXPECT_EQ(mode, 2);
}

TEST(Mode, ContinuousDataWithValuesThatRoundToOneFloatIsNotDiscrete) {
  // 5,000 normal draws stored as floats; two of them far out in the tail made equal, as rounding does.
  std::mt19937 generator(5);
  std::normal_distribution<float> normal(10.0f, 2.0f);
  std::vector<float> sample(5000);
  for (float& x : sample) x = normal(generator);
  std::sort(sample.begin(), sample.end());
  sample[4998] = sample[4999];
  double mode = 0;
  ASSERT_EQ(VXK4_CalcFloatArrayMode(int32_t(sample.size()), sample.data(), &mode), 0);
  EXPECT_NEAR(mode, 10.0, 1.0);  // the densest window (a rough estimate), not the tied tail value near 17

  // Truly discrete data keeps the longest run, also with a few values that are not repeated.
  std::binomial_distribution<int> binomial(20, 0.3);
  std::vector<double> counts(1000);
  for (double& x : counts) x = binomial(generator);
  counts[0] = 6.5;
  std::sort(counts.begin(), counts.end());
  EXPECT_TRUE(isDiscreteSample(std::span<const double>(counts)));
  ASSERT_EQ(VXK4_CalcDoubleArrayMode(int32_t(counts.size()), counts.data(), &mode), 0);
  EXPECT_EQ(mode, 6.0);
}

// A million values: float rounding repeats a tenth of continuous draws of N(1E6, 1E5), which are still not
// discrete; a four-valued discrete sample is.
TEST(Mode, AMillionFloatDrawsAreDiscreteOnlyWhenTheirValuesAreFew) {
  std::mt19937 generator(11);
  std::normal_distribution<double> normal(1e6, 1e5);
  std::vector<float> continuous(1000000);
  for (float& x : continuous) x = static_cast<float>(normal(generator));
  std::sort(continuous.begin(), continuous.end());
  std::vector<float> distinct = continuous;
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  ASSERT_GE(10 * (continuous.size() - distinct.size()), continuous.size());  // a tenth repeat, as rounding makes
  EXPECT_FALSE(isDiscreteSample(std::span<const float>(continuous)));
  double mode = 0;
  ASSERT_EQ(VXK4_CalcFloatArrayMode(int32_t(continuous.size()), continuous.data(), &mode), 0);
  EXPECT_NEAR(mode, 1e6, 2e4);

  std::discrete_distribution<int> four({0.1, 0.2, 0.4, 0.3});
  std::vector<float> discrete(1000000);
  for (float& x : discrete) x = static_cast<float>(1.5 * four(generator));
  std::sort(discrete.begin(), discrete.end());
  EXPECT_TRUE(isDiscreteSample(std::span<const float>(discrete)));
  ASSERT_EQ(VXK4_CalcFloatArrayMode(int32_t(discrete.size()), discrete.data(), &mode), 0);
  EXPECT_EQ(mode, 3.0);
}

}  // namespace
}  // namespace vxk::stats

namespace vxk::stats {
namespace {

TEST(AllStatistics, OneReadServesStatisticsModeAndTargetsStoppingAtTheFirstFailure) {
  StatisticsRequest request;
  EXPECT_FALSE(request.asksAnything());
  std::vector<double> sample = {4, kFilteredDouble, 1, kErrorDouble, 2, 2, 3};
  sample.resize(prepareSampleForStatistics(sample, false));
  SampleStatistics stats;
  double mode = 0;
  const double values[] = {2};
  const double probabilities[] = {0.5, 1.5, 0.25};
  double shares[1] = {0}, quantiles[3] = {-1, -1, -1};
  request = {&stats, &mode, values, shares, probabilities, quantiles};
  EXPECT_TRUE(request.asksAnything());
  EXPECT_EQ(calcAllStatistics(sample, request), 1);
  EXPECT_EQ(stats.count, 5);
  EXPECT_EQ(stats.errorCount, 1);
  EXPECT_EQ(stats.mean, 2.4);
  EXPECT_EQ(mode, 2);
  EXPECT_EQ(shares[0], 0.6);
  EXPECT_EQ(quantiles[0], 2);
  EXPECT_EQ(quantiles[1], -1);
  EXPECT_EQ(quantiles[2], -1);  // not reached after the failure
}

// A large sample ordered again (each percentile of a series asks for it afresh) comes out as the first time;
// one that differs in a single value, in where an error or filtered value sits, or only in the sign of a
// zero is ordered for itself.
TEST(AllStatistics, EachSampleIsOrderedAsItsOwnEvenRightAfterAnother) {
  std::mt19937 generator(5);
  std::uniform_real_distribution<double> uniform(-1, 1);
  std::vector<double> first(5000);
  for (double& x : first) x = uniform(generator);
  first[10] = kErrorDouble;
  first[20] = kFilteredDouble;
  first[30] = 0.0;
  auto ordered = [](std::vector<double> sample) {
    sample.resize(prepareSampleForStatistics(sample, true));
    return sample;
  };
  auto expected = [](std::vector<double> sample) {
    std::erase_if(sample, [](double x) { return isErrorValue(x) || isFilteredValue(x); });
    std::stable_sort(sample.begin(), sample.end());
    return sample;
  };
  auto changed = [&](auto change) {
    std::vector<double> sample = first;
    change(sample);
    return sample;
  };
  const std::vector<double> samples[] = {
      first,
      first,
      changed([](auto& s) { s[4000] = 7; }),
      changed([](auto& s) { std::swap(s[10], s[11]); }),
      changed([](auto& s) { std::swap(s[20], s[21]); }),
      changed([](auto& s) { s[30] = -0.0; }),
      first,
  };
  for (std::size_t k = 0; k < std::size(samples); ++k) {
    const std::vector<double> got = ordered(samples[k]), want = expected(samples[k]);
    ASSERT_EQ(got.size(), want.size()) << "sample " << k;
    EXPECT_EQ(std::memcmp(got.data(), want.data(), got.size() * sizeof(double)), 0) << "sample " << k;
  }
}

// While a run goes on each series is read again grown by the iterations since, one series after another: a
// grown sample (its new values holding errors, filtered values and ties) comes out as if
// ordered whole, and so does a series that differs from the kept one early on.
TEST(AllStatistics, ASampleReadAgainWithMoreValuesComesOutAsIfOrderedWhole) {
  std::mt19937 generator(11);
  std::uniform_int_distribution<int> coarse(-50, 50);  // ties
  auto grow = [&](std::vector<double>& series, std::size_t more) {
    for (std::size_t k = 0; k < more; ++k) series.push_back(coarse(generator) / 8.0);
    series[series.size() - 2] = kErrorDouble;
    series[series.size() - 1] = kFilteredDouble;
  };
  auto ordered = [](std::vector<double> sample) {
    sample.resize(prepareSampleForStatistics(sample, true));
    return sample;
  };
  auto expected = [](std::vector<double> sample) {
    std::erase_if(sample, [](double x) { return isErrorValue(x) || isFilteredValue(x); });
    std::stable_sort(sample.begin(), sample.end());
    return sample;
  };
  std::vector<std::vector<double>> series(3);
  for (int update = 0; update < 6; ++update) {
    for (std::size_t s = 0; s < series.size(); ++s) {
      grow(series[s], update == 0 ? 2000 : 10 + 37 * s);
      SCOPED_TRACE("update " + std::to_string(update) + ", series " + std::to_string(s));
      const std::vector<double> got = ordered(series[s]), want = expected(series[s]);
      ASSERT_EQ(got.size(), want.size());
      EXPECT_EQ(std::memcmp(got.data(), want.data(), got.size() * sizeof(double)), 0);
    }
  }
  std::vector<double> other = series[0];
  other[1] = 1e6;
  const std::vector<double> got = ordered(other), want = expected(other);
  ASSERT_EQ(got.size(), want.size());
  EXPECT_EQ(std::memcmp(got.data(), want.data(), got.size() * sizeof(double)), 0);
}

TEST(AllStatistics, EmptySampleLeavesTheModeAtTheErrorMarkerWithoutAStatus) {
  double mode = 0;
  StatisticsRequest request;
  request.mode = &mode;
  EXPECT_EQ(calcAllStatistics({}, request), 0);
  EXPECT_TRUE(isErrorValue(mode));
}

}  // namespace
}  // namespace vxk::stats
