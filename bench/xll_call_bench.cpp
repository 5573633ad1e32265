// Calls of registered add-in functions during recalculation: a book of 1,000 cells, each calling one volatile
// function, recalculated as a simulation iteration does (volatile cells and what depends on them). The
// baseline is the same book calling the built-in RAND(), measured in the same run; compare recalcs/s. A
// formula that is just the call takes the call site's prepared arguments; the same call with "+0" after it
// takes the general call path, which converts its arguments on every call.
#include <benchmark/benchmark.h>

#include <string>

#include "vexa/host/host.h"
#include "vexa/win/testing.h"
#include "vexa/xll/application.h"

namespace {

using namespace vexa::host;

constexpr int kCells = 1000;

void recalculate(benchmark::State& state, const std::string& formula) {
  vexa::win::testing::TestEnvironment environment;
  Host host;
  vexa::xll::Application application(host);
  application.openAddin(XLL_BENCH_ADDIN);
  host.setCalculationMode(CalculationMode::Manual);
  Sheet& sheet = host.addWorkbook("Model.xlsx").addSheet("Model");
  for (int i = 0; i < kCells; ++i) sheet.setFormula(uint32_t(i % 100), uint16_t(i / 100), formula);
  host.calculate();
  for (auto _ : state) host.calculate();
  state.counters["recalcs/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["calls/s"] = benchmark::Counter(double(state.iterations()) * kCells, benchmark::Counter::kIsRate);
}

void BM_BuiltinRand(benchmark::State& state) { recalculate(state, "=10+2*(RAND()-0.5)"); }
void BM_RegisteredDoubles(benchmark::State& state) { recalculate(state, "=BenchDouble(10, 2)"); }
void BM_RegisteredOpers(benchmark::State& state) { recalculate(state, "=BenchOper(10, 2)"); }
void BM_RegisteredOpersGeneralPath(benchmark::State& state) { recalculate(state, "=BenchOper(10, 2)+0"); }
void BM_RegisteredOpersWithCaller(benchmark::State& state) { recalculate(state, "=BenchCaller(10)"); }

BENCHMARK(BM_BuiltinRand);
BENCHMARK(BM_RegisteredDoubles);
BENCHMARK(BM_RegisteredOpers);
BENCHMARK(BM_RegisteredOpersGeneralPath);
BENCHMARK(BM_RegisteredOpersWithCaller);

}  // namespace

BENCHMARK_MAIN();
