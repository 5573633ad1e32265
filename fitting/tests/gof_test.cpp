// The goodness-of-fit tests of fits against statistics made with R, and their critical values and
// p-value brackets.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fit_test_support.h"
#include "gof_tests.h"

namespace tailrix {
namespace {

using testing::FitTest;
using testing::ReadFixture;
using testing::RelativelyNear;
using testing::SplitNumbers;

// Checks the chi-square, K-S and A-D statistics that a fit leaves in its result, then the critical
// values and p-value brackets behind them. The first tests go through the exports: bins are set on
// the input, the fit computes the statistics, and the accessors read them. The later ones call the
// table functions directly on a bare GofTestRecord: its count goes in, a table function fills the
// critical values by level, and SetPValueBracket places the statistic among them.
class GofTest : public FitTest {};

TEST_F(GofTest, StatisticsOfGivenParametersAgreeWithR) {
  // Columns of a row: name, sample, id, arguments, then the K-S statistic and its p-value, the A-D
  // pair and the chi-square pair.
  for (const auto& row : ReadFixture("gof_statistics.tsv")) {
    SCOPED_TRACE(row[0]);
    int32_t input = Sample(SplitNumbers(row[1], ','));
    // The bins must be set before the fit, which computes the statistics. The row's chi-square
    // reference holds only for these eight bins of equal probability.
    ASSERT_EQ(InputDefineChiSqBins(input, EqualProbabilities, 8, 1, 0, 0, 1, 1, nullptr), 0);
    int16_t code = -1;
    int32_t result = Fit(input, std::stoi(row[2]), &code, GivenParameters, SplitNumbers(row[3], ';'));
    ASSERT_EQ(code, 0);
    double ks = 0, ad = 0;
    ASSERT_EQ(ResultGetTestValue(result, KSTestIndex, &ks), 0);
    ASSERT_EQ(ResultGetTestValue(result, ADTestIndex, &ad), 0);
    EXPECT_TRUE(RelativelyNear(ks, std::stod(row[4]), 1e-9));
    EXPECT_TRUE(RelativelyNear(ad, std::stod(row[6]), 1e-7));
    int16_t flag = -1;
    double low = 0, high = 0;
    ASSERT_EQ(ResultGetPValueInfo(result, KSTestIndex, &flag, &low, &high), 0);
    // Exact above D t = 0.82 (the limiting distribution's series), else a bracket holding it.
    const double p = std::stod(row[5]);
    // Flag 0 means that the p-value is known and stands in low; with any other flag, low and high
    // only enclose it.
    if (flag == 0) {
      EXPECT_TRUE(RelativelyNear(low, p, 1e-9));
    } else {
      EXPECT_LE(low, p);
      EXPECT_GE(high, p);
    }
    // The A-D p-value is a bracket from the table of critical values; R's value lies in it.
    ASSERT_EQ(ResultGetPValueInfo(result, ADTestIndex, &flag, &low, &high), 0);
    EXPECT_LE(low, std::stod(row[7]));
    EXPECT_GE(high, std::stod(row[7]));
    double chi = 0;
    ASSERT_EQ(ResultGetTestValue(result, ChiSquareTestIndex, &chi), 0);
    EXPECT_TRUE(RelativelyNear(chi, std::stod(row[8]), 1e-9));
    ASSERT_EQ(ResultGetPValueInfo(result, ChiSquareTestIndex, &flag, &low, &high), 0);
    EXPECT_EQ(flag, 0);
    EXPECT_TRUE(RelativelyNear(low, std::stod(row[9]), 1e-7));
  }
}

TEST_F(GofTest, KolmogorovSeriesMatchesTheTable) {
  // The table's own pair: lambda 1.358 at alpha 0.05.
  EXPECT_NEAR(KolmogorovSurvival(1.358), 0.05, 2e-4);
  // The series is 2 (e^-2 - e^-8 + e^-18 - ...) at 1.0. Its first term alone gives 0.27067, so
  // this also checks the later terms.
  EXPECT_NEAR(KolmogorovSurvival(1.0), 0.26999967, 1e-7);
}

TEST_F(GofTest, ChiSquareOfASampleWithEqualProbabilityBins) {
  std::vector<double> values;
  // Under a uniform from 0 to 40 the four bins end at 10, 20, 30 and 40, and each expects 10 of
  // the 40 values. Values lie right on the edges, and the statistic of 0 holds only if an edge
  // counts in the bin below it: 1 to 10, 11 to 20 and so on.
  for (int i = 1; i <= 40; ++i) values.push_back(i);
  int32_t input = Sample(values);
  ASSERT_EQ(InputDefineChiSqBins(input, EqualProbabilities, 4, 1, 0, 0, 1, 1, nullptr), 0);
  int32_t result = Fit(input, 36, nullptr, GivenParameters, {0, 40});
  int16_t bins = 0, degrees = 0;
  ASSERT_EQ(ResultGetChiSqNumBins(result, &bins), 0);
  ASSERT_EQ(ResultGetChiSqDegreesOfFreedom(result, &degrees), 0);
  EXPECT_EQ(bins, 4);
  EXPECT_EQ(degrees, 3);
  double low = 0, high = 0, observed = 0, expected = 0;
  // Bins are numbered from 0, so 1 is the second bin, and 4 is already out of range below.
  ASSERT_EQ(ResultGetChiSqBinInfo(result, 1, &low, &high, &observed, &expected), 0);
  EXPECT_EQ(low, 10);
  EXPECT_EQ(high, 20);
  EXPECT_EQ(observed, 10);
  EXPECT_EQ(expected, 10);
  double statistic = -1;
  ASSERT_EQ(ResultGetTestValue(result, ChiSquareTestIndex, &statistic), 0);
  EXPECT_EQ(statistic, 0);
  EXPECT_EQ(ResultGetChiSqBinInfo(result, 4, &low, &high, &observed, &expected), TAILRIX_INDEX_OUT_OF_RANGE);
  int16_t flag = -1;
  ASSERT_EQ(ResultGetPValueInfo(result, ChiSquareTestIndex, &flag, &low, &high), 0);
  EXPECT_EQ(flag, 0);
  EXPECT_NEAR(low, 1.0, 1e-12);
}

TEST_F(GofTest, DiscreteSamplesGetOnlyTheChiSquareTest) {
  int32_t input = Counted({0, 1, 1, 2, 2, 2, 3, 3, 4, 5, 1, 2, 3, 2, 1, 0, 2, 4, 3, 2});
  int16_t code = -1;
  int32_t result = Fit(input, 31, &code);
  ASSERT_EQ(code, 0);
  double value = 0;
  ResultGetTestValue(result, ChiSquareTestIndex, &value);
  EXPECT_NE(value, NotAvailableValue);
  // value still holds the chi-square statistic here, so the check passes only if the call
  // overwrites it.
  ResultGetTestValue(result, KSTestIndex, &value);
  EXPECT_EQ(value, NotAvailableValue);
  ResultGetTestValue(result, ADTestIndex, &value);
  EXPECT_EQ(value, NotAvailableValue);
}

TEST_F(GofTest, FamilyTablesAtTheirKnownPoints) {
  struct Case {
    const char* name;
    void (*table)(GofTestRecord&);
    int32_t n;
    int level;
    double expected;
  };
  // The expected values follow each table's rule for its n. For the normal K-S at n = 25 the
  // divisor is sqrt(n) - 0.01 + 0.85/sqrt(n) = 5.16, which gives about 0.1734; the logistic A-D
  // divides by 1 + 0.25/n = 1.01.
  const std::vector<Case> cases = {
      {"normal K-S", NormalCriticalKS, 25, 5, 0.895 / (5 - 0.01 + 0.17)},
      {"normal K-S at 0.025", NormalCriticalKS, 25, 6, 0.955 / (5 - 0.01 + 0.17)},
      {"logistic K-S", LogisticCriticalKS, 20, 5, 0.755 / std::sqrt(20.0)},
      {"logistic A-D", LogisticCriticalAD, 25, 5, 0.66 / 1.01},
      {"extvalue K-S", ExtvalueCriticalKS, 20, 5, 0.843 / std::sqrt(20.0)},
      {"rayleigh K-S", RayleighCriticalKS, 20, 5, 1.28 / std::sqrt(20.0)},
      {"rayleigh A-D", RayleighCriticalAD, 20, 5, 2.277},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GofTestRecord record;
    record.count = c.n;
    c.table(record);
    EXPECT_NEAR(record.criticalValues[c.level], c.expected, 1e-12);
    EXPECT_EQ(record.criticalValues[0], NotAvailableValue);
    EXPECT_EQ(record.criticalValues[1], NotAvailableValue);
  }
  GofTestRecord normal;
  normal.count = 25;
  NormalCriticalKS(normal);
  for (int level : {2, 8, 9}) EXPECT_EQ(normal.criticalValues[level], NotAvailableValue) << level;
  GofTestRecord gamma;
  // The value at level 5 depends on the first argument: 0.768 for 2, and close to 0.752 for 1000.
  // The second call overwrites the values of the first.
  GammaCriticalAD(2, gamma);
  EXPECT_EQ(gamma.criticalValues[5], 0.768);
  GammaCriticalAD(1000, gamma);
  EXPECT_NEAR(gamma.criticalValues[5], 0.752, 1e-3);
}

TEST_F(GofTest, PValueBrackets) {
  GofTestRecord record;
  record.count = 20;
  ExtvalueCriticalKS(record);  // levels 0.1 .. 0.01 only
  // Levels 4 and 5 stand for alpha 0.1 and 0.05.
  const double c10 = record.criticalValues[4], c05 = record.criticalValues[5];
  struct Case {
    double statistic;
    double low, high;
    int16_t flag;
  };
  // A statistic between two critical values gets their alphas as its bracket. Beyond the last one
  // the bracket runs down to 0, and before the first one up to 1. A statistic exactly on a
  // critical value has a known p-value, in low, and the flag drops to 0.
  for (const Case& c : {Case{(c10 + c05) / 2, 0.05, 0.1, 1}, Case{10.0, 0.0, 0.01, 1}, Case{0.0, 0.1, 1.0, 1},
                        Case{c05, 0.05, 0.1, 0}}) {
    record.statistic = c.statistic;
    // All cases share the record, so the flag is set to 1 each time; the 0 of the last case must
    // then come from SetPValueBracket itself.
    record.PValueFlag = 1;
    SetPValueBracket(record);
    EXPECT_EQ(record.pLow, c.low) << c.statistic;
    EXPECT_EQ(record.pHigh, c.high) << c.statistic;
    EXPECT_EQ(record.PValueFlag, c.flag) << c.statistic;
  }
}

TEST_F(GofTest, LevelsAndChiSquareCriticalValues) {
  EXPECT_EQ(GOFAlphaToCriticalValueIndex(0.05), 5);
  // An alpha that is no level of the table gives -1, not the nearest level.
  EXPECT_EQ(GOFAlphaToCriticalValueIndex(0.06), -1);
  EXPECT_EQ(GOFCriticalValueIndexToAlpha(10), 0.0);
  EXPECT_EQ(GOFCriticalValueIndexToAlpha(0), 0.75);
  // Alpha is the probability above the critical value: 0 pushes it out to infinity, 1 brings it
  // down to 0, and 1.5 is no probability. This is why 0.05 below matches R's quantile at 0.95.
  EXPECT_EQ(ChiSqCriticalValue(3, 0), PlusInfinityValue);
  EXPECT_EQ(ChiSqCriticalValue(3, 1), 0.0);
  EXPECT_EQ(ChiSqCriticalValue(3, 1.5), NotAvailableValue);
  // qchisq(0.95, 3) in R.
  EXPECT_NEAR(ChiSqCriticalValue(3, 0.05), 7.814727903251178, 1e-8);
}

}  // namespace
}  // namespace tailrix
