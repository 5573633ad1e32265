// Correlating a group of 50 inputs over 100,000 iterations (one matrix stage, then every member's block
// of Latin Hypercube uniforms placed in the kept order), against drawing the same 50 x 100,000 Latin
// Hypercube uniforms without correlation. Normal scores come from Boost.Math, as in the density library.
#include <benchmark/benchmark.h>

#include <boost/math/distributions/normal.hpp>

#include <memory>
#include <random>
#include <vector>

#include "correlation/rank_correlation.h"
#include "correlation/stratum_bitmap.h"

namespace {

using namespace vxk::correlation;

constexpr int32_t kInputs = 50;
constexpr int32_t kIterations = 100'000;

double NormalQuantile(double p) { return boost::math::quantile(boost::math::normal(), p); }

SampleSources Sources() {
  auto generator = std::make_shared<std::mt19937_64>(12345);
  return {[generator] { return (static_cast<double>((*generator)() >> 11) + 0.5) * 0x1p-53; }, &NormalQuantile};
}

// A valid 50 x 50 target: correlation 0.5 ^ |i - j|.
std::vector<double> Target() {
  std::vector<double> matrix(kInputs * kInputs);
  for (int32_t i = 0; i < kInputs; ++i)
    for (int32_t j = 0; j < kInputs; ++j) matrix[i * kInputs + j] = std::pow(0.5, std::abs(i - j));
  return matrix;
}

void BM_DrawUncorrelated(benchmark::State& state) {
  const SampleSources sources = Sources();
  std::vector<float> samples(kIterations);
  for (auto _ : state) {
    for (int32_t input = 0; input < kInputs; ++input) {
      StratumBitmap strata(kIterations);
      for (float& sample : samples) {
        const double u = sources.nextUniform();
        const StratumBitmap::Pick pick = strata.pick(u);
        sample = static_cast<float>(u + static_cast<double>(pick.chosen - pick.natural) / kIterations);
      }
      benchmark::DoNotOptimize(samples.data());
    }
  }
}
BENCHMARK(BM_DrawUncorrelated)->Unit(benchmark::kMillisecond);

void BM_CorrelateGroup(benchmark::State& state) {
  const SampleSources sources = Sources();
  const std::vector<double> target = Target();
  std::vector<float> samples(kIterations);
  for (auto _ : state) {
    GroupOrder kept;
    MatrixReport report;
    for (int32_t input = 0; input < kInputs; ++input) {
      std::vector<double> matrix = target;
      CorrelationPass pass{CorrelationKind::Corrmat, kIterations, true, kInputs, matrix, input};
      if (CorrelateGroupSamples(pass, sources, report, kept, samples) != 0) state.SkipWithError("pass failed");
      benchmark::DoNotOptimize(samples.data());
    }
  }
}
BENCHMARK(BM_CorrelateGroup)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
