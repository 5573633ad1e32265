// Recalculation speed of the host: 100 volatile inputs (RAND()) feeding 10,000 dependent arithmetic
// formulas. Reports full recalculations per second and cell evaluations per second; the baseline is the
// same evaluation count spent on plain double arithmetic in a loop, measured in the same run.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "vexa/host/host.h"

namespace {

using namespace vexa::host;

constexpr int kInputs = 100;
constexpr int kFormulas = 10000;

// Inputs in column A; formulas in columns B..K, each reading an input and an earlier formula.
void buildModel(Host& host) {
  host.setCalculationMode(CalculationMode::Manual);
  Sheet& sheet = host.addWorkbook("Model.xlsx").addSheet("Model");
  for (int i = 0; i < kInputs; ++i) sheet.setFormula(uint32_t(i), 0, "=RAND()");
  for (int i = 0; i < kFormulas; ++i) {
    uint32_t row = uint32_t(i % 1000);
    uint16_t column = uint16_t(1 + i / 1000);
    std::string input = "$A$" + std::to_string(i % kInputs + 1);
    std::string previous = column == 1 ? input : columnLetters(uint16_t(column - 1)) + std::to_string(row + 1);
    sheet.setFormula(row, column, "=" + previous + "*1.01+" + input + "*2-0.5");
  }
  host.calculate();
}

void BM_RecalculateVolatileModel(benchmark::State& state) {
  Host host;
  buildModel(host);
  uint64_t before = host.cellEvaluations();
  for (auto _ : state) host.calculate();
  double evaluations = double(host.cellEvaluations() - before);
  state.counters["recalcs/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["cells/s"] = benchmark::Counter(evaluations, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RecalculateVolatileModel)->Unit(benchmark::kMicrosecond);

void BM_RecalculateFull(benchmark::State& state) {
  Host host;
  buildModel(host);
  uint64_t before = host.cellEvaluations();
  for (auto _ : state) host.calculateFull();
  state.counters["recalcs/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["cells/s"] = benchmark::Counter(double(host.cellEvaluations() - before), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RecalculateFull)->Unit(benchmark::kMicrosecond);

// Baseline: the same arithmetic on an array of doubles, no spreadsheet.
void BM_PlainArithmeticBaseline(benchmark::State& state) {
  std::vector<double> inputs(kInputs, 0.5), cells(kFormulas);
  for (auto _ : state) {
    for (int i = 0; i < kFormulas; ++i) {
      double previous = i < 1000 ? inputs[size_t(i % kInputs)] : cells[size_t(i - 1000)];
      cells[size_t(i)] = previous * 1.01 + inputs[size_t(i % kInputs)] * 2 - 0.5;
    }
    benchmark::DoNotOptimize(cells.data());
  }
  state.counters["cells/s"] = benchmark::Counter(double(state.iterations()) * kFormulas, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainArithmeticBaseline)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
