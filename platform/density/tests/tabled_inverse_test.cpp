// The tabled inverses against the laws computed with SciPy (fixtures/make_tabled_inverse.py, and
// fixtures/make_tabled_band.py for shifted and truncated laws), on ordinary and extreme parameters: a million
// uniforms per law, the error in probability of each continuous value below 1E-12 by the family's own
// cumulative (or below what one unit in the value's last place moves it, where that is more), each discrete
// value the family's own quantile, and the samples' mean, standard deviation and percentiles those of the law
// within sampling error.
#include "family_caller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <cmath>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace density_test {
namespace {

constexpr double kNone = 1e300;

struct Law {
  std::string family, parameters;
  std::array<double, 3> limits = {0, -kNone, kNone};  // shift, minimum, maximum
  double mass = 1;                                      // of the band of the limits
  double mean = 0, sd = 0, kurtosis = 0;
  std::vector<std::array<double, 3>> quantiles;  // probability, value, density (probability for discrete laws)

  bool limited() const { return limits != std::array<double, 3>{0, -kNone, kNone}; }
};

// The laws of a fixture; `limited`: its rows have the limits' column after the parameters.
std::vector<Law> loadLaws(const char* path, bool limited) {
  std::ifstream in(path);
  std::vector<Law> laws;
  const std::size_t at = limited ? 3 : 2;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#' || line.starts_with("family\t")) continue;
    const std::vector<std::string> f = split(line, '\t');
    if (f.size() != at + 3) continue;
    // Each law's rows begin with its first figure.
    if (f[at] == (limited ? "mass" : "mean")) {
      laws.push_back(Law{f[0], f[1], {0, -kNone, kNone}, 1, 0, 0, 0, {}});
      if (limited) {
        const std::vector<double> l = numbers(f[2]);
        if (l.size() == 3) laws.back().limits = {l[0], l[1], l[2]};
      }
    }
    if (laws.empty()) continue;
    Law& law = laws.back();
    const double argument = std::strtod(f[at + 1].c_str(), nullptr), value = std::strtod(f[at + 2].c_str(), nullptr);
    const std::string& kind = f[at];
    if (kind == "mass") law.mass = value;
    if (kind == "mean") law.mean = value;
    if (kind == "sd") law.sd = value;
    if (kind == "kurtosis") law.kurtosis = value;
    if (kind == "quantile") law.quantiles.push_back({argument, value, 0});
    if (kind == "density") law.quantiles.back()[2] = value;
  }
  return laws;
}

std::vector<Law> loadLaws() { return loadLaws(TABLED_INVERSE_FILE, false); }
std::vector<Law> loadBands() { return loadLaws(TABLED_BAND_FILE, true); }

constexpr int kDraws = 1'000'000;

struct Draws {
  std::vector<double> values;
  double largestError = 0;  // in probability (continuous), or the count of values that are not the family's own
  double atLargest = 0;
};

// Values of a million uniforms through the tabled inverse, each checked against the family: a value x of a
// band [a, b] shifted by s at p against the family's probability t = F(a) + p (F(b) - F(a)) of the band,
// |t - F(x - s)| (t = p without limits).
Draws draw(const Law& law, const DensInverse& tabled, const DensInverse& plain) {
  const FamilyCall& call = families().at(law.family);
  Arguments arguments;
  arguments.tokens = split(law.parameters, ';');
  const auto cumulative = [&](double x) {
    double out[6] = {};
    call(DENS_MODE_CUMULATIVE, arguments, x, out, nullptr);
    return out[0];
  };
  const auto [shift, low, high] = law.limits;
  const double below = low <= -kNone ? 0 : cumulative(low - shift);
  const double width = (high >= kNone ? 1 : cumulative(high - shift)) - below;
  std::mt19937_64 bits(20261216);
  Draws d;
  d.values.reserve(kDraws);
  const bool discrete = isDiscrete(law.family);
  for (int i = 0; i < kDraws; ++i) {
    const double u = (static_cast<double>(bits() >> 11) + 0.5) * 0x1p-53;
    double x = 0;
    EXPECT_EQ(tabled.inverse(&tabled, u, &x), DENS_STATUS_OK) << u;
    d.values.push_back(x);
    double error = 0;
    if (discrete) {
      double own = 0;
      plain.inverse(&plain, u, &own);
      error = own == x ? 0 : 1;
    } else {
      error = std::abs(cumulative(x - shift) - (below + u * width));
      // Less the probability between the doubles on either side of the value: no inverse of doubles does better.
      if (error > 1e-12)
        error -= std::abs(cumulative(std::nextafter(x, INFINITY) - shift) -
                          cumulative(std::nextafter(x, -INFINITY) - shift));
    }
    if (error > d.largestError) {
      d.largestError = error;
      d.atLargest = u;
    }
  }
  return d;
}

