/*
 * Checks what a caller sees of the families: the status, the output values and the flags of a
 * call. Most checks go through call(), which takes a family name, its parameters as one
 * semicolon-separated text, a mode and a point; the bare mode numbers 1, 3 and 4 ask for the
 * statistics, the cumulative and the inverse. The shift, truncation and stress limits are state
 * kept outside the call, and the next call uses them up even when it fails. A setter must
 * therefore stand directly before the call it is meant for, or its limits reach a later check.
 */
#include "family_caller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace density_test {
namespace {

TEST(Parameters, InvalidOnesGiveStatusOne) {
  const struct {
    const char* family;
    const char* parameters;
    // clang-format off
  } invalid[] = {
      {"Normal", "10;0"},           {"Normal", "10;-1"},          {"Beta", "0;1"},
      {"Binomial", "0;0.5"},        {"Binomial", "10;1.5"},       {"Chisq", "0"},
      {"Student", "-1"},            {"Expon", "0"},               {"Geomet", "0"},
      {"Negbin", "3;0"},            {"Poisson", "0"},             {"Hypergeo", "10;5;8"},
      {"Uniform", "5;5"},           {"Triang", "0;5;4"},          {"Pert", "0;-1;4"},
      {"IntUniform", "1.5;4"},      {"IntUniform", "4;1"},        {"Trigen", "2;5;9;90;10"},
      {"Trigen", "2;5;9;10;101"},   {"BetaSubj", "0;5;5;10"},     {"Tnormal", "0;1;3;2"},
      {"Texpon", "1;5;5"},          {"Lognorm", "-1;2"},          {"Cumul", "2;0;10;5,3;0.2,0.6"},
      {"Cumul", "2;0;10;3,5;0.6,0.2"}, {"Cumul", "1;0;10;12;0.5"}, {"General", "2;0;10;3,5;-1,1"},
      {"Histogrm", "3;0;10;0,0,0"}, {"Discrete", "1,2;1,-1;2"},   {"Duniform", "1;0"},
      {"Simtable", "5,6,7;3;3"},    {"Simtable", "5,6,7;3;-1"},   {"Vary", "10;-10;10;3;5;normal"},
      {"Vary", "10;-10;10;0;5;gamma"}, {"VaryTable", "1;0;1"},
  };
  // clang-format on
  for (const auto& c : invalid) {
    // The point 0.5 is a valid probability, so a refusal in mode 4 comes from the parameters and
    // not from the point. Modes 0 and 1 must refuse as well, though they need no point.
    for (int mode = 0; mode <= 4; ++mode) {
      const Result r = call(c.family, c.parameters, mode, 0.5);
      EXPECT_EQ(r.status, DENS_STATUS_BAD_PARAMETER) << c.family << "(" << c.parameters << ") mode " << mode;
    }
  }
}

TEST(Modes, BadModeNullOutAndProbabilityOutsideZeroOne) {
  EXPECT_EQ(call("Normal", "0;1", 5, 0).status, DENS_STATUS_BAD_PARAMETER);
  EXPECT_EQ(call("Normal", "0;1", -1, 0).status, DENS_STATUS_BAD_PARAMETER);
  // The inverse has a value to return and refuses a null output. The check mode on the next line
  // writes nothing, so null is acceptable there.
  EXPECT_EQ(pdfNormal(DENS_MODE_INVERSE, 0, 1, 0.5, nullptr, nullptr, nullptr), DENS_STATUS_BAD_PARAMETER);
  EXPECT_EQ(pdfNormal(DENS_MODE_CHECK, 0, 1, 0, nullptr, nullptr, nullptr), DENS_STATUS_OK);
  EXPECT_EQ(call("Normal", "0;1", 4, 1.5).status, DENS_STATUS_BAD_PARAMETER);
  EXPECT_EQ(call("Normal", "0;1", 4, -0.1).status, DENS_STATUS_BAD_PARAMETER);
  // NaN fails every ordered comparison: a test written as p < 0 || p > 1 would let it through, so
  // it needs a case of its own.
  EXPECT_EQ(call("Normal", "0;1", 4, std::nan("")).status, DENS_STATUS_BAD_PARAMETER);
}

// Probabilities 0 and 1 are valid input. A finite end comes back with status OK; an infinite one
// gives DENS_STATUS_UNBOUNDED and still writes the infinity constant, which is why the value is
// compared whatever the status. The end is the first value that carries mass: Discrete with
// weights 0,1,1 starts at 2, and Hypergeo 10;20;25 at 10 + 20 - 25 = 5.
TEST(Inverse, EndsOfTheSupport) {
  const struct {
    const char* family;
    const char* parameters;
    double p;
    int status;
    double value;
  } cases[] = {
      {"Normal", "0;1", 0, DENS_STATUS_UNBOUNDED, DENS_MINUS_INFINITY},
      {"Normal", "0;1", 1, DENS_STATUS_UNBOUNDED, DENS_PLUS_INFINITY},
      {"Expon", "2", 0, DENS_STATUS_OK, 0},
      {"Expon", "2", 1, DENS_STATUS_UNBOUNDED, DENS_PLUS_INFINITY},
      {"Gamma", "2;1", 0, DENS_STATUS_OK, 0},
      {"Pareto", "3;2", 0, DENS_STATUS_OK, 2},
      {"Uniform", "2;7", 1, DENS_STATUS_OK, 7},
      {"Poisson", "4", 0, DENS_STATUS_OK, 0},
      {"Poisson", "4", 1, DENS_STATUS_UNBOUNDED, DENS_PLUS_INFINITY},
      {"Binomial", "10;0.3", 1, DENS_STATUS_OK, 10},
      {"Hypergeo", "10;20;25", 0, DENS_STATUS_OK, 5},
      {"Discrete", "1,2,3;0,1,1;3", 0, DENS_STATUS_OK, 2},
      {"Tnormal", "0;1;-1;2", 0, DENS_STATUS_OK, -1},
      {"Tnormal", "0;1;-1;2", 1, DENS_STATUS_OK, 2},
  };
  for (const auto& c : cases) {
    const Result r = call(c.family, c.parameters, DENS_MODE_INVERSE, c.p);
    EXPECT_EQ(r.status, c.status) << c.family << " at " << c.p;
    EXPECT_EQ(r.out[0], c.value) << c.family << " at " << c.p;
  }
}

// The smallest value whose cumulative probability reaches p, also when p is a cumulative exactly.
TEST(Inverse, DiscreteQuantilesRoundUp) {
  // Each of the four values has mass 0.25, so the cumulative at 2 is exactly 0.5 and 2 already
  // reaches p. The slightly larger p on the next line has to move on to 3.
  EXPECT_EQ(call("Duniform", "1,2,3,4;4", 4, 0.5).out[0], 2);
  EXPECT_EQ(call("Duniform", "1,2,3,4;4", 4, 0.5000001).out[0], 3);
  EXPECT_EQ(call("Discrete", "1,2,3;0.1,0.2,0.7;3", 4, 0.3).out[0], 2);  // 0.1 + 0.2 rounds above 0.3
  EXPECT_EQ(call("IntUniform", "1;4", 4, 0.25).out[0], 1);
  EXPECT_EQ(call("Binomial", "1;0.5", 4, 0.5).out[0], 0);
  // The quantile follows the order of the values, not of the table: sorted they are 10, 20, 30
  // with cumulatives 1/3, 2/3 and 1, and 20 is the first to reach 0.5. The table's own order would
  // give 10.
  EXPECT_EQ(call("VaryTable", "0;3;30,10,20", 4, 0.5).out[0], 20);
}

TEST(OneShotLimits, ApplyToTheNextCallOnly) {
  pdfSetShiftAndTruncationLimits(100, DENS_MINUS_INFINITY, DENS_PLUS_INFINITY);
  EXPECT_EQ(call("Normal", "0;1", 4, 0.5).out[0], 100);
  EXPECT_EQ(call("Normal", "0;1", 4, 0.5).out[0], 0);
  // Stress maps the probability into the band: 0.01 becomes 0.5 + 0.01 * 0.5 = 0.505, just above
  // the median, so the quantile is positive. Without the band the same 0.01 lies far in the lower
  // tail, as the second call shows.
  pdfSetStressLimits(0.5, 1);
  EXPECT_GT(call("Normal", "0;1", 4, 0.01).out[0], 0);
  EXPECT_LT(call("Normal", "0;1", 4, 0.01).out[0], 0);
  // A failed call also uses them up.
  pdfSetShiftAndTruncationLimits(100, DENS_MINUS_INFINITY, DENS_PLUS_INFINITY);
  EXPECT_EQ(call("Normal", "0;-1", 4, 0.5).status, DENS_STATUS_BAD_PARAMETER);
  EXPECT_EQ(call("Normal", "0;1", 4, 0.5).out[0], 0);
}

TEST(OneShotLimits, ImpossibleLimitsFailTheNextCall) {
  // The setter reports the bad limits itself, and the next call must fail too, so a caller who
  // ignores the setter's status does not get an unlimited answer. Each of these calls also clears
  // the failed state before the next setter.
  EXPECT_EQ(pdfSetShiftAndTruncationLimits(0, 5, 2), DENS_STATUS_BAD_PARAMETER);
  EXPECT_EQ(call("Normal", "0;1", 4, 0.5).status, DENS_STATUS_BAD_PARAMETER);
  EXPECT_EQ(pdfSetStressLimits(0.8, 0.2), DENS_STATUS_BAD_PARAMETER);
  EXPECT_EQ(call("Normal", "0;1", 4, 0.5).status, DENS_STATUS_BAD_PARAMETER);
  EXPECT_EQ(pdfSetStressLimits(-0.1, 0.5), DENS_STATUS_BAD_PARAMETER);
  EXPECT_EQ(call("Normal", "0;1", 4, 0.5).status, DENS_STATUS_BAD_PARAMETER);
  // Limits that hold no mass.
  pdfSetShiftAndTruncationLimits(0, -5, -1);
  // These limits are in order, so only the call, which knows the family, can find them empty: the
  // exponential has no mass below 0, and no whole number lies between 2.2 and 2.8 for the Poisson.
  EXPECT_EQ(call("Expon", "1", 3, 0.5).status, DENS_STATUS_BAD_PARAMETER);
  pdfSetShiftAndTruncationLimits(0, 2.2, 2.8);
  EXPECT_EQ(call("Poisson", "3", 1, 0).status, DENS_STATUS_BAD_PARAMETER);
  EXPECT_EQ(call("Normal", "0;1", 4, 0.5).status, DENS_STATUS_OK);
}

TEST(OneShotLimits, ZeroWidthStressGivesOneValue) {
  // A band of zero width is valid, unlike a reversed one. Every probability maps to 0.5, so 0.9
  // gives the median 3, and the statistics are those of a single point with variance exactly 0.
  pdfSetStressLimits(0.5, 0.5);
  const Result q = call("Normal", "3;1", 4, 0.9);
  EXPECT_EQ(q.status, 0);
  EXPECT_NEAR(q.out[0], 3, 1e-12);
  pdfSetStressLimits(0.5, 0.5);
  const Result s = call("Normal", "3;1", 1, 0);
  EXPECT_NEAR(s.out[DENS_STAT_MEAN], 3, 1e-12);
  EXPECT_EQ(s.out[DENS_STAT_VARIANCE], 0);
}

// Beyond a heavy tail's index the mean and variance are infinite, and so are skewness and kurtosis where the
// variance is finite; where it is not they are undefined. Never the largest double.
TEST(Statistics, InfiniteMomentsAreInfinityAndUndefinedOnesNotAvailable) {
  constexpr double inf = DENS_PLUS_INFINITY, na = DENS_NOT_AVAILABLE;
  struct Case {
    const char* family;
    const char* parameters;
    double mean, variance, skewness, kurtosis;  // exact values are only checked to be finite
  };
  const Case cases[] = {
      {"Pareto", "1.5;1", 3, inf, na, na},         // mean 3, infinite variance
      {"Pareto", "0.8;1", inf, inf, na, na},       // infinite mean
      {"Pareto", "3.5;1", 0, 0, 0, inf},           // skewness exists, the fourth moment does not
      {"Loglogistic", "0;1;3.2", 0, 0, 0, inf},    // the same for the log-logistic
      {"Loglogistic", "0;1;2.5", 0, 0, inf, inf},  // variance finite, third moment infinite
      {"Loglogistic", "0;1;0.9", inf, inf, na, na},
      {"Pareto2", "1;1.5", 0, inf, na, na},
      {"Pearson5", "0.5;1", inf, inf, na, na},
      {"Pearson6", "2;3.5;1", 0, 0, 0, inf},
      {"Student", "2", 0, inf, na, na},
      {"Student", "3", 0, 0, na, inf},
  };
  for (const Case& c : cases) {
    const Result r = call(c.family, c.parameters, 1, 0);
    ASSERT_EQ(r.status, 0) << c.family << "(" << c.parameters << ")";
    // The order must match the first four statistics in out and flags, because the loop uses one
    // index for all three.
    const double expected[] = {c.mean, c.variance, c.skewness, c.kurtosis};
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(std::string(c.family) + "(" + c.parameters + ") statistic " + std::to_string(i));
      // The marker for a missing moment is compared with ==, so it has to be an ordinary number; a
      // NaN would never match and the case would fall to the other branch.
      if (expected[i] == na) {
        EXPECT_EQ(r.flags[i], DENS_FLAG_NOT_AVAILABLE);
        EXPECT_EQ(r.out[i], na);
      } else {
        EXPECT_EQ(r.flags[i], DENS_FLAG_EXACT);
        // An infinite moment counts as known: its flag is DENS_FLAG_EXACT and only the value shows
        // the infinity.
        if (expected[i] == inf)
          EXPECT_EQ(r.out[i], inf);
        else
          EXPECT_LT(std::fabs(r.out[i]), 1e100);
      }
    }
  }
}

