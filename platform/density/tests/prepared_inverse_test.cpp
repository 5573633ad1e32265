#include "family_caller.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace density_test {
namespace {

TEST(PreparedInverse, GivesTheFamilysOwnInverseBitForBit) {
  const struct {
    const char* family;
    const char* parameters;
  } cases[] = {
      {"Expon", "3.5"},
      {"Gamma", "2.5;1.5"},
      {"Lognorm", "10;2.5"},
      {"Lognorm2", "1;0.5"},
      {"Normal", "-4;0.25"},
      {"Triang", "1;1;7"},
      {"Triang", "-2;3;9"},
      {"Uniform", "-3;3"},
      {"Weibull", "1.5;2"},
      {"Normal", "1e300;1e-300"},
      // The mode at either end (and -2;3;9 above at its own probability, 5/11 below).
      {"Triang", "0;0;1"},
      {"Triang", "0;1;1"},
      // Ends that the general model rewrites (a tiny end as 0, the largest double as unbounded).
      {"Triang", "-1e-310;-9.9e-311;1"},
      {"Uniform", "1e-310;1"},
      {"Uniform", "-1.7976931348623157e308;1.7e308"},
      {"Triang", "0;1;1.7976931348623157e308"},
      // Parameters that pass the family's checks but not the quantile's own: its NaN stays.
      {"Lognorm", "1e-5;1e-170"},
      {"Expon", "1e-310"},
      {"Lognorm2", "-1;2"},
      {"Weibull", "0.5;3e5"},
      {"Uniform", "0.1;0.3"},
      // The rest of the families of numbers, continuous (Boost's root finders among them) and discrete,
      // whole-number parameters given as doubles.
      {"Beta", "2;3"},
      {"Beta", "0.5;0.5"},
      {"BetaGeneral", "2;3;6;16"},
      {"BetaSubj", "8;11;12;18"},
      {"Pert", "18;22;28"},
      {"Pert", "0;0;1"},
      {"Chisq", "5"},
      {"Erf", "0.2"},
      {"Erlang", "3;6.333"},
      {"Extvalue", "21;2"},
      {"Invgauss", "11;33"},
      {"Logistic", "12;1"},
      {"Loglogistic", "0;13;4"},
      {"Pareto", "3;12.6"},
      {"Pareto2", "19;3"},
      {"Pearson5", "4;60"},
      {"Pearson6", "2;4;21"},
      {"Rayleigh", "19.2"},
      {"Student", "5"},
      {"Student", "1"},
      {"Trigen", "10;14;20;10;90"},
      {"Binomial", "26;0.4"},
      {"Binomial", "3;1"},
      {"Geomet", "0.1"},
      {"Geomet", "1"},
      {"Hypergeo", "10;20;50"},
      {"Hypergeo", "5;0;9"},
      {"IntUniform", "7;13"},
      {"IntUniform", "-3;-3"},
      {"Negbin", "3;0.3"},
      {"Poisson", "23"},
      {"Poisson", "2e5"},
      // Discrete families whose moments (the quantile's first guess, kept with the model) are extreme,
      // infinite or undefined: no spread, a huge skewness, a tiny mean.
      {"Binomial", "30000;1e-9"},
      {"Binomial", "1;0.5"},
      {"Negbin", "5;1"},
      {"Negbin", "32767;0.999"},
      {"Geomet", "1e-9"},
      {"Hypergeo", "7;9;9"},
      {"Hypergeo", "1;1;32767"},
      {"Poisson", "1e-3"},
  };
  std::vector<double> probabilities = {1e-300, 1e-12, 0.025, 0.3, 0.5, 0.77, 0.975, 1 - 1e-16, 5.0 / 11, 1e-320};
  for (int i = 0; i < 2048; ++i) probabilities.push_back((i + 0.5) / 2048);
  for (const auto& c : cases) {
    const std::vector<double> p = numbers(c.parameters);
    DensInverse prepared{};
    ASSERT_EQ(pdfPrepareInverse(kindOf(c.family), p.data(), static_cast<std::int16_t>(p.size()), &prepared),
              DENS_STATUS_OK)
        << c.family << " " << c.parameters;
    // A discrete family's jumps, where its search decides between two neighbours: the family's own
    // cumulative probabilities and the doubles on either side.
    std::vector<double> at = probabilities;
    for (int k = -1; k <= 80; ++k) {
      const double f = call(c.family, c.parameters, DENS_MODE_CUMULATIVE, k).out[0];
      for (double u : {std::nextafter(f, 0.0), f, std::nextafter(f, 2.0)})
        if (u > 0 && u < 1) at.push_back(u);
    }
    for (double u : at) {
      const Result own = call(c.family, c.parameters, DENS_MODE_INVERSE, u);
      double out[6] = {};
      const DensInverse copy = prepared;  // a prepared record travels as bytes
      EXPECT_EQ(copy.inverse(&copy, u, out), own.status) << c.family << " " << c.parameters << " at " << u;
      EXPECT_TRUE(sameBits(out[0], own.out[0]))
          << c.family << " " << c.parameters << " at " << u << ": " << out[0] << " against " << own.out[0];
    }
  }
}

// Threads that take quantiles of the beta and gamma families at once (whose Lanczos sums of their parameters
// are remembered in a table the threads share) give what one thread alone gives.
TEST(PreparedInverse, ThreadsAtOnceGiveWhatOneThreadGives) {
  const struct {
    const char* family;
    const char* parameters;
  } cases[] = {{"Beta", "2;3"},           {"Beta", "0.5;7"},    {"Beta", "30;40"}, {"BetaGeneral", "2.5;3.5;1;4"},
               {"Pert", "1;2;9"},         {"Gamma", "2.5;1.5"}, {"Chisq", "7"},    {"Pearson6", "2;4;21"},
               {"BetaSubj", "8;11;12;18"}};
  std::vector<DensInverse> prepared;
  for (const auto& c : cases) {
    const std::vector<double> p = numbers(c.parameters);
    ASSERT_EQ(
        pdfPrepareInverse(kindOf(c.family), p.data(), static_cast<std::int16_t>(p.size()), &prepared.emplace_back()),
        DENS_STATUS_OK)
        << c.family << " " << c.parameters;
  }
  const auto quantile = [&](std::size_t c, int i) {
    double out[6] = {};
    prepared[c].inverse(&prepared[c], (i + 0.5) / 997, out);
    return out[0];
  };
  std::vector<std::vector<double>> alone(prepared.size());
  for (std::size_t c = 0; c < prepared.size(); ++c)
    for (int i = 0; i < 997; ++i) alone[c].push_back(quantile(c, i));
  std::atomic<int> differ{0};
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 3; ++round)
        for (std::size_t k = 0; k < prepared.size(); ++k) {
          const std::size_t c = (k + t) % prepared.size();
          for (int i = 0; i < 997; ++i)
            if (!sameBits(quantile(c, i), alone[c][i])) ++differ;
        }
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(differ, 0);
}

