// Uniforms per second: the engine's subtractive generator and its Latin Hypercube path, against
// std::mt19937_64 measured in the same run. After the table, each figure is printed as a ratio to it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <utility>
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

// The same stream drawn as a run draws an iteration's inputs: open draws, a hundred at a time.
void SubtractiveGeneratorInBlocks(benchmark::State& state) {
  vxk::RandomState random{};
  vxk::SeedRandomState(random, 12345);
  std::vector<double> u(100);
  for (auto _ : state) {
    // The draws kept without a sum after each: a chain of additions would take longer than the draws.
    for (int i = 0; i < kBatch; i += static_cast<int>(u.size())) {
      vxk::NextOpenRandoms(random, u.data(), u.size());
      benchmark::DoNotOptimize(u.data());
      benchmark::ClobberMemory();
    }
  }
  state.SetItemsProcessed(state.iterations() * ((kBatch + 99) / 100 * 100));
}
BENCHMARK(SubtractiveGeneratorInBlocks);

// One simulation of N iterations: a draw per input and iteration, inputs drawn in turn within an
// iteration as a run draws them, and a stratum pick for each, either an iteration at a time as a run draws
// them (later iterations picked ahead) or one by one. Arguments: strata (= iterations), inputs, and the most
// of the processor's instructions the picks may use (0 the baseline's only, 1 also its bit deposit, where it
// has it).
template <bool Together>
void LatinHypercube(benchmark::State& state) {
  const auto strata = static_cast<int32_t>(state.range(0));
  const auto inputs = static_cast<int32_t>(state.range(1));
  vxk::RandomState random{};
  vxk::SeedRandomState(random, 12345);
  vxk::LatinHypercubeStrata table;
  table.allocate(inputs, strata, static_cast<vxk::LatinHypercubeStrata::Instructions>(state.range(2)));
  std::vector<double> u(static_cast<std::size_t>(inputs));
  std::vector<float> kept(u.size());
  int64_t draws = 0;
  for (auto _ : state) {
    table.reset();
    double sum = 0;
    for (int32_t iteration = 0; iteration < strata; ++iteration) {
      if (Together) {
        table.drawIteration(random, iteration, strata - 1, kept.data(), inputs);
        for (float x : kept) sum += x;
      } else {
        for (double& x : u) x = vxk::NextOpenRandom(random);
        for (int32_t input = 0; input < inputs; ++input) u[input] = table.pick(u[input], iteration, input);
        for (double x : u) sum += x;
      }
    }
    benchmark::DoNotOptimize(sum);
    draws += static_cast<int64_t>(strata) * inputs;
  }
  state.SetItemsProcessed(draws);
}
BENCHMARK(LatinHypercube<true>)
    ->Name("LatinHypercube")
    ->Args({1000, 10, 1})
    ->Args({100000, 10, 1})
    ->Args({100000, 100, 1})
    ->Args({100000, 100, 0})
    ->Args({1000000, 100, 1});
BENCHMARK(LatinHypercube<false>)
    ->Name("LatinHypercubeOneByOne")
    ->Args({1000, 10, 1})
    ->Args({100000, 10, 1})
    ->Args({100000, 100, 1});

// The floor the strata are held to: per input and simulation, a shuffled permutation of the strata (one
// draw per stratum), then the same draws placed in the permuted strata.
void Permutation(benchmark::State& state) {
  const auto strata = static_cast<int32_t>(state.range(0));
  const auto inputs = static_cast<int32_t>(state.range(1));
  vxk::RandomState random{};
  vxk::SeedRandomState(random, 12345);
  std::vector<int32_t> order(static_cast<std::size_t>(strata) * inputs);
  int64_t draws = 0;
  for (auto _ : state) {
    for (int32_t input = 0; input < inputs; ++input) {
      int32_t* p = order.data() + static_cast<std::size_t>(input) * strata;
      for (int32_t s = 0; s < strata; ++s) p[s] = s;
      for (int32_t s = strata - 1; s > 0; --s)
        std::swap(p[s], p[static_cast<int32_t>(vxk::NextRandom(random) * (s + 1))]);
    }
    double sum = 0;
    for (int32_t iteration = 0; iteration < strata; ++iteration)
      for (int32_t input = 0; input < inputs; ++input) {
        double u;
        do u = vxk::NextRandom(random);
        while (u <= 0.0);
        sum += (order[static_cast<std::size_t>(input) * strata + iteration] + u) / strata;
      }
    benchmark::DoNotOptimize(sum);
    draws += static_cast<int64_t>(strata) * inputs;
  }
  state.SetItemsProcessed(draws);
}
BENCHMARK(Permutation)->Args({1000, 10})->Args({100000, 10})->Args({100000, 100});

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter("uniforms", "MersenneTwister");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