TEST(Statistics, MissingMomentsAreFlaggedNotNaN) {
  const Result pareto = call("Pareto", "1.5;1", 1, 0);
  ASSERT_EQ(pareto.status, 0);
  EXPECT_DOUBLE_EQ(pareto.out[DENS_STAT_MEAN], 3);
  EXPECT_EQ(pareto.flags[DENS_STAT_MEAN], DENS_FLAG_EXACT);
  // With one degree of freedom no moment exists, but the mode does. The call succeeds, and each
  // statistic carries its own flag.
  const Result cauchy = call("Student", "1", 1, 0);
  EXPECT_EQ(cauchy.status, 0);
  EXPECT_EQ(cauchy.flags[DENS_STAT_MEAN], DENS_FLAG_NOT_AVAILABLE);
  EXPECT_EQ(cauchy.out[DENS_STAT_MODE], 0);
  // Truncation on both sides makes every moment exist.
  pdfSetShiftAndTruncationLimits(0, -10, 10);
  const Result bounded = call("Student", "1", 1, 0);
  EXPECT_EQ(bounded.flags[DENS_STAT_KURTOSIS], DENS_FLAG_EXACT);
  EXPECT_NEAR(bounded.out[DENS_STAT_MEAN], 0, 1e-12);
}

// The expected value is an outcome the family can take where it is discrete, and the plain mean
// otherwise: Triang gives (0 + 2 + 10) / 3 = 4, Pert (0 + 4 * 4 + 10) / 6 = 4.33. For Discrete the
// mode is the value with the largest weight, 3 with weight 4. Simtable counts its index from 0, so
// 2 picks the third value.
TEST(Statistics, ModeAndExpectedValue) {
  const struct {
    const char* family;
    const char* parameters;
    double mode, expected;
  } cases[] = {
      {"Triang", "0;2;10", 2, 4},
      {"Poisson", "4.5", 4, 5},                 // expected value: the mean 4.5 rounded up
      {"Discrete", "1,2,5,3;1,2,3,4;4", 3, 3},  // mean 3.3, nearest outcome 3
      {"Binomial", "10;1", 10, 10},
      {"Pert", "0;4;10", 4, 4.333333333333333},
      {"BetaSubj", "-2;0.4;0.1;2", 0.4, 0.1},
      {"Simtable", "5,6,7;3;2", 7, 7},
  };
  for (const auto& c : cases) {
    const Result r = call(c.family, c.parameters, 1, 0);
    ASSERT_EQ(r.status, 0) << c.family;
    EXPECT_NEAR(r.out[DENS_STAT_MODE], c.mode, 1e-12) << c.family;
    EXPECT_NEAR(r.out[DENS_STAT_EXPECTED], c.expected, 1e-12) << c.family;
  }
}