// A table family prepared over its numbers and its arrays' elements, one after another, reads them where
// they are and gives the family's own inverse; outcomes out of order are not prepared.
TEST(PreparedInverse, TablesGiveTheFamilysOwnInverseBitForBit) {
  const struct {
    const char* family;
    const char* parameters;  // the family's own, with the element count
    std::vector<double> table;
    std::int16_t status;
  } cases[] = {
      {"Cumul", "2;0;10;2,5;0.3,0.9", {0, 10, 2, 5, 0.3, 0.9}, DENS_STATUS_OK},
      {"General", "3;0;100;20,50,80;1,3,1", {0, 100, 20, 50, 80, 1, 3, 1}, DENS_STATUS_OK},
      {"Histogrm", "3;0;30;1,2,1", {0, 30, 1, 2, 1}, DENS_STATUS_OK},
      {"Discrete", "10,20,50;0.5,0.3,0.2;3", {10, 20, 50, 0.5, 0.3, 0.2}, DENS_STATUS_OK},
      {"Duniform", "1,4,9,16;4", {1, 4, 9, 16}, DENS_STATUS_OK},
      {"Duniform", "9,1,4;3", {9, 1, 4}, DENS_STATUS_NOT_PREPARED},
      {"Cumul", "2;0;10;5,2;0.3,0.9", {0, 10, 5, 2, 0.3, 0.9}, DENS_STATUS_BAD_PARAMETER},
      {"Discrete", "", {1, 2, 3}, DENS_STATUS_NOT_PREPARED},
  };
  for (const auto& c : cases) {
    std::vector<double> table = c.table;
    DensInverse prepared{};
    ASSERT_EQ(pdfPrepareInverse(kindOf(c.family), table.data(), static_cast<std::int16_t>(table.size()), &prepared),
              c.status)
        << c.family << " " << c.parameters;
    if (c.status != DENS_STATUS_OK) continue;
    for (int i = 0; i < 512; ++i) {
      const double u = (i + 0.5) / 512;
      const Result own = call(c.family, c.parameters, DENS_MODE_INVERSE, u);
      double out[6] = {};
      EXPECT_EQ(prepared.inverse(&prepared, u, out), own.status) << c.family << " at " << u;
      EXPECT_TRUE(sameBits(out[0], own.out[0]))
          << c.family << " at " << u << ": " << out[0] << " against " << own.out[0];
    }
  }
}

