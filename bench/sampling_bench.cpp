// Samples per second through the engine's distribution entry points (entry point, parameter block,
// sampling dispatcher, density library, results store) in a running simulation, by Monte Carlo and Latin
// Hypercube, against drawing normal values with std::normal_distribution in the same run. Each
// iteration samples 100 inputs and keeps their samples, as a model's recalculation does.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <vexa/win/library.h>
#include <vexa/win/testing.h>

#include "vxk/distributions.h"
#include "vxk/lifecycle.h"
#include "vxk/vxklib.h"

#include "ratio_reporter.h"

namespace {

constexpr int32_t kInputs = 100;
constexpr int32_t kIterations = 10000;

// The engine loaded from the build, attached in a private namespace.
struct Engine {
  vexa::win::testing::TestEnvironment environment;
  vexa::win::Library library = vexa::win::Library::load(environment.binDirectory(), "VXKLIB32.DLL");
  int32_t handle = library.bind<decltype(VXK4_Init)>("VXK4_Init")(0);

  template <typename Function>
  Function* bind(const char* name) {
    return library.bind<Function>(name);
  }
};

Engine& engine() {
  static Engine loaded;
  return loaded;
}

// A spreadsheet floating-point array of the given values.
std::vector<unsigned char> ArrayOf(const std::vector<double>& values) {
  std::vector<unsigned char> bytes(4 + values.size() * sizeof(double));
  const uint16_t rows = 1, columns = static_cast<uint16_t>(values.size());
  std::memcpy(bytes.data(), &rows, 2);
  std::memcpy(bytes.data() + 2, &columns, 2);
  std::memcpy(bytes.data() + 4, values.data(), values.size() * sizeof(double));
  return bytes;
}

using Draw = std::function<SampleResultArray*(int32_t handle, int16_t input)>;

// Runs iterations of kInputs samples each; the run restarts (not timed) when its iterations are used up.
void SamplesThroughEngine(benchmark::State& state, uint16_t samplingMode, const Draw& draw) {
  Engine& e = engine();
  auto startRun = e.bind<decltype(VXK4_StartRun)>("VXK4_StartRun");
  auto endRun = e.bind<decltype(VXK4_EndRun)>("VXK4_EndRun");
  auto startSim = e.bind<decltype(VXK4_StartSim)>("VXK4_StartSim");
  auto startIter = e.bind<decltype(VXK4_StartIter)>("VXK4_StartIter");
  auto endIter = e.bind<decltype(VXK4_EndIter)>("VXK4_EndIter");
  auto begin = [&] {
    e.bind<decltype(VXK4_SetNumInputs)>("VXK4_SetNumInputs")(e.handle, kInputs);
    e.bind<decltype(VXK4_SetSamplingType)>("VXK4_SetSamplingType")(e.handle, samplingMode);
    e.bind<decltype(VXK4_SetSeed)>("VXK4_SetSeed")(e.handle, 12345, 1);
    if (startRun(e.handle, 1, kIterations, 0, 0, 2) != 0) state.SkipWithError("the run did not start");
    startSim(e.handle);
    startIter(e.handle);
  };
  begin();
  int16_t input = 0;
  int32_t iteration = 0;
  for (auto _ : state) {
    const SampleResultArray* result = draw(e.handle, input);
    benchmark::DoNotOptimize(result->values[1]);
    if (++input < kInputs) continue;
    input = 0;
    endIter(e.handle);
    if (++iteration < kIterations) {
      startIter(e.handle);
      continue;
    }
    state.PauseTiming();
    endRun(e.handle);
    iteration = 0;
    begin();
    state.ResumeTiming();
  }
  endIter(e.handle);
  endRun(e.handle);
  state.SetItemsProcessed(state.iterations());
}

void StdNormalDistribution(benchmark::State& state) {
  std::mt19937_64 random(12345);
  std::normal_distribution<double> normal(10, 2);
  for (auto _ : state) benchmark::DoNotOptimize(normal(random));
  state.SetItemsProcessed(state.iterations());
}

const std::vector<unsigned char> discreteValues = ArrayOf({1, 2, 3, 5, 8, 13, 21, 34});
const std::vector<unsigned char> discreteWeights = ArrayOf({1, 2, 3, 4, 4, 3, 2, 1});
const auto* values = reinterpret_cast<const FloatingPointArray*>(discreteValues.data());
const auto* weights = reinterpret_cast<const FloatingPointArray*>(discreteWeights.data());

// The entry points bound by name from the loaded engine, as the spreadsheet calls them.
std::vector<std::pair<std::string, Draw>> Families() {
  auto normal = engine().bind<decltype(Normal)>("Normal");
  auto triang = engine().bind<decltype(Triang)>("Triang");
  auto discrete = engine().bind<decltype(Discrete)>("Discrete");
  return {
      {"Normal", [normal](int32_t h, int16_t i) { return normal(h, i, 10, 2); }},
      {"Triang", [triang](int32_t h, int16_t i) { return triang(h, i, 0, 1, 3); }},
      {"Discrete", [discrete](int32_t h, int16_t i) { return discrete(h, i, values, weights); }},
  };
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("Baseline/std::normal_distribution", StdNormalDistribution);
  const auto families = Families();
  for (const auto& [mode, label] : {std::pair<uint16_t, const char*>{2, "MonteCarlo"}, {3, "LatinHypercube"}}) {
    for (const auto& [family, draw] : families) {
      benchmark::RegisterBenchmark((std::string(label) + "/" + family).c_str(), SamplesThroughEngine, mode, draw);
    }
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter("samples");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
}
