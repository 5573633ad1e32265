// The discrete families fitted to seeded samples of whole numbers, against reference fits made with SciPy
// (fixtures/make_discrete_fixtures.py): parameters, log-likelihood, chi-square statistic, its degrees of
// freedom, p-value and bins, and the family that ranks first by the chi-square.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fit_test_support.h"

namespace tailrix {
namespace {

using testing::FitTest;
using testing::ReadFixture;
using testing::RelativelyNear;
using testing::SplitNumbers;

constexpr double kTolerance = 1e-6;

// "value*count" between ',' as one observation per count.
std::vector<double> Observations(const std::string& text) {
  std::vector<double> observations;
  std::stringstream in(text);
  for (std::string item; std::getline(in, item, ',');) {
    const std::size_t star = item.find('*');
    observations.insert(observations.end(), std::stoul(item.substr(star + 1)), std::stod(item.substr(0, star)));
  }
  return observations;
}

struct ReferenceBin {
  double min, max, observed, expected;
};

std::vector<ReferenceBin> Bins(const std::string& text) {
  std::vector<ReferenceBin> bins;
  std::stringstream in(text);
  for (std::string item; std::getline(in, item, ';');) {
    std::vector<double> v = SplitNumbers(item, ':');
    bins.push_back({v[0], v[1], v[2], v[3]});
  }
  return bins;
}

class DiscreteFitTest : public FitTest {};

TEST_F(DiscreteFitTest, FitsAgreeWithTheReference) {
  // set -> (id -> chi-square) of our fits, for the ranking below.
  std::map<std::string, std::map<int32_t, double>> statistics;
  std::map<std::string, int32_t> inputs;
  for (const auto& row : ReadFixture("discrete_fits.tsv")) {
    const std::string& set = row[0];
    const int32_t id = std::stoi(row[2]);
    SCOPED_TRACE(set + " fitted with id " + row[2]);
    if (!inputs.contains(set)) inputs[set] = Counted(Observations(row[1]));
    const int32_t input = inputs[set];
    int16_t code = -1;
    const int32_t result = Fit(input, id, &code);
    ASSERT_EQ(code, 0);
    ASSERT_EQ(ResultIsValid(result), 1);

    const std::vector<double> expected = SplitNumbers(row[3], ';');
    const std::vector<double> actual = Arguments(result);
    for (std::size_t i = 0; i < expected.size(); ++i)
      EXPECT_TRUE(RelativelyNear(actual[i], expected[i], 1e-12)) << "argument " << i;
    EXPECT_TRUE(RelativelyNear(FitCalcLogL(input, result), std::stod(row[4]), kTolerance));

    double chiSquare = 0;
    ASSERT_EQ(ResultGetTestValue(result, 0, &chiSquare), 0);
    EXPECT_TRUE(RelativelyNear(chiSquare, std::stod(row[5]), kTolerance));
    int16_t degrees = 0;
    ASSERT_EQ(ResultGetChiSqDegreesOfFreedom(result, &degrees), 0);
    EXPECT_EQ(degrees, std::stoi(row[6]));
    int16_t flag = 1;
    double low = 0, high = 0;
    ASSERT_EQ(ResultGetPValueInfo(result, 0, &flag, &low, &high), 0);
    EXPECT_EQ(flag, 0);
    EXPECT_TRUE(RelativelyNear(low, std::stod(row[7]), kTolerance));

    // The bins that the Fit Results window lists.
    const std::vector<ReferenceBin> bins = Bins(row[8]);
    int16_t count = 0;
    ASSERT_EQ(ResultGetChiSqNumBins(result, &count), 0);
    ASSERT_EQ(count, static_cast<int16_t>(bins.size()));
    for (int16_t b = 0; b < count; ++b) {
      SCOPED_TRACE("bin " + std::to_string(b));
      double binMin = 0, binMax = 0, observed = 0, theoretical = 0;
      ASSERT_EQ(ResultGetChiSqBinInfo(result, b, &binMin, &binMax, &observed, &theoretical), 0);
      EXPECT_EQ(binMin, bins[b].min);
      EXPECT_EQ(binMax, bins[b].max);
      EXPECT_EQ(observed, bins[b].observed);
      EXPECT_TRUE(RelativelyNear(theoretical, bins[b].expected, 1e-9));
    }
    statistics[set][id] = chiSquare;
  }

  // The family that made each sample has the smallest chi-square; ties keep the order of fitting (ids
  // ascending), so on the geometric sample the negative binomial of s = 1, the same distribution, follows it.
  const std::map<std::string, int32_t> truth = {{"poisson", 31}, {"negbin", 24}, {"binomial", 4}, {"geomet", 15}};
  ASSERT_EQ(statistics.size(), truth.size());
  for (const auto& [set, byId] : statistics) {
    SCOPED_TRACE(set);
    int32_t first = 0;
    for (const auto& [id, value] : byId)
      if (first == 0 || value < byId.at(first)) first = id;
    EXPECT_EQ(first, truth.at(set));
  }
}

TEST_F(DiscreteFitTest, DataTheDistributionCannotProducePenaliseIt) {
  // IntUniform(0, 12) against data that show most of its values once and 4 forty times: several bins (its
  // missing mode made one bin of everything, and a statistic of 0) and a statistic that rejects it.
  std::vector<double> observations;
  for (int value = 0; value <= 12; ++value) observations.insert(observations.end(), value == 4 ? 40 : 1, value);
  const int32_t input = Counted(observations);
  int16_t code = -1;
  int32_t result = Fit(input, 18, &code);
  ASSERT_EQ(code, 0);
  int16_t bins = 0;
  ResultGetChiSqNumBins(result, &bins);
  EXPECT_EQ(bins, 7);
  double statistic = 0;
  ResultGetTestValue(result, 0, &statistic);
  EXPECT_GT(statistic, 100);

  // A given Binomial(5, 0.5) offered data up to 12: the last bin takes the observations above 5 as well.
  result = Fit(input, 4, &code, 0, {5, 0.5});
  ASSERT_EQ(code, 0);
  ResultGetChiSqNumBins(result, &bins);
  double total = 0, binMin = 0, binMax = 0, observed = 0, theoretical = 0;
  for (int16_t b = 0; b < bins; ++b) {
    ASSERT_EQ(ResultGetChiSqBinInfo(result, b, &binMin, &binMax, &observed, &theoretical), 0);
    total += observed;
  }
  EXPECT_EQ(binMax, 5);
  EXPECT_EQ(total, static_cast<double>(observations.size()));
  ResultGetTestValue(result, 0, &statistic);
  EXPECT_GT(statistic, 100);
}

}  // namespace
}  // namespace tailrix