// The samples' figures within five standard errors of the law's; a percentile by the share of samples on its
// either side.
void checkLaw(const Law& law, std::vector<double>& values) {
  const double n = static_cast<double>(values.size());
  if (std::isfinite(law.sd)) {
    double sum = 0;
    for (const double v : values) sum += v;
    const double mean = sum / n;
    double squares = 0;
    for (const double v : values) squares += (v - mean) * (v - mean);
    const double sd = std::sqrt(squares / (n - 1));
    EXPECT_NEAR(mean, law.mean, 5 * law.sd / std::sqrt(n)) << "mean";
    if (std::isfinite(law.kurtosis)) {
      EXPECT_NEAR(sd, law.sd, 5 * law.sd * std::sqrt((law.kurtosis - 1) / (4 * n)) + 1e-12 * law.sd) << "sd";
    }
  }
  std::sort(values.begin(), values.end());
  for (const auto& [probability, value, density] : law.quantiles) {
    const double below = static_cast<double>(std::lower_bound(values.begin(), values.end(), value) - values.begin());
    const double upTo = static_cast<double>(std::upper_bound(values.begin(), values.end(), value) - values.begin());
    const double spread = 5 * std::sqrt(probability * (1 - probability) / n) + 1 / n;
    EXPECT_LE(below / n, probability + spread) << "percentile " << probability;
    EXPECT_GE(upTo / n, probability - spread) << "percentile " << probability;
  }
}

class TabledInverse : public testing::TestWithParam<Law> {};

TEST_P(TabledInverse, KeepsTheLawWithinItsAccuracy) {
  const Law& law = GetParam();
  const std::vector<double> p = numbers(law.parameters);
  const auto count = static_cast<std::int16_t>(p.size());
  DensInverse tabled{}, plain{};
  ASSERT_EQ(pdfPrepareTabledInverse(kindOf(law.family), p.data(), count, &tabled), DENS_STATUS_OK);
  ASSERT_EQ(pdfPrepareInverse(kindOf(law.family), p.data(), count, &plain), DENS_STATUS_OK);
  // A table serves these parameters: its inverse is not the plain one.
  ASSERT_NE(tabled.inverse, plain.inverse);
  Draws d = draw(law, tabled, plain);
  if (isDiscrete(law.family)) {
    EXPECT_EQ(d.largestError, 0) << "a value that is not the family's own quantile, at " << d.atLargest;
  } else {
    EXPECT_LE(d.largestError, 1e-12) << "at " << d.atLargest;
  }
  checkLaw(law, d.values);
  // At the law's percentiles the value is SciPy's within what 1E-12 in probability moves it (a discrete
  // law's exactly).
  for (const auto& [probability, value, density] : law.quantiles) {
    double x = 0;
    tabled.inverse(&tabled, probability, &x);
    const double tolerance = isDiscrete(law.family) ? 0 : 2e-12 / density + 1e-12 * std::abs(value);
    EXPECT_NEAR(x, value, tolerance) << "at " << probability;
  }
}

INSTANTIATE_TEST_SUITE_P(Laws, TabledInverse, testing::ValuesIn(loadLaws()), [](const auto& info) {
  std::string name = info.param.family + "_" + std::to_string(info.index);
  return name;
});

// A shifted or truncated law: the band's probability at p from the family's table where the band holds at
// least half the family's probability (its error in probability 1E-12 of the family's, 2E-12 of the band's at
// most), the band's road of the family's own quantile where it holds less.
class TabledBand : public testing::TestWithParam<Law> {};