TEST(Families, TrigenWithFullPercentagesIsTheTriangle) {
  // With 0 and 100 percent both tails are empty. In solveTrigen each part then equals its distance
  // from the mode, 2 and 7, their sum equals the width 9, and the triangle is [low, high] without
  // any root search.
  for (double p : {0.1, 0.5, 0.9}) {
    EXPECT_NEAR(call("Trigen", "1;3;10;0;100", 4, p).out[0], call("Triang", "1;3;10", 4, p).out[0], 1e-12);
  }
  // Most likely value at the low point with mass below it.
  const Result r = call("Trigen", "2;2;9;10;90", 3, 2);
  // Here the distance from low to the mode is 0, so the left part is 0.1 of the total width and
  // the minimum falls below 2. The cumulative at the mode is that share, 0.1.
  EXPECT_NEAR(r.out[0], 0.1, 1e-12);
}

TEST(Families, VaryRangesAndTheEmptyRange) {
  // With 0 as the fourth field the range is in percent of the base: 10 less 10% is 9, and 10 plus
  // 30% is 13. With 2 the range's ends are taken as they stand, and the normal shape puts them at
  // its 5% and 95% points instead of cutting there.
  EXPECT_NEAR(call("Vary", "10;-10;30;0;5;uniform", 4, 0).out[0], 9, 1e-12);
  EXPECT_NEAR(call("Vary", "10;-10;30;0;5;UNIFORM", 4, 1).out[0], 13, 1e-12);
  EXPECT_NEAR(call("Vary", "10;1;4;2;5;normal", 4, 0.05).out[0], 1, 1e-12);
  EXPECT_NEAR(call("Vary", "10;1;4;2;5;normal", 4, 0.95).out[0], 4, 1e-12);
  EXPECT_NEAR(call("Vary", "-10;-10;10;0;5;uniform", 4, 0).out[0], -11, 1e-12);  // negative base
  // Ten percent of a zero base is no range at all. This is answered as the single value 0, while
  // Uniform with equal ends is refused.
  const Result point = call("Vary", "0;-10;10;0;5;normal", 4, 0.3);
  EXPECT_EQ(point.status, 0);
  EXPECT_EQ(point.out[0], 0);
}

