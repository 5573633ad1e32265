// The discrete families at the ends of their parameter ranges, where doubles no longer hold every whole
// number: every mode answers promptly, and a status 0 comes with a value that is right.
#include "family_caller.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <memory>
#include <thread>

namespace density_test {
namespace {

// Runs `body` on a thread of its own and fails when it has not returned within the time: a hang is
// a failure of this test, not of the whole run. (A stuck thread is left behind; the test has failed.)
template <class Body>
void answersPromptly(const std::string& what, Body body) {
  auto task = std::make_shared<std::packaged_task<void()>>(std::move(body));
  std::future<void> done = task->get_future();
  std::thread([task] { (*task)(); }).detach();
  if (done.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    ADD_FAILURE() << what << " has not answered in 60 s";
    return;
  }
  done.get();
}

struct Extreme {
  const char* family;
  const char* parameters;
  double median;       // the exact median, or NaN when only closeness to `near` is known
  double near;         // a value the median lies close to
  double tolerance;    // how close
  bool served = true;  // false: beyond what the family's cumulative can give, the inverse is refused
};

// Medians: Poisson and negative binomial by their normal approximation (a few standard deviations
// at most); geometric closed form floor(ln 0.5 / ln(1 - p)); integer uniform the middle value.
const Extreme extremes[] = {
    {"Poisson", "1E15", NAN, 1e15, 1e9},
    {"Poisson", "1E16", NAN, 1e16, 1e10},
    {"Poisson", "1E25", NAN, 1e25, 1e14},
    {"Poisson", "1E300", NAN, 1e300, 1e290, false},
    {"Poisson", "1.7E308", NAN, 1.7e308, 1e298, false},
    {"Poisson", "1E-300", 0, 0, 0},
    {"Geomet", "1E-17", NAN, 6.931471805599453e16, 6.931471805599453e16 * 1e-10},
    {"Geomet", "1E-300", NAN, 6.931471805599453e299, 6.931471805599453e299 * 1e-10},
    {"Geomet", "1", 0, 0, 0},
    {"Negbin", "1;1E-17", NAN, 6.931471805599453e16, 6.931471805599453e16 * 1e-10},
    {"Negbin", "32767;1E-300", NAN, 32767e300, 0, false},
    {"Negbin", "32767;1", 0, 0, 0},
    {"Binomial", "32767;1E-300", 0, 0, 0},
    {"Binomial", "32767;0.5", 16383, 16383, 0},
    {"Hypergeo", "32767;16000;32767", 16000, 16000, 0},
    {"IntUniform", "-9007199254740991;9007199254740991", NAN, 0, 1e3},
};

TEST(DiscreteExtremes, EveryModeAnswersPromptlyWithFiniteValues) {
  const double points[] = {0, 1e-300, 1e-12, 0.01, 0.5, 0.99, 1 - 1e-16, 1};
  for (const Extreme& e : extremes) {
    answersPromptly(std::string(e.family) + "(" + e.parameters + ")", [&e, &points] {
      for (int mode = 0; mode <= 4; ++mode) {
        for (double x : points) {
          const double at = mode == 4 ? x : e.near * (0.5 + x);
          const Result r = call(e.family, e.parameters, mode, at);
          const int written = mode == 1 ? 6 : (mode == 0 ? 0 : 1);
          for (int i = 0; r.status == 0 && i < written; ++i)
            EXPECT_TRUE(std::isfinite(r.out[i])) << e.family << "(" << e.parameters << ") mode " << mode;
        }
      }
      const Result median = call(e.family, e.parameters, 4, 0.5);
      if (!e.served) {
        EXPECT_EQ(median.status, DENS_STATUS_NO_CONVERGENCE) << e.family << "(" << e.parameters << ")";
        return;
      }
      ASSERT_EQ(median.status, 0) << e.family << "(" << e.parameters << ")";
      if (std::isnan(e.median)) {
        EXPECT_NEAR(median.out[0], e.near, e.tolerance) << e.family << "(" << e.parameters << ")";
      } else {
        EXPECT_EQ(median.out[0], e.median) << e.family << "(" << e.parameters << ")";
      }
      // Quantiles never decrease with the probability.
      double previous = -INFINITY;
      for (double p : {1e-12, 0.01, 0.25, 0.5, 0.75, 0.99, 1 - 1e-12}) {
        const Result q = call(e.family, e.parameters, 4, p);
        if (q.status != 0) continue;
        EXPECT_GE(q.out[0], previous) << e.family << "(" << e.parameters << ") at " << p;
        previous = q.out[0];
      }
    });
  }
}

// 10,000 draws of each family at extreme parameters, at probabilities spread as a simulation's are: their
// mean and standard deviation lie within five standard errors of the distribution's own (taken about the
// true mean, so that huge values keep their precision), and the draws are not one value repeated.
TEST(DiscreteExtremes, SamplesHaveTheMeanAndSpreadOfTheirDistribution) {
  struct Sampled {
    const char* family;
    const char* parameters;
    double mean, sd;
  };
  const auto negbin = [](double s, double p) {
    return Sampled{"Negbin", nullptr, s * (1 - p) / p, std::sqrt(s * (1 - p)) / p};
  };
  Sampled cases[] = {
      {"Poisson", "1E6", 1e6, 1e3},
      {"Poisson", "1E12", 1e12, 1e6},
      {"Poisson", "5E15", 5e15, std::sqrt(5e15)},
      {"Poisson", "1E16", 1e16, 1e8},
      {"Poisson", "1E18", 1e18, 1e9},
      {"Poisson", "1E25", 1e25, std::sqrt(1e25)},
      {"Geomet", "1E-17", (1 - 1e-17) / 1e-17, std::sqrt(1 - 1e-17) / 1e-17},
      negbin(32767, 1e-9),
      negbin(1, 1e-15),
      {"Binomial", "32767;0.5", 32767 * 0.5, std::sqrt(32767 * 0.25)},
      {"Binomial", "32767;1E-3", 32.767, std::sqrt(32767 * 1e-3 * (1 - 1e-3))},
      {"IntUniform", "-9007199254740991;9007199254740991", 0, 2 * 9007199254740991.0 / std::sqrt(12)},
  };
  cases[7].parameters = "32767;1E-9";
  cases[8].parameters = "1;1E-15";
  constexpr int draws = 10000;
  for (const Sampled& c : cases) {
    const std::string what = std::string(c.family) + "(" + c.parameters + ")";
    answersPromptly(what, [&c, &what] {
      double sum = 0, squares = 0, first = 0;
      bool varied = false;
      for (int i = 0; i < draws; ++i) {
        const Result r = call(c.family, c.parameters, 4, (i + 0.5) / draws);
        ASSERT_EQ(r.status, 0) << what << " at draw " << i;
        if (i == 0) first = r.out[0];
        varied = varied || r.out[0] != first;
        const double d = r.out[0] - c.mean;
        sum += d;
        squares += d * d;
      }
      const double meanOffset = sum / draws;
      const double sd = std::sqrt(squares / draws - meanOffset * meanOffset);
      EXPECT_TRUE(varied) << what;
      EXPECT_LT(std::fabs(meanOffset), 5 * c.sd / std::sqrt(draws)) << what;
      EXPECT_NEAR(sd / c.sd, 1, 5 / std::sqrt(2.0 * draws)) << what;
    });
  }
}

// Truncation and stress send the discrete families through their summed statistics and band quantiles.
TEST(DiscreteExtremes, TruncatedAndStressedAnswerPromptly) {
  for (const Extreme& e : extremes) {
    answersPromptly(std::string(e.family) + "(" + e.parameters + ") limited", [&e] {
      for (int mode = 0; mode <= 4; ++mode) {
        pdfSetShiftAndTruncationLimits(0, e.near * 0.999, e.near * 1.001 + 1);
        const Result truncated = call(e.family, e.parameters, mode, mode == 4 ? 0.3 : e.near);
        if (truncated.status == 0 && mode >= 2) {
          EXPECT_TRUE(std::isfinite(truncated.out[0]));
        }
        pdfSetStressLimits(0.2, 0.8);
        const Result stressed = call(e.family, e.parameters, mode, mode == 4 ? 0.3 : e.near);
        if (stressed.status == 0 && mode >= 2) {
          EXPECT_TRUE(std::isfinite(stressed.out[0]));
        }
      }
    });
  }
}

}  // namespace
}  // namespace density_test
