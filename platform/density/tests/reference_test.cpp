// Every family against reference values computed once with SciPy (fixtures/make_reference.py):
// plain, shifted, truncated (the same references renormalised) and stressed.
#include "family_caller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <optional>

namespace density_test {
namespace {

// The last three fields of a fixture line. The argument stays text because a "tmean" row holds two
// limits in it, "lo,hi", where the other rows that use it hold one number.
struct Row {
  std::string kind, argument;
  double value;
};

struct Case {
  std::string family, parameters;
  std::vector<Row> rows;
  std::string name;
};

// Gathers fixture lines into cases. Comments, the header and lines without exactly five
// tab-separated fields are passed over. A file that cannot be opened gives an empty list.
std::vector<Case> loadCases() {
  std::ifstream in(DENSITY_REFERENCE_FILE);
  std::vector<Case> cases;
  std::map<std::string, int> seen;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#' || line.rfind("family\t", 0) == 0) continue;
    const auto f = split(line, '\t');
    if (f.size() != 5) continue;
    // Only the previous case is compared, so the rows of one family and parameter set must stand
    // together in the fixture. Apart, they would become two cases, and find() would miss the rows
    // of the other.
    if (cases.empty() || cases.back().family != f[0] || cases.back().parameters != f[1]) {
      // A family's first case takes its bare name and later ones a number from 2 on: Beta, then
      // Beta2.
      const int n = seen[f[0]]++;
      cases.push_back({f[0], f[1], {}, f[0] + (n ? std::to_string(n + 1) : "")});
    }
    cases.back().rows.push_back({f[2], f[3], std::strtod(f[4].c_str(), nullptr)});
  }
  return cases;
}

// Loaded once on first use and kept until exit, so the references that c() returns stay valid.
const std::vector<Case>& cases() {
  static const std::vector<Case> all = loadCases();
  return all;
}

// 1e-9 relative, with an absolute floor for values that are zero in theory.
::testing::AssertionResult near(double actual, double expected, double tolerance = 1e-9) {
  // The scale is at least 1: an expected 200 allows a difference of 2e-7, an expected 0.001 still
  // 1e-9. A NaN on either side makes the comparison false and so fails.
  if (std::abs(actual - expected) <= tolerance * std::max(1.0, std::abs(expected))) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << actual << " vs " << expected << " (difference " << actual - expected << ")";
}

class Reference : public ::testing::TestWithParam<std::size_t> {
 protected:
  const Case& c() const { return cases()[GetParam()]; }
  double x(const Row& r) const { return std::strtod(r.argument.c_str(), nullptr); }
  // Compares arguments exactly, which works because both sides are parsed from decimal text by the
  // same function, or are a whole step away from such a number.
  std::optional<double> find(const std::string& kind, double at) const {
    for (const auto& r : c().rows) {
      if (r.kind == kind && x(r) == at) return r.value;
    }
    return std::nullopt;
  }
  // Takes whatever shift, truncation or stress is pending, so a test sets it immediately before
  // each run that needs it; the run after that is plain again.
  Result run(std::int16_t mode, double at) const { return call(c().family, c().parameters, mode, at); }
};

TEST_P(Reference, DensityCumulativeAndQuantile) {
  for (const auto& r : c().rows) {
    const int mode = r.kind == "pdf"        ? DENS_MODE_DENSITY
                     : r.kind == "cdf"      ? DENS_MODE_CUMULATIVE
                     : r.kind == "quantile" ? DENS_MODE_INVERSE
                                            : -1;
    if (mode < 0) continue;
    const Result got = run(mode, x(r));
    ASSERT_EQ(got.status, 0) << r.kind << " at " << r.argument;
    EXPECT_TRUE(near(got.out[0], r.value)) << r.kind << " at " << r.argument;
  }
}

// A sample without limits takes a shorter road than one with limits at the ends of the support, which
// narrow nothing: the two agree to the bit, near the ends of the open interval too. Infinite ends are
// given as +-1e299 where no mass lies beyond them.
TEST_P(Reference, QuantileWithoutLimitsIsTheQuantileWithLimitsAtTheEndsOfTheSupport) {
  // The inverse at 0 and at 1 gives the ends of the support. Where it has no finite answer,
  // +-1e299 stands in, provided the cumulative there is exactly 0 or 1; otherwise the limit would
  // cut off mass and the two roads would rightly differ.
  double limit[2];
  for (int end = 0; end < 2; ++end) {
    const Result at = run(DENS_MODE_INVERSE, end);
    if (at.status == DENS_STATUS_OK) {
      limit[end] = at.out[0];
      continue;
    }
    limit[end] = end ? 1e299 : -1e299;
    if (run(DENS_MODE_CUMULATIVE, limit[end]).out[0] != end) GTEST_SKIP() << "mass beyond " << limit[end];
  }
  for (double p : {1e-300, 1e-12, 0.01, 0.3, 0.5, 0.77, 1 - 1e-12, std::nextafter(1.0, 0.0)}) {
    const Result plain = run(DENS_MODE_INVERSE, p);
    if (plain.status != DENS_STATUS_OK) continue;  // an infinite value, which +-1e299 would cut
    pdfSetShiftAndTruncationLimits(0, limit[0], limit[1]);
    const Result limited = run(DENS_MODE_INVERSE, p);
    EXPECT_EQ(limited.status, DENS_STATUS_OK) << "at " << p;
    // Comparing bits also tells -0.0 from 0.0, which == would not.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(plain.out[0]), std::bit_cast<std::uint64_t>(limited.out[0]))
        << "at " << p << ": " << plain.out[0] << " vs " << limited.out[0];
  }
}

TEST_P(Reference, Statistics) {
  const Result got = run(DENS_MODE_STATISTICS, 0);
  ASSERT_EQ(got.status, 0);
  const std::map<std::string, int> items = {{"mean", 0}, {"variance", 1}, {"skewness", 2}, {"kurtosis", 3}};
  for (const auto& r : c().rows) {
    const auto item = items.find(r.kind);
    // Leaves out the points of the curves and the truncated moments, which other tests check.
    if (item == items.end()) continue;
    EXPECT_EQ(got.flags[item->second], DENS_FLAG_EXACT) << r.kind;
    EXPECT_TRUE(near(got.out[item->second], r.value)) << r.kind;
  }
  if (!isDiscrete(c().family)) {
    EXPECT_EQ(got.out[DENS_STAT_EXPECTED], got.out[DENS_STAT_MEAN]);
  }
}

TEST_P(Reference, ShiftMovesEveryMode) {
  constexpr double shift = 3.25;
  for (const auto& r : c().rows) {
    if (r.kind != "pdf" && r.kind != "cdf" && r.kind != "quantile") continue;
    const bool quantile = r.kind == "quantile";
    pdfSetShiftAndTruncationLimits(shift, DENS_MINUS_INFINITY, DENS_PLUS_INFINITY);
    // A density or cumulative is asked at the moved point and keeps its value; a quantile is asked
    // at the same probability and its answer moves by 3.25.
    const Result got = run(r.kind == "pdf" ? 2 : r.kind == "cdf" ? 3 : 4, quantile ? x(r) : x(r) + shift);
    ASSERT_EQ(got.status, 0);
    EXPECT_TRUE(near(got.out[0], quantile ? r.value + shift : r.value)) << r.kind << " at " << r.argument;
  }
  pdfSetShiftAndTruncationLimits(shift, DENS_MINUS_INFINITY, DENS_PLUS_INFINITY);
  const Result stats = run(DENS_MODE_STATISTICS, 0);
  // The first run used up the shift, so this one gives the unshifted moments to compare with. The
  // mean moves and the variance does not.
  const Result plain = run(DENS_MODE_STATISTICS, 0);
  EXPECT_TRUE(near(stats.out[DENS_STAT_MEAN], plain.out[DENS_STAT_MEAN] + shift));
  EXPECT_TRUE(near(stats.out[DENS_STAT_VARIANCE], plain.out[DENS_STAT_VARIANCE]));
}

// Truncated to [lo, hi] (given on the shifted scale here, to check that limits apply after the shift).
TEST_P(Reference, TruncationRenormalises) {
  // The "tmean" row carries the limits as its argument and the truncated mean as its value.
  std::optional<Row> limits;
  for (const auto& r : c().rows) {
    if (r.kind == "tmean") limits = r;
  }
  if (!limits) GTEST_SKIP() << "a single value";
  const auto bounds = split(limits->argument, ',');
  const double lo = std::strtod(bounds[0].c_str(), nullptr), hi = std::strtod(bounds[1].c_str(), nullptr);
  const bool discrete = isDiscrete(c().family);
  // Limits are inclusive. For a discrete family the mass below lo is therefore the cumulative at
  // lo - 1; taking it at lo would drop the probability of lo itself.
  const auto below = find("cdf", discrete ? lo - 1 : lo), top = find("cdf", hi);
  ASSERT_TRUE(below && top) << "the fixture needs the cumulative at both limits";
  const double width = *top - *below;
  constexpr double shift = -1.5;
  const auto truncated = [&](int mode, double at) {
    pdfSetShiftAndTruncationLimits(shift, lo + shift, hi + shift);
    return run(mode, at);
  };

  for (const auto& r : c().rows) {
    if (r.kind == "pdf" || r.kind == "cdf") {
      const double at = x(r);
      const bool inside = at >= lo && at <= hi;
      double expected = 0;
      if (r.kind == "pdf") {
        expected = inside ? r.value / width : 0.0;
      } else {
        // With cumulatives of 0.1 and 0.9 at the limits, the width is 0.8 and a plain cumulative
        // of 0.3 becomes (0.3 - 0.1) / 0.8 = 0.25.
        expected = at < lo ? 0.0 : at >= hi ? 1.0 : (r.value - *below) / width;
      }
      const Result got = truncated(r.kind == "pdf" ? 2 : 3, at + shift);
      ASSERT_EQ(got.status, 0);
      EXPECT_TRUE(near(got.out[0], expected)) << r.kind << " at " << r.argument;
    } else if (r.kind == "quantile") {
      const double p = std::strtod(r.argument.c_str(), nullptr);
      // A probability outside the band belongs to a value that the truncation removes. One inside
      // is rescaled to its place in the band, where the truncated quantile must give the plain
      // value again, shifted.
      if (p <= *below || p >= *top) continue;
      const Result got = truncated(4, (p - *below) / width);
      ASSERT_EQ(got.status, 0);
      EXPECT_TRUE(near(got.out[0], r.value + shift)) << "quantile at " << r.argument;
    }
  }
  const Result stats = truncated(DENS_MODE_STATISTICS, 0);
  ASSERT_EQ(stats.status, 0);
  EXPECT_TRUE(near(stats.out[DENS_STAT_MEAN], limits->value + shift));
  for (const auto& r : c().rows) {
    if (r.kind == "tvar") {
      EXPECT_TRUE(near(stats.out[DENS_STAT_VARIANCE], r.value));
    }
  }
  // The limits' own ends.
  EXPECT_TRUE(near(truncated(4, 0).out[0], (discrete ? truncated(4, 1e-12).out[0] : lo + shift)));
  // A continuous family reaches the limit itself at probability 1. A discrete one ends on its last
  // outcome within the limits, which need not be the limit, so it is compared with its quantile
  // just inside the end.
  EXPECT_TRUE(near(truncated(4, 1).out[0], discrete ? truncated(4, 1 - 1e-12).out[0] : hi + shift));
}

// Stress [0.1, 0.9]: Q(0.1 + 0.8 p); the fixture's quantiles at 0.25, 0.5 and 0.8 answer p = 0.1875,
// 0.5 and 0.875.
TEST_P(Reference, StressRestrictsTheBand) {
  constexpr double low = 0.1, high = 0.9;
  const auto stressed = [&](int mode, double at) {
    pdfSetStressLimits(low, high);
    return run(mode, at);
  };
  const bool discrete = isDiscrete(c().family);
  for (const auto& r : c().rows) {
    const double at = x(r);
    if (r.kind == "quantile" && (at == 0.25 || at == 0.5 || at == 0.8)) {
      const Result got = stressed(4, (at - low) / (high - low));
      ASSERT_EQ(got.status, 0);
      EXPECT_TRUE(near(got.out[0], r.value)) << "quantile at " << r.argument;
    } else if (r.kind == "cdf") {
      const Result got = stressed(3, at);
      ASSERT_EQ(got.status, 0);
      // Cumulatives below the band become 0 and those above it 1; 0.3 becomes (0.3 - 0.1) / 0.8 =
      // 0.25.
      EXPECT_TRUE(near(got.out[0], std::clamp((r.value - low) / (high - low), 0.0, 1.0))) << "cdf at " << at;
    } else if (r.kind == "pdf" && discrete) {
      // An outcome covers the stretch of probability from before to after, and keeps only the part
      // inside the band: from 0.05 to 0.25, 0.15 remains, giving 0.15 / 0.8 = 0.1875. This needs a
      // cdf row at each pdf argument.
      const double after = *find("cdf", at), before = after - r.value;
      const double expected = std::max(0.0, std::min(after, high) - std::max(before, low)) / (high - low);
      const Result got = stressed(2, at);
      ASSERT_EQ(got.status, 0);
      EXPECT_TRUE(near(got.out[0], expected)) << "pdf at " << at;
    } else if (r.kind == "pdf") {
      const double f = *find("cdf", at);
      // The stressed density jumps to 0 at the edge, so rounding alone would decide which side
      // such a point falls on.
      if (std::abs(f - low) < 1e-9 || std::abs(f - high) < 1e-9) continue;  // on the band's edge
      const Result got = stressed(2, at);
      ASSERT_EQ(got.status, 0);
      EXPECT_TRUE(near(got.out[0], f >= low && f <= high ? r.value / (high - low) : 0.0)) << "pdf at " << at;
    }
  }
}

// Tests are parameterised by position in cases(), which both the fixture class and the name
// generator look up.
std::vector<std::size_t> caseIndices() {
  std::vector<std::size_t> v(cases().size());
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = i;
  return v;
}

INSTANTIATE_TEST_SUITE_P(Families, Reference, ::testing::ValuesIn(caseIndices()),
                         [](const auto& info) { return cases()[info.param].name; });

// Walks the library's own list of families, so one added there without fixture rows fails here by
// name.
TEST(ReferenceFixture, CoversEveryFamily) {
  std::map<std::string, bool> covered;
  for (const auto& c : cases()) covered[c.family] = true;
  for (const auto& [family, fn] : families()) EXPECT_TRUE(covered.count(family)) << family;
}

}  // namespace
}  // namespace density_test