TEST_P(TabledBand, KeepsTheBandsLawWithinItsAccuracy) {
  const Law& law = GetParam();
  const std::vector<double> p = numbers(law.parameters);
  const auto count = static_cast<std::int16_t>(p.size());
  const auto [shift, low, high] = law.limits;
  DensInverse tabled{}, plain{};
  ASSERT_EQ(pdfPrepareTabledLimitedInverse(kindOf(law.family), p.data(), count, shift, low, high, &tabled),
            DENS_STATUS_OK);
  ASSERT_EQ(pdfPrepareLimitedInverse(kindOf(law.family), p.data(), count, shift, low, high, &plain), DENS_STATUS_OK);
  ASSERT_EQ(tabled.inverse != plain.inverse, law.mass >= 0.5) << "mass " << law.mass;
  Draws d = draw(law, tabled, plain);
  // The band's probability as the family's, rounded once more than the band's own.
  EXPECT_LE(d.largestError, 1e-12 + 1e-15) << "at " << d.atLargest;
  checkLaw(law, d.values);
  for (const auto& [probability, value, density] : law.quantiles) {
    double x = 0;
    tabled.inverse(&tabled, probability, &x);
    EXPECT_NEAR(x, value, 2e-12 / law.mass / density + 1e-12 * std::abs(value)) << "at " << probability;
  }
}

INSTANTIATE_TEST_SUITE_P(Bands, TabledBand, testing::ValuesIn(loadBands()), [](const auto& info) {
  return info.param.family + "_" + std::to_string(info.index);
});

TEST(TabledBand, FixtureIsRead) {
  const std::vector<Law> bands = loadBands();
  ASSERT_GE(bands.size(), 8U);
  EXPECT_TRUE(std::all_of(bands.begin(), bands.end(), [](const Law& law) { return law.limited(); }));
}

TEST(TabledInverse, FixtureIsRead) { EXPECT_GE(loadLaws().size(), 30U); }

// Every thread that prepares the same parameters at once gets the one table, whose values are those of a
// table prepared alone.
TEST(TabledInverse, SharesOneTableAcrossThreads) {
  const double p[] = {1.7, 0.3};
  std::vector<DensInverse> prepared(8);
  std::vector<std::thread> threads;
  for (DensInverse& record : prepared)
    threads.emplace_back([&record, &p] { ASSERT_EQ(pdfPrepareTabledInverse(kindOf("Beta"), p, 2, &record), 0); });
  for (std::thread& t : threads) t.join();
  for (const DensInverse& record : prepared)
    EXPECT_EQ(std::memcmp(&record, &prepared[0], sizeof record), 0) << "one table, one record";
}

// What has no table is prepared as the plain inverse is: closed-form families, refusals, limits' families.
TEST(TabledInverse, LeavesTheRestToThePlainInverse) {
  const struct {
    const char* family;
    const char* parameters;
    std::int16_t status;
  } cases[] = {
      {"Normal", "1;2", DENS_STATUS_OK},
      {"Triang", "0;1;3", DENS_STATUS_OK},
      {"Gamma", "-1;2", DENS_STATUS_BAD_PARAMETER},
      {"Poisson", "0", DENS_STATUS_BAD_PARAMETER},
      // A Poisson whose values between its tails pass the table's size.
      {"Poisson", "1e12", DENS_STATUS_OK},
      {"Tnormal", "0;1;-1;1", DENS_STATUS_NOT_PREPARED},
  };
  for (const auto& c : cases) {
    const std::vector<double> p = numbers(c.parameters);
    const auto count = static_cast<std::int16_t>(p.size());
    DensInverse tabled{}, plain{};
    EXPECT_EQ(pdfPrepareTabledInverse(kindOf(c.family), p.data(), count, &tabled), c.status) << c.family;
    EXPECT_EQ(pdfPrepareInverse(kindOf(c.family), p.data(), count, &plain), c.status) << c.family;
    if (c.status != DENS_STATUS_OK) continue;
    EXPECT_EQ(tabled.inverse, plain.inverse) << c.family << " " << c.parameters;
    for (const double u : {1e-300, 0.3, 0.999999}) {
      double x = 0, own = 0;
      EXPECT_EQ(tabled.inverse(&tabled, u, &x), plain.inverse(&plain, u, &own));
      EXPECT_EQ(x, own) << c.family << " at " << u;
    }
  }
}

}  // namespace
}  // namespace density_test