// Prepared under a shift and truncation limits, a family's inverse gives what its own call gives after the
// same setting, bit for bit; the prepare leaves a pending setting for the next call.
TEST(PreparedInverse, UnderLimitsGivesTheFamilysOwnInverseBitForBit) {
  const struct {
    const char* family;
    const char* parameters;
    double shift, min, max;
    std::int16_t status;
  } cases[] = {
      {"Normal", "11;2.2", 0, 6, 16, DENS_STATUS_OK},
      {"Lognorm", "10;2.5", 0, 5, 20, DENS_STATUS_OK},
      {"Expon", "26", 0, 0, 78, DENS_STATUS_OK},
      {"Pareto2", "12;3", 0, 1, 60, DENS_STATUS_OK},
      {"Normal", "0;1", 2.5, -1e300, 1e300, DENS_STATUS_OK},
      {"Normal", "0;1", -0.0, -1e300, 1e300, DENS_STATUS_OK},
      {"Normal", "0;1", -0.0, -1, 1, DENS_STATUS_OK},
      {"Binomial", "26;0.4", 1, 8, 14, DENS_STATUS_OK},
      {"BetaGeneral", "2;3;6;16", -3, 5, 9, DENS_STATUS_OK},
      {"Poisson", "23", 0, 10, 1e300, DENS_STATUS_OK},
      {"Negbin", "3;0.3", 0.5, 2, 40, DENS_STATUS_OK},
      {"Hypergeo", "10;20;50", 0, 3, 6, DENS_STATUS_OK},
      {"Geomet", "1e-9", -2, 1e6, 1e300, DENS_STATUS_OK},
      {"Normal", "0;1", 0, 50, 60, DENS_STATUS_OK},  // a band whose probability no double holds
      {"Normal", "0;1", 0, 2, 1, DENS_STATUS_BAD_PARAMETER},    // limits that cross
      {"Expon", "26", 0, -10, -5, DENS_STATUS_BAD_PARAMETER},   // outside the support
  };
  std::vector<double> probabilities = {1e-300, 1e-12, 0.3, 0.5, 1 - 1e-16};
  for (int i = 0; i < 512; ++i) probabilities.push_back((i + 0.5) / 512);
  for (const auto& c : cases) {
    const std::vector<double> p = numbers(c.parameters);
    DensInverse prepared{};
    ASSERT_EQ(pdfPrepareLimitedInverse(kindOf(c.family), p.data(), static_cast<std::int16_t>(p.size()), c.shift, c.min,
                                       c.max, &prepared),
              c.status)
        << c.family << " " << c.parameters << " from " << c.min << " to " << c.max;
    if (c.status != DENS_STATUS_OK) continue;
    for (double u : probabilities) {
      ASSERT_EQ(pdfSetShiftAndTruncationLimits(c.shift, c.min, c.max), DENS_STATUS_OK);
      const Result own = call(c.family, c.parameters, DENS_MODE_INVERSE, u);
      double out[6] = {};
      const DensInverse copy = prepared;
      EXPECT_EQ(copy.inverse(&copy, u, out), own.status) << c.family << " " << c.parameters << " at " << u;
      EXPECT_TRUE(sameBits(out[0], own.out[0]))
          << c.family << " " << c.parameters << " at " << u << ": " << out[0] << " against " << own.out[0];
    }
  }

  // A pending setting is the next call's, not the prepared inverse's.
  const double p[] = {10, 2};
  ASSERT_EQ(pdfSetStressLimits(0.5, 1), DENS_STATUS_OK);
  DensInverse prepared{};
  ASSERT_EQ(pdfPrepareLimitedInverse(kindOf("Normal"), p, 2, 0, 0, 20, &prepared), DENS_STATUS_OK);
  double out[6] = {};
  EXPECT_EQ(prepared.inverse(&prepared, 0.25, out), DENS_STATUS_NOT_PREPARED);
  EXPECT_GE(call("Normal", "10;2", DENS_MODE_INVERSE, 0).out[0], 10);  // the stress taken here
  ASSERT_EQ(prepared.inverse(&prepared, 0.25, out), DENS_STATUS_OK);
  EXPECT_LT(out[0], 10);
}

