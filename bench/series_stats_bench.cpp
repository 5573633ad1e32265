// Statistics of one output of 1,000,000 stored values through the engine's exports (results store read,
// filters, the computation), against the same two-pass statistics over the values held in memory. Each
// export's counter "allocations" is the number of operator new calls per call: a handful for the whole
// series, never one per value.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

#include <vexa/win/library.h>
#include <vexa/win/testing.h>

#include "vxk/lifecycle.h"
#include "vxk/results_store.h"
#include "vxk/sample_statistics.h"
#include "vxk/series_statistics.h"
#include "vxk/vxklib.h"

namespace {

std::atomic<int64_t> allocations{0};

}  // namespace

// Counts every allocation of the process, the engine library's included. The replacements pair malloc with
// free, which the compiler cannot see through.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
__attribute__((visibility("default"))) void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
__attribute__((visibility("default"))) void* operator new[](std::size_t size) { return operator new(size); }
__attribute__((visibility("default"))) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((visibility("default"))) void operator delete[](void* p) noexcept { std::free(p); }
__attribute__((visibility("default"))) void operator delete(void* p, std::size_t) noexcept { std::free(p); }
__attribute__((visibility("default"))) void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr int32_t kValues = 1'000'000;

// The engine loaded from the build, attached in a private namespace, with one finished simulation whose
// one output holds kValues normal values.
struct StoredOutput {
  vexa::win::testing::TestEnvironment environment;
  vexa::win::Library library = vexa::win::Library::load(environment.binDirectory(), "VXKLIB32.DLL");
  int32_t handle = library.bind<decltype(VXK4_Init)>("VXK4_Init")(0);
  std::vector<float> values;

  StoredOutput() {
    std::mt19937 generator(42);
    std::normal_distribution<float> normal(100.0f, 15.0f);
    values.resize(kValues);
    for (float& x : values) x = normal(generator);
    library.bind<decltype(VXK4_SetNumInputs)>("VXK4_SetNumInputs")(handle, 0);
    if (library.bind<decltype(VXK4_StartRun)>("VXK4_StartRun")(handle, 1, kValues, 0, 1, 0) != 0 ||
        library.bind<decltype(VXK4_PutFloatInputOrOutputData)>("VXK4_PutFloatInputOrOutputData")(
            handle, 1, 0, 0, 0, kValues - 1, values.data()) != 0)
      std::abort();
    library.bind<decltype(VXK4_EndSim)>("VXK4_EndSim")(handle);
  }
};

StoredOutput& stored() {
  static StoredOutput output;
  return output;
}

template <typename Call>
void ThroughEngine(benchmark::State& state, Call call) {
  StoredOutput& s = stored();
  int64_t counted = 0;
  for (auto _ : state) {
    const int64_t before = allocations.load();
    call(s);
    counted += allocations.load() - before;
  }
  state.counters["allocations"] = benchmark::Counter(static_cast<double>(counted) / state.iterations());
  state.SetItemsProcessed(state.iterations() * kValues);
}

void BM_StatisticsExport(benchmark::State& state) {
  auto statistics =
      stored().library.bind<decltype(VXK4_CalcInputOrOutputStatistics)>("VXK4_CalcInputOrOutputStatistics");
  ThroughEngine(state, [&](StoredOutput& s) {
    SampleStatistics out;
    statistics(s.handle, 1, 0, 0, &out);
    benchmark::DoNotOptimize(out.mean);
  });
}

void BM_OlderStatisticsExport(benchmark::State& state) {
  auto calcStats = stored().library.bind<decltype(VXK_CalcStats)>("VXK_CalcStats");
  ThroughEngine(state, [&](StoredOutput& s) { benchmark::DoNotOptimize(calcStats(s.handle, 0, 0)); });
}

void BM_StatisticsAndPercentilesExport(benchmark::State& state) {
  auto all =
      stored().library.bind<decltype(VXK4_CalcAllInputOrOutputStatistics)>("VXK4_CalcAllInputOrOutputStatistics");
  double probabilities[19], values[19];
  for (int k = 0; k < 19; ++k) probabilities[k] = (k + 1) * 0.05;
  ThroughEngine(state, [&](StoredOutput& s) {
    SampleStatistics out;
    all(s.handle, 1, 0, 0, &out, nullptr, 0, nullptr, nullptr, 19, probabilities, values);
    benchmark::DoNotOptimize(values[9]);
  });
}

// Baseline: mean and central sums of the values in memory, two passes.
void BM_TwoPassesInMemory(benchmark::State& state) {
  const std::vector<float>& values = stored().values;
  for (auto _ : state) {
    double sum = 0;
    for (float x : values) sum += x;
    const double mean = sum / kValues;
    double s2 = 0, s3 = 0, s4 = 0;
    for (float x : values) {
      const double d = x - mean, d2 = d * d;
      s2 += d2;
      s3 += d2 * d;
      s4 += d2 * d2;
    }
    benchmark::DoNotOptimize(s2 + s3 + s4);
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}

BENCHMARK(BM_TwoPassesInMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatisticsExport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OlderStatisticsExport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatisticsAndPercentilesExport)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