// Whatever the parameters and the point, a status 0 comes with finite numbers only.
TEST(Robustness, NoNaNWhateverTheInput) {
  // The fixed seed makes a failing trial come back on the next run with the same standard library.
  std::mt19937_64 random(12345);
  std::uniform_real_distribution<double> any(-5, 20);
  const double specials[] = {0, 1, -1, 1e-300, 1e300, -1e300, std::nan(""), INFINITY, 0.5, 32767};
  auto number = [&] { return random() % 4 == 0 ? specials[random() % std::size(specials)] : any(random); };
  for (const auto& [family, fn] : families()) {
    for (int trial = 0; trial < 150; ++trial) {
      std::string parameters;
      // Tables get three-element arrays; counts stay within them.
      const bool table = family == "Cumul" || family == "General" || family == "Histogrm" || family == "Discrete" ||
                         family == "Duniform" || family == "VaryTable" || family == "Simtable";
      // The table families get fixed arrays whose length agrees with their count, since a random
      // count could point past the array. Only the Simtable index is random, from 0 to 4, so it
      // also goes beyond the last valid index 2.
      if (family == "Cumul") parameters = "3;0;10;2,5,8;0.2,0.5,0.9";
      if (family == "General") parameters = "3;0;10;2,5,8;1,3,2";
      if (family == "Histogrm") parameters = "3;0;10;1,0,2";
      if (family == "Discrete") parameters = "1,5,3;1,0,2;3";
      if (family == "Duniform") parameters = "1,5,3;3";
      if (family == "VaryTable") parameters = "1;3;1,5,3";
      if (family == "Simtable") parameters = "1,5,3;3;" + std::to_string(random() % 5);
      if (family == "Vary") parameters = "10;-10;10;" + std::to_string(random() % 4) + ";5;normal";
      if (!table && family != "Vary") {
        for (int i = 0; i < 5; ++i) parameters += (i ? ";" : "") + std::to_string(number());
      }
      const int mode = static_cast<int>(random() % 5);
      const double x = mode == 4 ? std::uniform_real_distribution<double>(0, 1)(random) : number();
      // Some of these limits are impossible, such as a NaN shift; the call below then fails and is
      // skipped. When the trial is a multiple of 15, both kinds of limit apply to the same call.
      if (trial % 3 == 0) pdfSetShiftAndTruncationLimits(number(), -1e300, number());
      if (trial % 5 == 0) pdfSetStressLimits(0.1, 0.7);
      const Result r = call(family, parameters, mode, x);
      if (r.status != 0) continue;
      // Only the entries that the mode fills are examined: six statistics, nothing for the check
      // mode, one value otherwise.
      const int written = mode == 1 ? 6 : (mode == 0 ? 0 : 1);
      for (int i = 0; i < written; ++i) {
        // The constants for infinite and missing moments pass through this check as well, so it
        // relies on their being finite doubles.
        EXPECT_TRUE(std::isfinite(r.out[i])) << family << "(" << parameters << ") mode " << mode << " x " << x;
      }
    }
  }
}

// About its median the Student's cumulative keeps every digit: against the closed forms of one degree of
// freedom (the Cauchy, 1/2 + atan(t)/pi) and of two (1/2 + t / (2 sqrt(2 + t^2))).
TEST(Cumulative, StudentAboutItsMedian) {
  // The points lie close to 0 on both sides, where a formula in t * t loses them: at 1e-8, 1 + t *
  // t rounds to 1 and the answer would be 0.5, off by about 3.2e-9 for the Cauchy. The tolerance
  // 2e-16 leaves room for one step between neighbouring doubles just above 0.5.
  for (const double t : {1e-300, 1e-8, -3.5e-6, 1e-3, -0.2, 0.9}) {
    const double cauchy = 0.5 + std::atan(t) / std::numbers::pi, two = 0.5 + t / (2 * std::sqrt(2 + t * t));
    EXPECT_NEAR(call("Student", "1", DENS_MODE_CUMULATIVE, t).out[0], cauchy, 2e-16) << t;
    EXPECT_NEAR(call("Student", "2", DENS_MODE_CUMULATIVE, t).out[0], two, 2e-16) << t;
  }
}

}  // namespace
}  // namespace density_test
