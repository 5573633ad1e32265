// Speed of a simulation run against the host's bare recalculation of the same book, measured in the same
// run: 100 inputs (VexaNormal), 1,000 formula cells over them and 10 outputs. The simulation adds the
// engine's start and end of each iteration, the sampling and the output collection to each recalculation;
// the goal is that the machinery costs at most a fifth of the bare recalculation rate.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>

#include <vexa/host/host.h>
#include <vexa/win/testing.h>
#include <vexa/xll/application.h>

#include "vexa/cli/simulation_session.h"

namespace {

using namespace vexa;

constexpr int kInputs = 100;
constexpr int kFormulas = 1000;
constexpr int kOutputs = 10;

// The suite's add-in opened in a host, and the model: inputs in column A, 100 rows of formulas in columns
// B to K (each reads an input and the cell to its left), the outputs in column L summing a row each.
struct SimulationModel {
  SimulationModel() : application(host) {
    host.setCalculationMode(host::CalculationMode::Manual);
    session.emplace(application);
    host::Sheet& sheet = host.addWorkbook("Model.xlsx").addSheet("Model");
    for (int i = 0; i < kInputs; ++i) sheet.setFormula(uint32_t(i), 0, "=VexaNormal(" + std::to_string(10 + i) + ",2)");
    for (int i = 0; i < kFormulas; ++i) {
      const uint32_t row = uint32_t(i % kInputs);
      const uint16_t column = uint16_t(1 + i / kInputs);
      const std::string input = "$A$" + std::to_string(row + 1);
      const std::string left = host::columnLetters(uint16_t(column - 1)) + std::to_string(row + 1);
      sheet.setFormula(row, column, "=" + left + "*0.9+" + input + "*0.1+1");
    }
    for (int k = 0; k < kOutputs; ++k)
      sheet.setFormula(uint32_t(k), 11,
                       "=VexaOutput()+SUM(B" + std::to_string(k + 1) + ":K" + std::to_string(k + 1) + ")");
    host.calculate();
  }

  win::testing::TestEnvironment env;
  host::Host host;
  xll::Application application;
  std::optional<cli::SimulationSession> session;
};

SimulationModel& Model() {
  static SimulationModel model;
  return model;
}

void BM_BareRecalculation(benchmark::State& state) {
  SimulationModel& model = Model();
  for (auto _ : state) model.host.calculate();
  state.counters["recalcs/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BareRecalculation)->Unit(benchmark::kMicrosecond);

void BM_SimulationRun(benchmark::State& state) {
  SimulationModel& model = Model();
  cli::SimulationSettings settings;
  settings.iterations = int32_t(state.range(1));
  settings.sampling = int32_t(state.range(0));
  settings.seed = 1;
  for (auto _ : state) {
    const cli::SimulationOutcome outcome = model.session->simulate(settings);
    if (outcome.status != 0 || outcome.outputs != kOutputs || outcome.inputs != kInputs) {
      state.SkipWithError("the simulation failed");
      break;
    }
  }
  state.counters["iterations/s"] =
      benchmark::Counter(double(state.iterations()) * double(state.range(1)), benchmark::Counter::kIsRate);
}
// Sampling type, then iterations per run: the longer run spreads set-up and clean-up (the scan of the
// workbook, restoring its formulas, the statistics) over more iterations.
BENCHMARK(BM_SimulationRun)
    ->ArgsProduct({{cli::kSamplingMonteCarlo, cli::kSamplingLatinHypercube}, {1000, 10000}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
