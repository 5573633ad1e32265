// Samples drawn through the entry points in a run follow their distributions (goodness of fit against
// the density library at the 1 % level), Latin Hypercube samples fill every stratum once, and every
// sample is kept in the results store.
#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <type_traits>
#include <vector>

#include <denslib32.h>

#include "sampling_fixture.h"

namespace vxk::testing {
namespace {

// Modes passed first to the density functions: P(x) and, for the binomial classes below, the
// probability of a single outcome.
constexpr int16_t kCumulative = 3;
constexpr int16_t kDensity = 2;

// Draws samples through the engine's exported functions but takes the expected probabilities from
// the density library loaded directly, so the sampling path does not serve as its own reference.
class DistributionSamplesTest : public SamplingTest {
 protected:
  DistributionSamplesTest() : density_(vexa::win::Library::load(systemFolder_, "DENSLIB32.DLL")) {}

  // Runs one simulation of `iterations`, drawing every input once per iteration; samples[input][iteration].
  std::vector<std::vector<double>> draw(int16_t mode, int32_t iterations,
                                        const std::vector<std::function<SampleResultArray*(int16_t)>>& inputs) {
    startRun(1, iterations, static_cast<int32_t>(inputs.size()), mode);
    std::vector<std::vector<double>> samples(inputs.size(), std::vector<double>(iterations));
    ENGINE_EXPORT(VXK4_StartSim)(handle_);
    auto startIter = ENGINE_EXPORT(VXK4_StartIter);
    auto endIter = ENGINE_EXPORT(VXK4_EndIter);
    for (int32_t t = 0; t < iterations; ++t) {
      EXPECT_EQ(startIter(handle_), 0);
      for (std::size_t i = 0; i < inputs.size(); ++i) {
        // The position in inputs serves as the input number, which is also the index under which
        // the stored samples are read back below.
        const SampleResultArray* result = inputs[i](static_cast<int16_t>(i));
        EXPECT_EQ(Element(result, 0), 0);
        samples[i][t] = Element(result, 1);
      }
      endIter(handle_);
    }
    // The store kept every sample, as a float.
    std::vector<double> stored(iterations);
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      EXPECT_EQ(ENGINE_EXPORT(VXK4_GetDoubleInputOrOutputData)(handle_, 0, 0, static_cast<int32_t>(i), 0,
                                                               iterations - 1, stored.data(), 0),
                0);
      int32_t different = 0;
      // The store holds floats, so the drawn double is narrowed the same way before the exact
      // comparison. Counting mismatches gives one message per input rather than one per iteration.
      for (int32_t t = 0; t < iterations; ++t) different += stored[t] != static_cast<float>(samples[i][t]);
      EXPECT_EQ(different, 0) << "input " << i;
    }
    ENGINE_EXPORT(VXK4_EndSim)(handle_);
    EXPECT_EQ(ENGINE_EXPORT(VXK4_EndRun)(handle_), 0);
    return samples;
  }

  // The largest distance between the sample's empirical distribution and the cumulative function.
  static double KolmogorovSmirnov(std::vector<double> sample, const std::function<double(double)>& cdf) {
    std::sort(sample.begin(), sample.end());
    const double n = static_cast<double>(sample.size());
    double d = 0;
    for (std::size_t i = 0; i < sample.size(); ++i) {
      const double f = cdf(sample[i]);
      // The empirical function jumps at each sorted sample, so the distance is taken on both sides
      // of the jump. With n = 4, i = 1 and f = 0.4 these are 0.4 - 0.25 = 0.15 and 0.5 - 0.4 =
      // 0.1.
      d = std::max({d, f - i / n, (i + 1) / n - f});
    }
    return d;
  }

  // Pearson's statistic over the classes of a discrete sample: outcome -> class index.
  static double ChiSquare(const std::vector<double>& sample, const std::vector<double>& probabilities,
                          const std::function<std::size_t(double)>& classOf) {
    std::vector<double> observed(probabilities.size());
    // The checked access throws for a class outside the table, such as the 9 given below for an
    // outcome other than 1, 2 or 5, so an impossible outcome fails the test.
    for (double x : sample) observed.at(classOf(x)) += 1;
    double chi = 0;
    for (std::size_t k = 0; k < probabilities.size(); ++k) {
      // A class of probability 0.25 expects 25000 of 100000 samples; observing 25100 adds 100 *
      // 100 / 25000 = 0.4. Each probability must be above 0, or the next line divides by zero.
      const double expected = probabilities[k] * static_cast<double>(sample.size());
      chi += (observed[k] - expected) * (observed[k] - expected) / expected;
    }
    return chi;
  }