// The plain sample of a discrete family, which skips the band, gives what the band gives when its limits
// lie beyond a bounded support (the band is then the whole support, as for a plain call).
TEST(PreparedInverse, ADiscretePlainSampleGivesWhatTheBandGives) {
  const struct {
    const char* family;
    const char* parameters;
  } cases[] = {{"Binomial", "26;0.4"},
               {"Binomial", "3;1"},
               {"Hypergeo", "10;20;50"},
               {"IntUniform", "7;13"},
               {"IntUniform", "-3;-3"}};
  std::vector<double> probabilities = {1e-300, 1e-12, 0.4, 1.0 / 3, 3.0 / 7, 0.6, 1 - 1e-16, 1e-320};
  for (int i = 0; i < 2048; ++i) probabilities.push_back((i + 0.5) / 2048);
  for (const auto& c : cases) {
    // The family's own cumulative probabilities and the doubles just above them, where the quantile's
    // fuzz decides.
    std::vector<double> at = probabilities;
    for (int k = -3; k <= 30; ++k) {
      const double f = call(c.family, c.parameters, DENS_MODE_CUMULATIVE, k).out[0];
      for (double p : {f, std::nextafter(f, 2.0)})
        if (p > 0 && p < 1) at.push_back(p);
    }
    for (double u : at) {
      const Result plain = call(c.family, c.parameters, DENS_MODE_INVERSE, u);
      ASSERT_EQ(pdfSetShiftAndTruncationLimits(0, -1e299, 1e299), DENS_STATUS_OK);
      const Result banded = call(c.family, c.parameters, DENS_MODE_INVERSE, u);
      EXPECT_EQ(plain.status, banded.status) << c.family << " " << c.parameters << " at " << u;
      EXPECT_TRUE(sameBits(plain.out[0], banded.out[0]))
          << c.family << " " << c.parameters << " at " << u << ": " << plain.out[0] << " against " << banded.out[0];
    }
  }
}

