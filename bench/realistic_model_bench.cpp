// Speed on realistic models (the seeded mix of realistic_model.h at 1,000, 10,000 and 100,000 formula
// cells), measured side by side in one run:
// - `vexa simulate` as a whole process, 10,000 and 100,000 iterations, Monte Carlo and Latin Hypercube
//   sampling, and a run of one iteration (start-up, scan, clean-up and exit) of the smallest and the largest
//   book; without a session bus, and the Monte Carlo run again with one, as on a desktop (the add-in then
//   broadcasts its window messages);
// - the host's bare recalculation of the same book, and the loading of the largest book;
// - a straight-line C++ evaluation of the same model (code generated at build time), the practical limit;
// - the same model in NumPy, vectorised over chunks of 4,096 iterations on one core (Debian's
//   python3-numpy; the run is skipped without it).
// The summary gives the ratios the targets are stated in.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <vexa/host/host.h>
#include <vexa/win/testing.h>
#include <vexa/xll/application.h>

#include "program_run.h"
#include "ratio_reporter.h"
#include "realistic_model.h"
#include "vexa/cli/simulation_session.h"

void straightLine1000(const double* in, double* c);
void straightLine10000(const double* in, double* c);

namespace {

using namespace vexa;
using bench::currentEnvironment;
using bench::ProgramRun;
using bench::runProgram;
namespace fs = std::filesystem;

constexpr int kLongRun = 10000;
constexpr int kLongestRun = 100000;
constexpr int kNumpyChunk = 4096;

// The books of the three sizes, written once per run by the host's writer.
class Books {
 public:
  Books() : folder_(fs::temp_directory_path() / ("vexa_realistic_" + std::to_string(getpid()))) {
    fs::create_directories(folder_);
    for (int cells : {1000, 10000, 100000}) {
      const bench::RealisticModel model = bench::generateRealisticModel(cells, REALISTIC_MODEL_SEED);
      host::Host host;
      host.setCalculationMode(host::CalculationMode::Manual);
      host::Workbook& book = host.addWorkbook("Model.xlsx");
      host::Sheet& sheet = book.addSheet("Model");
      for (const auto* part : {&model.inputs, &model.formulas, &model.outputs})
        for (const bench::ModelCell& cell : *part) sheet.setFormula(cell.row, cell.column, cell.formula);
      for (const bench::ModelCell& cell : model.table) sheet.setValue(cell.row, cell.column, std::stod(cell.formula));
      host.saveWorkbook(book, path(cells));
    }
  }
  ~Books() {
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  fs::path path(int cells) const { return folder_ / ("model_" + std::to_string(cells) + ".xlsx"); }

 private:
  fs::path folder_;
};

const Books& books() {
  static Books instance;
  return instance;
}

// Draws the inputs as the straight-line code's stand-in for sampling (uniform deviates: the cost of the
// model, not of the distributions, is compared).
void drawInputs(std::mt19937_64& random, double* in) {
  for (int k = 0; k < bench::kModelInputs; ++k) in[k] = 5 + double(random() >> 11) * 0x1p-53 * 20;
}

template <int Cells, void (*Evaluate)(const double*, double*)>
void BM_StraightLine(benchmark::State& state) {
  std::vector<double> cells(Cells), in(bench::kModelInputs);
  std::mt19937_64 random(1);
  double sum = 0;
  for (auto _ : state) {
    drawInputs(random, in.data());
    Evaluate(in.data(), cells.data());
    sum += cells.back();
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StraightLine<1000, straightLine1000>)->Name("StraightLine/1000")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StraightLine<10000, straightLine10000>)->Name("StraightLine/10000")->Unit(benchmark::kMicrosecond);

// The NumPy script of the 1,000-cell model, run by Debian's Python; the rate it measures itself (without
// the interpreter's start-up).
void BM_NumPy(benchmark::State& state) {
  const fs::path script = books().path(1000).replace_extension(".py");
  std::ofstream(script) << bench::numpySource(bench::generateRealisticModel(1000, REALISTIC_MODEL_SEED), kNumpyChunk);
  const std::string command =
      "OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1 /usr/bin/python3 " + script.string() + " " +
      std::to_string(state.range(0)) + " 2>&1";
  for (auto _ : state) {
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
      char line[512];
      while (std::fgets(line, sizeof line, pipe)) output += line;
      pclose(pipe);
    }
    const double rate = std::atof(output.c_str());
    if (rate <= 0) {
      state.SkipWithError(output.find("numpy") != std::string::npos ? "python3-numpy is not installed"
                                                                    : ("the NumPy model failed: " + output).c_str());
      break;
    }
    state.SetIterationTime(double(state.range(0)) / rate);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_NumPy)->Name("NumPy/1000")->Arg(kLongestRun)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The host with the suite's add-in, as a simulation has it, the book open in manual calculation.
struct OpenModel {
  explicit OpenModel(int cells) : application(host) {
    host.setCalculationMode(host::CalculationMode::Manual);
    session = std::make_unique<cli::SimulationSession>(application);
    book = &host.openWorkbook(books().path(cells));
  }
  win::testing::TestEnvironment env;
  host::Host host;
  xll::Application application;
  std::unique_ptr<cli::SimulationSession> session;
  host::Workbook* book = nullptr;
};

void BM_HostRecalculation(benchmark::State& state) {
  books();
  OpenModel model(int(state.range(0)));
  model.host.calculate();
  for (auto _ : state) model.host.calculate();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HostRecalculation)
    ->Name("HostRecalculation")
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond);

void BM_LoadBook(benchmark::State& state) {
  books();
  OpenModel model(1000);
  for (auto _ : state) {
    host::Workbook& book = model.host.openWorkbook(books().path(int(state.range(0))));
    state.PauseTiming();
    model.host.closeWorkbook(book);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LoadBook)->Name("LoadBook")->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

// A session bus of the benchmark's own, started at first use and ended with the process.
class SessionBus {
 public:
  SessionBus() {
    if (FILE* daemon = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r")) {
      char line[512] = {};
      if (std::fgets(line, sizeof line, daemon)) address_ = std::string(line).substr(0, std::strcspn(line, "\n"));
      if (std::fgets(line, sizeof line, daemon)) pid_ = std::atoi(line);
      pclose(daemon);
    }
  }
  ~SessionBus() {
    if (pid_ > 0) kill(pid_, SIGTERM);
  }
  const std::string& address() const { return address_; }

 private:
  std::string address_;
  pid_t pid_ = 0;
};

const SessionBus& sessionBus() {
  static SessionBus instance;
  return instance;
}

// This process's environment without its session bus, or with the benchmark's own.
std::vector<std::string> childEnvironment(bool withBus) {
  std::vector<std::string> variables = currentEnvironment();
  std::erase_if(variables, [](const std::string& v) { return v.starts_with("DBUS_SESSION_BUS_ADDRESS="); });
  if (withBus) variables.push_back("DBUS_SESSION_BUS_ADDRESS=" + sessionBus().address());
  return variables;
}

// `vexa simulate` as its own process, output discarded; wall-clock time, and the process's processor time
// as a counter.
void BM_SimulateProcess(benchmark::State& state) {
  win::testing::TestEnvironment env;  // the suite's installation, which the process finds through the environment
  const std::string book = books().path(int(state.range(0))).string();
  const std::string iterations = std::to_string(state.range(1));
  const std::string sampling = state.range(2) ? "lhs" : "mc";
  const bool withBus = state.range(3) != 0;
  if (withBus && sessionBus().address().empty()) {
    state.SkipWithError("no session bus: dbus-daemon did not start");
    return;
  }
  std::vector<std::string> args = {VEXA_EXECUTABLE, "simulate", book,       "--iterations", iterations,
                                   "--sampling",    sampling,   "--format", "tsv"};
  const std::vector<std::string> environment = childEnvironment(withBus);
  double processorSeconds = 0;
  for (auto _ : state) {
    const ProgramRun run = runProgram(args, "/dev/null", book + ".err", environment);
    if (!run.succeeded) {
      state.SkipWithError(("vexa simulate failed: " + run.lastErrorLine).c_str());
      break;
    }
    processorSeconds += run.processorSeconds;
  }
  state.SetItemsProcessed(state.iterations() * state.range(1));
  state.counters["cpu_s"] = benchmark::Counter(processorSeconds, benchmark::Counter::kAvgIterations);
}
// Arguments: cells, iterations, Latin Hypercube sampling, session bus.
BENCHMARK(BM_SimulateProcess)
    ->Name("SimulateProcess")
    ->Args({1000, kLongRun, 0, 0})
    ->Args({1000, kLongRun, 0, 1})
    ->Args({1000, kLongRun, 1, 0})
    ->Args({1000, kLongestRun, 0, 0})
    ->Args({1000, kLongestRun, 1, 0})
    ->Args({1000, 1, 0, 0})
    ->Args({10000, 1000, 0, 0})
    ->Args({100000, 1, 0, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// The ratio table, then the targets' figures.
class TargetReporter : public RatioReporter {
 public:
  TargetReporter() : RatioReporter("Realistic model (iterations per second)", "StraightLine/1000") {}
  void ReportRuns(const std::vector<Run>& runs) override {
    RatioReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const auto rate = run.counters.find("items_per_second");
      if (rate != run.counters.end()) rates_[run.benchmark_name()] = rate->second.value;
      const auto processor = run.counters.find("cpu_s");
      if (processor != run.counters.end()) processorSeconds_[run.benchmark_name()] = processor->second.value;
    }
  }
  void Finalize() override {
    RatioReporter::Finalize();
    auto rate = [this](const std::string& name) {
      auto it = rates_.find(name);
      return it == rates_.end() ? 0.0 : it->second;
    };
    const double line = rate("StraightLine/1000"), mc = rate("SimulateProcess/1000/10000/0/0/iterations:1/real_time"),
                 mcBus = rate("SimulateProcess/1000/10000/0/1/iterations:1/real_time"),
                 lhs = rate("SimulateProcess/1000/10000/1/0/iterations:1/real_time"),
                 once = rate("SimulateProcess/1000/1/0/0/iterations:1/real_time"),
                 bare = rate("HostRecalculation/1000"), load = rate("LoadBook/100000/iterations:3"),
                 bare100k = rate("HostRecalculation/100000"), bare10k = rate("HostRecalculation/10000"),
                 mcLong = rate("SimulateProcess/1000/100000/0/0/iterations:1/real_time"),
                 lhsLong = rate("SimulateProcess/1000/100000/1/0/iterations:1/real_time"),
                 numpy = rate("NumPy/1000/100000/iterations:1/manual_time"),
                 once100k = rate("SimulateProcess/100000/1/0/0/iterations:1/real_time");
    // Iterations per processor second of a whole-process run: on a machine that other work keeps busy the
    // wall-clock rates fall with the load, while the straight-line and bare rates are per processor second
    // (NumPy's rate is the script's own wall-clock one, so it is compared with wall-clock rates only).
    auto processorRate = [this](const std::string& name, double iterations) {
      auto it = processorSeconds_.find(name);
      return it == processorSeconds_.end() || it->second <= 0 ? 0.0 : iterations / it->second;
    };
    const double mcLongCpu = processorRate("SimulateProcess/1000/100000/0/0/iterations:1/real_time", kLongestRun),
                 lhsLongCpu = processorRate("SimulateProcess/1000/100000/1/0/iterations:1/real_time", kLongestRun);
    std::printf("\nTargets\n");
    if (mcLongCpu > 0 && lhsLongCpu > 0) {
      std::printf("by processor time (1,000 cells, 100,000 iterations): %.0f/s MC, %.0f/s LHS\n", mcLongCpu,
                  lhsLongCpu);
      std::printf("  straight-line C++ / whole process:          %.2f MC\n", line / mcLongCpu);
      std::printf("  Latin Hypercube / Monte Carlo:              %.3f\n", lhsLongCpu / mcLongCpu);
    }
    if (mcLong > 0 && lhsLong > 0) {
      std::printf("whole process (1,000 cells, 100,000 iterations): %.0f/s MC, %.0f/s LHS\n", mcLong, lhsLong);
      std::printf("  whole process / NumPy chunked (one core):   %.2f MC (target >= 0.26; moonshot 1)\n",
                  numpy > 0 ? mcLong / numpy : 0.0);
      std::printf("  straight-line C++ / whole process:          %.2f MC (target <= 3)\n", line / mcLong);
      std::printf("  whole process / 250 per second (spreadsheet's loop): %.0f MC (target ~100)\n", mcLong / 250);
      std::printf("  Latin Hypercube / Monte Carlo:              %.3f (target >= 0.9)\n", lhsLong / mcLong);
    }
    if (numpy <= 0) std::printf("NumPy: not measured (install python3-numpy)\n");
    if (mc > 0 && lhs > 0) {
      std::printf("whole process (1,000 cells, 10,000 iterations): %.0f/s MC, %.0f/s LHS\n", mc, lhs);
      std::printf("  straight-line C++ / whole process:          %.2f MC, %.2f LHS (target <= 3)\n", line / mc,
                  line / lhs);
      std::printf("  whole process / 400 per second (reference): %.0f MC (target >= 100)\n", mc / 400);
      if (bare > 0)
        std::printf("  bare recalculation / whole process:         %.2f MC (machinery: target <= 1.2)\n", bare / mc);
    }
    if (mc > 0 && mcBus > 0) {
      const double cpu = processorSeconds_["SimulateProcess/1000/10000/0/0/iterations:1/real_time"],
                   cpuBus = processorSeconds_["SimulateProcess/1000/10000/0/1/iterations:1/real_time"];
      std::printf("with a session bus / without (1,000 cells, MC): %.2f time, %.2f processor time (target ~1)\n",
                  mc / mcBus, cpu > 0 ? cpuBus / cpu : 0.0);
    }
    if (once > 0 && mc > 0)
      std::printf("one-iteration run costs %.0f iterations of the 10,000-iteration run (target <= 2,000)\n", mc / once);
    if (once > 0 && mcLong > 0)
      std::printf("one-iteration run costs %.0f iterations of the 100,000-iteration run (target <= 2,000)\n",
                  mcLong / once);
    if (once100k > 0 && bare100k > 0)
      std::printf("one-iteration run of the 100,000-cell book costs %.0f of its bare iterations (start-up in\n"
                  "  proportion to the book: loading, a first calculation, the scan)\n",
                  bare100k / once100k);
    if (load > 0 && bare100k > 0)
      std::printf("loading the 100,000-cell book costs %.1f of its iterations (target < 100)\n", bare100k / load);
    if (bare > 0 && bare10k > 0 && bare100k > 0)
      std::printf("time per bare iteration, 10k/1k cells: %.1f, 100k/10k cells: %.1f (linear: 10)\n", bare / bare10k,
                  bare10k / bare100k);
  }

 private:
  std::map<std::string, double> rates_;
  std::map<std::string, double> processorSeconds_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  TargetReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
