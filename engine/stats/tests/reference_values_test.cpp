// Statistics, percentiles, histogram counts and the spline against reference values made once with
// NumPy/SciPy (fixtures/make_reference_values.py).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "graph_points.h"
#include "result_elements.h"
#include "spline.h"
#include "stats/result_filters.h"
#include "stats/sample_arrays.h"
#include "stats/sample_moments.h"
#include "stats/sample_result_fills.h"
#include "stats/series_statistics.h"
#include "stats/sorts.h"
#include "vxk/value_markers.h"

namespace vxk::stats {
namespace {

// One named sample, put together from several lines of the CSV file, each kind of line filling its
// own field.
struct ReferenceSample {
  std::vector<float> values;  // as stored, errors as the error marker
  std::optional<FilterRecord> filter;
  std::map<int, std::vector<double>> stats;  // by divisor: count, errorCount, min ... kurtosis
  std::vector<double> percentiles;           // at 0.05, 0.5, 0.95
  std::vector<double> histogram;             // min, max, points, below, counts...
};

struct References {
  std::map<std::string, ReferenceSample> samples;
  std::vector<float> splineX, splineY;
  std::vector<std::pair<double, double>> splineValues;
};

// An empty line gives no fields at all, which the loader skips, and a comma at the end adds no
// empty last field: "a,b," gives two.
std::vector<std::string> splitFields(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
  return fields;
}

std::vector<double> numbersFrom(const std::vector<std::string>& fields, std::size_t first) {
  std::vector<double> numbers;
  for (std::size_t i = first; i < fields.size(); ++i) numbers.push_back(std::stod(fields[i]));
  return numbers;
}

// The file is read once, at the first call, into a static that the tests then share, so a test
// that changes values must work on a copy.
const References& references() {
  static const References loaded = [] {
    References r;
    std::ifstream file(STATS_FIXTURE_DIR "/reference_values.csv");
    // EXPECT rather than ASSERT, which returns void and so cannot stand in a lambda that returns a
    // value. Without the file the sample map stays empty and samples.at() throws later.
    EXPECT_TRUE(file) << "missing reference_values.csv";
    for (std::string line; std::getline(file, line);) {
      const auto f = splitFields(line);
      if (f.empty()) continue;
      if (f[0] == "values") {
        // Field 1 names the sample and operator[] creates it at its first mention, so the lines of
        // a sample may come in any order; values on several lines are appended.
        for (std::size_t i = 2; i < f.size(); ++i)
          r.samples[f[1]].values.push_back(f[i] == "E" ? kErrorFloat : std::stof(f[i]));
      } else if (f[0] == "filter") {
        r.samples[f[1]].filter = makeRangeFilter(0, 0, std::stoi(f[4]), std::stod(f[2]), std::stod(f[3]));
      } else if (f[0] == "stats") {
        // Field 2 is the divisor, so the figures start at field 3, one later than in the
        // percentile and histogram lines.
        r.samples[f[1]].stats[std::stoi(f[2])] = numbersFrom(f, 3);
      } else if (f[0] == "percentiles") {
        r.samples[f[1]].percentiles = numbersFrom(f, 2);
      } else if (f[0] == "histogram") {
        r.samples[f[1]].histogram = numbersFrom(f, 2);
      } else if (f[0] == "spline_point") {
        r.splineX.push_back(std::stof(f[1]));
        r.splineY.push_back(std::stof(f[2]));
      } else if (f[0] == "spline_value") {
        r.splineValues.emplace_back(std::stod(f[1]), std::stod(f[2]));
      }
    }
    return r;
  }();
  return loaded;
}

// The sample as the statistics read it from the store: filters applied, widened, filtered values removed.
std::vector<double> readForStatistics(const ReferenceSample& sample) {
  // A copy, since the filter changes the values in place and the sample is shared.
  std::vector<float> stored = sample.values;
  std::vector<FilterRecord> records;
  if (sample.filter) records.push_back(*sample.filter);
  applyFilters(records.empty() ? kNoFiltering : kRangeFiltering, records, {}, 0, 1, 0, 0, stored);
  std::vector<double> values(stored.size());
  widenFloatArray(stored, values);
  // The call returns how many values remain, and the rest are cut off. Error markers are still
  // among them, as the statistics count those.
  values.resize(prepareSampleForStatistics(values, false));
  return values;
}

// Absolute up to a magnitude of 1 and relative above it: an expected 250 may be off by 2.5e-10, an
// expected 0.001 by 1e-12.
void expectClose(double expected, double actual, const std::string& what) {
  EXPECT_NEAR(actual, expected, 1e-12 * std::max(1.0, std::fabs(expected))) << what;
}

void expectStatistics(const std::vector<double>& expected, const SampleStatistics& s, const std::string& what) {
  EXPECT_EQ(s.count, expected[0]) << what;
  EXPECT_EQ(s.errorCount, expected[1]) << what;
  const double actual[] = {s.min, s.max, s.mean, s.stdDev, s.variance, s.skewness, s.kurtosis};
  const char* names[] = {"min", "max", "mean", "stdDev", "variance", "skewness", "kurtosis"};
  for (int i = 0; i < 7; ++i) expectClose(expected[2 + i], actual[i], what + " " + names[i]);
}

class ReferenceSampleTest : public testing::TestWithParam<std::string> {
 protected:
  const ReferenceSample& sample() const { return references().samples.at(GetParam()); }
};

TEST_P(ReferenceSampleTest, StatisticsMatchForBothDivisorsAndBothValueWidths) {
  std::vector<double> values = readForStatistics(sample());
  std::vector<float> floats;
  // The values came from floats, so narrowing loses nothing and the float form must meet the same
  // tolerance.
  for (const double x : values) floats.push_back(narrowValue(x));
  for (const auto& [divisor, expected] : sample().stats) {
    SampleStatistics fromDoubles, fromFloats;
    calcArrayStatistics(static_cast<std::int16_t>(divisor), values, nullptr, fromDoubles);
    calcArrayStatistics(static_cast<std::int16_t>(divisor), floats, nullptr, fromFloats);
    expectStatistics(expected, fromDoubles, GetParam() + " doubles, divisor " + std::to_string(divisor));
    expectStatistics(expected, fromFloats, GetParam() + " floats, divisor " + std::to_string(divisor));
  }
}

TEST_P(ReferenceSampleTest, PercentilesMatchTheTargetRule) {
  std::vector<double> values = readForStatistics(sample());
  const double probabilities[] = {0.05, 0.5, 0.95};
  double percentiles[3];
  SampleStatistics stats;
  StatisticsRequest request;
  request.stats = &stats;
  request.targetProbabilities = probabilities;
  request.values = percentiles;
  ASSERT_EQ(calcAllStatistics(values, request), 0);
  for (int i = 0; i < 3; ++i)
    expectClose(sample().percentiles[i], percentiles[i], GetParam() + " p" + std::to_string(probabilities[i]));
  EXPECT_EQ(stats.count, sample().stats.at(1)[0]);
  EXPECT_EQ(stats.errorCount, sample().stats.at(1)[1]);
}

TEST_P(ReferenceSampleTest, HistogramCountsMatch) {
  const auto& h = sample().histogram;
  ASSERT_GE(h.size(), 5u);
  std::vector<double> values = readForStatistics(sample());
  values.resize(removeErrorValues(values));
  const auto points = static_cast<std::int32_t>(h[2]);
  // Each graph point is a pair of numbers, with point 0 ahead of the bins: 8 bins take 2 * (8 + 1)
  // = 18 numbers, and the height of point k lies at 2k + 1.
  std::vector<double> frequency(2 * (points + 1)), cumulative(2 * (points + 1));
  ASSERT_EQ(calcGraphPoints(values, kRelativeFrequencyGraph, points, h[0], h[1], 1, frequency), 0);
  ASSERT_EQ(calcGraphPoints(values, kCumulativeGraph, points, h[0], h[1], 1, cumulative), 0);
  // All valid values count, also those outside the range, so the last cumulative point stays below
  // 1 when some lie above the maximum.
  const auto total = static_cast<double>(values.size());
  double upToEdge = h[3];
  EXPECT_EQ(cumulative[1], h[3] / total);
  for (std::int32_t k = 1; k <= points; ++k) {
    // Bin k is h[3 + k], after min, max, points and the count below; that count starts the
    // cumulative sum. For k = 1, h[4] / total is expected at frequency[3].
    upToEdge += h[3 + k];
    EXPECT_EQ(frequency[2 * k + 1], h[3 + k] / total) << "bin " << k;
    EXPECT_EQ(cumulative[2 * k + 1], upToEdge / total) << "bin " << k;
  }
}

TEST_P(ReferenceSampleTest, OlderExportsStatisticsAndPercentilesMatchOnTheStoredFloats) {
  std::vector<float> stored = sample().values;
  std::vector<FilterRecord> records;
  if (sample().filter) records.push_back(*sample().filter);
  applyFilters(records.empty() ? kNoFiltering : kRangeFiltering, records, {}, 0, 1, 0, 0, stored);
  // Counted before the markers are removed, as the result takes the number of errors separately.
  const auto errors =
      static_cast<std::int32_t>(std::count_if(stored.begin(), stored.end(), [](float x) { return isErrorValue(x); }));
  stored.resize(removeInvalidValues(stored));
  SampleResultArray result;
  fillStatisticsResult(0, stored, errors, result);
  const auto& expected = sample().stats.at(1);
  const auto v = resultElements(result);
  // The status, the seven figures from min to kurtosis, then the error count.
  ASSERT_EQ(v.size(), 9u);
  EXPECT_EQ(v[0], 0);
  for (int i = 0; i < 7; ++i) expectClose(expected[2 + i], v[1 + i], GetParam() + " element " + std::to_string(i + 1));
  EXPECT_EQ(v[8], expected[1]);

  // The percentiles are taken from ordered values; the statistics above did not need the order.
  sortFloatArray(stored);
  fillPercentilesResult(0, stored, result);
  const auto p = resultElements(result);
  // The status, then 19 percentiles 5 % apart: element k is at 5k %, so 1, 10 and 19 are 5, 50 and
  // 95 %.
  ASSERT_EQ(p.size(), 20u);
  EXPECT_EQ(p[0], 0);
  // The older rule has no whole-percent correction: on tied data 19 x 0.05 lands past 95 %.
  const bool ties = hasAdjacentEqualValues(std::span<const float>(stored));
  expectClose(sample().percentiles[0], p[1], "p5");
  expectClose(sample().percentiles[1], p[10], "p50");
  if (!ties) {
    EXPECT_NEAR(p[19], sample().percentiles[2], 1e-9 * std::fabs(p[19]));
  }
}

// Each name must be that of a sample in the CSV file, or at() throws.
INSTANTIATE_TEST_SUITE_P(Samples, ReferenceSampleTest,
                         testing::Values("normal", "ties", "errors", "filtered", "filtered_outside", "small"));

TEST(ReferenceSpline, NaturalCubicSplineThroughFourPointsMatches) {
  const auto& r = references();
  ASSERT_EQ(r.splineX.size(), 4u);
  SplineTable table;
  ASSERT_EQ(fitNaturalSpline(r.splineX, r.splineY, table), 0);
  for (const auto& [x, expected] : r.splineValues) {
    float y = 0;
    ASSERT_EQ(evalSpline(table, static_cast<float>(x), y), 0);
    // The spline gives floats, good to about 7 digits, hence a tolerance far wider than the 1e-12
    // of the statistics.
    EXPECT_NEAR(y, expected, 2e-6 * std::max(1.0, std::fabs(expected))) << "at " << x;
  }
}

}  // namespace
}  // namespace vxk::stats