  double call(const std::function<int16_t(double*)>& f) {
    double out[6] = {};
    EXPECT_EQ(f(out), 0);
    return out[0];
  }
  // The parameters here and in triangCdf must match those of the inputs drawn in the tests.
  double normalCdf(double x) {
    return call([&](double* out) { return pdfNormal_(kCumulative, 10, 2, x, out, nullptr, nullptr); });
  }
  double triangCdf(double x) {
    return call([&](double* out) { return pdfTriang_(kCumulative, 0, 1, 3, x, out, nullptr, nullptr); });
  }

  // Must stay ahead of the function pointers: members are initialized in declaration order, and
  // the binds below need the loaded library.
  vexa::win::Library density_;
  pdfNormal_fn pdfNormal_ = density_.bind<std::remove_pointer_t<pdfNormal_fn>>("pdfNormal");
  pdfTriang_fn pdfTriang_ = density_.bind<std::remove_pointer_t<pdfTriang_fn>>("pdfTriang");
  pdfBinomial_fn pdfBinomial_ = density_.bind<std::remove_pointer_t<pdfBinomial_fn>>("pdfBinomial");
};

TEST_F(DistributionSamplesTest, MonteCarloSamplesFollowTheirDistributions) {
  constexpr int32_t n = 100000;
  const ArrayValue outcomes(1, 3, {1, 2, 5});
  // The weights sum to 4, which gives the probabilities 0.25, 0.25 and 0.5 expected below.
  const ArrayValue weights(1, 3, {1, 1, 2});
  auto normal = ENGINE_EXPORT(Normal);
  auto triang = ENGINE_EXPORT(Triang);
  auto discrete = ENGINE_EXPORT(Discrete);
  auto binomial = ENGINE_EXPORT(Binomial);
  const auto samples = draw(2, n,
                            {
                                [&](int16_t i) { return normal(handle_, i, 10, 2); },
                                [&](int16_t i) { return triang(handle_, i, 0, 1, 3); },
                                [&](int16_t i) { return discrete(handle_, i, outcomes.get(), weights.get()); },
                                [&](int16_t i) { return binomial(handle_, i, 10, 0.3); },
                            });
  // Kolmogorov-Smirnov at 1 %: 1.6276 / sqrt(n).
  const double critical = 1.6276 / std::sqrt(static_cast<double>(n));
  // For n = 100000 the critical distance is about 0.00515.
  EXPECT_LT(KolmogorovSmirnov(samples[0], [&](double x) { return normalCdf(x); }), critical);
  EXPECT_LT(KolmogorovSmirnov(samples[1], [&](double x) { return triangCdf(x); }), critical);

  // Chi-square at 1 %: 2 degrees of freedom for {1, 2, 5}, 8 for the binomial classes 0 to 7 and 8+.
  EXPECT_LT(
      ChiSquare(samples[2], {0.25, 0.25, 0.5}, [](double x) { return x == 1   ? 0u
                                                                     : x == 2 ? 1u
                                                                     : x == 5 ? 2u
                                                                              : 9u; }),
      9.2103);
  // Outcomes 8, 9 and 10 share the last class because 10 alone would expect only about 0.6 of
  // 100000 samples, too few for the chi-square approximation; together they expect about 159.
  std::vector<double> binomialClasses(9);
  for (int k = 0; k <= 10; ++k)
    binomialClasses[std::min(k, 8)] +=
        call([&](double* out) { return pdfBinomial_(kDensity, 10, 0.3, k, out, nullptr, nullptr); });
  EXPECT_LT(ChiSquare(samples[3], binomialClasses, [](double x) { return static_cast<std::size_t>(std::min(x, 8.0)); }),
            20.090);
}

TEST_F(DistributionSamplesTest, LatinHypercubeSamplesTakeEveryStratumOnce) {
  constexpr int32_t n = 1000;
  auto normal = ENGINE_EXPORT(Normal);
  auto triang = ENGINE_EXPORT(Triang);
  const auto samples = draw(3, n,
                            {
                                [&](int16_t i) { return normal(handle_, i, 10, 2); },
                                [&](int16_t i) { return triang(handle_, i, 0, 1, 3); },
                            });
  const std::function<double(double)> cdfs[] = {[&](double x) { return normalCdf(x); },
                                                [&](double x) { return triangCdf(x); }};
  for (int input = 0; input < 2; ++input) {
    SCOPED_TRACE(input);
    std::set<int> strata;
    // The cumulative value scaled by n names the stratum: 0.1234 with n = 1000 falls in stratum
    // 123. The drawn doubles are used here; stored floats could round across a stratum edge.
    for (double x : samples[input]) strata.insert(static_cast<int>(std::floor(cdfs[input](x) * n)));
    // Together the three checks prove the claim: n distinct integers with smallest 0 and largest n
    // - 1 leave no stratum empty or used twice.
    EXPECT_EQ(strata.size(), static_cast<std::size_t>(n));
    EXPECT_EQ(*strata.begin(), 0);
    EXPECT_EQ(*strata.rbegin(), n - 1);
  }
}

}  // namespace
}  // namespace vxk::testing
