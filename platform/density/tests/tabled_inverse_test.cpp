// The tabled inverses against the laws computed with SciPy (fixtures/make_tabled_inverse.py), on ordinary and
// extreme parameters: a million uniforms per law, the error in probability of each continuous value below
// 1E-12 by the family's own cumulative (or below what one unit in the value's last place moves it, where that
// is more), each discrete value the family's own quantile, and the samples' mean,
// standard deviation and percentiles those of the law within sampling error.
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

struct Law {
  std::string family, parameters;
  double mean = 0, sd = 0, kurtosis = 0;
  std::vector<std::array<double, 3>> quantiles;  // probability, value, density (probability for discrete laws)
};

std::vector<Law> loadLaws() {
  std::ifstream in(TABLED_INVERSE_FILE);
  std::vector<Law> laws;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#' || line.starts_with("family\t")) continue;
    const std::vector<std::string> f = split(line, '\t');
    if (f.size() != 5) continue;
    if (laws.empty() || laws.back().family != f[0] || laws.back().parameters != f[1]) laws.push_back(Law{f[0], f[1], 0, 0, 0, {}});
    Law& law = laws.back();
    const double argument = std::strtod(f[3].c_str(), nullptr), value = std::strtod(f[4].c_str(), nullptr);
    if (f[2] == "mean") law.mean = value;
    if (f[2] == "sd") law.sd = value;
    if (f[2] == "kurtosis") law.kurtosis = value;
    if (f[2] == "quantile") law.quantiles.push_back({argument, value, 0});
    if (f[2] == "density") law.quantiles.back()[2] = value;
  }
  return laws;
}

constexpr int kDraws = 1'000'000;

struct Draws {
  std::vector<double> values;
  double largestError = 0;  // in probability (continuous), or the count of values that are not the family's own
  double atLargest = 0;
};

// Values of a million uniforms through the tabled inverse, each checked against the family.
Draws draw(const Law& law, const DensInverse& tabled, const DensInverse& plain) {
  const std::vector<double> p = numbers(law.parameters);
  const FamilyCall& call = families().at(law.family);
  Arguments arguments;
  arguments.tokens = split(law.parameters, ';');
  std::mt19937_64 bits(20261216);
  Draws d;
  d.values.reserve(kDraws);
  const bool discrete = isDiscrete(law.family);
  for (int i = 0; i < kDraws; ++i) {
    const double u = (static_cast<double>(bits() >> 11) + 0.5) * 0x1p-53;
    double x = 0, out[6] = {};
    EXPECT_EQ(tabled.inverse(&tabled, u, &x), DENS_STATUS_OK) << u;
    d.values.push_back(x);
    double error = 0;
    if (discrete) {
      double own = 0;
      plain.inverse(&plain, u, &own);
      error = own == x ? 0 : 1;
    } else {
      call(DENS_MODE_CUMULATIVE, arguments, x, out, nullptr);
      const double f = out[0];
      error = std::abs(f - u);
      // Less the probability between the doubles on either side of the value: no inverse of doubles does better.
      if (error > 1e-12) {
        call(DENS_MODE_CUMULATIVE, arguments, std::nextafter(x, INFINITY), out, nullptr);
        const double above = out[0];
        call(DENS_MODE_CUMULATIVE, arguments, std::nextafter(x, -INFINITY), out, nullptr);
        error -= std::abs(above - out[0]);
      }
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
  // A table serves these parameters (its inverse is not the plain one), but for those whose table misses its
  // accuracy somewhere, which keep the family's own quantile.
  const bool kept = law.family == "Beta" && law.parameters == "0.2;8";
  ASSERT_EQ(tabled.inverse == plain.inverse, kept);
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
