// The families far in their tails and at extreme parameters against values computed once with SciPy and
// mpmath (fixtures/make_tails.py): truncated laws whose band of probability reaches down to 1E-200 in either
// tail, and below what a double holds, and laws whose shapes and scales lie at the ends of their ranges.
#include "family_caller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <optional>
#include <vector>

namespace density_test::tails {
namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

struct Row {
  std::string kind;
  double argument, value;
};

struct Case {
  std::string family, parameters, limits;
  std::vector<Row> rows;
  std::string name;

  std::optional<double> value(const std::string& kind, double argument = 0) const {
    for (const Row& r : rows)
      if (r.kind == kind && (kind == "mean" || kind == "sd" || r.argument == argument)) return r.value;
    return std::nullopt;
  }
  // Runs a call of the family under the case's truncation limits.
  Result run(std::int16_t mode, double x) const {
    if (!limits.empty()) {
      const auto ends = split(limits, ',');
      pdfSetShiftAndTruncationLimits(0, std::strtod(ends[0].c_str(), nullptr), std::strtod(ends[1].c_str(), nullptr));
    }
    return call(family, parameters, mode, x);
  }
};

std::vector<Case> loadCases() {
  std::ifstream in(DENSITY_TAILS_FILE);
  std::vector<Case> cases;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#' || line.rfind("family\t", 0) == 0) continue;
    const auto f = split(line, '\t');
    if (f.size() != 6) continue;
    if (cases.empty() || cases.back().family != f[0] || cases.back().parameters != f[1] ||
        cases.back().limits != f[2]) {
      std::string name = f[0] + "_" + f[1] + (f[2].empty() ? "" : "_within_" + f[2]);
      std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
      cases.push_back({f[0], f[1], f[2], {}, name});
    }
    cases.back().rows.push_back({f[3], std::strtod(f[4].c_str(), nullptr), std::strtod(f[5].c_str(), nullptr)});
  }
  return cases;
}

const std::vector<Case>& cases() {
  static const std::vector<Case> all = loadCases();
  return all;
}

// Relative to the value, or to the law's spread where the value is near 0 (a symmetric law's median).
::testing::AssertionResult relativelyNear(double actual, double expected, double tolerance, double spread = 0) {
  if (std::abs(actual - expected) <= tolerance * std::max(std::abs(expected), spread) || actual == expected)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << actual << " vs " << expected << " (relative difference "
                                       << (actual - expected) / expected << ")";
}

class Tails : public ::testing::TestWithParam<std::size_t> {
 protected:
  const Case& c() const { return cases()[GetParam()]; }
  // The distance between the points of the reference cumulative (the 5 % and 95 % quantiles).
  double spread() const {
    double low = infinity, high = -infinity;
    for (const Row& r : c().rows) {
      if (r.kind != "cdf") continue;
      low = std::min(low, r.argument);
      high = std::max(high, r.argument);
    }
    return high - low;
  }
};

TEST_P(Tails, QuantileDensityAndCumulative) {
  for (const Row& r : c().rows) {
    const std::int16_t mode = r.kind == "quantile" ? DENS_MODE_INVERSE
                              : r.kind == "pdf"    ? DENS_MODE_DENSITY
                              : r.kind == "cdf"    ? DENS_MODE_CUMULATIVE
                                                   : -1;
    if (mode < 0) continue;
    const Result got = c().run(mode, r.argument);
    ASSERT_EQ(got.status, DENS_STATUS_OK) << r.kind << " at " << r.argument;
    EXPECT_TRUE(relativelyNear(got.out[0], r.value, mode == DENS_MODE_INVERSE ? 1e-9 : 1e-8,
                               mode == DENS_MODE_INVERSE ? spread() : 0))
        << r.kind << " at " << r.argument;
  }
}

// The value a cell shows outside a run (the expected value) is the conditioned law's mean.
class TailMoments : public Tails {};

