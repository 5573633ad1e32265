// The results program's sensitivity pass beside the run that made its results, measured in the same process:
// a simulation of 10,000 iterations of a model of 100 inputs (VexaNormal) and 10 outputs in the host, then the
// pass that fills the sensitivity window (a stepwise regression and the rank correlations of every output
// against every input, through the engine's exports, into the window's grid and ranking). The table at the
// end gives each as runs per second and its ratio to the simulation run: a ratio of 4 means the pass takes a
// quarter of the run's time.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>

#include <vexa/host/host.h>
#include <vexa/win/ini.h>
#include <vexa/win/library.h>
#include <vexa/win/testing.h>
#include <vexa/xll/application.h>

#include "ratio_reporter.h"
#include "vexa/cli/simulation_session.h"
#include "vxk/sensitivity.h"
#include "vxk/series_statistics.h"
#include "vxkrslts/stats/sensitivity_analysis.h"

namespace {

using namespace vexa;

constexpr int kInputs = 100;
constexpr int kOutputs = 10;
constexpr int kIterations = 10000;

// The add-in in a host with the model: inputs in column A, output k the weighted sum of ten of them.
struct Model {
  Model() : application(host) {
    host.setCalculationMode(host::CalculationMode::Manual);
    session.emplace(application);
    host::Sheet& sheet = host.addWorkbook("Model.xlsx").addSheet("Model");
    for (int i = 0; i < kInputs; ++i) sheet.setFormula(uint32_t(i), 0, "=VexaNormal(" + std::to_string(10 + i) + ",2)");
    for (int k = 0; k < kOutputs; ++k) {
      std::string formula = "=VexaOutput()";
      for (int j = 0; j < 10; ++j) formula += "+" + std::to_string(j + 1) + "*A" + std::to_string(10 * j + k + 1);
      sheet.setFormula(uint32_t(k), 1, formula);
    }
    host.calculate();
  }

  win::testing::TestEnvironment env;
  host::Host host;
  xll::Application application;
  std::optional<cli::SimulationSession> session;
};

Model& TheModel() {
  static Model model;
  return model;
}

bool Simulate(Model& model) {
  cli::SimulationSettings settings;
  settings.iterations = kIterations;
  settings.sampling = cli::kSamplingLatinHypercube;
  settings.seed = 1;
  settings.inputSampleSaving = 2;  // every input's samples, which the sensitivities need
  const cli::SimulationOutcome outcome = model.session->simulate(settings);
  return outcome.status == 0 && outcome.outputs == kOutputs && outcome.inputs == kInputs;
}

// The engine's exports as the results program calls them, bound from the library the add-in loaded.
class BoundEngine : public vxkrslts::SensitivityEngine {
 public:
  BoundEngine(const win::Library& engine, int32_t handle)
      : handle_(handle),
        used_(engine.bind<decltype(::VXK4_SensitivitiesGetNumInputsUsed)>("VXK4_SensitivitiesGetNumInputsUsed")),
        regression_(engine.bind<decltype(::VXK4_StepwiseRegression2)>("VXK4_StepwiseRegression2")),
        correlations_(engine.bind<decltype(::VXK4_CalcInputOrOutputToInputsCorrCoeffs)>(
            "VXK4_CalcInputOrOutputToInputsCorrCoeffs")) {}

  int32_t inputsUsed() override { return used_(handle_, -1); }
  int16_t stepwiseRegression(int32_t simulation, int32_t output, int32_t count, int32_t* order, double* coefficients,
                             double* rSquared) override {
    return regression_(handle_, simulation, output, count, order, nullptr, coefficients, rSquared);
  }
  int16_t rankCorrelations(int32_t simulation, int32_t output, int32_t count, const int32_t* inputs,
                           double* coefficients) override {
    return correlations_(handle_, 1, int16_t(simulation), int16_t(output), count, inputs, coefficients);
  }

 private:
  int32_t handle_;
  decltype(&::VXK4_SensitivitiesGetNumInputsUsed) used_;
  decltype(&::VXK4_StepwiseRegression2) regression_;
  decltype(&::VXK4_CalcInputOrOutputToInputsCorrCoeffs) correlations_;
};

void BM_SimulationRun(benchmark::State& state) {
  Model& model = TheModel();
  for (auto _ : state)
    if (!Simulate(model)) {
      state.SkipWithError("the simulation failed");
      break;
    }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SimulationRun)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SensitivityPass(benchmark::State& state) {
  Model& model = TheModel();
  if (!Simulate(model)) {
    state.SkipWithError("the simulation failed");
    return;
  }
  const win::Library engine =
      win::Library::load(win::getProfileString("Directories", "System", "", "KESTRA.INI"), "VXKLIB32.DLL");
  BoundEngine bound(engine, model.session->instanceId());
  vxkrslts::ResultLists lists;
  lists.OutputCount = kOutputs;
  lists.InputCount = kInputs;
  lists.outputs.resize(kOutputs + 1);
  lists.inputs.resize(kInputs + 1);
  for (int i = 1; i <= kInputs; ++i) lists.inputs[static_cast<std::size_t>(i)].Cell = "A" + std::to_string(i);
  const vxkrslts::NumberTexts texts;
  for (auto _ : state) {
    vxkrslts::SensitivityAnalysis analysis(texts);
    analysis.CalcSensitivities(lists, bound, {}, false);
    analysis.ShowSensitivityRanking(lists, 0, {}, false);
    benchmark::DoNotOptimize(analysis.sensSignificant);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SensitivityPass)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter("10,000 iterations x 100 inputs x 10 outputs", "BM_SimulationRun/iterations:3");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
