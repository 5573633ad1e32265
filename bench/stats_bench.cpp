// Percentiles and statistics of 1,000,000 values. Percentiles (sort + 19 targets, as the engine computes
// them) are measured against a full std::sort of the same values; statistics against one summing pass.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "stats/percentiles.h"
#include "stats/sample_arrays.h"
#include "stats/sample_moments.h"
#include "stats/sample_result_fills.h"
#include "stats/series_statistics.h"
#include "stats/sorts.h"

namespace {

constexpr std::size_t kValues = 1'000'000;

// A simulated output as the results store holds it: float values, many of them tied at float precision.
const std::vector<float>& storedValues() {
  // Built once, on the first call, and shared by reference from then on. The fixed seed gives
  // every benchmark the same values, and a benchmark that sorts must work on its own copy.
  static const std::vector<float> values = [] {
    std::mt19937_64 generator(42);
    std::lognormal_distribution<double> output(3, 0.5);
    std::vector<float> v(kValues);
    for (float& x : v) x = static_cast<float>(output(generator));
    return v;
  }();
  return values;
}

const std::vector<double>& widenedValues() {
  // Made from the stored floats, not drawn again, so the double and float benchmarks measure the
  // same numbers. Widening a float to double is exact, which keeps the ties.
  static const std::vector<double> values(storedValues().begin(), storedValues().end());
  return values;
}

void BM_StdSortDoubles(benchmark::State& state) {
  for (auto _ : state) {
    // The copy is needed in each iteration, because sorting the vector of the last one would time
    // already sorted input. Its cost counts here and in the percentile benchmark alike, so the two
    // stay comparable.
    std::vector<double> v = widenedValues();
    std::sort(v.begin(), v.end());
    benchmark::DoNotOptimize(v.data());
  }
}
BENCHMARK(BM_StdSortDoubles)->Unit(benchmark::kMillisecond);

void BM_PercentilesOfDoubles(benchmark::State& state) {
  double percentiles[19];
  for (auto _ : state) {
    std::vector<double> v = widenedValues();
    // The returned count says how many leading elements of v form the sample. The span only views
    // v, so v must stay alive and unresized until the percentiles are read.
    const auto sorted = std::span<const double>(v).first(vxk::stats::prepareSampleForStatistics(v, true));
    const bool ties = vxk::stats::hasAdjacentEqualValues(sorted);
    // Targets run from 0.05 to 0.95, each stored one place lower: k = 10 asks for probability 0.5
    // and fills percentiles[9].
    for (int k = 1; k <= 19; ++k)
      vxk::stats::valueAtProbability(sorted, ties, k * 0.05, vxk::stats::TieRule::wholePercent, percentiles[k - 1]);
    benchmark::DoNotOptimize(percentiles);
  }
}
BENCHMARK(BM_PercentilesOfDoubles)->Unit(benchmark::kMillisecond);

void BM_StdSortFloats(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<float> v = storedValues();
    std::sort(v.begin(), v.end());
    benchmark::DoNotOptimize(v.data());
  }
}
BENCHMARK(BM_StdSortFloats)->Unit(benchmark::kMillisecond);

void BM_PercentilesOfStoredFloats(benchmark::State& state) {
  SampleResultArray result;
  for (auto _ : state) {
    std::vector<float> v = storedValues();
    // Cut to the count of values kept before sorting, so that neither the sort nor the percentiles
    // see the leftover tail.
    v.resize(vxk::stats::removeInvalidValues(v));
    vxk::stats::sortFloatArray(v);
    vxk::stats::fillPercentilesResult(0, v, result);
    benchmark::DoNotOptimize(&result);
  }
}
BENCHMARK(BM_PercentilesOfStoredFloats)->Unit(benchmark::kMillisecond);

void BM_SummingPass(benchmark::State& state) {
  for (auto _ : state) {
    double sum = 0;
    for (const double x : widenedValues()) sum += x;
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_SummingPass)->Unit(benchmark::kMillisecond);

void BM_StatisticsOfDoubles(benchmark::State& state) {
  SampleStatistics s;
  for (auto _ : state) {
    // Reads the shared vector with no copy in the loop, as the summing pass does, so the two times
    // compare directly.
    vxk::stats::calcArrayStatistics(1, widenedValues(), nullptr, s);
    benchmark::DoNotOptimize(&s);
  }
}
BENCHMARK(BM_StatisticsOfDoubles)->Unit(benchmark::kMillisecond);

void BM_StatisticsOfStoredFloats(benchmark::State& state) {
  SampleStatistics s;
  for (auto _ : state) {
    vxk::stats::calcArrayStatistics(1, storedValues(), nullptr, s);
    benchmark::DoNotOptimize(&s);
  }
}
BENCHMARK(BM_StatisticsOfStoredFloats)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