TEST_P(TailMoments, MeanAndStandardDeviation) {
  const auto mean = c().value("mean"), sd = c().value("sd");
  const Result got = c().run(DENS_MODE_STATISTICS, 0);
  ASSERT_EQ(got.status, DENS_STATUS_OK);
  EXPECT_TRUE(relativelyNear(got.out[DENS_STAT_MEAN], *mean, 1e-10));
  // A family on whole numbers shows the support point nearest its mean.
  const bool wholeNumbers = std::ranges::count(std::vector<std::string>{"Binomial", "Geomet", "Hypergeo", "Negbin",
                                                                        "Poisson", "IntUniform"},
                                               c().family) > 0;
  if (wholeNumbers)
    EXPECT_EQ(got.out[DENS_STAT_EXPECTED], std::round(*mean));
  else
    EXPECT_TRUE(relativelyNear(got.out[DENS_STAT_EXPECTED], *mean, 1e-10));
  // The variance as a double: 0 where it underflows (a band 1E-200 wide).
  EXPECT_TRUE(relativelyNear(got.out[DENS_STAT_VARIANCE], *sd * *sd, 2e-7));
}

// 20,000 stratified uniforms through the inverse a simulation samples with (the prepared one where the
// family has it): the sample's mean lies within 5 standard errors of the law's, and the fraction of the
// sample below each point of the reference cumulative within 5 standard errors of its probability. For the
// truncated laws and the inverse Gaussian: the others' extreme shapes put much of their mean in the last
// 1/20,000 of their mass, which a sample of this size does not reach.
class TailSamples : public Tails {};

TEST_P(TailSamples, SampleMatchesTheLaw) {
  const auto mean = c().value("mean"), sd = c().value("sd");
  DensInverse prepared{};
  std::vector<double> parameters;
  for (const auto& p : split(c().parameters, ';')) parameters.push_back(std::strtod(p.c_str(), nullptr));
  const bool limited = !c().limits.empty();
  const auto ends = limited ? split(c().limits, ',') : std::vector<std::string>{"-1E300", "1E300"};
  const std::int16_t status =
      pdfPrepareLimitedInverse(kindOf(c().family), parameters.data(), static_cast<std::int16_t>(parameters.size()), 0,
                               std::strtod(ends[0].c_str(), nullptr), std::strtod(ends[1].c_str(), nullptr), &prepared);
  const bool own = status == DENS_STATUS_NOT_PREPARED;  // the truncated forms take every sample by their call
  ASSERT_TRUE(own || status == DENS_STATUS_OK) << status;
  constexpr int n = 20000;
  std::vector<double> sample(n);
  for (int i = 0; i < n; ++i) {
    const double u = (i + 0.5) / n;
    if (own) {
      const Result r = c().run(DENS_MODE_INVERSE, u);
      ASSERT_EQ(r.status, DENS_STATUS_OK) << "at " << u;
      sample[i] = r.out[0];
    } else {
      ASSERT_EQ(prepared.inverse(&prepared, u, &sample[i]), DENS_STATUS_OK) << "at " << u;
    }
  }
  double total = 0;
  for (double x : sample) total += x - *mean;
  EXPECT_LE(std::abs(total / n), 5 * *sd / std::sqrt(n)) << "sample mean " << *mean + total / n;
  for (const Row& r : c().rows) {
    if (r.kind != "cdf") continue;
    const double p = r.value;
    const double below = static_cast<double>(std::ranges::count_if(sample, [&](double x) { return x <= r.argument; })) / n;
    EXPECT_LE(std::abs(below - p), 5 * std::sqrt(p * (1 - p) / n)) << "below " << r.argument << ", the " << p << " quantile";
  }
}

// The cases whose law has a mean and standard deviation, and of those the ones sampled here.
std::vector<std::size_t> caseIndices(bool withMoments, bool sampled) {
  const std::vector<std::string> ownLimits = {"Texpon", "Tlognorm", "Tnormal", "Tpareto2"};
  std::vector<std::size_t> v;
  for (std::size_t i = 0; i < cases().size(); ++i) {
    const Case& c = cases()[i];
    const bool truncated = !c.limits.empty() || std::ranges::count(ownLimits, c.family) > 0;
    if (withMoments && !c.value("mean")) continue;
    if (sampled && !(truncated || c.family == "Invgauss")) continue;
    v.push_back(i);
  }
  return v;
}

const auto caseName = [](const auto& info) { return cases()[info.param].name; };
INSTANTIATE_TEST_SUITE_P(Families, Tails, ::testing::ValuesIn(caseIndices(false, false)), caseName);
INSTANTIATE_TEST_SUITE_P(Families, TailMoments, ::testing::ValuesIn(caseIndices(true, false)), caseName);
INSTANTIATE_TEST_SUITE_P(Families, TailSamples, ::testing::ValuesIn(caseIndices(true, true)), caseName);

}  // namespace
}  // namespace density_test::tails
