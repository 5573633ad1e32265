// Uniforms per second: the engine's subtractive generator and its Latin Hypercube path, against
// std::mt19937_64 measured in the same run. After the table, each figure is printed as a ratio to it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "lifecycle/latin_hypercube.h"
#include "lifecycle/random_generator.h"
#include "vxk/lifecycle.h"

#include "ratio_reporter.h"

namespace {

constexpr int kBatch = 1024;

void MersenneTwister(benchmark::State& state) {
  std::mt19937_64 generator(12345);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  for (auto _ : state) {
    double sum = 0;
    for (int i = 0; i < kBatch; ++i) sum += uniform(generator);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(MersenneTwister);

void SubtractiveGenerator(benchmark::State& state) {
  vxk::RandomState random{};
  vxk::SeedRandomState(random, 12345);
  for (auto _ : state) {
    double sum = 0;
    for (int i = 0; i < kBatch; ++i) sum += VXK4_Rand(&random);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(SubtractiveGenerator);

// One simulation of N iterations for 10 inputs: a draw and a stratum pick per input and iteration.
void LatinHypercube(benchmark::State& state) {
  const auto strata = static_cast<int32_t>(state.range(0));
  constexpr int32_t kInputs = 10;
  vxk::RandomState random{};
  vxk::SeedRandomState(random, 12345);
  vxk::LatinHypercubeStrata table;
  table.allocate(kInputs, strata);
  int64_t draws = 0;
  for (auto _ : state) {
    table.reset();
    double sum = 0;
    for (int32_t iteration = 0; iteration < strata; ++iteration)
      for (int32_t input = 0; input < kInputs; ++input) {
        double u;
        do u = vxk::NextRandom(random);
        while (u <= 0.0);
        sum += table.pick(u, iteration, input);
      }
    benchmark::DoNotOptimize(sum);
    draws += static_cast<int64_t>(strata) * kInputs;
  }
  state.SetItemsProcessed(draws);
}
BENCHMARK(LatinHypercube)->Arg(1000)->Arg(100000);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter("uniforms", "MersenneTwister");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