TEST(PreparedInverse, RefusesWhatTheFamilyRefusesAndWhatItDoesNotPrepare) {
  const struct {
    const char* family;
    const char* parameters;
    std::int16_t status;
  } cases[] = {
      {"Normal", "10;0", DENS_STATUS_BAD_PARAMETER},
      {"Normal", "nan;1", DENS_STATUS_BAD_PARAMETER},
      {"Lognorm", "-1;2", DENS_STATUS_BAD_PARAMETER},
      {"Triang", "0;5;4", DENS_STATUS_BAD_PARAMETER},
      {"Uniform", "5;5", DENS_STATUS_BAD_PARAMETER},
      {"Expon", "0", DENS_STATUS_BAD_PARAMETER},
      {"Normal", "10", DENS_STATUS_NOT_PREPARED},
      {"Normal", "10;1;2", DENS_STATUS_NOT_PREPARED},
      {"Tnormal", "0;1;-1;1", DENS_STATUS_NOT_PREPARED},
      {"Cumul", "1;0;1", DENS_STATUS_NOT_PREPARED},
      {"Pert", "0;5;4", DENS_STATUS_BAD_PARAMETER},
      {"Poisson", "0", DENS_STATUS_BAD_PARAMETER},
      {"Chisq", "0", DENS_STATUS_BAD_PARAMETER},
      {"Hypergeo", "10;20;5", DENS_STATUS_BAD_PARAMETER},
      // A whole-number parameter that is not one (or not of its range) is the caller's to refuse.
      {"Chisq", "2.5", DENS_STATUS_NOT_PREPARED},
      {"Binomial", "40000;0.5", DENS_STATUS_NOT_PREPARED},
      {"Student", "nan", DENS_STATUS_NOT_PREPARED},
      {"Trigen", "10;14;20;10", DENS_STATUS_NOT_PREPARED},
  };
  for (const auto& c : cases) {
    const std::vector<double> p = numbers(c.parameters);
    DensInverse prepared{};
    EXPECT_EQ(pdfPrepareInverse(kindOf(c.family), p.data(), static_cast<std::int16_t>(p.size()), &prepared), c.status)
        << c.family << " " << c.parameters;
  }
  EXPECT_EQ(pdfPrepareInverse(99, nullptr, 0, nullptr), DENS_STATUS_BAD_PARAMETER);
}

TEST(PreparedInverse, LeavesTheEndsAndPendingSettingsToTheFamilysOwnCall) {
  const double p[] = {10, 2};
  DensInverse prepared{};
  ASSERT_EQ(pdfPrepareInverse(kindOf("Normal"), p, 2, &prepared), DENS_STATUS_OK);
  for (double u : {0.0, 1.0, -0.5, 2.0}) {
    double out[6] = {42};
    EXPECT_EQ(prepared.inverse(&prepared, u, out), DENS_STATUS_NOT_PREPARED) << u;
    EXPECT_EQ(out[0], 42) << u;
  }

  // A pending shift stays for the family's own call, which takes it.
  pdfSetShiftAndTruncationLimits(5, DENS_MINUS_INFINITY, DENS_PLUS_INFINITY);
  double out[6] = {};
  EXPECT_EQ(prepared.inverse(&prepared, 0.5, out), DENS_STATUS_NOT_PREPARED);
  EXPECT_EQ(call("Normal", "10;2", DENS_MODE_INVERSE, 0.5).out[0], 15);
  ASSERT_EQ(prepared.inverse(&prepared, 0.5, out), DENS_STATUS_OK);
  EXPECT_EQ(out[0], 10);
  pdfSetStressLimits(0.5, 1);
  EXPECT_EQ(prepared.inverse(&prepared, 0.5, out), DENS_STATUS_NOT_PREPARED);
  EXPECT_EQ(call("Normal", "10;2", DENS_MODE_INVERSE, 0).out[0], 10);
}

}  // namespace
}  // namespace density_test
